"""``HashingVectorizer``: documents to a matrix of hashed features, with nothing learnt."""

from __future__ import annotations

import numbers
from collections.abc import Callable, Iterable, Mapping
from typing import Any

import numpy as np

from .._jobs import thread_count
from ..analyzer import DEFAULTS
from ._base import TextVectorizer, refuse_single_string
from ._counting import hash_features
from ._parameters import DEFAULT_TOKEN_PATTERN

__all__ = ["HashingVectorizer"]


class HashingVectorizer(TextVectorizer):
    """scikit-learn's ``HashingVectorizer``, with Snowball stemming and lexvale's analysis when given a language.

    The same columns and signs as scikit-learn's (MurmurHash3 of each
    feature's UTF-8, seed 0), so that partitions hashed apart add up; no
    vocabulary, nothing learnt. Its parameters are ``CountVectorizer``'s
    analysis parameters and scikit-learn's ``n_features``, ``binary``,
    ``norm``, ``alternate_sign`` and ``dtype``.
    """

    def __init__(
        self,
        language: str | None = DEFAULTS["language"],
        *,
        lowercase: bool = DEFAULTS["lowercase"],
        normalize: str | None = DEFAULTS["normalize"],
        pattern: Any = DEFAULTS["pattern"],
        stopwords: Iterable[str] | str | None = DEFAULTS["stopwords"],
        protected: Iterable[str] | None = DEFAULTS["protected"],
        overrides: Mapping[str, str] | None = DEFAULTS["overrides"],
        fold_accents: bool = DEFAULTS["fold_accents"],
        keep_original: bool = DEFAULTS["keep_original"],
        ngram_range: tuple[int, int] = DEFAULTS["ngram_range"],
        cache_size: int = DEFAULTS["cache_size"],
        input: str = "content",
        encoding: str = "utf-8",
        decode_error: str = "strict",
        strip_accents: str | Callable[[str], str] | None = None,
        preprocessor: Callable[[Any], str] | None = None,
        tokenizer: Callable[[str], list[str]] | None = None,
        stop_words: str | Iterable[str] | None = None,
        token_pattern: str | None = DEFAULT_TOKEN_PATTERN,
        analyzer: str | Callable[[Any], Iterable[str]] = "word",
        n_features: int = 2**20,
        binary: bool = False,
        norm: str | None = "l2",
        alternate_sign: bool = True,
        dtype: Any = np.float64,
        n_jobs: int | None = None,
    ) -> None:
        self._keep_parameters(locals())

    def _checked_params(self) -> dict[str, Any]:
        params = super()._checked_params()
        n_features = params["n_features"]
        if isinstance(n_features, bool) or not isinstance(n_features, numbers.Integral):
            raise TypeError(f"The 'n_features' parameter must be an int. Got {n_features!r} instead.")
        if not 1 <= int(n_features) <= np.iinfo(np.int32).max:
            raise ValueError(f"The 'n_features' parameter must be an int in the range [1, 2147483647]. "
                             f"Got {n_features!r} instead.")
        return params

    def partial_fit(self, X: object, y: object = None) -> HashingVectorizer:
        """Nothing to learn: the vectorizer, its parameters checked."""
        self._checked_params()
        return self

    def fit(self, X: object, y: object = None) -> HashingVectorizer:
        """Nothing to learn: the vectorizer, its parameters checked."""
        refuse_single_string(X)
        self._checked_params()
        self._warn_unused()
        self.build_analyzer()  # refuses an analysis it could not make, as a fit of a vocabulary would
        return self

    def transform(self, X: Iterable[Any]) -> Any:
        """The hashed matrix of the documents `X`, each row normalised by `norm`."""
        refuse_single_string(X)
        self._checked_params()
        matrix = hash_features(X, self.n_features, self.alternate_sign, self._counting(), self.dtype,
                               thread_count(self.n_jobs))
        if self.binary:
            matrix.data.fill(1)
        if self.norm is not None:
            from sklearn.preprocessing import normalize

            matrix = normalize(matrix, norm=self.norm, copy=False)
        return matrix

    def fit_transform(self, X: Iterable[Any], y: object = None) -> Any:
        """``fit(X).transform(X)``."""
        return self.fit(X, y).transform(X)

    def __sklearn_tags__(self) -> Any:
        from sklearn.utils import TransformerTags

        tags = super().__sklearn_tags__()
        tags.requires_fit = False
        tags.transformer_tags = TransformerTags()
        return tags
