"""The native analysis pass, where it is built and wanted.

``lexvale._analysis`` runs the analyzer's chain for the default pattern in
one pass over the text's own buffer: it finds the words, prepares them
character by character and looks each up in a table of prepared words,
without making a Python object for a word it has seen. It covers text that
it can prepare exactly as the pure-Python path does (nearly all text); for
the rest its methods answer None and the pure-Python path, which stays the
reference, does the work. Both give the same results (the suite checks them
against each other).

``LEXVALE_NO_EXTENSIONS=1`` in the environment, as with other packages that
have optional accelerators, makes lexvale use the pure-Python path only; so
does a missing native module. A native module whose character tables are of
another Unicode version than the interpreter's would prepare some text
differently: it is not used either, and a warning says so, once.
"""

from __future__ import annotations

import contextlib
import functools
import os
import unicodedata
import warnings
from collections.abc import Buffer, Callable, Iterator, Mapping
from typing import TYPE_CHECKING, Literal

from ._reference.rules import LanguageRules

if TYPE_CHECKING:
    from ._analysis import LineStemmer, Pass, PlainPass

__all__ = ["available", "arrow_reader", "disabled", "feature_counter", "feature_numbering", "line_stemmer",
           "make_pass", "ngram_maker", "plain_pass"]

#: scikit-learn's analyses that a PlainPass compiles, and its accent stripping.
PlainMode = Literal["word", "char", "char_wb"]
AccentStripping = Literal["unicode", "ascii"] | None

_switched_off = False


@functools.cache
def _loaded() -> bool:
    """Whether the native module is there and fit for this interpreter (loaded once, by the first call)."""
    import sys

    if os.environ.get("LEXVALE_NO_EXTENSIONS"):
        return False
    try:
        from ._analysis import UNICODE_VERSION
    except ImportError:
        import pkgutil

        # In a build tree the module is built into another lexvale/ folder on
        # the path, beside the Davuzod module; the package takes it in.
        package = sys.modules[__package__]
        package.__path__ = pkgutil.extend_path(package.__path__, __package__)
        try:
            from ._analysis import UNICODE_VERSION
        except ImportError:
            return False
    if UNICODE_VERSION != unicodedata.unidata_version:
        warnings.warn(
            f"lexvale's native analysis pass was built with the character tables of Unicode "
            f"{UNICODE_VERSION}, and this interpreter has Unicode {unicodedata.unidata_version}: "
            "analyzers take the pure-Python path, several times slower. To rebuild lexvale for this interpreter, "
            f"in a checkout: make build, then {sys.executable} tools/unicode_tables.py, then make build again.",
            RuntimeWarning,
            skip_file_prefixes=(os.path.dirname(__file__),),
        )
        return False
    return True


def available() -> bool:
    """Whether analyzers made now use the native pass."""
    return not _switched_off and _loaded()


@contextlib.contextmanager
def disabled() -> Iterator[None]:
    """Analyzers made (or given new settings) in this block use the pure-Python path only."""
    global _switched_off
    before, _switched_off = _switched_off, True
    try:
        yield
    finally:
        _switched_off = before


def make_pass(
    algorithm: str,
    lowercase: bool,
    normalize: str | None,
    cache_size: int,
    entries: Mapping[str, tuple[str, bool]],
    fold: Callable[[str], str] | None,
    token: type,
    rules: LanguageRules,
    keep_original: bool,
) -> Pass | None:
    """A native pass for these settings, or None where there is none."""
    if not available():
        return None
    from ._analysis import Pass

    return Pass(
        algorithm=algorithm, lowercase=lowercase, normalize=normalize, cache_size=max(cache_size, 0),
        entries=dict(entries), is_normalized=unicodedata.is_normalized, fold=fold, token=token,
        kept_joiners=rules.kept_joiners, dotted_i=rules.dotted_i, mutation_letters=rules.mutation_letters,
        mutated_vowels=rules.mutated_vowels, keep_original=keep_original,
    )


@functools.cache
def arrow_reader() -> Pass | None:
    """A pass that reads and writes Arrow columns for analyzers without a pass of their own (their analysis
    done in Python), or None where there is no native module."""
    if not available():
        return None
    from ._analysis import Pass
    from ._token import Token

    return Pass(algorithm="english", lowercase=True, normalize=None, cache_size=0, entries={},
                is_normalized=unicodedata.is_normalized, fold=None, token=Token, kept_joiners="", dotted_i=False,
                mutation_letters="", mutated_vowels="", keep_original=False)


def feature_counter() -> Pass | None:
    """A pass that counts features analysed elsewhere (a pass without an analysis of its own, the one that
    reads Arrow columns for such analyzers), or None where there is no native module."""
    return arrow_reader()


def plain_pass(analyzer: PlainMode, lowercase: bool, strip_accents: AccentStripping, ngram_range: tuple[int, int],
               stop_words: frozenset[str] | None) -> PlainPass | None:
    """scikit-learn's default analysis of these settings compiled, or None where there is no native module."""
    if not available():
        return None
    return _compiled_plain_pass(analyzer, lowercase, strip_accents, ngram_range, stop_words)


# The settings used last keep their pass, whose workers stay warm.
@functools.lru_cache(maxsize=8)
def _compiled_plain_pass(analyzer: PlainMode, lowercase: bool, strip_accents: AccentStripping,
                         ngram_range: tuple[int, int],
                         stop_words: frozenset[str] | None) -> PlainPass:
    from ._analysis import PlainPass

    return PlainPass(analyzer, lowercase, strip_accents, ngram_range, stop_words)


def line_stemmer(algorithm: str) -> LineStemmer | None:
    """A native stemmer of word lists (bytes in, bytes out, as stemwords writes them), or None where there is none."""
    if not available():
        return None
    from ._analysis import LineStemmer

    return LineStemmer(algorithm)


def feature_numbering() -> Callable[[list[tuple[Buffer, Buffer, Buffer, list[str]]]],
                                     tuple[Buffer, Buffer, Buffer, int, list[str]]] | None:
    """The native ``number_features(parts)``, or None where there is none."""
    if not available():
        return None
    from ._analysis import number_features

    return number_features


def ngram_maker() -> Callable[[list[str], int, int], list[str]] | None:
    """The native ``word_ngrams(stems, min_n, max_n)``, or None where there is none."""
    if not available():
        return None
    from ._analysis import word_ngrams

    return word_ngrams
