"""The vectorizers as drop-ins for scikit-learn's: scikit-learn's parameters in the ``language=None`` form, the
parameters each form refuses, what their built callables are, old pickles, and no private scikit-learn name."""

import ast
import io
import pickle
import warnings
from pathlib import Path

import pytest

from conftest import fortune_entries, needs_scikit_learn

pytestmark = needs_scikit_learn

PACKAGE = Path(__file__).resolve().parents[2] / "src" / "lexvale"
STORED = Path(__file__).resolve().parent / "data" / "vectorizers-3.1.0.pickle"

AWKWARD = [
    "J'ai mangé du kangourou  ce midi, c'était pas très bon.",
    "ΟΔΟΣ και ΣΑΣ\tİstanbul'da IŞIK",
    "snake_case and x-ray, a b c 3.14 and 1,000",
    "ﬁnding cafe\u0301s\n\nline two  \u00a0 spaced",
    "漢字かなカナ 😀 emoji",
    "",
]


@pytest.fixture(scope="module")
def documents():
    return fortune_entries("computers")[:300] + AWKWARD


def same_arrays(ours, theirs):
    """Whether two sparse matrices are equal part for part, dtypes and order of entries included."""
    return (type(ours) is type(theirs) and ours.shape == theirs.shape and ours.dtype == theirs.dtype
            and all(getattr(ours, part).dtype == getattr(theirs, part).dtype
                    and (getattr(ours, part) == getattr(theirs, part)).all() for part in ("data", "indices", "indptr")))


def upper(text):
    return text.upper()


def split_words(text):
    return text.split()


def first_letters(text):
    return [word[0] for word in text.split()]


def settings_id(settings):
    """A test id that names callables by name, so that every process collects the same ids."""
    return ", ".join(f"{name}={getattr(value, '__name__', value)!s}" for name, value in settings.items()) or "defaults"


SCIKIT_SETTINGS = [
    {},
    {"stop_words": "english", "min_df": 2, "max_df": 0.5},
    {"ngram_range": (1, 3), "max_features": 300},
    {"strip_accents": "unicode", "lowercase": False, "binary": True},
    {"strip_accents": "ascii", "token_pattern": r"(?u)\b\w+\b"},
    {"analyzer": "char", "ngram_range": (1, 3), "min_df": 3},
    {"analyzer": "char_wb", "ngram_range": (2, 5), "max_features": 1000},
    {"analyzer": first_letters},
    {"tokenizer": split_words, "token_pattern": None, "stop_words": ["the", "a"]},
    {"preprocessor": upper, "dtype": "float32"},
    {"token_pattern": r"(\w)\w+"},
]


@pytest.mark.parametrize("settings", SCIKIT_SETTINGS, ids=settings_id)
@pytest.mark.parametrize("kind", ["CountVectorizer", "TfidfVectorizer"])
def test_language_none_is_scikit_learns_analysis_bit_for_bit(kind, settings, documents):
    from sklearn.feature_extraction import text

    import lexvale

    ours = getattr(lexvale, kind)(language=None, **settings)
    theirs = getattr(text, kind)(**settings)
    fitted = ours.fit_transform(documents)
    assert same_arrays(fitted, theirs.fit_transform(documents))
    # Rows are in the order their features were first met: a matrix marked sorted would mislead scipy.
    assert fitted.has_sorted_indices == theirs.fit_transform(documents).has_sorted_indices
    assert (fitted + fitted).toarray().tolist() == (2 * fitted.toarray()).tolist()
    assert ours.vocabulary_ == theirs.vocabulary_
    assert ours.get_stop_words() == theirs.get_stop_words()
    assert (ours.get_feature_names_out() == theirs.get_feature_names_out()).all()
    later = documents[::-7] + ["unseen words entirely"]
    assert same_arrays(ours.transform(later), theirs.transform(later))
    for document in documents[:20] + AWKWARD:
        assert ours.build_analyzer()(document) == theirs.build_analyzer()(document)
    if kind == "TfidfVectorizer":
        assert (ours.idf_ == theirs.idf_).all() and ours.idf_.dtype == theirs.idf_.dtype


