"""PlainPass: scikit-learn's default analysis counted natively, held to scikit-learn's own vectorizers (their
analyzers, fit_transform and transform matrices, hashing), and its counts to its own features where scikit-learn
is not installed (the debug interpreter)."""

import collections
import sys
import threading

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from lexvale import _native as native
from conftest import FORTUNES, SANITIZED, TOPICS, buffer_values, fortune_entries, needs_scikit_learn, reference_growth

pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")



def plain(analyzer="word", lowercase=True, strip_accents=None, ngram_range=(1, 1), stop_words=None):
    from lexvale._analysis import PlainPass

    return PlainPass(analyzer, lowercase, strip_accents, ngram_range, stop_words)


def vectorizer(cls_name="CountVectorizer", **parameters):
    from sklearn.feature_extraction import text

    if parameters.get("analyzer", "word") != "word":
        parameters.pop("stop_words", None)
    return getattr(text, cls_name)(**parameters)


def no_fallback(document):
    raise AssertionError(f"left to the fallback: {document!r}")


def arrays(result):
    """The CSR arrays the counting made, as NumPy arrays."""
    indices, indptr, values, index_size = result
    index = "i" if index_size == 4 else "q"
    return buffer_values(indices, index), buffer_values(indptr, index), values


def counted(result, vocabulary):
    """Each row's counts by feature, from count()'s arrays and its vocabulary."""
    indices, indptr, values = arrays(result)
    counts = buffer_values(values, "q")
    names = {column: feature for feature, column in vocabulary.items()}
    return [{names[int(indices[k])]: int(counts[k]) for k in range(indptr[row], indptr[row + 1])}
            for row in range(len(indptr) - 1)]


def scikit_learn_counts(documents, **parameters):
    """Each row's counts by feature, as scikit-learn's CountVectorizer().fit_transform gives them."""
    counter = vectorizer(**parameters)
    matrix = counter.fit_transform(documents).tocsr()
    names = counter.get_feature_names_out()
    return [{names[column]: int(count) for column, count in zip(matrix[row].indices, matrix[row].data)}
            for row in range(matrix.shape[0])]


DOCUMENTS = [
    "The quick brown Fox jumps over the LAZY dog; the dog sleeps.",
    "ΟΔΟΣ ΟΔΟΣ. Σ ΣΑΣ όδός",
    "İSTANBUL İstanbul ıi",
    "Café CAFÉ cafe\u0301 naïve ǅemal",
    "ﬁne ½ x² ＦＵＬＬ",
    "snake_case __dunder__ _ 1_000 ٣٤٥",
    "漢字かな 東京 한국어",
    "emoji 👍🏽 👨\u200d👩\u200d👧",
    "tabs\tand\nnewlines\u00a0no-break\u3000  double \t\n mixed",
    "",
    "a b c",
    "the the the the",
]

SETTINGS = [
    {},
    {"lowercase": False, "ngram_range": (1, 2)},
    {"strip_accents": "unicode", "stop_words": ["the", "οδος", "cafe"]},
    {"strip_accents": "ascii", "ngram_range": (2, 3)},
    {"analyzer": "char", "ngram_range": (1, 3)},
    {"analyzer": "char_wb", "ngram_range": (2, 4)},
    {"analyzer": "char_wb", "ngram_range": (3, 5), "strip_accents": "unicode", "lowercase": False},
]


@needs_scikit_learn
@pytest.mark.parametrize("parameters", SETTINGS, ids=repr)
def test_the_features_and_counts_are_scikit_learns(parameters):
    analyze = vectorizer(**parameters).build_analyzer()
    analysis = plain(**parameters)
    assert [analysis.features(document) for document in DOCUMENTS] == [analyze(d) for d in DOCUMENTS]
    vocabulary = {}
    assert counted(analysis.count(DOCUMENTS, vocabulary, False, no_fallback), vocabulary) == scikit_learn_counts(
        DOCUMENTS, **parameters)


@pytest.mark.parametrize("parameters", SETTINGS, ids=repr)
def test_the_counts_are_the_features_numbered_as_first_met(parameters):
    # What scikit-learn does not say, and runs everywhere: columns in the order the features first come.
    analysis = plain(**parameters)
    vocabulary = {}
    rows = counted(analysis.count(DOCUMENTS * 2, vocabulary, False, no_fallback), vocabulary)
    features = [analysis.features(document) for document in DOCUMENTS * 2]
    assert rows == [dict(collections.Counter(row)) for row in features]
    assert list(vocabulary) == list(dict.fromkeys(feature for row in features for feature in row))
    assert list(vocabulary.values()) == list(range(len(vocabulary)))


