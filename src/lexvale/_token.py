"""``Token``: a word of a text, its stem and where it lies, as both paths of the analysis make it.

The pure-Python chain makes tokens, and the native pass is handed the type
to make them with; ``Analyzer.tokens`` gives them, and users import the type
from ``lexvale`` (or ``lexvale.analyzer``, the module its pickles name).
"""

from typing import NamedTuple

__all__ = ["Token"]


class Token(NamedTuple):
    """A token of a text: its stem, where its word lies in the original text, and which word it is.

    ``text[start:end] == word`` in the text given to ``Analyzer.tokens``,
    whatever normalisation and lower-casing changed. ``position`` counts the
    words of the text from 0, dropped stop words included, as search
    engines count them for phrases; a word kept beside its stem
    (``keep_original``) has its stem's position.
    """

    stem: str
    start: int
    end: int
    word: str
    position: int


# Pickles name the module users import it from, which earlier releases wrote too.
Token.__module__ = "lexvale.analyzer"
