"""The vectorizers' parameters: scikit-learn's, lexvale's, and which of them each form of analysis reads.

A vectorizer analyses in one of two forms. With a language, an ``Analyzer``
of lexvale's settings finds and stems the words; scikit-learn's analysis
parameters that it would replace must stay at their defaults, and
``stop_words`` is another name for ``stopwords``. With ``language=None``,
scikit-learn's own analysis runs, and lexvale's settings must stay at
theirs. Two names are shared and mean the same in both: ``lowercase`` and
``ngram_range``.
"""

from __future__ import annotations

import numbers
import warnings
from collections.abc import Callable
from typing import Any

from .._jobs import thread_count
from ..analyzer import DEFAULTS as ANALYZER_DEFAULTS

__all__ = [
    "ANALYZER_SETTINGS", "DEFAULT_TOKEN_PATTERN", "LEXVALE_ONLY", "SCIKIT_ANALYSIS", "accent_stripper",
    "analyzer_settings", "check_counting", "check_form", "check_ngram_range", "scikit_stop_words",
    "warn_unused",
]

#: The analyzer's settings, which are the vectorizers' parameters too.
ANALYZER_SETTINGS = tuple(ANALYZER_DEFAULTS)

#: scikit-learn's word pattern: runs of two or more word characters.
DEFAULT_TOKEN_PATTERN = r"(?u)\b\w\w+\b"

#: scikit-learn's analysis parameters and their defaults.
SCIKIT_ANALYSIS: dict[str, Any] = {
    "input": "content",
    "encoding": "utf-8",
    "decode_error": "strict",
    "strip_accents": None,
    "preprocessor": None,
    "tokenizer": None,
    "stop_words": None,
    "token_pattern": DEFAULT_TOKEN_PATTERN,
    "analyzer": "word",
}

#: lexvale's settings that scikit-learn's analysis has no use for.
LEXVALE_ONLY = tuple(name for name in ANALYZER_SETTINGS if name not in ("language", "lowercase", "ngram_range"))

# With a language, what each of scikit-learn's analysis parameters gives way
# to where it is set away from its default.
_REPLACED_BY = {
    "strip_accents": "fold_accents=True, which folds the accents of the stems",
    "tokenizer": "the analyzer's word grammar, or pattern=",
    "token_pattern": "pattern=",
    "analyzer": "the analyzer's word analysis",
}


def _is_default(value: object, default: object) -> bool:
    if value is default:
        return True
    if default == () and (value is None or isinstance(value, (list, tuple, set, frozenset)) and not value):
        return True  # no words, however given
    try:
        return type(value) is type(default) and bool(value == default)
    except Exception:  # an array's comparison, say: not the default
        return False


def check_ngram_range(ngram_range: object) -> tuple[int, int]:
    """`ngram_range` as scikit-learn takes it: two ints, the lower not above the upper."""
    if (not isinstance(ngram_range, tuple) or len(ngram_range) != 2
            or not all(isinstance(n, numbers.Integral) and not isinstance(n, bool) for n in ngram_range)):
        raise ValueError(f"The 'ngram_range' parameter must be a tuple of two ints. Got {ngram_range!r} instead.")
    low, high = ngram_range
    if low > high:
        raise ValueError(
            f"Invalid value for ngram_range={ngram_range} lower boundary larger than the upper boundary."
        )
    if low < 1:
        raise ValueError(f"Invalid value for ngram_range={ngram_range}: n-grams start at 1.")
    return int(low), int(high)


def check_form(params: dict[str, Any]) -> None:
    """Refuses a setting that the chosen form of analysis would ignore: one of lexvale's with
    ``language=None``, or one of scikit-learn's that a language's analysis replaces."""
    if params["language"] is None:
        for name in LEXVALE_ONLY:
            if not _is_default(params[name], ANALYZER_DEFAULTS[name]):
                raise ValueError(
                    f"{name}={params[name]!r} is a setting of lexvale's analysis, which language=None replaces "
                    f"by scikit-learn's: give a language, or leave {name} at its default"
                )
        return
    for name, replacement in _REPLACED_BY.items():
        if not _is_default(params[name], SCIKIT_ANALYSIS[name]):
            raise ValueError(
                f"{name}={params[name]!r} is a parameter of scikit-learn's analysis, which is used with "
                f"language=None; with language={params['language']!r}, use {replacement}"
            )
    if params["stop_words"] is not None and not _is_default(params["stopwords"], ANALYZER_DEFAULTS["stopwords"]):
        raise ValueError(
            "stop words given twice: stopwords= (lexvale's name) and stop_words= (scikit-learn's); give one"
        )


