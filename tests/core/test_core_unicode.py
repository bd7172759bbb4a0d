"""The analysis core's Unicode data and algorithms against the interpreter's: every code point normalised and
lower-cased as unicodedata.normalize and str.lower do, Unicode's own normalisation tests, and random text."""

import re
import subprocess
import sys
import unicodedata
from pathlib import Path

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import NORMALIZATION_TEST, SANITIZED, normalization_test_cases
from lexvale._reference.casing import lower_text

core = pytest.importorskip("core_probe", reason="the core's test module is built with the tests (make build)")

EVERY_CODE_POINT = [chr(code) for code in range(0, sys.maxunicode + 1, 7 if SANITIZED else 1)
                    if not 0xD800 <= code <= 0xDFFF]
FORMS = ["NFC", "NFKC"]


def test_the_core_reports_the_unicode_version_of_the_interpreter_it_was_written_from():
    assert core.unicode_version() == unicodedata.unidata_version


@pytest.mark.parametrize("form", FORMS)
def test_every_code_point_normalises_as_unicodedata_does(form):
    found = core.normalize(EVERY_CODE_POINT, form)
    wrong = [(hex(ord(c)), got, unicodedata.normalize(form, c))
             for c, got in zip(EVERY_CODE_POINT, found) if got != unicodedata.normalize(form, c)]
    assert wrong == []


def normalization_tests():
    if not NORMALIZATION_TEST.is_file():
        pytest.skip("needs Unicode's NormalizationTest.txt (Debian's unicode-data)")
    return normalization_test_cases()


def test_unicodes_normalization_tests_pass():
    cases = normalization_tests()
    assert len(cases) > 15_000
    sources = [column for case in cases for column in case]
    nfc = core.normalize(sources, "NFC")
    nfkc = core.normalize(sources, "NFKC")
    for i, (c1, c2, c3, c4, c5) in enumerate(cases):
        # NFC: c2 == toNFC(c1) == toNFC(c2) == toNFC(c3); c4 == toNFC(c4) == toNFC(c5).
        # NFKC: c4 == toNFKC(c1..c5).
        assert nfc[5 * i: 5 * i + 5] == [c2, c2, c2, c4, c4], (c1, c2, c3, c4, c5)
        assert nfkc[5 * i: 5 * i + 5] == [c4] * 5, (c1, c2, c3, c4, c5)


# Text where normalisation has work to do: marks of several classes, the letters they compose with, Hangul
# jamo and syllables, singletons, compatibility characters and characters that compose with a starter.
ALPHABET = st.sampled_from(
    "aeiouAEOUnNcCsSzZ\u00e9\u00c5\u212b\u1e9b\u0300\u0301\u0302\u0308\u0323\u0327\u0328\u0345\u05b0\u0591"
    "\u0f71\u0f72\u0f74\u0f80\u1100\u1161\u11a8\u11a7\u1112\u1175\uac00\uac01\ud4db\u0b47\u0b3e\u0b57"
    "\u09c7\u09be\u0cc6\u0cc2\u0cd5\u00b5\u017f\ufb01\u2460\uff76\uff9e\u3099\u309a\u304b\u1f80\u0391\u03b1"
    "\u0344\u0340\u212a\u2126 "
)


@settings(max_examples=400 if SANITIZED else 3000)
@given(st.lists(st.text(ALPHABET, max_size=12), min_size=1, max_size=20))
def test_random_text_normalises_as_unicodedata_does(texts):
    for form in FORMS:
        assert core.normalize(texts, form) == [unicodedata.normalize(form, text) for text in texts]
        for text, sure in zip(texts, core.surely_normal(texts, form)):
            assert not sure or unicodedata.is_normalized(form, text), text


@pytest.mark.parametrize("marks", [
    "\u0301\u0316" * 5000,  # two classes, each out of order with the other: a long run sorts by merging
    "\u0316\u0301\u0345\u05b0\u0323\u0308" * 700 + "\u0301" * 40,
    "".join(chr(0x0300 + (7 * k) % 0x70) for k in range(3000)),
])
def test_long_runs_of_marks_are_ordered_as_unicodedata_orders_them(marks):
    texts = ["a" + marks, "e" + marks + "b" + marks[::-1], marks]
    for form in FORMS:
        assert core.normalize(texts, form) == [unicodedata.normalize(form, text) for text in texts]