@needs_scikit_learn
def test_the_fortunes_count_as_scikit_learn_counts_them():
    if not all((FORTUNES / topic).is_file() for topic in TOPICS):
        pytest.skip("needs Debian's fortunes package")
    documents = [entry for topic in TOPICS for entry in fortune_entries(topic)][::5 if SANITIZED else 1]
    for parameters in ({}, {"analyzer": "char_wb", "ngram_range": (2, 4)}):
        vocabulary = {}
        result = plain(**parameters).count(documents, vocabulary, False, no_fallback)
        assert counted(result, vocabulary) == scikit_learn_counts(documents, **parameters), parameters


@needs_scikit_learn
@pytest.mark.parametrize("parameters", SETTINGS, ids=repr)
def test_a_fixed_vocabulary_counts_as_scikit_learns_transform(parameters):
    import numpy as np
    import scipy.sparse as sp

    fitted = vectorizer(**parameters).fit(DOCUMENTS[:6])
    vocabulary = dict(fitted.vocabulary_)
    before = dict(vocabulary)
    indices, indptr, values = arrays(plain(**parameters).count(DOCUMENTS, vocabulary, True, no_fallback))
    matrix = sp.csr_array((np.frombuffer(values, dtype=np.int64), indices, indptr),
                          shape=(len(DOCUMENTS), len(vocabulary)))
    matrix.sort_indices()
    assert vocabulary == before
    assert (matrix != fitted.transform(DOCUMENTS)).nnz == 0


@pytest.mark.parametrize("column", [-1, 3, "0", 2**70])
def test_a_fixed_vocabulary_with_a_column_outside_it_is_refused(column):
    vocabulary = {"aa": 0, "bb": 1, "cc": column}
    with pytest.raises((ValueError, TypeError), match="the vocabulary gives 'cc' the column"):
        plain().count(["aa bb cc"], vocabulary, True, no_fallback)


def test_a_fixed_vocabulary_changed_between_calls_is_read_anew():
    # The worker keeps the columns it learnt of a fixed vocabulary while the dict is unchanged.
    analysis = plain()
    vocabulary = {"aa": 0, "bb": 1}
    first = counted(analysis.count(["aa bb cc"], vocabulary, True, no_fallback), vocabulary)
    vocabulary["aa"], vocabulary["cc"] = 2, 0
    second = counted(analysis.count(["aa bb cc"], vocabulary, True, no_fallback), vocabulary)
    assert first == [{"aa": 1, "bb": 1}] and second == [{"aa": 1, "bb": 1, "cc": 1}]
    assert arrays(analysis.count(["cc"], vocabulary, True, no_fallback))[0] == [0]


@needs_scikit_learn
@pytest.mark.parametrize("alternate_sign", [True, False])
@pytest.mark.parametrize("n_features", [2**20, 7])
@pytest.mark.parametrize("parameters", SETTINGS[::2], ids=repr)
def test_hashing_is_scikit_learns(parameters, n_features, alternate_sign):
    # Seven columns: features collide, and signs cancel to explicit zeros as scikit-learn leaves them.
    expected = vectorizer("HashingVectorizer", n_features=n_features, alternate_sign=alternate_sign, norm=None,
                          **parameters).transform(DOCUMENTS)
    indices, indptr, values = arrays(plain(**parameters).hash_count(DOCUMENTS, n_features, alternate_sign,
                                                                    no_fallback))
    assert indptr == expected.indptr.tolist()
    assert indices == expected.indices.tolist()
    assert buffer_values(values, "d") == expected.data.tolist()


def test_documents_the_pass_cannot_analyse_go_to_the_fallback():
    analysis = plain(ngram_range=(1, 2))
    left = []

    def fallback(document):
        left.append(document)
        return ["from", "fallback"] if document != b"" else []

    class Text(str):
        pass

    documents = ["aa bb", b"bytes", "lone \ud800 surrogate", Text("a str subclass"), b"", "cc dd"]
    vocabulary = {}
    rows = counted(analysis.count(documents, vocabulary, False, fallback), vocabulary)
    assert left == documents[1:5]
    assert rows == [{"aa": 1, "bb": 1, "aa bb": 1}] + [{"from": 1, "fallback": 1}] * 3 + [{}, {"cc": 1, "dd": 1,
                                                                                            "cc dd": 1}]
    indptr = arrays(analysis.hash_count(documents, 16, True, fallback))[1]
    assert len(indptr) == len(documents) + 1 and left == documents[1:5] * 2
    assert analysis.features(documents[2]) is None and analysis.features(documents[3]) is None