def scikit_stop_words(stop_words: Any) -> frozenset[str] | None:
    """scikit-learn's `stop_words`: "english" for its English list, a collection of words, or None."""
    if stop_words is None:
        return None
    if isinstance(stop_words, str):
        if stop_words == "english":
            from sklearn.feature_extraction.text import ENGLISH_STOP_WORDS

            english: frozenset[str] = ENGLISH_STOP_WORDS
            return english
        raise ValueError(f"not a built-in stop list: {stop_words}")
    return frozenset(stop_words)


def analyzer_settings(params: dict[str, Any]) -> dict[str, Any]:
    """The ``Analyzer``'s settings that a vectorizer's parameters give, with a language."""
    settings = {name: params[name] for name in ANALYZER_SETTINGS}
    stop_words = params["stop_words"]
    if stop_words is not None:
        settings["stopwords"] = scikit_stop_words(stop_words) if isinstance(stop_words, str) else stop_words
    return settings


def accent_stripper(strip_accents: Any) -> Callable[[str], str] | None:
    """The function `strip_accents` names: "ascii", "unicode", a callable, or None."""
    stripper: Callable[[str], str] | None
    if strip_accents is None or callable(strip_accents):
        stripper = strip_accents
    elif strip_accents in ("ascii", "unicode"):
        from sklearn.feature_extraction import text

        stripper = text.strip_accents_ascii if strip_accents == "ascii" else text.strip_accents_unicode
    else:
        raise ValueError(f'Invalid value for "strip_accents": {strip_accents}')
    return stripper
    raise ValueError(f'Invalid value for "strip_accents": {strip_accents}')


def warn_unused(params: dict[str, Any]) -> None:
    """Warns of scikit-learn's analysis parameters that another one makes unused, as scikit-learn does."""
    analyzer = params["analyzer"]

    def unused(name: str, because: str) -> None:
        warnings.warn(f"The parameter {name!r} will not be used since {because}", UserWarning, stacklevel=4)

    if params["tokenizer"] is not None and params["token_pattern"] is not None:
        unused("token_pattern", "'tokenizer' is not None")
    if callable(analyzer):
        if params["preprocessor"] is not None:
            unused("preprocessor", "'analyzer' is callable")
        if params["ngram_range"] != (1, 1):
            unused("ngram_range", "'analyzer' is callable")
    if analyzer != "word" or callable(analyzer):
        if params["stop_words"] is not None:
            unused("stop_words", "'analyzer' != 'word'")
        if params["token_pattern"] is not None and params["token_pattern"] != DEFAULT_TOKEN_PATTERN:
            unused("token_pattern", "'analyzer' != 'word'")
        if params["tokenizer"] is not None:
            unused("tokenizer", "'analyzer' != 'word'")


def _check_fraction_or_count(name: str, value: object) -> None:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"The {name!r} parameter must be a float in [0.0, 1.0] or an int. Got {value!r} instead.")
    if isinstance(value, numbers.Integral):
        if value < 0:
            raise ValueError(f"The {name!r} parameter must be an int in the range [0, inf). Got {value!r} instead.")
    elif not 0.0 <= float(value) <= 1.0:
        raise ValueError(f"The {name!r} parameter must be a float in the range [0.0, 1.0]. Got {value!r} instead.")


def check_counting(params: dict[str, Any]) -> None:
    """Refuses counting parameters of the wrong kind before any document is read."""
    for name in ("max_df", "min_df"):
        if name in params:
            _check_fraction_or_count(name, params[name])
    max_features = params.get("max_features")
    if max_features is not None and (isinstance(max_features, bool) or not isinstance(max_features, numbers.Integral)
                                     or max_features < 1):
        raise ValueError(f"The 'max_features' parameter must be an int in the range [1, inf) or None. "
                         f"Got {max_features!r} instead.")
    if params.get("norm", None) not in ("l1", "l2", None):
        raise ValueError(f"The 'norm' parameter must be 'l1', 'l2' or None. Got {params['norm']!r} instead.")
    if params["input"] not in ("content", "file", "filename"):
        raise ValueError(f"The 'input' parameter must be 'content', 'file' or 'filename'. Got {params['input']!r} instead.")
    if params["decode_error"] not in ("strict", "ignore", "replace"):
        raise ValueError(f"The 'decode_error' parameter must be 'strict', 'ignore' or 'replace'. "
                         f"Got {params['decode_error']!r} instead.")
    thread_count(params.get("n_jobs"))  # refuses an n_jobs that asks for no thread, or is no count