@pytest.mark.parametrize("settings, native", [
    ({}, True),
    ({"analyzer": "char", "strip_accents": "ascii", "lowercase": False}, True),
    ({"stop_words": "english", "ngram_range": (1, 3)}, True),
    ({"token_pattern": r"\w+"}, False),
    ({"preprocessor": upper}, False),
    ({"input": "file"}, False),
    ({"analyzer": first_letters}, False),
], ids=lambda value: settings_id(value) if isinstance(value, dict) else str(value))
def test_scikit_learns_default_analysis_is_counted_natively(settings, native):
    import lexvale
    from lexvale import _native

    counting = lexvale.CountVectorizer(language=None, **settings)._counting()
    assert (counting.plain is not None) == (native and _native.available())


@pytest.mark.parametrize("settings", [{}, {"analyzer": "char_wb", "ngram_range": (3, 3), "binary": True},
                                      {"alternate_sign": False, "norm": "l1", "n_features": 1000},
                                      {"stop_words": "english", "ngram_range": (1, 2), "norm": None}], ids=repr)
def test_hashing_with_language_none_is_scikit_learns(settings, documents):
    from sklearn.feature_extraction import text

    import lexvale

    ours = lexvale.HashingVectorizer(language=None, **settings).fit_transform(documents)
    theirs = text.HashingVectorizer(**settings).fit_transform(documents)
    assert same_arrays(ours, theirs)


def test_files_bytes_and_sparse_arrays_as_scikit_learn_takes_them(tmp_path):
    import sklearn
    from sklearn.feature_extraction import text

    import lexvale

    paths = []
    for number, content in enumerate(["Les cafés étaient fermés", "café au lait", "\xff not utf-8"]):
        path = tmp_path / f"{number}.txt"
        path.write_bytes(content.encode("latin-1"))
        paths.append(str(path))
    for settings in ({"input": "filename", "encoding": "latin-1"}, {"input": "filename", "decode_error": "replace"}):
        ours = lexvale.CountVectorizer(language=None, **settings).fit_transform(paths)
        assert same_arrays(ours, text.CountVectorizer(**settings).fit_transform(paths))
    with pytest.raises(UnicodeDecodeError):
        lexvale.CountVectorizer(language=None, input="filename").fit(paths)
    handles = [io.StringIO("one two two"), io.StringIO("three")]
    assert lexvale.CountVectorizer(language=None, input="file").fit_transform(handles).toarray().tolist() == [
        [1, 0, 2], [0, 1, 0]]
    # A language reads files and bytes the same way, then stems.
    stems = lexvale.CountVectorizer("french", input="filename", encoding="latin-1").fit(paths)
    assert {"caf", "ferm"} <= set(stems.vocabulary_)
    with sklearn.config_context(sparse_interface="sparray"):
        for kind in ("CountVectorizer", "TfidfVectorizer", "HashingVectorizer"):
            for language in (None, "english"):
                matrix = getattr(lexvale, kind)(language).fit_transform(["cats run", "a dog"])
                assert type(matrix).__name__ == "csr_array", (kind, language)
    assert type(lexvale.TfidfVectorizer().fit_transform(["cats run"])).__name__ == "csr_matrix"


