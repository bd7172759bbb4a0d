"""The core's whole analysis, from its own settings to tokens with byte offsets, against the package's analyzer:
the same stems, at the same places and positions, for the languages, the settings and the text of every kind."""

import random
from pathlib import Path

import pytest

from conftest import FORTUNES, NORMALIZATION_TEST, TOPICS, fortune_entries, normalization_test_cases
from lexvale import Analyzer

core = pytest.importorskip("core_probe", reason="the core's test module is built with the tests (make build)")

VOCABULARIES = Path("/usr/share/snowball/data")


def expected(analyzer, text):
    """Analyzer.tokens with their offsets in bytes of UTF-8."""
    return [(token.stem, len(text[:token.start].encode()), len(text[:token.end].encode()), token.position)
            for token in analyzer.tokens(text)]


def core_tokens(texts, language="english", lowercase=True, normalize="NFKC", stopwords=None, protected=None,
                overrides=None, fold_accents=False, keep_original=False):
    return core.analyze(list(texts), language, lowercase, normalize, stopwords, protected, overrides or {},
                        fold_accents, keep_original)


def vocabulary_sentences(language, count=150):
    path = VOCABULARIES / language / "voc.txt"
    if not path.is_file():
        pytest.skip("needs Snowball's vocabularies (snowball-data)")
    words = path.read_text(encoding="utf-8").split()
    chooser = random.Random(language)
    return [" ".join(chooser.choice(words) for _ in range(12)) for _ in range(count)]


SETTINGS = [
    {},
    {"stopwords": "snowball"},
    {"stopwords": "snowball", "fold_accents": True, "keep_original": True},
    {"normalize": "NFC", "lowercase": False},
    {"normalize": None, "protected": ["news", "Häuser"], "overrides": {"geese": "goose", "Mäuse": "maus"}},
    {"stopwords": ["The", "und", "DAß", "était"], "keep_original": True},
]


@pytest.mark.parametrize("settings", SETTINGS, ids=repr)
@pytest.mark.parametrize("language", ["english", "german", "french", "russian", "greek", "turkish", "irish", "dutch_porter"])
def test_the_cores_tokens_are_the_analyzers(language, settings):
    if settings.get("stopwords") == "snowball" and language in ("greek", "turkish"):
        pytest.skip("no built-in stop list")
    texts = vocabulary_sentences(language)
    # Capitals, decomposed forms, characters that print as nothing: every step has work.
    texts += [text.upper() for text in texts[:30]] + [text.title().replace("e", "e\u00ad") for text in texts[30:60]]
    analyzer = Analyzer(language, **settings)
    assert core_tokens(texts, language, **settings) == [expected(analyzer, text) for text in texts]


def test_the_cores_tokens_of_the_fortunes_are_the_analyzers():
    if not all((FORTUNES / topic).is_file() for topic in TOPICS):
        pytest.skip("needs Debian's fortunes package")
    texts = [entry for topic in TOPICS for entry in fortune_entries(topic)]
    analyzer = Analyzer("english", stopwords="snowball")
    assert core_tokens(texts, stopwords="snowball") == [expected(analyzer, text) for text in texts]


@pytest.mark.parametrize("normalize", ["NFKC", "NFC"])
def test_the_cores_tokens_of_unicodes_normalization_tests_are_the_analyzers(normalize):
    if not NORMALIZATION_TEST.is_file():
        pytest.skip("needs Unicode's NormalizationTest.txt (Debian's unicode-data)")
    # Each test's forms beside a letter and a digit, and alone: characters that join the one before them
    # though each is normal alone ("\U00016d63\U00016d68") included.
    texts = [" ".join(f"a{column}1 {column}" for column in case) for case in normalization_test_cases()]
    analyzer = Analyzer(normalize=normalize)
    assert core_tokens(texts, normalize=normalize) == [expected(analyzer, text) for text in texts]


def test_a_text_longer_than_a_piece_is_cut_where_nothing_crosses():
    # Pieces of 65,536 code points, cut at the next white space: the words and
    # positions run on across the cuts, whatever stands at them.
    words = ["ΟΔΟΣ", "cafe\u0301", "co\u00adop", "İSTANBUL", "½", "running"]
    text = " ".join(random.Random(5).choice(words) for _ in range(60_000))
    for language in ("greek", "turkish", "english"):
        assert core_tokens([text], language) == [expected(Analyzer(language), text)]


@pytest.mark.parametrize("settings, message", [
    ({"language": "greek", "stopwords": "snowball"}, "'greek' has no built-in stop list"),
    ({"overrides": {"Mice": "mous", "mice": "mouse"}}, "overrides give 'mice' two stems"),
])
def test_settings_the_core_refuses_say_why(settings, message):
    with pytest.raises(ValueError, match=message):
        core_tokens(["text"], **settings)


def test_the_cores_language_data_is_what_the_package_says():
    import subprocess
    import sys

    tool = Path(__file__).resolve().parents[2] / "tools" / "core_data.py"
    run = subprocess.run([sys.executable, str(tool), "--check"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr


def test_every_name_resolves_as_the_package_resolves_it():
    from lexvale.languages import ALGORITHMS, ISO_CODES, _LOCALE_CODES, resolve

    names = [*ALGORITHMS, *(code for codes in ISO_CODES.values() for code in codes), *_LOCALE_CODES]
    names += [name.upper() for name in names] + [name.title() for name in names]
    names += ["pt_BR.UTF-8", "en-GB", "sr_RS@latin", "zh-Hant", "de_DE", "nb_NO.utf8", "en_US.UTF-8@euro",
              "english_uk", "en-", "e", "klingon", "xx_YY", "pt_BR.", "pt_br@", "en__gb", "", "engl1sh", "ενγλιςη"]

    def python(name):
        try:
            return resolve(name)
        except ValueError:
            return None

    assert core.resolve_language(names) == [python(name) for name in names]


def test_a_long_run_without_white_space_is_cut_before_its_ideographs():
    # Han and Hiragana characters are words of their own, where the text may be cut too.
    text = "".join(random.Random(9).choice(["漢", "字", "ひ", "ΟΔΟΣ", "ﬁ", "カタ", "x\u0301"]) for _ in range(150_000))
    assert core_tokens([text], "greek") == [expected(Analyzer("greek"), text)]
