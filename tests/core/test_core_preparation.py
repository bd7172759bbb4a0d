"""The core's preparation of running text and words against the package's pure-Python chain, its reference:
the same words, prepared alike, at the same places, for every setting of the preparation and each language's
rules."""


import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from lexvale import Analyzer
from lexvale._reference.chain import _spans
from lexvale._reference.rules import rules_of
from conftest import SANITIZED

core = pytest.importorskip("core_probe", reason="the core's test module is built with the tests (make build)")

EXAMPLES = 40 if SANITIZED else 300

LANGUAGES = ["english", "turkish", "irish", "greek", "persian", "hindi", "german"]
PREPARATIONS = [("NFKC", True), ("NFC", True), (None, True), ("NFKC", False), (None, False)]


def settings_of(language, normalize, lowercase):
    rules = rules_of(language)
    return (lowercase, normalize, rules.dotted_i, rules.kept_joiners, rules.mutation_letters, rules.mutated_vowels)


def state_of(language, normalize, lowercase):
    return Analyzer(language, normalize=normalize, lowercase=lowercase, stopwords=())._ready()


# Characters every step has work with: capitals and their lower case (sigma, Turkish's i, Irish mutations),
# marks to compose and reorder, ignorables and joiners, compatibility characters, apostrophes, digits and
# separators, Han, white space.
ALPHABET = st.sampled_from(
    "aAeEnNtTsSiIΣσΑΟΔ ΣΟΣ'’.,0123½²ﬁＡ\u00ad\u200b\u200c\u200d\u2060\ufeff\u0301\u0308\u0323\u0307\u0330"
    "İıỊĮḬÁÉÍüÜßẞ\u1100\u1161\u11a8漢字ひらがなカタ-_ \t\n\u00a0\u2026\u2126\u212b\u0345ǰJ\u030c"
)


@settings(max_examples=EXAMPLES)
@given(st.text(ALPHABET, max_size=24))
@pytest.mark.parametrize("normalize, lowercase", PREPARATIONS)
@pytest.mark.parametrize("language", LANGUAGES)
def test_words_of_running_text_are_the_references(language, normalize, lowercase, text):
    expected = _spans(state_of(language, normalize, lowercase), text)
    assert core.prepare_words([text], settings_of(language, normalize, lowercase)) == [expected]


@settings(max_examples=EXAMPLES)
@given(st.text(ALPHABET, max_size=12))
@pytest.mark.parametrize("normalize, lowercase", PREPARATIONS)
@pytest.mark.parametrize("language", LANGUAGES)
def test_words_prepared_whole_are_the_references(language, normalize, lowercase, word):
    expected = state_of(language, normalize, lowercase).preparation.word(word)
    assert core.prepare_word([word], settings_of(language, normalize, lowercase)) == [expected]


@pytest.mark.parametrize("language, text", [
    ("german", "Die Ha\u0308user der Stra\u00dfe"),  # decomposed, as macOS file names give it
    ("greek", "ΟΔΟΣ ΚΑΙ ΣΑΣ, Σ. ΑΣ'"),
    ("english", "hy\u00adphen\u00adated co\u200boperation"),
    ("turkish", "İSTANBUL'DA I\u0307\u0323K IŞIK"),
    ("irish", "ár nAthair tUisce n-athair n\u00adAthair n\uff21thair"),
    ("english", "ﬁnding ½ café\u0301s"),
    ("persian", "می\u200cخواهم"),
])
def test_text_the_quick_scan_leaves_is_prepared_as_the_reference_prepares_it(language, text):
    for normalize, lowercase in PREPARATIONS:
        expected = _spans(state_of(language, normalize, lowercase), text)
        assert core.prepare_words([text], settings_of(language, normalize, lowercase)) == [expected]
