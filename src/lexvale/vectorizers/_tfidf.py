"""``TfidfVectorizer``: counts weighted by inverse document frequency, by scikit-learn's ``TfidfTransformer``."""

from __future__ import annotations

import warnings
from collections.abc import Callable, Iterable, Mapping
from typing import Any

import numpy as np

from ..analyzer import DEFAULTS
from ._base import refuse_single_string
from ._count import CountVectorizer
from ._parameters import DEFAULT_TOKEN_PATTERN

__all__ = ["TfidfVectorizer"]

_FLOAT_TYPES = (np.float64, np.float32, np.float16)


class TfidfVectorizer(CountVectorizer):
    """scikit-learn's ``TfidfVectorizer``, with Snowball stemming and lexvale's analysis when given a language.

    Its parameters are ``CountVectorizer``'s, with ``dtype`` float64 by
    default, and scikit-learn's weighting ones: ``norm``, ``use_idf``,
    ``smooth_idf`` and ``sublinear_tf``. The weighting is scikit-learn's
    public ``TfidfTransformer``, so its weights are scikit-learn's.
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
        max_df: float = 1.0,
        min_df: float = 1,
        max_features: int | None = None,
        vocabulary: Mapping[str, int] | Iterable[str] | None = None,
        binary: bool = False,
        dtype: Any = np.float64,
        norm: str | None = "l2",
        use_idf: bool = True,
        smooth_idf: bool = True,
        sublinear_tf: bool = False,
        n_jobs: int | None = None,
    ) -> None:
        self._keep_parameters(locals())

    def _new_weighting(self) -> Any:
        from sklearn.feature_extraction.text import TfidfTransformer

        return TfidfTransformer(norm=self.norm, use_idf=self.use_idf, smooth_idf=self.smooth_idf,
                                sublinear_tf=self.sublinear_tf)

    @property
    def idf_(self) -> np.ndarray:
        """The inverse document frequency of each feature (with ``use_idf``)."""
        if not hasattr(self, "_weighting"):
            from sklearn.exceptions import NotFittedError

            raise NotFittedError(f"{type(self).__name__} is not fitted yet. Call 'fit' with appropriate arguments "
                                 "before using this attribute.")
        return self._weighting.idf_

    @idf_.setter
    def idf_(self, value: Any) -> None:
        if not self.use_idf:
            raise ValueError("`idf_` cannot be set when `user_idf=False`.")
        if not hasattr(self, "_weighting"):
            self._weighting = self._new_weighting()
        if not hasattr(self, "vocabulary_"):
            self._given_vocabulary()
        if hasattr(self, "vocabulary_") and len(self.vocabulary_) != len(value):
            raise ValueError(
                f"idf length = {len(value)} must be equal to vocabulary size = {len(self.vocabulary_)}"
            )
        self._weighting.idf_ = value

    def _warn_about_type(self) -> None:
        if self.dtype not in _FLOAT_TYPES:
            warnings.warn(
                f"Only {_FLOAT_TYPES} 'dtype' should be used. {self.dtype} 'dtype' will be converted to np.float64.",
                UserWarning, stacklevel=3,
            )

    def fit(self, raw_documents: Iterable[Any], y: object = None) -> TfidfVectorizer:
        """Learns the vocabulary and the inverse document frequencies of `raw_documents`; the vectorizer."""
        self._warn_about_type()
        counts = super().fit_transform(raw_documents)
        self._weighting = self._new_weighting().fit(counts)
        return self

    def fit_transform(self, raw_documents: Iterable[Any], y: object = None) -> Any:
        """Learns the vocabulary and the inverse document frequencies; the weighted matrix of `raw_documents`."""
        self._warn_about_type()
        counts = super().fit_transform(raw_documents)
        self._weighting = self._new_weighting().fit(counts)
        return self._weighting.transform(counts, copy=False)

    def transform(self, raw_documents: Iterable[Any]) -> Any:
        """The weighted matrix of `raw_documents` by the fitted vocabulary and frequencies."""
        refuse_single_string(raw_documents)
        if not hasattr(self, "_weighting"):
            from sklearn.exceptions import NotFittedError

            raise NotFittedError("The TF-IDF vectorizer is not fitted")
        return self._weighting.transform(super().transform(raw_documents), copy=False)
