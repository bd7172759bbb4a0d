"""Many texts in one call: contiguous ranges of them, a thread each, their results in order.

A call of the analyzer on a short text keeps the interpreter's lock (handing
it over would cost more than the scan), so threads calling it text by text
take turns. The native pass's ``batch`` scans a whole range of texts with the
lock released and takes it only to make the lists: ranges in threads then
run side by side. Each range's texts that the batch leaves to Python (it
gives None for them) are analysed as the analyzer's call does it, so that
every result is what that call gives.
"""

from __future__ import annotations

import itertools
import threading
from bisect import bisect_left
from collections.abc import Callable, Iterable
from typing import TYPE_CHECKING, TypeVar

from ._holes import stems_of_lines, tokens_of_lines
from ._reference.chain import ngrams, stems_of_text, tokens_of_text

if TYPE_CHECKING:
    from ._state import State
    from ._token import Token

__all__ = ["checked_texts", "in_ranges", "stems_of_range", "tokens_of_range"]

_Result = TypeVar("_Result")

# The fewest characters worth a thread of their own: starting one costs about
# as much as scanning a few thousand characters, so a handful of short texts
# is done in the calling thread whatever n_jobs says.
CHARACTERS_PER_THREAD = 16384

# A thread's range is analysed this many characters at a time (a few
# milliseconds' work), so that when one thread fails (Ctrl-C reaches the
# calling thread) the others stop soon after, not at the end of their ranges.
CHARACTERS_PER_PIECE = 1 << 20


def checked_texts(texts: Iterable[str], method: str) -> list[str]:
    """`texts` as a list; ``TypeError`` for a str given whole, or an item that is not a str, naming its position."""
    if isinstance(texts, (str, bytes, bytearray)):
        raise TypeError(
            f"{method} takes an iterable of texts, not a {type(texts).__name__}; call the analyzer itself on one text"
        )
    items = list(texts)
    kinds = set(map(type, items))
    if kinds - {str} and not all(issubclass(kind, str) for kind in kinds):
        for position, item in enumerate(items):
            if not isinstance(item, str):
                raise TypeError(f"{method}: item {position} is a {type(item).__name__}, not a str")
    return items


def in_ranges(texts: list[str], threads: int, work: Callable[[int, int], list[_Result]]) -> list[_Result]:
    """work(start, stop) over contiguous ranges of `texts` of about as many characters each, at most `threads` of
    them and each of CHARACTERS_PER_THREAD or more, each in a thread of its own (the first in the calling one);
    their results joined in order. The first range's exception to be raised is raised once all threads end."""
    if threads <= 1 or len(texts) <= 1:
        return work(0, len(texts))
    ends = list(itertools.accumulate(map(len, texts)))
    ranges = _ranges(ends, threads)
    if len(ranges) == 1:
        return work(0, len(texts))
    results: list[list[_Result]] = [[] for _ in ranges]
    errors: dict[int, BaseException] = {}

    def run(index: int) -> None:
        start, stop = ranges[index]
        try:
            while start < stop and not errors:
                before = ends[start - 1] if start else 0
                end = min(stop, bisect_left(ends, before + CHARACTERS_PER_PIECE, start) + 1)
                results[index] += work(start, end)
                start = end
        except BaseException as error:  # raised in the calling thread, not lost in this one
            errors[index] = error

    others = [threading.Thread(target=run, args=(index,), name=f"lexvale-map-{index}") for index in range(1, len(ranges))]
    for thread in others:
        thread.start()
    try:
        run(0)
    finally:
        for thread in others:
            thread.join()
    if errors:
        raise errors[min(errors)]
    joined = results[0]
    for other in results[1:]:
        joined += other
    return joined


def _ranges(ends: list[int], threads: int) -> list[tuple[int, int]]:
    """Contiguous ranges covering the texts whose running character counts are `ends`, cut where the characters
    before reach an equal share, at most `threads` of them and each of about CHARACTERS_PER_THREAD or more."""
    threads = min(threads, len(ends), max(1, ends[-1] // CHARACTERS_PER_THREAD))
    cuts = [0]
    for share in range(1, threads):
        cut = bisect_left(ends, ends[-1] * share // threads) + 1
        if cuts[-1] < cut < len(ends):
            cuts.append(cut)
    cuts.append(len(ends))
    return list(itertools.pairwise(cuts))


def stems_of_range(state: State, texts: list[str], start: int, stop: int) -> list[list[str]]:
    """``analyzer(text)`` for each of texts[start:stop], by the native pass's batch where it takes them."""
    native = state.native
    if native is None:
        return [ngrams(state, stems_of_text(state, text)) for text in texts[start:stop]]
    found: list[list[str] | None] = native.batch(texts, start, stop, False)
    with_ngrams = state.ngram_range[1] != 1
    if with_ngrams or None in found:
        # In place: the list is there, and this loop makes no other.
        for index, stems in enumerate(found):
            if stems is None:
                # Left to Python: an str subclass, whose methods may differ from str's, goes the pure-Python way.
                text = texts[start + index]
                stems = stems_of_lines(state, text) if type(text) is str else stems_of_text(state, text)
            found[index] = ngrams(state, stems) if with_ngrams else stems
    return found  # type: ignore[return-value]  # no None left


def tokens_of_range(state: State, texts: list[str], start: int, stop: int) -> list[list[Token]]:
    """``analyzer.tokens(text)`` for each of texts[start:stop], by the native pass's batch where it takes them."""
    native = state.native
    if native is None:
        return [tokens_of_text(state, text, 0, len(text))[0] for text in texts[start:stop]]
    found: list[list[Token] | None] = native.batch(texts, start, stop, True)
    if None in found:
        for index, tokens in enumerate(found):
            if tokens is None:
                text = texts[start + index]
                found[index] = tokens_of_lines(state, text) if type(text) is str else tokens_of_text(
                    state, text, 0, len(text))[0]
    return found  # type: ignore[return-value]  # no None left
