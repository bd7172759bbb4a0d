"""The core's plain analysis (scikit-learn's default analysis, without stemming) against scikit-learn's own
analyzers: the character classes it reads, its preprocessing, and its features in every mode, on text of every
kind."""

import re
import sys
import unicodedata

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import FORTUNES, SANITIZED, TOPICS, fortune_entries, needs_scikit_learn

core = pytest.importorskip("core_probe", reason="the core's test module is built with the tests (make build)")

STEP = 7 if SANITIZED else 1
PYTHON_WORD = 16384  # char_python_word
SPACE = 8192  # char_space


def test_every_code_points_word_and_space_bits_are_res():
    # Lone surrogates too: a str pattern classifies them (as neither).
    characters = [chr(code) for code in range(0, sys.maxunicode + 1, STEP)]
    bits = core.classes(characters)
    wrong = [(hex(ord(c)), bool(b & PYTHON_WORD), bool(b & SPACE)) for c, b in zip(characters, bits)
             if bool(b & PYTHON_WORD) != bool(re.fullmatch(r"\w", c)) or bool(b & SPACE) != bool(re.fullmatch(r"\s", c))]
    assert wrong == []


@pytest.mark.parametrize("form, python_form", [("NFC", "NFD"), ("NFKC", "NFKD")])
def test_every_code_point_decomposes_as_unicodedata_does(form, python_form):
    characters = [chr(code) for code in range(0, sys.maxunicode + 1, STEP) if not 0xD800 <= code <= 0xDFFF]
    found = core.decompose(characters, form)
    assert [(hex(ord(c)), got) for c, got in zip(characters, found)
            if got != unicodedata.normalize(python_form, c)] == []


def features(texts, analyzer="word", lowercase=True, strip_accents=None, ngram_range=(1, 1), stop_words=None):
    return core.plain_features(list(texts), analyzer, lowercase, strip_accents, *ngram_range, stop_words)


def scikit_learns(texts, **parameters):
    from sklearn.feature_extraction.text import CountVectorizer

    if parameters.get("analyzer", "word") != "word":
        parameters.pop("stop_words", None)  # its character analyzers take none (and warn)
    analyze = CountVectorizer(**parameters).build_analyzer()
    return [analyze(text) for text in texts]


# Text where every step has work: capitals (Greek's final sigma, Turkish's dotted capital, a title-case digraph,
# the Kelvin sign), accents precomposed and combining, compatibility characters (ligatures, fractions, full-width
# letters, superscripts), digits of other scripts, underscores, ideographs, emoji with modifiers and joiners,
# white space of every kind (tabs, newlines, no-break and ideographic spaces, runs and single ones), single
# letters between words, and empty text.
TEXTS = [
    "",
    " ",
    "a",
    "ab",
    "The quick brown Fox jumps over the LAZY dog; the end.",
    "ΟΔΟΣ ΟΔΟΣ. Σ ΣΑΣ όδός ΑΣ-ΣΑ",
    "İSTANBUL İstanbul ıi IİI",
    "Café CAFÉ cafe\u0301 naïve Ǆemal ǅ ǆ \u212a",
    "ﬁne ﬂour ½ ² x² ＦＵＬＬ ｗｉｄｔｈ №5 ㎏",
    "snake_case __dunder__ _ a_b 1_000 x_",
    "٣٤٥ ४२ 12 3.14 1,000 ⅫⅣ",
    "漢字かなカナ 東京 한국어 조선말",
    "emoji 👍🏽 👨\u200d👩\u200d👧 🇫🇷 ✔︎ ❤",
    "tabs\tand\nnewlines\r\nand\u00a0no-break\u3000ideographic  double \t\n mixed \u2028 \u0085 end ",
    "  leading and trailing  ",
    "a b c d e f g",
    "x y zz w vv uu t",
    "a\u0301 e\u0308\u0301 \u0301 \u0301\u0301 o\u0338",
    "Straße STRASSE ß ẞ ŉ ǰ ﬀ",
    "don't can't l'homme rock'n'roll e-mail co-op",
    "ΣΑΣ_ΣΑΣ Σ1 1Σ AΣb aΣ",
]

