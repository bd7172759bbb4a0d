"""A vectorizer's fit and transform on several threads: the same matrices, bit for bit, as on one."""

import pytest

from conftest import fortune_entries, needs_scikit_learn
from lexvale import _native as native
from lexvale._jobs import thread_count

pytestmark = needs_scikit_learn


@pytest.fixture(scope="module")
def documents():
    # Features first met late in the corpus, and rows that meet them in another order than the first rows do.
    return (fortune_entries("computers")[:400] + ["zebra yak xylophone", "xylophone yak zebra", "", b"bytes too"]
            + fortune_entries("science")[:300])


def same_arrays(ours, theirs):
    return ours.shape == theirs.shape and ours.dtype == theirs.dtype and all(
        getattr(ours, part).dtype == getattr(theirs, part).dtype
        and (getattr(ours, part) == getattr(theirs, part)).all() for part in ("data", "indices", "indptr"))


SETTINGS = [
    ("CountVectorizer", {}),
    ("CountVectorizer", {"language": None, "analyzer": "char_wb", "ngram_range": (2, 3), "min_df": 2}),
    ("TfidfVectorizer", {"stopwords": "snowball", "max_features": 500}),
    ("TfidfVectorizer", {"language": None, "stop_words": "english", "max_df": 0.3}),
    ("TfidfVectorizer", {"ngram_range": (1, 2), "sublinear_tf": True}),
    ("HashingVectorizer", {}),
    ("HashingVectorizer", {"language": None, "n_features": 512, "alternate_sign": False}),
]


@pytest.mark.parametrize("kind, settings", SETTINGS, ids=lambda value: value if isinstance(value, str) else "")
@pytest.mark.parametrize("pure", [False, True], ids=["native", "pure-python"])
def test_several_threads_give_one_threads_matrices_bit_for_bit(kind, settings, pure, documents):
    import contextlib

    import lexvale

    with native.disabled() if pure else contextlib.nullcontext():
        one = getattr(lexvale, kind)(n_jobs=1, **settings)
        expected = one.fit_transform(documents)
        later = documents[::-3]
        for n_jobs in (2, 3, -1):
            several = getattr(lexvale, kind)(n_jobs=n_jobs, **settings)
            assert same_arrays(several.fit_transform(iter(documents)), expected), n_jobs
            assert getattr(several, "vocabulary_", None) == getattr(one, "vocabulary_", None)
            assert same_arrays(several.transform(later), one.transform(later)), n_jobs


def test_more_threads_than_documents_and_no_documents():
    import lexvale

    assert lexvale.CountVectorizer(n_jobs=8).fit_transform(["cats run"]).toarray().tolist() == [[1, 1]]
    assert lexvale.CountVectorizer(n_jobs=8).fit(["cats run"]).transform([]).shape == (0, 2)
    with pytest.raises(ValueError, match="empty vocabulary"):
        lexvale.CountVectorizer(n_jobs=2).fit([])
    with pytest.raises(ValueError, match="Cannot vectorize empty sequence"):
        lexvale.HashingVectorizer(n_jobs=2).transform([])


def test_an_error_in_one_threads_documents_is_raised():
    import lexvale

    documents = ["cats"] * 50 + [None] + ["dogs"] * 50
    with pytest.raises(TypeError, match="Analyzer takes a str, not NoneType"):
        lexvale.CountVectorizer(n_jobs=2).fit(documents)


def test_n_jobs_counts_as_joblib_does():
    import os

    import joblib

    cores = joblib.cpu_count()
    assert [thread_count(n) for n in (None, 1, 3, -1)] == [1, 1, 3, cores]
    assert thread_count(-2) == max(cores - 1, 1)
    with joblib.parallel_config(n_jobs=2):
        assert thread_count(None) == 2
        assert thread_count(1) == 1
    with pytest.raises(ValueError, match="n_jobs=0 asks for no thread"):
        thread_count(0)
    assert cores <= (os.process_cpu_count() or cores)
