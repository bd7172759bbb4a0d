"""number_features: the parts' count matrices joined into the one matrix a single count would make, its
columns numbered by the sorted order of the terms, each row in the order the features were first met."""

import array
import random
import sys

import pytest

from lexvale import _native as native
from conftest import buffer_values, needs, needs_scikit_learn, reference_growth

pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")

# Terms that sort apart only after their first characters, of every width of str, with a NUL that a
# padded prefix would confuse with the end of the text.
TERMS = ["a", "a\x00", "ab", "abcdefgh", "abcdefghi", "abcdefgg", "b", "café", "cafe", "caf\xff", "zzz",
         "ΟΔΟΣ", "οδος", "東京", "東", "\U0001f600", "\U0001f600a", "x\ud800", "x\udc00", "", " ", "~"]


def number_features(parts):
    from lexvale._analysis import number_features

    return number_features(parts)


def joined_by_first_meeting(parts):
    """The way the Python path joins them: features numbered as first met over the parts, each row's
    entries sorted by that number, then each column renumbered by its term's place in sorted order."""
    first_met = {}
    rows = []
    for counts, indices, indptr, features in parts:
        numbers = [first_met.setdefault(feature, len(first_met)) for feature in features]
        for row in range(len(indptr) - 1):
            entries = range(indptr[row], indptr[row + 1])
            rows.append(sorted((numbers[indices[at]], counts[at]) for at in entries))
    terms = sorted(first_met)
    rank = {first_met[term]: place for place, term in enumerate(terms)}
    indptr = [0]
    for row in rows:
        indptr.append(indptr[-1] + len(row))
    return ([count for row in rows for _, count in row], [rank[number] for row in rows for number, _ in row],
            indptr, terms)


def random_part(rng, pool, rows, empty_rows, width, sorted_rows=True):
    """A part as counting gives it: distinct features in the order met, rows of distinct local columns."""
    features = rng.sample(pool, rng.randint(0, len(pool)))
    counts, indices, indptr = [], [], [0]
    for _ in range(rows):
        size = 0 if not features or rng.random() < empty_rows else rng.randint(1, len(features))
        columns = rng.sample(range(len(features)), size)
        if sorted_rows:
            columns.sort()
        indices.extend(columns)
        counts.extend(rng.randint(1, 9) for _ in columns)
        indptr.append(len(indices))
    index = "i" if width == 4 else "q"
    return (array.array("q", counts), array.array(index, indices), array.array(index, indptr), features)


def as_lists(result):
    counts, indices, indptr, index_size, terms = result
    index = "i" if index_size == 4 else "q"
    return (buffer_values(counts, "q"), buffer_values(indices, index), buffer_values(indptr, index), terms)


CASES = {
    # name: (seed, parts, rows per part, share of empty rows, index widths, rows sorted)
    "one part": (1, 1, 40, 0.0, [4], True),
    "two parts": (2, 2, 40, 0.1, [4], True),
    "many parts": (3, 7, 15, 0.1, [4], True),
    "empty rows": (4, 3, 30, 0.7, [4], True),
    "parts with no rows": (5, 4, 0, 0.0, [4], True),
    "int64 indices": (6, 3, 25, 0.1, [8], True),
    "int32 and int64 parts": (7, 4, 25, 0.1, [4, 8], True),
    "rows in any order": (8, 3, 25, 0.1, [4], False),
}


@pytest.mark.parametrize("name", CASES)
def test_numbering_is_the_python_ways(name):
    seed, count, rows, empty_rows, widths, sorted_rows = CASES[name]
    rng = random.Random(seed)
    pool = TERMS + [f"w{n}" for n in range(60)]
    parts = [random_part(rng, pool, rows, empty_rows, widths[p % len(widths)], sorted_rows) for p in range(count)]
    result = number_features(parts)
    assert result[3] == 4
    assert as_lists(result) == joined_by_first_meeting(parts)


@pytest.mark.parametrize(
    ("parts", "expected"),
    [
        ([], ([], [], [0], [])),
        ([(array.array("q"), array.array("i"), array.array("i", [0]), [])], ([], [], [0], [])),
        # a part with rows but no features, then one whose rows meet the first part's features later
        ([(array.array("q"), array.array("i"), array.array("i", [0, 0, 0]), []),
          (array.array("q", [1, 2]), array.array("i", [0, 1]), array.array("i", [0, 2]), ["b", "a"])],
         ([1, 2], [1, 0], [0, 0, 0, 2], ["a", "b"])),
        # "a" first met in the second part: the row is sorted by first meeting (b, c, a), then renumbered
        ([(array.array("q", [5, 6]), array.array("i", [0, 1]), array.array("i", [0, 2]), ["b", "c"]),
          (array.array("q", [1, 2, 3]), array.array("i", [0, 1, 2]), array.array("i", [0, 3]), ["a", "c", "b"])],
         ([5, 6, 3, 2, 1], [1, 2, 1, 2, 0], [0, 2, 5], ["a", "b", "c"])),
    ],
    ids=["no parts", "an empty part", "a part with no features", "a later part's row re-sorted"],
)
def test_small_cases(parts, expected):
    assert as_lists(number_features(parts)) == expected


