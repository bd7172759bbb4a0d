"""Text of several lines on the native pass: the lines it leaves to Python filled in, in place.

No step of the chain crosses a line break. Over a text of several lines the
native pass takes the lines it can prepare alone and leaves a hole for each
of the others: where in its results the line's belong, where the line lies
in the text and, for tokens, the position of its first word. ``filled`` and
``filled_tokens`` put each hole's results in place; a hole's stems come from
``native_stems_of_text``, its tokens from the pure-Python chain.
``stems_of_lines`` and ``tokens_of_lines`` are a text's results so made.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import TYPE_CHECKING, TypeVar

from ._reference.chain import stems_of_text, tokens_of_text

if TYPE_CHECKING:
    from ._state import State
    from ._token import Token

__all__ = ["filled", "filled_tokens", "native_stems_of_text", "stems_of_lines", "tokens_of_lines"]

_Piece = TypeVar("_Piece")


# Up to this many holes are filled by insertion, past it by one merge.
_HOLES_FILLED_IN_PLACE = 8


def filled(results: list[_Piece], holes: list[tuple[int, int, int, int]],
            fill: Callable[[int, int], list[_Piece]]) -> list[_Piece]:
    """`results` with each hole (index, start, end) filled by fill(start, end), in order."""
    pieces = [(index, fill(start, end)) for index, start, end, _ in holes]
    if len(pieces) <= _HOLES_FILLED_IN_PLACE:
        # From the last hole back, so that each index still holds; in place,
        # so that a long list is not copied for a few holes.
        for index, piece in reversed(pieces):
            results[index:index] = piece
        return results
    # Many holes: each insertion would move the rest of the list again.
    merged: list[_Piece] = []
    done = 0
    for index, piece in pieces:
        merged += results[done:index]
        merged += piece
        done = index
    merged += results[done:]
    return merged


def filled_tokens(tokens: list[Token], holes: list[tuple[int, int, int, int]],
                  fill: Callable[[int, int, int], tuple[list[Token], int]]) -> list[Token]:
    """`tokens` with each hole (index, start, end, position) filled by fill(start, end, first position),
    and the positions after each hole moved past the words it held."""
    merged: list[Token] = []
    done = 0
    shift = 0
    for index, start, end, position in holes:
        merged += _moved(tokens[done:index], shift)
        piece, count = fill(start, end, position + shift)
        merged += piece
        shift += count
        done = index
    merged += _moved(tokens[done:], shift)
    return merged


def _moved(tokens: list[Token], shift: int) -> list[Token]:
    if not shift:
        return tokens
    return [token._replace(position=token.position + shift) for token in tokens]


def native_stems_of_text(state: State, text: str) -> list[str]:
    """The stems of a text's words, stop words dropped: by the native pass where it takes the text as it is
    or prepared in Python, else on the pure-Python path."""
    native = state.native
    assert native is not None
    stems = native.text(text)
    if stems is not None:
        return stems
    if not state.preparation.has_word_rules(text):
        stems = native.prepared_text(state.preparation.text(text))
        if stems is not None:
            return stems
    return stems_of_text(state, text)


def stems_of_lines(state: State, text: str) -> list[str]:
    """The stems of an exact str's words, stop words dropped (no n-grams): by the native pass line by line, the
    lines it leaves to Python filled in."""
    native = state.native
    assert native is not None
    stems: list[str]
    stems, holes = native.lines(text, False)
    if holes:
        stems = filled(stems, holes, lambda start, end: native_stems_of_text(state, text[start:end]))
    return stems


def tokens_of_lines(state: State, text: str) -> list[Token]:
    """The tokens of an exact str: by the native pass line by line, the lines it leaves to Python filled in."""
    native = state.native
    assert native is not None
    found: list[Token]
    found, holes = native.lines(text, True)
    if holes:
        found = filled_tokens(found, holes, lambda start, end, first: tokens_of_text(state, text, start, end, first))
    return found
