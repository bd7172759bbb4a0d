# The native analysis pass (ext/analysis/), private to lexvale.
from collections.abc import Buffer, Callable, Iterable, Mapping
from typing import Any, Literal, overload

UNICODE_VERSION: str

def word_ngrams(stems: list[str], min_n: int, max_n: int, /) -> list[str]: ...
def arrow_export_array(column: object, /) -> tuple[object, object]: ...
def arrow_export_stream(column: object, /) -> object: ...
def arrow_length(column: object, /) -> int: ...
def word_hash(data: bytes, /) -> int: ...
def number_features(
    parts: list[tuple[Buffer, Buffer, Buffer, list[str]]], /
) -> tuple[Memory, Memory, Memory, int, list[str]]: ...

class Pass:
    def __new__(
        cls,
        algorithm: str,
        lowercase: bool,
        normalize: str | None,
        cache_size: int,
        entries: Mapping[str, tuple[str, bool]],
        is_normalized: Callable[[Literal["NFC", "NFD", "NFKC", "NFKD"], str], bool],
        fold: Callable[[str], str] | None,
        token: type,
        kept_joiners: str,
        dotted_i: bool,
        mutation_letters: str,
        mutated_vowels: str,
        keep_original: bool,
    ) -> Pass: ...
    def text(self, text: str, /) -> list[str] | None: ...
    def batch(self, texts: list[str], start: int, stop: int, tokens: bool, /) -> list[list[Any] | None]: ...
    def tokens(self, text: str, /) -> list[Any] | None: ...  # of the token type it was made with
    def lines(self, text: str, tokens: bool, /) -> tuple[list[Any], list[tuple[int, int, int, int]]]: ...
    def prepared_text(self, text: str, /) -> list[str] | None: ...
    def words(self, words: list[str], /) -> list[str] | None: ...
    def prepared_words(self, words: list[str], /) -> list[str] | None: ...
    # With vocabulary None (not fixed), the features numbered by the call follow the arrays, in column order.
    @overload
    def count(self, documents: Any, vocabulary: dict[str, int], fixed: bool, fallback: Callable[[Any], list[str]],
              analyse: bool, /) -> tuple[Memory, Memory, Memory, int]: ...
    @overload
    def count(self, documents: Any, vocabulary: None, fixed: Literal[False], fallback: Callable[[Any], list[str]],
              analyse: bool, /) -> tuple[Memory, Memory, Memory, int, list[str]]: ...
    def hash_count(self, documents: Any, n_features: int, alternate_sign: bool, fallback: Callable[[Any], list[str]],
                   analyse: bool, /) -> tuple[Memory, Memory, Memory, int]: ...
    def arrow(self, source: object, fallback: Callable[[str], list[str]], analyse: bool, /) -> object: ...
    def tables(self) -> list[tuple[bool, int, int]]: ...

class PlainPass:
    """scikit-learn's default analysis compiled, without stemming (its settings built once).

    lowercase, then strip_accents ("unicode": NFKD less combining marks, for text that is not all ASCII;
    "ascii": NFKD less all but ASCII), then for analyzer="word" the tokens of the default token pattern
    (?u)\\b\\w\\w+\\b less stop_words (compared as preprocessed), and their n-grams joined by a space; for "char"
    the text with each run of two or more white space characters made one space, and its character n-grams;
    for "char_wb" each word of str.split() padded with a space each side, and its character n-grams (a padded
    word no longer than n is a feature itself, and ends that word's n-grams). For each n of ngram_range in
    turn, that n's n-grams in order.
    """

    def __new__(
        cls,
        analyzer: Literal["word", "char", "char_wb"],
        lowercase: bool,
        strip_accents: Literal["unicode", "ascii"] | None,
        ngram_range: tuple[int, int],
        stop_words: Iterable[str] | None,
    ) -> PlainPass: ...
    def features(self, text: str, /) -> list[str] | None: ...  # None: not an exact str, or a lone surrogate
    # As Pass.count and Pass.hash_count, every exact str without a lone surrogate analysed natively, with the
    # lock released; other documents by `fallback`.
    @overload
    def count(self, documents: Any, vocabulary: dict[str, int], fixed: bool, fallback: Callable[[Any], list[str]],
              /) -> tuple[Memory, Memory, Memory, int]: ...
    @overload
    def count(self, documents: Any, vocabulary: None, fixed: Literal[False], fallback: Callable[[Any], list[str]],
              /) -> tuple[Memory, Memory, Memory, int, list[str]]: ...
    def hash_count(self, documents: Any, n_features: int, alternate_sign: bool, fallback: Callable[[Any], list[str]],
                   /) -> tuple[Memory, Memory, Memory, int]: ...

class Memory(Buffer):  # memory the counting made, writable; not made from Python
    def __buffer__(self, flags: int, /) -> memoryview: ...

class LineStemmer:
    def __new__(cls, algorithm: str) -> LineStemmer: ...
    def stem_lines(self, chunk: bytes, pairs: bool, /) -> bytes: ...