@needs("numpy")
def test_numpy_arrays_are_taken_as_counting_gives_them():
    import numpy as np

    rng = random.Random(11)
    parts = [random_part(rng, TERMS, 20, 0.2, 4) for _ in range(3)]
    arrays = [(np.asarray(counts), np.asarray(indices), np.asarray(indptr), features)
              for counts, indices, indptr, features in parts]
    assert as_lists(number_features(arrays)) == joined_by_first_meeting(parts)


@needs_scikit_learn
@pytest.mark.parametrize("threads", [1, 2, 3])
def test_the_fortunes_number_as_the_pure_python_path_does(threads):
    import numpy as np
    from lexvale import CountVectorizer
    from lexvale.vectorizers import _counting
    from lexvale.vectorizers._vocabulary import number_by_order
    from conftest import FORTUNES, fortune_entries

    if not (FORTUNES / "computers").is_file():
        pytest.skip("needs Debian's fortunes")
    documents = fortune_entries("computers")
    counting = CountVectorizer("english")._counting()
    counted = [_counting._count_part(part, None, counting) for part in _counting._parts(documents, threads)]
    # scipy sorts a part's counts in place as it merges them: the Python path gets copies.
    vocabulary = {}
    matrix = _counting._merged_in_python([(counts.copy(), *rest) for counts, *rest in counted], vocabulary, int)
    numbered = number_by_order(matrix, vocabulary)
    counts, indices, indptr, terms = as_lists(number_features([tuple(part) for part in counted]))
    assert dict(zip(terms, range(len(terms)))) == numbered
    assert counts == matrix.data.tolist() and indices == matrix.indices.tolist() and indptr == matrix.indptr.tolist()
    assert np.asarray(matrix.indices).dtype == np.int32


@pytest.mark.parametrize(
    ("part", "error"),
    [
        ((array.array("q", [1]), array.array("i", [1]), array.array("i", [0, 1]), ["a"]), ValueError),
        ((array.array("q", [1]), array.array("i", [-1]), array.array("i", [0, 1]), ["a"]), ValueError),
        ((array.array("q", [1, 1]), array.array("i", [0, 0]), array.array("i", [0, 2, 1]), ["a"]), ValueError),
        ((array.array("q", [1]), array.array("i", [0]), array.array("i", [0, 2]), ["a"]), ValueError),
        ((array.array("q", [1]), array.array("i", [0]), array.array("i", [1, 1]), ["a"]), ValueError),
        ((array.array("q", [1]), array.array("i", [0]), array.array("i", [0, 1]), [b"a"]), TypeError),
        ((array.array("i", [1]), array.array("i", [0]), array.array("i", [0, 1]), ["a"]), TypeError),
        ((array.array("q", [1]), array.array("d", [0]), array.array("i", [0, 1]), ["a"]), TypeError),
        ((array.array("q", [1]), array.array("i", [0]), array.array("i", [0, 1]), ("a",)), TypeError),
        ([array.array("q"), array.array("i"), array.array("i", [0]), []], TypeError),
    ],
    ids=["column past the features", "negative column", "falling indptr", "indptr past the indices",
         "indptr not from 0", "bytes feature", "int32 counts", "float indices", "features not a list",
         "part not a tuple"],
)
def test_malformed_parts_are_refused(part, error):
    good = (array.array("q", [1]), array.array("i", [0]), array.array("i", [0, 1]), ["z"])
    with pytest.raises(error):
        number_features([good, part])


@pytest.mark.skipif(not hasattr(sys, "gettotalrefcount"), reason="needs the debug interpreter")
def test_numbering_leaves_no_reference_behind():
    rng = random.Random(12)
    parts = [random_part(rng, TERMS, 10, 0.2, 4) for _ in range(3)]
    bad = parts + [(array.array("q", [1]), array.array("i", [5]), array.array("i", [0, 1]), ["a"])]

    def action():
        number_features(parts)
        with pytest.raises(ValueError):
            number_features(bad)

    references, blocks = reference_growth(action)
    assert references < 200 and blocks < 200