@pytest.mark.parametrize("settings, message", [
    ({"language": None, "stopwords": "snowball"}, "stopwords='snowball' is a setting of lexvale's analysis"),
    ({"language": None, "fold_accents": True}, "fold_accents=True is a setting of lexvale's analysis"),
    ({"language": None, "normalize": "NFC"}, "normalize='NFC' is a setting"),
    ({"strip_accents": "ascii"}, "use fold_accents=True"),
    ({"tokenizer": split_words}, "the analyzer's word grammar"),
    ({"token_pattern": r"\w+"}, "use pattern="),
    ({"analyzer": "char"}, "analyzer='char' is a parameter of scikit-learn's analysis"),
    ({"stop_words": ["the"], "stopwords": ["a"]}, "stop words given twice"),
    ({"ngram_range": (2, 1)}, r"Invalid value for ngram_range=\(2, 1\) lower boundary larger"),
    ({"ngram_range": (0, 1)}, r"n-grams start at 1"),
    ({"language": None, "analyzer": "words"}, "words is not a valid tokenization scheme/analyzer"),
    ({"language": None, "strip_accents": "latin"}, 'Invalid value for "strip_accents": latin'),
    ({"language": None, "stop_words": "french"}, "not a built-in stop list: french"),
    ({"max_df": 1.5}, "'max_df' parameter must be a float in the range"),
    ({"min_df": -1}, "'min_df' parameter must be an int in the range"),
    ({"n_jobs": 0}, "n_jobs=0 asks for no thread"),
    ({"n_jobs": 1.5}, "n_jobs must be an int or None, not float"),
    ({"input": "url"}, "'input' parameter must be"),
], ids=lambda case: settings_id(case) if isinstance(case, dict) else "")
@pytest.mark.parametrize("kind", ["CountVectorizer", "TfidfVectorizer", "HashingVectorizer"])
def test_a_parameter_the_form_would_ignore_or_misread_is_refused_at_use(kind, settings, message):
    import lexvale

    if kind == "HashingVectorizer" and ("max_df" in settings or "min_df" in settings):
        pytest.skip("not a parameter of the hashing vectorizer")
    vectorizer = getattr(lexvale, kind)(**settings)  # made without a word, as scikit-learn's are
    uses = [vectorizer.fit, vectorizer.fit_transform]
    if kind == "HashingVectorizer":
        uses.append(vectorizer.transform)  # which needs no fit
    for use in uses:
        with pytest.raises((ValueError, TypeError), match=message):
            use(["good news everyone"])


def test_lexvales_settings_at_their_defaults_however_written_are_accepted_with_language_none():
    import lexvale

    for settings in ({"stopwords": []}, {"protected": None}, {"stopwords": frozenset(), "cache_size": 50000}):
        vectorizer = lexvale.CountVectorizer(language=None, **settings).fit(["cats run"])
        assert vectorizer.get_feature_names_out().tolist() == ["cats", "run"]


def test_what_build_methods_give_pickles_and_works_with_a_language():
    import lexvale

    vectorizer = lexvale.CountVectorizer("english", stopwords="snowball", preprocessor=str.upper)
    text = "The Cats were running"
    for factory in ("build_analyzer", "build_preprocessor", "build_tokenizer"):
        made = getattr(vectorizer, factory)()
        again = pickle.loads(pickle.dumps(made))
        assert again(text) == made(text), factory
    assert vectorizer.build_analyzer()(text) == ["cat", "run"]
    assert vectorizer.build_tokenizer()(text) == ["Cats", "running"]
    assert vectorizer.get_stop_words() == lexvale.Analyzer(stopwords="snowball").stopwords
    assert lexvale.CountVectorizer(stop_words="english").get_stop_words() >= {"the", "were"}
    assert lexvale.CountVectorizer().get_stop_words() is None


def test_a_subclass_overriding_the_preprocessor_is_honoured_in_either_form():
    import lexvale

    class Tagless(lexvale.CountVectorizer):
        def build_preprocessor(self):
            return lambda document: document["text"]

    for language, features in (("english", ["cat", "run"]), (None, ["cats", "run"])):
        vectorizer = Tagless(language)
        counts = vectorizer.fit_transform([{"text": "cats run"}, {"text": "run"}])
        assert vectorizer.get_feature_names_out().tolist() == features
        assert counts.toarray().tolist() == [[1, 1], [0, 1]]


