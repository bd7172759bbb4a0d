"""Documents to the arrays of a sparse matrix: each document's features counted (or hashed) by column.

The native pass counts wherever there is one, without a Python object per
feature: it analyses the documents itself where the analysis is a language's
own, and otherwise counts the lists that the analysis callable returns.
The pure-Python path counts by the same rules.
"""

from __future__ import annotations

import operator
from concurrent.futures import ThreadPoolExecutor
from collections.abc import Buffer, Callable, Iterable
from dataclasses import dataclass
from typing import Any

import numpy as np
import scipy.sparse as sp

from .._native import feature_counter, feature_numbering
from ._vocabulary import number_by_order

__all__ = ["Counting", "as_configured", "count_features", "hash_features"]


@dataclass(frozen=True)
class Counting:
    """How documents become features: `analyse` (a document's features, from the document as given), and,
    where the native pass can analyse for itself, the `native` pass, `prepare` (what the pass reads of a
    document, for a file or a preprocessor) and `text_analysis` (the features of prepared text)."""

    analyse: Callable[[Any], list[str]]
    native: Any = None
    prepare: Callable[[Any], Any] | None = None
    text_analysis: Callable[[Any], list[str]] | None = None
    # scikit-learn's default analysis compiled, which `analyse` is: it counts exact str itself.
    plain: Any = None

    def plan(self, documents: Iterable[Any]) -> tuple[Any, Iterable[Any], Callable[[Any], list[str]], bool]:
        """The pass to count with, the documents it reads, what analyses those it leaves, and whether it
        analyses the rest itself."""
        if self.native is not None:
            if self.prepare is None:
                return self.native, documents, self.analyse, True
            assert self.text_analysis is not None
            return self.native, map(self.prepare, documents), self.text_analysis, True
        return feature_counter(), documents, self.analyse, False


def _index_arrays(indices: Buffer, indptr: Buffer, index_size: int) -> tuple[np.ndarray, np.ndarray]:
    """The index arrays the native counting made, without a copy: int32 (as scikit-learn makes them) unless
    the entries need int64."""
    dtype = np.int32 if index_size == 4 else np.int64
    return np.frombuffer(indices, dtype=dtype), np.frombuffer(indptr, dtype=dtype)


def as_configured(arrays: tuple[Any, Any, Any], shape: tuple[int, int], dtype: Any) -> Any:
    """A CSR matrix of `arrays` (data, indices, indptr), a ``csr_array`` where scikit-learn's configuration
    asks for sparse arrays, else a ``csr_matrix``, as scikit-learn's own vectorizers return."""
    from sklearn import get_config

    kind = sp.csr_array if get_config().get("sparse_interface") == "sparray" else sp.csr_matrix
    return kind(arrays, shape=shape, dtype=dtype)


def _count_part(documents: Iterable[Any], vocabulary: dict[str, int] | None,
                counting: Counting) -> tuple[np.ndarray, np.ndarray, np.ndarray, list[str]]:
    """(counts, indices, indptr, features) of `documents`: by the columns of a fixed `vocabulary`, or, where
    it is None, by columns numbered as the features are first met, `features` being them in that order."""
    fixed = vocabulary is not None
    if counting.plain is not None:
        result = counting.plain.count(documents, vocabulary, fixed, counting.analyse)
    else:
        native, read, fallback, analyse = counting.plan(documents)
        if native is None:
            own: dict[str, int] = {}
            counts, columns, starts = _count_in_python(read, own if vocabulary is None else vocabulary, fixed,
                                                       fallback)
            return counts, columns, starts, list(own)
        result = native.count(read, vocabulary, fixed, fallback, analyse)
    indices, indptr, values, index_size = result[:4]
    columns, starts = _index_arrays(indices, indptr, index_size)
    return np.frombuffer(values, dtype=np.int64), columns, starts, [] if fixed else result[4]