@pytest.mark.parametrize("fallback, error", [
    (lambda document: ("a", "tuple"), "the analyzer gave a tuple, not a list"),
    (lambda document: ["ok", 3], "the analyzer gave a int among its results, not a str"),
    (lambda document: 1 / 0, "division by zero"),
])
@pytest.mark.parametrize("method", ["count", "hash_count"])
def test_a_fallback_that_fails_fails_the_call(method, fallback, error):
    analysis = plain()
    arguments = ({}, False) if method == "count" else (32, True)
    with pytest.raises((TypeError, ZeroDivisionError), match=error):
        getattr(analysis, method)(["fine text", b"bytes"], *arguments, fallback)


def test_an_iterable_that_fails_fails_the_call():
    def documents():
        yield "some text"
        raise KeyError("gone")

    with pytest.raises(KeyError, match="gone"):
        plain().count(documents(), {}, False, no_fallback)


@pytest.mark.parametrize("arguments, error", [
    (("words", True, None, (1, 1), None), "analyzer must be 'word', 'char' or 'char_wb', not 'words'"),
    (("word", True, "latin", (1, 1), None), "strip_accents must be 'unicode', 'ascii' or None, not 'latin'"),
    (("word", True, None, (0, 1), None), r"ngram_range must be .* not \(0, 1\)"),
    (("char", True, None, (3, 2), None), r"ngram_range must be .* not \(3, 2\)"),
    (("word", True, None, (1, 1), ["the", 3]), "stop_words must hold str, not int"),
    (("word", True, None, (1,), None), "argument 4 must be .* of length 2"),
])
def test_settings_the_pass_cannot_take_are_refused(arguments, error):
    from lexvale._analysis import PlainPass

    with pytest.raises((ValueError, TypeError), match=error):
        PlainPass(*arguments)


def test_threads_counting_with_one_pass_count_alike():
    analysis = plain(analyzer="char_wb", ngram_range=(2, 4))
    documents = DOCUMENTS * 200
    expected_vocabulary = {}
    expected = counted(analysis.count(documents, expected_vocabulary, False, no_fallback), expected_vocabulary)
    results = [None] * 4

    def run(slot):
        vocabulary = {}
        results[slot] = counted(analysis.count(documents, vocabulary, False, no_fallback), vocabulary)

    threads = [threading.Thread(target=run, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


@pytest.mark.skipif(not hasattr(sys, "gettotalrefcount"), reason="needs the debug interpreter")
@pytest.mark.parametrize("method", ["features", "count", "hash_count", "fixed"])
def test_the_plain_pass_leaves_no_reference_behind(method):
    analysis = plain(ngram_range=(1, 2), stop_words=["the"], strip_accents="unicode")
    documents = ["The café Running İstanbul ΟΔΟΣ ½ 東京", b"bytes", "lone \ud800"]
    fixed = {"cafe": 0, "running": 1}

    def action():
        if method == "features":
            analysis.features(documents[0])
        elif method == "hash_count":
            analysis.hash_count(documents, 64, True, lambda d: ["x"])
        else:
            analysis.count(documents, fixed if method == "fixed" else {}, method == "fixed", lambda d: ["x"])

    references, blocks = reference_growth(action)
    assert references < 200 and blocks < 200


TEXT = st.text(st.one_of(st.sampled_from(list(" \t\n\u00a0_aZ9ΣİIıß\u0301ﬁ½東👍.'-é")),
                         st.characters(exclude_categories=["Cs"])), max_size=30)
PARAMETERS = st.fixed_dictionaries({
    "analyzer": st.sampled_from(["word", "char", "char_wb"]),
    "lowercase": st.booleans(),
    "strip_accents": st.sampled_from([None, "unicode", "ascii"]),
    "ngram_range": st.tuples(st.integers(1, 3), st.integers(0, 2)).map(lambda r: (r[0], r[0] + r[1])),
    "stop_words": st.sampled_from([None, ["σας", "ab"]]),
})


@needs_scikit_learn
@settings(max_examples=60 if SANITIZED else 400, deadline=None)
@given(st.lists(TEXT, min_size=1, max_size=6), PARAMETERS)
def test_random_documents_count_as_scikit_learn_counts_them(documents, parameters):
    try:
        expected = scikit_learn_counts(documents, **parameters)
    except ValueError as error:  # an empty vocabulary, which the vectorizer refuses
        assert "empty vocabulary" in str(error)
        expected = [{} for _ in documents]
    vocabulary = {}
    assert counted(plain(**parameters).count(documents, vocabulary, False, no_fallback), vocabulary) == expected
