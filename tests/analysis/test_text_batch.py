"""The native pass's batch, behind Analyzer.map: each text's result as the pass's call on it gives it, or None."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from lexvale import Analyzer
from lexvale import _native as native
from test_native_pass import PIECES, SETTINGS, both

pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")


class Text(str):
    """A str subclass: its methods may differ from str's, so the pass leaves it to Python."""


def batch_texts():
    return [
        "The cats were running", "", "a\ud800b", Text("The Cats"), None, 3,
        "x " * 20_000 + "\udfff",  # left to Python after a flush made a part of its list
        "y " * 40_000,  # lists made in parts
        "ﬁnding İstanbul\nΟΔΟΣ ½ 東京 w\u0301", "Cafe\u0301 " * 50, "soft\u00adhyphen",
    ]


@pytest.mark.parametrize(
    "settings",
    [{}, {"cache_size": 2, "fold_accents": True, "keep_original": True, "stopwords": ["the", "x"]},
     {"normalize": "NFC", "cache_size": 0}],
    ids=["defaults", "tiny-cache,fold,original", "nfc,no-cache"],
)
def test_each_text_gets_what_the_pass_gives_it_alone_or_none(settings):
    texts = batch_texts()
    analyzer = Analyzer(**settings)
    passed = analyzer._state.native
    for tokens, alone in ((False, passed.text), (True, passed.tokens)):
        got = passed.batch(texts, 0, len(texts), tokens)
        expected = [alone(text) if type(text) is str else None for text in texts]
        assert got == expected, tokens
        # The texts left to Python: its lone surrogates, a subclass and what is not a str at all.
        assert [index for index, result in enumerate(got) if result is None] == [2, 3, 4, 5, 6]


@pytest.mark.parametrize(
    "start, stop, expected",
    [(0, 4, slice(0, 4)), (2, 3, slice(2, 3)), (3, 1, slice(3, 3)), (-2, 100, slice(-2, None)), (-100, 2, slice(0, 2))],
)
def test_start_and_stop_are_bounds_as_a_slice_takes_them(start, stop, expected):
    texts = ["Cats", "ran", "", "running ponies", "fast"]
    passed = Analyzer()._state.native
    assert passed.batch(texts, start, stop, False) == [passed.text(text) for text in texts[expected]]


@pytest.mark.parametrize(
    "arguments, error",
    [
        ((("Cats",), 0, 1, False), "batch\\(texts: list"),
        ((["Cats"], 0, 1), "batch\\(texts: list"),
        ((["Cats"], "0", 1, False), "'str' object cannot be interpreted as an integer"),
        ((["Cats"], 0, 2**70, False), None),
    ],
)
def test_bad_arguments_are_refused(arguments, error):
    passed = Analyzer()._state.native
    with pytest.raises(TypeError if error else OverflowError, match=error):
        passed.batch(*arguments)


@settings(max_examples=200, deadline=None)
@given(st.lists(st.lists(st.sampled_from(PIECES) | st.characters(codec=None), max_size=30).map("".join), max_size=8),
       SETTINGS)
def test_map_on_both_paths_gives_what_the_pure_python_call_gives(texts, options):
    fast, slow = both(**options)
    expected = [slow(text) for text in texts]
    assert fast.map(texts) == expected
    # Again, now that the native table holds the words.
    assert fast.map(texts, n_jobs=2) == expected == slow.map(texts)
    assert fast.map_tokens(texts) == [slow.tokens(text) for text in texts]
