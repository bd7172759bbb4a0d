"""``TokenizerWarning``, in a module of its own: ``lexvale.sqlite`` offers it and its warning connection
gives it, and neither imports the other's module for it."""

__all__ = ["TokenizerWarning"]


class TokenizerWarning(UserWarning):
    """Why a ``tokenize = 'lexvale ...'`` made no tokenizer; SQLite's error then says only
    "error in tokenizer constructor". Connections of ``connect()`` warn it; on any connection,
    ``SELECT lexvale_check()`` gives the reason of the last one refused."""


# Shown, documented and named in warning filters as lexvale.sqlite's, where users import it from.
TokenizerWarning.__module__ = "lexvale.sqlite"