@settings(max_examples=150 if SANITIZED else 1000)
@given(st.text(ALPHABET, max_size=16))
def test_text_cut_before_a_segment_start_normalises_piece_by_piece(text):
    for form in FORMS:
        whole = unicodedata.normalize(form, text)
        starts = core.starts_segment([text[i:] for i in range(len(text))], form)
        for at, starts_here in enumerate(starts):
            if starts_here:
                assert unicodedata.normalize(form, text[:at]) + unicodedata.normalize(form, text[at:]) == whole


@pytest.mark.parametrize("form", FORMS)
def test_the_quick_check_never_calls_a_code_point_normal_that_is_not(form):
    sure = core.surely_normal(EVERY_CODE_POINT, form)
    assert [c for c, normal in zip(EVERY_CODE_POINT, sure) if normal and not unicodedata.is_normalized(form, c)] == []
    assert sum(sure) > 0.9 * len(EVERY_CODE_POINT)  # nearly every code point is normal alone: the quick check says so


def test_every_code_point_lower_cases_as_str_lower_does():
    found = core.lower(EVERY_CODE_POINT, False)
    assert [(hex(ord(c)), got) for c, got in zip(EVERY_CODE_POINT, found) if got != c.lower()] == []


def test_every_code_point_lower_cases_as_the_turkish_reference_does():
    found = core.lower(EVERY_CODE_POINT, True)
    assert [(hex(ord(c)), got) for c, got in zip(EVERY_CODE_POINT, found) if got != lower_text(c, "turkish")] == []


@pytest.mark.parametrize("context", ["A{}Σ", "{}Σ", "AΣ{}", "Σ{}", "A{}Σ{}A", "AΣ{}B"])
def test_a_capital_sigma_beside_every_code_point_is_final_as_str_lower_decides(context):
    texts = [context.format(c, c) for c in EVERY_CODE_POINT]
    found = core.lower(texts, False)
    assert [(hex(ord(c)), got) for c, text, got in zip(EVERY_CODE_POINT, texts, found) if got != text.lower()] == []


# A cased letter, case-ignorable characters (a mark, an apostrophe, a modifier letter, a soft hyphen), others
# (a digit, a space, a full stop), and the characters of Turkish's rules.
CASE_ALPHABET = st.sampled_from("AaΣσΩ\u0301'\u02b0\u00ad1 .:IİiıỊĮḬ\u0323\u0307\u0330Ж\u1e9e")


@settings(max_examples=400 if SANITIZED else 3000)
@given(st.text(CASE_ALPHABET, max_size=14))
def test_random_text_lower_cases_as_the_reference_does(text):
    assert core.lower([text], False) == [text.lower()]
    assert core.lower([text], True) == [lower_text(text, "turkish")]


CORE_SOURCES = Path(__file__).resolve().parents[2] / "ext" / "core"


def test_the_core_holds_nothing_of_the_interpreter():
    sources = sorted(CORE_SOURCES.rglob("*.[ch]*"))
    assert len(sources) >= 4
    assert [path.name for path in sources if re.search(r"Python\.h|\bPy[A-Z_]|\b_Py", path.read_text())] == []


def test_the_core_library_calls_nothing_of_the_interpreter():
    library = Path(core.__file__).with_name("liblexvale_core.a")
    if not library.is_file():
        pytest.skip("the core's library is in the build tree only")

    def symbols(which):
        # gcc-nm reads the objects of a link-time-optimised build too, which plain nm lists as empty.
        listed = subprocess.run(["gcc-nm", which, "--format=just-symbols", str(library)],
                                capture_output=True, text=True, check=True).stdout.split()
        return [symbol for symbol in listed if not symbol.endswith(":")]  # not the members' names

    assert any("normalize" in symbol for symbol in symbols("--defined-only"))  # the listing sees the code
    assert [symbol for symbol in symbols("--undefined-only") if symbol.startswith(("Py", "_Py"))] == []