def _parts(documents: Iterable[Any], threads: int) -> list[Any]:
    """`documents` in `threads` contiguous ranges, in order (fewer where there are few documents)."""
    listed = documents if isinstance(documents, list) else list(documents)
    size = -(-len(listed) // threads) or 1
    return [listed[start : start + size] for start in range(0, len(listed), size)] or [listed]


def _index_type(entries: int, columns: int) -> np.dtype[Any]:
    """int32 indices, as scikit-learn makes them, unless the entries or columns need int64."""
    return np.dtype(np.int32 if max(entries, columns) <= np.iinfo(np.int32).max else np.int64)


def _joined(parts: list[tuple[np.ndarray, np.ndarray, np.ndarray]], columns: int) -> tuple[Any, Any, Any]:
    """The rows of `parts` one after another, as one matrix's (data, indices, indptr)."""
    entries = sum(len(part[1]) for part in parts)
    index_type = _index_type(entries, columns)
    offsets = np.cumsum([0] + [len(part[1]) for part in parts[:-1]])
    starts = np.concatenate([parts[0][2][:1].astype(index_type)]
                            + [part[2][1:].astype(index_type) + offset for part, offset in zip(parts, offsets)])
    return (np.concatenate([part[0] for part in parts]),
            np.concatenate([part[1] for part in parts]).astype(index_type, copy=False), starts)


def count_features(documents: Iterable[Any], vocabulary: dict[str, int], fixed: bool, counting: Counting,
                   dtype: Any, threads: int = 1) -> Any:
    """The count matrix of `documents`: by the columns of `vocabulary` where `fixed`, each row's columns in
    increasing order; else the features are added to `vocabulary` (empty until then), numbered by the sorted
    order of the terms, each row's columns in the order of the features' first meeting, as scikit-learn's
    count vectorizer leaves them.

    With several `threads`, each counts a contiguous range of the documents
    with a vocabulary of its own, with the interpreter's lock released as it
    scans; their vocabularies are then merged in the order of the ranges, so
    that each feature has the column it has when one thread counts them all,
    and the matrix is the same, bit for bit.
    """
    own = vocabulary if fixed else None
    if threads == 1:
        counted = [_count_part(documents, own, counting)]
    else:
        parts = _parts(documents, threads)
        with ThreadPoolExecutor(len(parts)) as pool:
            counted = list(pool.map(_count_part, parts, [own] * len(parts), [counting] * len(parts)))
    if fixed:
        counts, columns, starts = (counted[0][:3] if len(counted) == 1
                                   else _joined([part[:3] for part in counted], len(vocabulary)))
        matrix = as_configured((counts, columns, starts), (len(starts) - 1, len(vocabulary)), dtype)
        # The native counting makes each row's columns increasing: scipy finds
        # them sorted, and sorts nothing (it sorts the pure-Python path's rows).
        matrix.sort_indices()
        return matrix
    number = feature_numbering()
    if number is None:
        matrix = _merged_in_python(counted, vocabulary, dtype)
        numbered = number_by_order(matrix, vocabulary)
        vocabulary.clear()
        vocabulary.update(numbered)
        return matrix
    values, indices, indptr, index_size, terms = number([(part[0], part[1], part[2], part[3]) for part in counted])
    columns, starts = _index_arrays(indices, indptr, index_size)
    vocabulary.update(zip(terms, range(len(terms))))
    matrix = as_configured((np.frombuffer(values, dtype=np.int64), columns, starts),
                           (len(starts) - 1, len(vocabulary)), dtype)
    # Each row's columns are in the order its features were first met, not
    # increasing, as scikit-learn leaves them: scipy finds that out itself
    # where it needs to, so the matrix is not marked sorted.
    return matrix


def _merged_in_python(counted: list[tuple[np.ndarray, np.ndarray, np.ndarray, list[str]]], vocabulary: dict[str, int],
                      dtype: Any) -> Any:
    """The parts' matrices as one, each feature numbered as first met over them all (added to `vocabulary`),
    each row's columns in increasing order."""
    renumbered = []
    for part_counts, part_columns, part_starts, features in counted:
        if not vocabulary:
            # The first part's columns are the vocabulary's: nothing to renumber.
            vocabulary.update(zip(features, range(len(features))))
        else:
            renumbering = np.fromiter((vocabulary.setdefault(term, len(vocabulary)) for term in features),
                                      dtype=np.int64, count=len(features))
            # A part's features met in earlier parts keep their earlier
            # columns, whose order may not be the part's: its rows are
            # sorted again (by scipy, which skips a part found sorted).
            part = sp.csr_matrix((part_counts, renumbering[part_columns], part_starts),
                                 shape=(len(part_starts) - 1, len(vocabulary)))
            part.sort_indices()
            part_counts, part_columns = part.data, part.indices
        renumbered.append((part_counts, part_columns, part_starts))
    counts, columns, starts = renumbered[0] if len(renumbered) == 1 else _joined(renumbered, len(vocabulary))
    matrix = as_configured((counts, columns, starts), (len(starts) - 1, len(vocabulary)), dtype)
    matrix.sort_indices()  # the pure-Python path's rows are in the order met
    return matrix


def _hash_part(documents: Iterable[Any], n_features: int, alternate_sign: bool,
               counting: Counting) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """(values, indices, indptr) of `documents` hashed, each row's columns sorted and once."""
    if counting.plain is not None:
        indices, indptr, values, index_size = counting.plain.hash_count(documents, n_features, alternate_sign,
                                                                        counting.analyse)
        columns, starts = _index_arrays(indices, indptr, index_size)
        return np.frombuffer(values, dtype=np.float64), columns, starts
    native, read, fallback, analyse = counting.plan(documents)
    if native is None:
        from sklearn.feature_extraction import FeatureHasher

        hasher = FeatureHasher(n_features=n_features, input_type="string", alternate_sign=alternate_sign)
        rows = list(map(fallback, read))
        if not rows:
            return np.zeros(0), np.zeros(0, dtype=np.int32), np.zeros(1, dtype=np.int32)
        matrix = hasher.transform(rows)
        return matrix.data, matrix.indices, matrix.indptr
    indices, indptr, values, index_size = native.hash_count(read, n_features, alternate_sign, fallback, analyse)
    columns, starts = _index_arrays(indices, indptr, index_size)
    return np.frombuffer(values, dtype=np.float64), columns, starts


def hash_features(documents: Iterable[Any], n_features: int, alternate_sign: bool, counting: Counting,
                  dtype: Any, threads: int = 1) -> Any:
    """The hashed matrix of `documents`: each feature's MurmurHash3 (of its UTF-8, seed 0) picks its column
    and, with `alternate_sign`, its sign, as scikit-learn's ``FeatureHasher`` does; each row's columns once.
    With several `threads`, each hashes a contiguous range of the documents."""
    if threads == 1:
        values, columns, starts = _hash_part(documents, n_features, alternate_sign, counting)
    else:
        parts = _parts(documents, threads)
        with ThreadPoolExecutor(len(parts)) as pool:
            hashed = list(pool.map(lambda part: _hash_part(part, n_features, alternate_sign, counting), parts))
        values, columns, starts = _joined(hashed, n_features)
    if len(starts) == 1:
        raise ValueError("Cannot vectorize empty sequence.")
    matrix = as_configured((values, columns, starts), (len(starts) - 1, n_features), dtype)
    matrix.sum_duplicates()  # sorted and once already: this marks it so
    return matrix


def _count_in_python(documents: Iterable[Any], vocabulary: dict[str, int], fixed: bool,
                     analyse: Callable[[Any], list[str]]) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """The pure-Python path's counting, as the native pass counts: (counts, indices, indptr)."""
    indices: list[int] = []
    indptr = [0]
    counts: list[int] = []
    for document in documents:
        row: dict[int, int] = {}
        for feature in analyse(document):
            column = vocabulary.get(feature)
            if column is None:
                if fixed:
                    continue
                column = vocabulary[feature] = len(vocabulary)
            elif fixed and (type(column) is not int or not 0 <= column < len(vocabulary)):
                column = _column_of(feature, column, len(vocabulary))
            row[column] = row.get(column, 0) + 1
        indices.extend(row)
        counts.extend(row.values())
        indptr.append(len(indices))
    dtype = np.int32 if max(len(indices), len(vocabulary)) <= np.iinfo(np.int32).max else np.int64
    return (np.asarray(counts, dtype=np.int64), np.asarray(indices, dtype=dtype), np.asarray(indptr, dtype=dtype))


def _column_of(feature: str, index: object, size: int) -> int:
    """The column a fixed vocabulary gives `feature`: an int (NumPy's too) in ``range(size)``, as the native
    counting takes it; the column is where its count goes, so one past the vocabulary is refused."""
    try:
        column = operator.index(index)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"the vocabulary gives {feature!r} the column {index!r}, which is not an int") from None
    if not 0 <= column < size:
        raise ValueError(f"the vocabulary gives {feature!r} the column {column!r}, outside range({size})")
    return column
