"""An analyzer's settings: checked, kept as given, and compiled into its ``State``.

``build_state`` makes everything the chain needs from the settings, the
native pass included (kept for the settings compiled last, so that an
analyzer made again starts with the stems they remembered).
"""

from __future__ import annotations

import functools
import operator
import re
import threading
from collections import OrderedDict
from collections.abc import Iterable, Iterator, Mapping
from types import MappingProxyType
from typing import TYPE_CHECKING, Any

from ._native import available as native_available, make_pass, ngram_maker
from ._reference.chain import stems_of_words
from ._reference.folding import fold
from ._reference.preparation import Preparation
from ._reference.rules import LanguageRules, rules_of
from ._reference.word_pattern import DEFAULT_PATTERN, LATIN1_PATTERN
from ._state import State, Unusable
from ._token import Token
from .languages import resolve
from .stemmers import cache_size_error
from .stoplists import SNOWBALL, raw_stopwords

if TYPE_CHECKING:
    from ._analysis import Pass

__all__ = [
    "RECENT_PASSES", "build_state", "forget_recent_passes", "is_default_pattern", "kept_setting", "state_or_unusable",
]

_FORMS = ("NFC", "NFKC")

# Earlier releases wrote part of the default pattern's character classes as
# escapes ("\u0300"), where it now holds the characters themselves: the same
# pattern, which an analyzer pickled then with pattern=DEFAULT_PATTERN still
# names, and which stays the default (native pass, equality, repr).
_CLASS_ESCAPE = re.compile(r"\\u([0-9a-fA-F]{4})|\\U([0-9a-fA-F]{8})")


def is_default_pattern(text: str) -> bool:
    """Whether `text` is the default pattern, as this release or an earlier one writes it."""
    if text == DEFAULT_PATTERN:
        return True
    if len(text) <= len(DEFAULT_PATTERN) or "\\u" not in text:
        return False
    return _CLASS_ESCAPE.sub(lambda match: chr(int(match.group(1) or match.group(2), 16)), text) == DEFAULT_PATTERN


def _type_error(what: str, value: object) -> TypeError:
    return TypeError(f"{what} must be a str, not {type(value).__name__}")


def state_or_unusable(params: dict[str, Any]) -> State | Unusable:
    """The state for `params`, or, when they make no analyzer, what raises the reason at each use."""
    try:
        return build_state(params)
    except Exception as error:  # a bad value, a pattern that does not compile...
        return Unusable(params, error)


# Collections a configuration keeps as they are given.
_PLAIN_COLLECTIONS = (str, bytes, tuple, list, set, frozenset)


def kept_setting(name: str, value: Any) -> Any:
    """The setting `name` as the configuration keeps it: as given, unless that cannot be kept or copied.

    An iterator can be read once, and dictionary views, arrays and series of
    words, or a mapping proxy, do not all pickle or deep-copy (as processes
    and scikit-learn's ``clone`` need): the configuration keeps a tuple, or a
    dict, of what they held.
    """
    if isinstance(value, Iterator):
        return tuple(value)
    if name in ("stopwords", "protected") and isinstance(value, Iterable):
        return value if isinstance(value, _PLAIN_COLLECTIONS) else tuple(value)
    if name == "overrides" and isinstance(value, Mapping) and not isinstance(value, dict):
        return dict(value)
    return value


def _is_numpy_bool(value: object) -> bool:
    kind = type(value)
    return kind.__module__ == "numpy" and kind.__name__ in ("bool", "bool_")


def _flag(name: str, value: object) -> bool:
    """A bool setting; NumPy's bool too, as parameter grids built with NumPy give."""
    if isinstance(value, bool) or _is_numpy_bool(value):
        return bool(value)
    raise TypeError(f"{name} must be a bool, not {_type_name(value)}")


def _integer(value: object) -> int | None:
    """An integer setting's value (NumPy's integers too), or None for anything else (a bool included)."""
    if isinstance(value, bool) or _is_numpy_bool(value):
        return None
    try:
        return operator.index(value)  # type: ignore[arg-type]  # any object may have __index__
    except TypeError:
        return None


