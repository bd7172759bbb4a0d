"""A vocabulary and its matrix: a given vocabulary checked, features numbered by their order, and pruned by
document frequency, as scikit-learn's count vectorizer documents them.

The NumPy operations are those that give scikit-learn's results bit for bit
(the order of ties under ``max_features`` included); the rest works on
whole arrays, not a feature at a time in Python.
"""

from __future__ import annotations

import numbers
from collections.abc import Iterable, Mapping
from typing import Any

import numpy as np

__all__ = ["given_vocabulary", "inverse_rows", "limit_features", "number_by_order", "pruning_counts", "terms_in_order"]


def given_vocabulary(vocabulary: object) -> dict[str, int]:
    """A ``vocabulary=`` as a dict from term to column: a mapping whose columns are 0 to its size less one, or
    an iterable of distinct terms, numbered in order (a set in sorted order, so that its pickles agree)."""
    if isinstance(vocabulary, set):
        vocabulary = sorted(vocabulary)
    if isinstance(vocabulary, Mapping):
        given = dict(vocabulary)
        columns = set(given.values())
        if len(columns) != len(given):
            raise ValueError("Vocabulary contains repeated indices.")
        for column in range(len(given)):
            if column not in columns:
                raise ValueError(f"Vocabulary of size {len(given)} doesn't contain index {column}.")
    else:
        given = {}
        for term in vocabulary:  # type: ignore[attr-defined]  # an iterable, or TypeError as it should
            if given.setdefault(term, len(given)) != len(given) - 1:
                raise ValueError(f"Duplicate term in vocabulary: {term!r}")
    if not given:
        raise ValueError("empty vocabulary passed to fit")
    return given


def number_by_order(matrix: Any, vocabulary: dict[str, int]) -> dict[str, int]:
    """Renumbers the columns of `matrix` (in place) in the order of their terms; the vocabulary so numbered."""
    terms = sorted(vocabulary)
    old = np.fromiter(map(vocabulary.__getitem__, terms), dtype=np.intp, count=len(terms))
    map_index = np.empty(len(terms), dtype=matrix.indices.dtype)
    map_index[old] = np.arange(len(terms), dtype=matrix.indices.dtype)
    matrix.indices = map_index.take(matrix.indices, mode="clip")
    return dict(zip(terms, range(len(terms))))


def pruning_counts(n_documents: int, max_df: float, min_df: float) -> tuple[float, float]:
    """The document counts that `max_df` and `min_df` bound (an int is a count, a float a fraction)."""
    most = max_df if isinstance(max_df, numbers.Integral) else max_df * n_documents
    least = min_df if isinstance(min_df, numbers.Integral) else min_df * n_documents
    if most < least:
        raise ValueError("max_df corresponds to < documents than min_df")
    return most, least


def limit_features(matrix: Any, vocabulary: dict[str, int], most: float, least: float,
                   max_features: int | None) -> tuple[Any, dict[str, int]]:
    """The features in at most `most` and at least `least` documents, and of them the `max_features` most
    frequent: the matrix's columns kept and the vocabulary renumbered (the matrix itself where all stay)."""
    if most >= matrix.shape[0] and least <= 1 and max_features is None:
        return matrix, vocabulary  # every feature is in at least one document and at most all
    document_counts = np.bincount(matrix.indices, minlength=matrix.shape[1])
    mask = np.ones(len(document_counts), dtype=bool)
    mask &= document_counts <= most
    mask &= document_counts >= least
    if max_features is not None and mask.sum() > max_features:
        term_counts = np.asarray(matrix.sum(axis=0)).ravel()
        chosen = (-term_counts[mask]).argsort()[:max_features]
        limited = np.zeros(len(document_counts), dtype=bool)
        limited[np.where(mask)[0][chosen]] = True
        mask = limited
    kept = np.where(mask)[0]
    if len(kept) == 0:
        raise ValueError("After pruning, no terms remain. Try a lower min_df or a higher max_df.")
    if len(kept) == len(mask):
        return matrix, vocabulary
    new_columns = np.cumsum(mask) - 1
    terms = np.array(list(vocabulary), dtype=object)
    columns = np.fromiter(vocabulary.values(), dtype=np.intp, count=len(vocabulary))
    staying = mask[columns]
    pruned = dict(zip(terms[staying].tolist(), new_columns[columns[staying]].tolist()))
    return matrix[:, kept], pruned


def inverse_rows(matrix: Any, vocabulary: dict[str, int]) -> list[np.ndarray]:
    """The terms of each row's non-zero columns."""
    import scipy.sparse as sp

    terms = np.array(list(vocabulary.keys()))
    columns = np.array(list(vocabulary.values()))
    by_column = terms[np.argsort(columns)]
    if sp.issparse(matrix):
        matrix = matrix.tocsr()
        return [by_column[matrix[[row], :].nonzero()[1]].ravel() for row in range(matrix.shape[0])]
    return [by_column[np.flatnonzero(matrix[row, :])].ravel() for row in range(matrix.shape[0])]


def terms_in_order(vocabulary: Mapping[str, int]) -> Iterable[str]:
    """The terms in the order of their columns."""
    return sorted(vocabulary, key=vocabulary.__getitem__)
