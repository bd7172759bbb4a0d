"""What an analyzer holds: its settings as given and all that is derived from them, or why they make none.

``State`` is everything the chain needs, on either path; ``Unusable`` is
settings that ``set_params`` took but that make no analyzer. ``_settings``
makes them; an analyzer's one attribute is one of them, replaced whole when
the settings change and never changed in place, so that a thread using the
analyzer meanwhile sees the old settings or the new ones.
"""

from __future__ import annotations

import re
from collections.abc import Callable, Mapping
from typing import TYPE_CHECKING, Any, NamedTuple

from ._reference.preparation import Preparation
from ._reference.word_pattern import default_pattern

if TYPE_CHECKING:
    from ._analysis import Pass

__all__ = ["State", "Unusable"]


class State(NamedTuple):
    """An analyzer's settings as given, and all that is derived from them; replaced whole, never changed."""

    params: dict[str, Any]
    language: str
    preparation: Preparation
    custom_pattern: re.Pattern[str] | None  # None: the default pattern, compiled when first used
    stopwords: frozenset[str]
    dropped: frozenset[str]  # the stop words, and the words the language never stems alone
    protected: frozenset[str]
    overrides: Mapping[str, str]
    fixed: dict[str, str]  # protected and overridden words and what they give
    fold_accents: bool
    keep_original: bool
    ngram_range: tuple[int, int]
    cache_size: int
    latin1_findall: Callable[[str], list[str]] | None
    folded: dict[str, str]  # stem -> folded stem, bounded by cache_size
    key: tuple[object, ...]
    native: Pass | None  # the chain compiled for these settings, where the native module serves them
    ngram_maker: Callable[[list[str], int, int], list[str]] | None  # the native n-gram maker, or None

    @property
    def pattern(self) -> re.Pattern[str]:
        """The compiled pattern whose matches are the words."""
        return self.custom_pattern if self.custom_pattern is not None else default_pattern()

    @property
    def findall(self) -> Callable[[str], list[str]] | None:
        """The pattern's findall, or None where it would give groups rather than the whole matches."""
        pattern = self.pattern
        return pattern.findall if pattern.groups == 0 else None


class Unusable:
    """Settings that ``set_params`` took but that make no analyzer, and why.

    They copy, pickle and compare as the settings they are (``key`` equals
    only that of the same settings); any use raises ``error()``, what
    building an analyzer from them raised, so that the analyzer's next use
    fails as its construction would have.
    """

    __slots__ = ("params", "reason")

    def __init__(self, params: dict[str, Any], reason: Exception) -> None:
        self.params = params
        self.reason = reason

    @property
    def key(self) -> tuple[object, ...]:
        return ("unusable", self.params)

    def error(self) -> Exception:
        """The reason, new each time, without the last raise's traceback."""
        reason = self.reason
        try:
            return type(reason)(*reason.args)
        except Exception:
            return reason.with_traceback(None)