def _type_name(value: object) -> str:
    kind = type(value)
    return kind.__name__ if kind.__module__ == "builtins" else f"{kind.__module__}.{kind.__qualname__}"


def build_state(params: dict[str, Any]) -> State:
    """The state of an analyzer with `params`; raises TypeError or ValueError for a bad setting."""
    language = params["language"]
    lowercase = params["lowercase"]
    normalize = params["normalize"]
    pattern = params["pattern"]
    cache_size = params["cache_size"]
    fold_accents = params["fold_accents"]
    keep_original = params["keep_original"]
    ngram_range = params["ngram_range"]

    canonical = resolve(language)
    lowercase = _flag("lowercase", lowercase)
    fold_accents = _flag("fold_accents", fold_accents)
    keep_original = _flag("keep_original", keep_original)
    if normalize is not None and normalize not in _FORMS:
        raise ValueError(f"normalize must be 'NFC', 'NFKC' or None, not {normalize!r}")
    compiled: re.Pattern[str] | None
    if pattern is None:
        compiled = None
    elif isinstance(pattern, re.Pattern):
        if not isinstance(pattern.pattern, str):
            raise TypeError("pattern must be a str pattern, not a bytes one")
        compiled = pattern
    elif isinstance(pattern, str):
        compiled = re.compile(pattern)
    else:
        raise TypeError(f"pattern must be a str or a compiled pattern, not {type(pattern).__name__}")
    if compiled is not None and compiled.flags == re.UNICODE and is_default_pattern(compiled.pattern):
        compiled = None  # the same pattern, written as this release writes it
    given_cache_size, cache_size = cache_size, _integer(cache_size)
    if cache_size is None:
        raise TypeError(f"cache_size must be an int, not {_type_name(given_cache_size)}")
    # Checked here, or the first text, perhaps in another process, would fail instead.
    out_of_range = cache_size_error("cache_size", cache_size)
    if out_of_range is not None:
        raise ValueError(out_of_range)
    if not isinstance(ngram_range, tuple):
        raise TypeError(f"ngram_range must be a tuple (min_n, max_n), not {_type_name(ngram_range)}")
    bounds = [_integer(n) for n in ngram_range]
    low, high = bounds if len(bounds) == 2 else (None, None)
    if low is None or high is None or not 1 <= low <= high:
        raise ValueError(f"ngram_range must be a tuple (min_n, max_n) with 1 <= min_n <= max_n, not {ngram_range!r}")
    ngram_range = (low, high)
    if keep_original and ngram_range != (1, 1):
        raise ValueError(f"keep_original gives single words beside their stems, not n-grams: "
                         f"ngram_range must be (1, 1) with it, not {ngram_range!r}")

    preparation = Preparation(normalize, lowercase, canonical)

    def prepared(words: Iterable[str] | None, what: str) -> frozenset[str]:
        if words is None:  # scikit-learn's way of saying none
            return frozenset()
        if isinstance(words, (str, bytes)):
            allowed = f"a collection of words or {SNOWBALL!r}" if what == "stopwords" else "a collection of words"
            hint = ""
            if isinstance(words, str):
                builtin = f"the language's built-in list is {SNOWBALL!r}; " if what == "stopwords" else ""
                hint = f" ({builtin}the words of a file are lexvale.read_word_list(path))"
            raise TypeError(f"{what} must be {allowed}, not a single {type(words).__name__}{hint}")
        listed = list(words)
        for word in listed:
            if not isinstance(word, str):
                raise _type_error(f"each of {what}", word)
        return frozenset(preparation.words(listed))

    stopwords = params["stopwords"]
    stop = prepared(raw_stopwords(canonical) if isinstance(stopwords, str) and stopwords == SNOWBALL else stopwords,
                    "stopwords")
    kept = prepared(params["protected"], "protected")
    given: dict[str, str] = {}
    overrides = params["overrides"]
    if overrides is not None:
        if not isinstance(overrides, Mapping):
            raise TypeError(f"overrides must be a mapping of word to stem, not {type(overrides).__name__}")
        keys: dict[str, str] = {}  # prepared word -> the key it came from
        for word, stem in overrides.items():
            if not isinstance(word, str):
                raise _type_error("each word of overrides", word)
            if not isinstance(stem, str):
                raise _type_error(f"the stem of {word!r} in overrides", stem)
            key = preparation.word(word)
            if given.get(key, stem) != stem:
                raise ValueError(
                    f"overrides give {key!r} two stems: {given[key]!r} for {keys[key]!r} and {stem!r} for {word!r}"
                )
            given[key] = stem
            keys.setdefault(key, word)
    fixed = dict(given)
    fixed.update((word, word) for word in kept)

    default = compiled is None
    state = State(
        params=params,
        language=canonical,
        preparation=preparation,
        custom_pattern=compiled,
        stopwords=stop,
        dropped=stop | (_other_spellings(stop, rules_of(canonical)) | rules_of(canonical).prefix_words) - fixed.keys(),
        protected=kept,
        overrides=MappingProxyType(given),
        fixed=fixed,
        fold_accents=fold_accents,
        keep_original=keep_original,
        ngram_range=ngram_range,
        cache_size=int(cache_size),
        latin1_findall=LATIN1_PATTERN.findall if default else None,
        folded={},
        key=(
            canonical, lowercase, normalize, DEFAULT_PATTERN if compiled is None else compiled.pattern,
            re.UNICODE if compiled is None else compiled.flags, stop, kept,
            frozenset(given.items()), fold_accents, keep_original, ngram_range, int(cache_size),
        ),
        native=None,
        ngram_maker=ngram_maker() if ngram_range[1] > 1 else None,
    )
    if default and native_available():
        state = state._replace(native=_compiled_pass(state))
    return state


