"""The vectorizers' analysis as callables: a document in, its features out.

Each is a small class rather than a closure, so that what ``build_analyzer``,
``build_preprocessor`` and ``build_tokenizer`` return pickles (and so
travels to joblib's and Dask's workers). With ``language=None`` they give
scikit-learn's documented analysis: decode, preprocess (lower case, then
accents stripped), tokenize, drop stop words, make n-grams; or character
n-grams. With a language, an ``Analyzer`` does all but the decoding and a
given preprocessor.
"""

from __future__ import annotations

import re
from collections.abc import Callable, Collection
from typing import Any

from .._reference.chain import word_ngrams
from ..analyzer import Analyzer

__all__ = [
    "CharNgrams", "CharWordNgrams", "Decoder", "LexvaleAnalysis", "Listed", "LexvaleTokenizer", "Preprocessor",
    "ThroughCallable", "WordNgrams",
]

# What scikit-learn's character analyzers make of runs of white space: one space.
_WHITE_SPACES = re.compile(r"\s\s+")


class Decoder:
    """A document as text: read from its file or file name, and decoded if it is bytes."""

    def __init__(self, input: str, encoding: str, decode_error: str) -> None:
        self.input = input
        self.encoding = encoding
        self.decode_error = decode_error

    def __call__(self, document: Any) -> Any:
        if self.input == "filename":
            with open(document, "rb") as file:
                document = file.read()
        elif self.input == "file":
            document = document.read()
        if isinstance(document, bytes):
            document = document.decode(self.encoding, self.decode_error)
        if isinstance(document, float) and document != document:  # pandas' missing value
            raise ValueError("np.nan is an invalid document, expected byte or unicode string.")
        return document

    def is_identity(self) -> bool:
        """Whether a ``str`` comes out as it went in."""
        return self.input == "content"


class Preprocessor:
    """scikit-learn's default preprocessing: ``str.lower`` where asked, then the accents stripped."""

    def __init__(self, lowercase: bool, strip_accents: Callable[[str], str] | None) -> None:
        self.lowercase = lowercase
        self.strip_accents = strip_accents

    def __call__(self, text: str) -> str:
        if self.lowercase:
            text = text.lower()
        if self.strip_accents is not None:
            text = self.strip_accents(text)
        return text


class WordNgrams:
    """Words (``analyzer="word"``): the tokens of the preprocessed document, stop words dropped, as n-grams."""

    def __init__(self, decode: Callable[[Any], Any], preprocess: Callable[[Any], Any],
                 tokenize: Callable[[Any], list[str]], stop_words: Collection[str] | None,
                 ngram_range: tuple[int, int]) -> None:
        self.decode = decode
        self.preprocess = preprocess
        self.tokenize = tokenize
        self.stop_words = stop_words
        self.ngram_range = ngram_range

    def __call__(self, document: Any) -> list[str]:
        tokens = self.tokenize(self.preprocess(self.decode(document)))
        if self.stop_words is not None:
            stop_words = self.stop_words
            tokens = [token for token in tokens if token not in stop_words]
        return word_ngrams(tokens, *self.ngram_range)


class CharNgrams:
    """Characters (``analyzer="char"``): the n-grams of the preprocessed document, white space runs made one space."""

    def __init__(self, decode: Callable[[Any], Any], preprocess: Callable[[Any], Any],
                 ngram_range: tuple[int, int]) -> None:
        self.decode = decode
        self.preprocess = preprocess
        self.ngram_range = ngram_range

    def __call__(self, document: Any) -> list[str]:
        text = _WHITE_SPACES.sub(" ", self.preprocess(self.decode(document)))
        low, high = self.ngram_range
        grams = list(text) if low == 1 else []
        for n in range(max(low, 2), min(high, len(text)) + 1):
            grams.extend(text[i : i + n] for i in range(len(text) - n + 1))
        return grams


class CharWordNgrams:
    """Characters within words (``analyzer="char_wb"``): each word padded with a space either side, and its
    n-grams; a word shorter than n gives itself, padded, once."""

    def __init__(self, decode: Callable[[Any], Any], preprocess: Callable[[Any], Any],
                 ngram_range: tuple[int, int]) -> None:
        self.decode = decode
        self.preprocess = preprocess
        self.ngram_range = ngram_range

    def __call__(self, document: Any) -> list[str]:
        text = _WHITE_SPACES.sub(" ", self.preprocess(self.decode(document)))
        low, high = self.ngram_range
        grams: list[str] = []
        for word in text.split():
            padded = f" {word} "
            size = len(padded)
            for n in range(low, high + 1):
                grams.append(padded[:n])
                if n >= size:
                    break  # the whole padded word, once for every larger n
                grams.extend(padded[i : i + n] for i in range(1, size - n + 1))
        return grams


class ThroughCallable:
    """``analyzer(decode(document))``: a callable ``analyzer``'s features of the decoded document, or, with a
    preprocessor in its place, the text a language's analyzer reads."""

    def __init__(self, decode: Callable[[Any], Any], analyzer: Callable[[Any], Any]) -> None:
        self.decode = decode
        self.analyzer = analyzer

    def __call__(self, document: Any) -> Any:
        return self.analyzer(self.decode(document))


class Listed:
    """A callable analyzer's features as a list, whatever iterable it returns (a str is its characters)."""

    def __init__(self, analyse: Callable[[Any], Any]) -> None:
        self.analyse = analyse

    def __call__(self, document: Any) -> list[str]:
        features = self.analyse(document)
        return features if type(features) is list else list(features)


class LexvaleAnalysis:
    """A language's analysis: the decoded (and, if given, preprocessed) document through an ``Analyzer``."""

    def __init__(self, decode: Callable[[Any], Any], preprocess: Callable[[Any], Any] | None,
                 analyzer: Analyzer) -> None:
        self.decode = decode
        self.preprocess = preprocess
        self.analyzer = analyzer

    def __call__(self, document: Any) -> list[str]:
        text = self.decode(document)
        if self.preprocess is not None:
            text = self.preprocess(text)
        return self.analyzer(text)


class LexvaleTokenizer:
    """A language's tokenizer: the words the analyzer stems, as the text writes them, stop words left out."""

    def __init__(self, analyzer: Analyzer) -> None:
        self.analyzer = analyzer

    def __call__(self, text: str) -> list[str]:
        words: list[str] = []
        last = -1
        for token in self.analyzer.tokens(text):
            if token.position != last:  # a kept original shares its stem's position and word
                words.append(token.word)
                last = token.position
        return words