def test_a_vocabulary_of_words_where_the_analysis_makes_stems_is_warned_about():
    import lexvale

    documents = ["The cats were running", "a cat abased itself", "connections"]
    with pytest.warns(UserWarning, match=r"2 of the vocabulary's 2 terms \('cats', 'running'\.\.\.\) match nothing"):
        counts = lexvale.CountVectorizer(vocabulary=["cats", "running"]).fit_transform(documents)
    assert counts.nnz == 0
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        # Stems, one of which Snowball would stem again ("abas", of "abase", stems to "aba").
        lexvale.CountVectorizer(vocabulary=["abas", "cat", "connect"]).fit(documents)
        # A vocabulary mostly of unseen stems that do not change: no reason to think them words.
        lexvale.CountVectorizer(vocabulary=["cat", "dog", "hors", "zebra"]).fit(documents)
        # transform does not check again.
        vectorizer = lexvale.CountVectorizer(vocabulary=["cats"])
        vectorizer.vocabulary_ = {"cats": 0}
        vectorizer.fixed_vocabulary_ = True
        vectorizer.transform(documents)


def test_a_vectorizer_pickled_by_release_3_1_loads_and_gives_the_same_matrices():
    import lexvale

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # scikit-learn's warning where it was pickled under another release
        stored = pickle.loads(STORED.read_bytes())
    assert stored["version"] == "3.1.0"
    for name, (vectorizer, matrix) in stored["vectorizers"].items():
        assert isinstance(vectorizer, (lexvale.CountVectorizer, lexvale.HashingVectorizer)), name
        assert vectorizer.transform(stored["documents"]).toarray().tolist() == matrix, name
        # And it fits again as a vectorizer of today.
        assert vectorizer.fit_transform(stored["documents"]).shape[0] == len(stored["documents"])


def scikit_learn_private_names():
    """The private names of scikit-learn's vectorizers, their bases and the modules lexvale imports from."""
    import sklearn
    import sklearn.base
    import sklearn.feature_extraction
    import sklearn.feature_extraction.text as text
    import sklearn.utils

    names = set()
    for cls in (text.CountVectorizer, text.TfidfVectorizer, text.HashingVectorizer):
        for klass in cls.__mro__:
            if klass.__module__.startswith("sklearn"):
                names.update(name for name in vars(klass) if name.startswith("_") and not name.startswith("__"))
        fitted = cls(stop_words=["x"]).fit(["good news everyone", "news"])  # and those its fitted objects hold
        names.update(name for name in vars(fitted) if name.startswith("_") and not name.startswith("__"))
    for module in (sklearn, sklearn.base, sklearn.feature_extraction, text, sklearn.utils):
        names.update(name for name in vars(module) if name.startswith("_") and not name.startswith("__"))
    return names


def test_lexvale_neither_imports_reads_calls_nor_overrides_a_private_scikit_learn_name():
    import lexvale

    private = scikit_learn_private_names()
    assert {"_count_vocab", "_tfidf", "_validate_params", "_align_api_if_sparse"} <= private  # it finds them
    for path in PACKAGE.rglob("*.py"):
        tree = ast.parse(path.read_text(encoding="utf-8"))
        for node in ast.walk(tree):
            if isinstance(node, ast.ImportFrom) and node.module and node.module.startswith("sklearn"):
                assert not any(part.startswith("_") for part in node.module.split(".")), (path, node.module)
                assert not any(alias.name.startswith("_") for alias in node.names), (path, node.lineno)
            if isinstance(node, ast.Attribute):
                assert node.attr not in private, f"{path}:{node.lineno} reaches {node.attr}"
            if isinstance(node, ast.Call) and getattr(node.func, "id", None) in ("getattr", "hasattr", "setattr"):
                names = [arg.value for arg in node.args[1:2] if isinstance(arg, ast.Constant)]
                assert not set(names) & private, f"{path}:{node.lineno} reaches {names}"
    for cls in (lexvale.CountVectorizer, lexvale.TfidfVectorizer, lexvale.HashingVectorizer):
        for klass in cls.__mro__:
            if klass.__module__ in ("lexvale",) or klass.__module__.startswith("lexvale."):
                assert not set(vars(klass)) & private, (klass, set(vars(klass)) & private)