def _other_spellings(words: frozenset[str], rules: LanguageRules) -> set[str]:
    """The spellings of `words` that the language's algorithm reads as them (a protected one stays protected)."""
    if not rules.read_as:
        return set()
    return {spelling for word in words for spelling in rules.spellings(word)}


def _encodable(word: str) -> bool:
    try:
        word.encode()
    except UnicodeEncodeError:
        return False
    return True


# The native passes of the settings compiled last, kept so that an analyzer
# made again with settings used before (a vectorizer cloned for each fold of
# a cross-validation or each point of a grid search, a function that makes
# its analyzer per call) starts with the stems they remembered, not afresh.
# A pass is shared by every analyzer of its settings: it holds no state of
# theirs, only stems, and each call leases a worker of its own.
RECENT_PASSES = 4
_recent_passes: OrderedDict[tuple[Any, ...], Pass] = OrderedDict()
_recent_lock = threading.Lock()


def _compiled_pass(state: State) -> Pass | None:
    """The native pass for the state's settings: one of the recent ones, or made (and kept among them)."""
    with _recent_lock:
        found = _recent_passes.get(state.key)
        if found is not None:
            _recent_passes.move_to_end(state.key)
            return found
    made = _made_pass(state)
    if made is not None:
        with _recent_lock:
            _recent_passes[state.key] = made
            while len(_recent_passes) > RECENT_PASSES:
                _recent_passes.popitem(last=False)
    return made


def forget_recent_passes() -> None:
    """Lets go of the kept passes (and the stems they remember); analyzers that use one keep it."""
    with _recent_lock:
        _recent_passes.clear()


def _made_pass(state: State) -> Pass | None:
    """The native pass for the state's settings: its words of settings and their results made here."""
    # A word with a lone surrogate never reaches the native pass (it goes to
    # the pure-Python path, which raises as the stemmer does), and has no key.
    words = sorted(word for word in state.dropped | state.fixed.keys() if _encodable(word))
    results = stems_of_words(state, words, use_native=False)
    entries = {word: (result, word in state.dropped) for word, result in zip(words, results)}
    folding = functools.partial(fold, form=state.preparation.normalize) if state.fold_accents else None
    return make_pass(
        state.language, state.preparation.lowercase, state.preparation.normalize, state.cache_size, entries, folding,
        Token, rules_of(state.language), state.keep_original,
    )

