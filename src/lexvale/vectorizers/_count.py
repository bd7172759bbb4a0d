"""``CountVectorizer``: documents to a matrix of feature counts, with a vocabulary learnt or given."""

from __future__ import annotations

import warnings
from collections.abc import Callable, Iterable, Mapping
from typing import Any

import numpy as np

from .._jobs import thread_count
from ..analyzer import DEFAULTS
from ._base import TextVectorizer, refuse_single_string
from ._counting import count_features
from ._parameters import DEFAULT_TOKEN_PATTERN
from ._vocabulary import given_vocabulary, inverse_rows, limit_features, pruning_counts, terms_in_order

__all__ = ["CountVectorizer"]


class CountVectorizer(TextVectorizer):
    """scikit-learn's ``CountVectorizer``, with Snowball stemming and lexvale's analysis when given a language.

    ``CountVectorizer(language="english", *, <analyzer settings>,
    <scikit-learn's parameters>, n_jobs=None)``

    Every parameter of scikit-learn's class of the same name is a parameter
    here, meaning what it means there, beside an ``Analyzer``'s settings
    (``language``, ``normalize``, ``pattern``, ``stopwords``, ``protected``,
    ``overrides``, ``fold_accents``, ``keep_original``, ``cache_size``;
    ``lowercase`` and ``ngram_range`` are both). With a language (English by
    default), the analyzer finds and stems the words; with
    ``language=None``, scikit-learn's own analysis runs, and the results are
    scikit-learn's, bit for bit. docs/vectorizers.md gives every parameter's
    meaning in each form. The counting runs natively: no Python object per
    word where the analysis is the vectorizer's own.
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
        dtype: Any = np.int64,
        n_jobs: int | None = None,
    ) -> None:
        self._keep_parameters(locals())

    # ---- the vocabulary

    def _given_vocabulary(self) -> dict[str, int] | None:
        """The `vocabulary` parameter checked and kept as ``vocabulary_`` (None where there is none)."""
        if self.vocabulary is None:
            self.fixed_vocabulary_ = False
            return None
        vocabulary = given_vocabulary(self.vocabulary)
        self.fixed_vocabulary_ = True
        self.vocabulary_ = vocabulary
        return vocabulary

    def _fitted_vocabulary(self) -> dict[str, int]:
        if not hasattr(self, "vocabulary_"):
            self._given_vocabulary()
        if not hasattr(self, "vocabulary_"):
            from sklearn.exceptions import NotFittedError

            raise NotFittedError(f"{type(self).__name__} - Vocabulary wasn't fitted.")
        if not self.vocabulary_:
            raise ValueError("Vocabulary is empty")
        return self.vocabulary_

    def _warn_about_vocabulary(self, vocabulary: dict[str, int], counts: Any) -> None:
        """Warns at a fit where a given vocabulary cannot match what the analysis makes."""
        if self.language is None:
            if self.lowercase and any(term != term.lower() for term in vocabulary if isinstance(term, str)):
                warnings.warn(
                    "Upper case characters found in vocabulary while 'lowercase' is True. These entries will "
                    "not be matched with any documents", UserWarning, stacklevel=3,
                )
            return
        # A vocabulary of words ("cats", "running") where the analysis makes
        # stems ("cat", "run") matches nothing. A stem that Snowball would
        # stem again ("abas", of "abase") also changes when analysed, but it
        # is counted wherever its word occurs: only terms counted nowhere are
        # suspects.
        found = np.asarray(counts.sum(axis=0)).ravel()
        unmatched = [term for term, column in vocabulary.items()
                     if isinstance(term, str) and not found[column] and not any(c.isspace() for c in term)]
        if not unmatched:
            return
        changed = [term for term, stem in zip(unmatched, self.lexvale_analyzer().stem_words(unmatched))
                   if stem != term]
        if len(changed) * 2 > len(vocabulary):
            shown = ", ".join(map(repr, changed[:3]))
            warnings.warn(
                f"{len(changed)} of the vocabulary's {len(vocabulary)} terms ({shown}...) match nothing in the "
                "documents and are not what the analysis makes of them: a vocabulary is of features as the "
                "analyzer gives them (analyzer.stem_words(words) gives the stems of words)",
                UserWarning, stacklevel=3,
            )

    # ---- fitting and transforming

    def fit(self, raw_documents: Iterable[Any], y: object = None) -> CountVectorizer:
        """Learns the vocabulary of `raw_documents`; the vectorizer."""
        self.fit_transform(raw_documents)
        return self

    def fit_transform(self, raw_documents: Iterable[Any], y: object = None) -> Any:
        """Learns the vocabulary of `raw_documents`; their count matrix (documents by features)."""
        refuse_single_string(raw_documents)
        self._checked_params()
        self._warn_unused()
        given = self._given_vocabulary()
        vocabulary: dict[str, int] = {} if given is None else given
        counts = count_features(raw_documents, vocabulary, given is not None, self._counting(), self.dtype,
                                  thread_count(self.n_jobs))
        if given is None and not vocabulary:
            raise ValueError("empty vocabulary; perhaps the documents only contain stop words")
        if self.binary:
            counts.data.fill(1)
        if given is not None:
            self._warn_about_vocabulary(given, counts)
            return counts
        most, least = pruning_counts(counts.shape[0], self.max_df, self.min_df)
        # The counting numbered the features by their order: the pruning
        # keeps that order, and max_features breaks its ties by it.
        counts, vocabulary = limit_features(counts, vocabulary, most, least, self.max_features)
        self.vocabulary_ = vocabulary
        return counts

    def transform(self, raw_documents: Iterable[Any]) -> Any:
        """The count matrix of `raw_documents` by the fitted (or given) vocabulary."""
        refuse_single_string(raw_documents)
        vocabulary = self._fitted_vocabulary()
        self._checked_params()
        counts = count_features(raw_documents, vocabulary, True, self._counting(), self.dtype,
                                  thread_count(self.n_jobs))
        if self.binary:
            counts.data.fill(1)
        return counts

    def inverse_transform(self, X: Any) -> list[np.ndarray]:
        """The terms of each row's non-zero entries."""
        from sklearn.utils import check_array

        vocabulary = self._fitted_vocabulary()
        return inverse_rows(check_array(X, accept_sparse="csr"), vocabulary)

    def get_feature_names_out(self, input_features: object = None) -> np.ndarray:
        """The features, in the order of their columns (an array of str objects)."""
        return np.asarray(list(terms_in_order(self._fitted_vocabulary())), dtype=object)