SETTINGS = [
    {},
    {"lowercase": False},
    {"strip_accents": "unicode"},
    {"strip_accents": "ascii"},
    {"strip_accents": "unicode", "lowercase": False},
    {"strip_accents": "ascii", "lowercase": False},
    {"ngram_range": (1, 3)},
    {"ngram_range": (2, 2)},
    {"ngram_range": (2, 4), "strip_accents": "unicode"},
    {"stop_words": ["the", "and", "ΟΔΟΣ", "οδος", "cafe", "café", "istanbul", "i̇stanbul"]},
    {"stop_words": ["the", "and", "end", "a"], "ngram_range": (1, 2)},
    {"stop_words": ["cafe", "naive"], "strip_accents": "ascii", "ngram_range": (2, 3)},
    {"analyzer": "char"},
    {"analyzer": "char", "ngram_range": (1, 3)},
    {"analyzer": "char", "ngram_range": (2, 5), "strip_accents": "unicode", "lowercase": False},
    {"analyzer": "char", "ngram_range": (3, 3), "strip_accents": "ascii"},
    {"analyzer": "char_wb"},
    {"analyzer": "char_wb", "ngram_range": (1, 3)},
    {"analyzer": "char_wb", "ngram_range": (2, 4)},
    {"analyzer": "char_wb", "ngram_range": (3, 6), "strip_accents": "unicode"},
    {"analyzer": "char_wb", "ngram_range": (4, 5), "strip_accents": "ascii", "lowercase": False},
]


@needs_scikit_learn
@pytest.mark.parametrize("parameters", SETTINGS, ids=repr)
def test_the_features_are_scikit_learns(parameters):
    assert features(TEXTS, **parameters) == scikit_learns(TEXTS, **parameters)


@needs_scikit_learn
def test_the_features_of_the_fortunes_are_scikit_learns():
    if not all((FORTUNES / topic).is_file() for topic in TOPICS):
        pytest.skip("needs Debian's fortunes package")
    texts = [entry for topic in TOPICS for entry in fortune_entries(topic)][::3 if SANITIZED else 1]
    for parameters in ({}, {"ngram_range": (1, 2), "stop_words": ["the", "a", "of"]},
                       {"analyzer": "char_wb", "ngram_range": (2, 4)}, {"analyzer": "char", "ngram_range": (3, 4)}):
        assert features(texts, **parameters) == scikit_learns(texts, **parameters), parameters


@needs_scikit_learn
@pytest.mark.parametrize("lowercase", [True, False])
@pytest.mark.parametrize("strip_accents", [None, "unicode", "ascii"])
def test_every_code_point_is_preprocessed_as_scikit_learn_does(lowercase, strip_accents):
    from sklearn.feature_extraction.text import CountVectorizer

    # Each alone, and after a capital, where a capital sigma is final.
    characters = [chr(code) for code in range(0, sys.maxunicode + 1, STEP) if not 0xD800 <= code <= 0xDFFF]
    texts = characters + ["A" + c + "Σ" for c in characters[::5]]
    preprocess = CountVectorizer(lowercase=lowercase, strip_accents=strip_accents).build_preprocessor()
    found = core.plain_preprocess(texts, lowercase, strip_accents)
    assert [(ascii(text), got) for text, got in zip(texts, found) if got != preprocess(text)] == []


@pytest.mark.parametrize("ngram_range", [(0, 1), (2, 1), (3, 2)])
def test_an_ngram_range_the_analysis_cannot_take_is_refused(ngram_range):
    with pytest.raises(ValueError, match=re.escape(f"not {ngram_range}")):
        features(["text"], ngram_range=ngram_range)


# Random text drawn mostly from characters where the analysis decides something: white space, word characters
# of several scripts and widths, marks, capitals whose lower case is several characters or depends on context,
# compatibility characters, and the rest of Unicode now and then.
EDGES = st.sampled_from(list(" \t\n\u00a0\u3000\u2028_aZ9ΣσςİIıß\u0301\u0308ﬁ½Ǆ\u212a東か👍\u200d.,'-é٣"))
TEXT = st.text(st.one_of(EDGES, EDGES, st.characters(exclude_categories=["Cs"])), max_size=40)
PARAMETERS = st.fixed_dictionaries({
    "analyzer": st.sampled_from(["word", "char", "char_wb"]),
    "lowercase": st.booleans(),
    "strip_accents": st.sampled_from([None, "unicode", "ascii"]),
    "ngram_range": st.tuples(st.integers(1, 3), st.integers(0, 3)).map(lambda r: (r[0], r[0] + r[1])),
    "stop_words": st.sampled_from([None, ["σας", "ab", "_"], ["i̇", "aa"]]),
})


@needs_scikit_learn
@settings(max_examples=150 if SANITIZED else 1500, deadline=None)
@given(st.lists(TEXT, min_size=1, max_size=4), PARAMETERS)
def test_random_text_gives_scikit_learns_features(texts, parameters):
    assert features(texts, **parameters) == scikit_learns(texts, **parameters)
