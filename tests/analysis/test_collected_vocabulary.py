"""Counting with vocabulary=None: the Pass and the PlainPass number the features themselves, as a dict
vocabulary would number them, and give them in column order after the arrays; each row's columns increase."""

import collections
import random
import subprocess
import sys
import threading

import pytest

from lexvale import Analyzer
from lexvale import _native as native
from conftest import buffer_values, fortune_entries, reference_growth

pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")


def stemming_count():
    """Pass.count of an analyzer that stems and drops stop words, its own call as fallback."""
    analyzer = Analyzer(stopwords=["the", "a"])
    assert analyzer._state.native is not None

    def analyse(document):
        return analyzer(document) if isinstance(document, str) else ["from", "fallback"]

    def count(documents, vocabulary, fixed, fallback=analyse):
        return analyzer._state.native.count(documents, vocabulary, fixed, fallback, True)

    return count, analyse


def plain_count():
    """PlainPass.count of scikit-learn's default word analysis with bigrams."""
    from lexvale._analysis import PlainPass

    analysis = PlainPass("word", True, None, (1, 2), None)

    def count(documents, vocabulary, fixed, fallback=lambda document: ["from", "fallback"]):
        return analysis.count(documents, vocabulary, fixed, fallback)

    return count, analysis.features


COUNTS = {"Pass": stemming_count, "PlainPass": plain_count}


def rows_of(result):
    """Each row as a list of (column, count), in the order the arrays hold them."""
    indices, indptr, values, index_size = result[:4]
    index = "i" if index_size == 4 else "q"
    columns, starts = buffer_values(indices, index), buffer_values(indptr, index)
    counts = buffer_values(values, "q")
    return [list(zip(columns[starts[row]:starts[row + 1]], counts[starts[row]:starts[row + 1]]))
            for row in range(len(starts) - 1)]


def by_feature(rows, features):
    return [{features[column]: count for column, count in row} for row in rows]


def assert_increasing(rows):
    for number, row in enumerate(rows):
        columns = [column for column, _ in row]
        assert columns == sorted(set(columns)), number


def collected(count, documents, **arguments):
    """The rows and features of count(documents, None, False), checked against the dict mode's."""
    result = count(documents, None, False, **arguments)
    assert len(result) == 5
    rows, features = rows_of(result), result[4]
    assert type(features) is list and all(type(feature) is str for feature in features)
    vocabulary = {}
    expected = count(documents, vocabulary, False, **arguments)
    assert len(expected) == 4
    assert features == list(vocabulary)
    assert rows == rows_of(expected)
    assert_increasing(rows)
    return rows, features


DOCUMENTS = [
    "The quick brown foxes jumped over the lazy dogs; the dogs slept.",
    "Dogs and foxes: lazy, quick, brown.",
    "ΟΔΟΣ ΟΔΟΣ όδός İstanbul café CAFÉ",
    "",
    "slept over the foxes",
    "漢字かな 東京 한국어 emoji 👍🏽",
]


@pytest.mark.parametrize("name", COUNTS)
@pytest.mark.parametrize("documents", [DOCUMENTS * 3, "fortunes"], ids=["documents", "fortunes"])
def test_features_come_in_the_order_a_dict_vocabulary_numbers_them(name, documents):
    if documents == "fortunes":
        documents = fortune_entries("computers")[:600]
        if not documents:
            pytest.skip("needs Debian's fortunes package")
    count, analyse = COUNTS[name]()
    rows, features = collected(count, documents)
    analysed = [analyse(document) for document in documents]
    assert features == list(dict.fromkeys(feature for row in analysed for feature in row))
    assert by_feature(rows, features) == [dict(collections.Counter(row)) for row in analysed]


@pytest.mark.parametrize("name", COUNTS)
def test_a_row_of_many_features_met_out_of_order_has_its_columns_increasing(name):
    words = [f"w{number:05d}x" for number in range(6000)]
    shuffled = words[:]
    random.Random(7).shuffle(shuffled)
    # The second row meets the first row's features in another order, among new ones.
    documents = [" ".join(words[:3000]), " ".join(shuffled) + " " + " ".join(shuffled[:100]), " ".join(words[::-1])]
    count, _ = COUNTS[name]()
    rows, features = collected(count, documents)
    unigrams = [{feature: n for feature, n in row.items() if " " not in feature} for row in by_feature(rows, features)]
    assert len(unigrams[1]) == 6000 and sum(unigrams[1].values()) == 6100
    assert sorted(n for n in unigrams[1].values() if n == 2) == [2] * 100
    assert unigrams[2] == dict.fromkeys(unigrams[1], 1)


def test_documents_left_to_the_fallback_are_counted_through_the_same_table():
    count, _ = plain_count()

    class Text(str):
        pass

    def fallback(document):
        return {b"bytes": ["aa", "zz", "f\ud800", "\ud83d\ude00", "😀", "f\ud800"],
                "lone \ud800 text": ["\udfff", "aa"]}.get(document, ["subclass", "aa"])

    documents = ["aa bb", b"bytes", "lone \ud800 text", Text("a str subclass"), "zz \U0001f600 cc"]
    rows, features = collected(count, documents, fallback=fallback)
    # A pair of lone surrogates is not the character they would encode in UTF-16: two features.
    assert features == ["aa", "bb", "aa bb", "zz", "f\ud800", "\ud83d\ude00", "😀", "\udfff", "subclass", "cc",
                        "zz cc"]
    assert by_feature(rows, features) == [
        {"aa": 1, "bb": 1, "aa bb": 1},
        {"aa": 1, "zz": 1, "f\ud800": 2, "\ud83d\ude00": 1, "😀": 1},
        {"\udfff": 1, "aa": 1},
        {"subclass": 1, "aa": 1},
        {"zz": 1, "cc": 1, "zz cc": 1},
    ]


@pytest.mark.parametrize("text", [
    "foxes jumped \ud800 over",  # a lone surrogate after words the scan has counted
    "the dogs x\udc00 slept",
    "new words here \udfff",
])
def test_a_text_the_pass_hands_to_python_midway_leaves_no_feature_of_its_own(text):
    # The scan's features of such a text are dropped, and the fallback's counted under new columns.
    count, analyse = stemming_count()
    documents = ["foxes and dogs", text, "foxes and dogs slept over here"]
    rows, features = collected(count, documents)
    analysed = [analyse(document) for document in documents]
    assert features == list(dict.fromkeys(feature for row in analysed for feature in row))
    assert by_feature(rows, features) == [dict(collections.Counter(row)) for row in analysed]


@pytest.mark.parametrize("name", COUNTS)
@pytest.mark.parametrize("vocabulary, fixed, error", [
    (None, True, "a fixed vocabulary must be a dict, not None"),
    ([], False, r"vocabulary: dict \| None"),
    ({"a": 0}.items(), False, r"vocabulary: dict \| None"),
])
def test_a_vocabulary_that_is_neither_a_dict_nor_none_to_collect_is_refused(name, vocabulary, fixed, error):
    with pytest.raises(TypeError, match=error):
        COUNTS[name]()[0](["some text"], vocabulary, fixed)


@pytest.mark.parametrize("name", COUNTS)
def test_a_fixed_vocabulary_counts_as_before_after_collecting(name):
    # Collecting calls renew the worker's marks: columns a fixed vocabulary's call learnt stay its own.
    count, _ = COUNTS[name]()
    _, features = collected(count, DOCUMENTS)
    fixed = {feature: column for column, feature in enumerate(reversed(features))}
    expected = rows_of(count(DOCUMENTS, fixed, True))
    for _ in range(3):
        collected(count, DOCUMENTS[::-1])
        assert rows_of(count(DOCUMENTS, fixed, True)) == expected
    assert_increasing(expected)


@pytest.mark.parametrize("name", COUNTS)
def test_threads_sharing_a_pass_each_collect_the_serial_features(name):
    count, _ = COUNTS[name]()
    documents = fortune_entries("science")[:300] + DOCUMENTS * 50 + [b"bytes", "lone \ud800 text"]
    expected = collected(count, documents)
    results = [None] * 4
    start = threading.Barrier(4)

    def run(slot):
        start.wait()
        outcomes = []
        for _ in range(3):
            result = count(documents, None, False)
            outcomes.append((rows_of(result), result[4]))
        results[slot] = outcomes

    threads = [threading.Thread(target=run, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [[expected] * 3] * 4


@pytest.mark.skipif(not hasattr(sys, "gettotalrefcount"), reason="needs the debug interpreter")
@pytest.mark.parametrize("name", COUNTS)
def test_collecting_leaves_no_reference_behind(name):
    count, _ = COUNTS[name]()
    documents = ["The café Running İstanbul ΟΔΟΣ ½ 東京", b"bytes", "lone \ud800 surrogate", "more words \udc00 here"]

    def fallback(document):
        return ["x", "f\ud800", "café"]

    def action():
        count(documents, None, False, fallback)
        with pytest.raises(TypeError):
            count(documents, None, True, fallback)

    references, blocks = reference_growth(action)
    assert references < 200 and blocks < 200


MEMORY_SWEEP = r'''
import gc, sys
import _testcapi
from lexvale import _native as native
from lexvale import Analyzer

gc.disable()
assert native.available()
from lexvale._analysis import PlainPass
DOCUMENTS = ["The quick brown foxes jumped over the lazy dogs " + " ".join(f"w{n}" for n in range(300)),
             b"bytes", "foxes \ud800 dogs", "the dogs slept " * 20]
FALLBACK = ["from", "f\ud800", "fallback"]
if sys.argv[1] == "Pass":
    def count(vocabulary, new):
        # A pass of its own each round: a warm worker would pass over the failures to be swept.
        analyzer = Analyzer(stopwords=["the"], cache_size=8 + new)
        return lambda: analyzer._state.native.count(DOCUMENTS, vocabulary, False,
            lambda d: FALLBACK if isinstance(d, bytes) else analyzer(d), True)
else:
    def count(vocabulary, new):
        analysis = PlainPass("word", True, None, (1, 2), None)
        return lambda: analysis.count(DOCUMENTS, vocabulary, False, lambda d: FALLBACK)

def outcome(result, vocabulary):
    features = result[4] if len(result) == 5 else list(vocabulary)
    return [bytes(part) for part in result[:3]], result[3], features

vocabulary = {}
EXPECTED = outcome(count(vocabulary, 0)(), vocabulary)
completed = False
for k in range(1, 20000):
    call = count(None, k)
    _testcapi.set_nomemory(k, 0)
    try:
        result = call()
    except MemoryError:
        result = None
    finally:
        _testcapi.remove_mem_hooks()
    if result is not None:
        assert outcome(result, None) == EXPECTED, k
        completed = True
    # Whatever failed, the same pass counts right afterwards.
    assert outcome(call(), None) == EXPECTED, k
    if completed:
        print("swept", k)
        break
'''


@pytest.mark.parametrize("name", COUNTS)
def test_memory_running_out_anywhere_in_collecting_fails_the_call_cleanly(name, tmp_path):
    pytest.importorskip("_testcapi")
    if name == "Pass" and hasattr(sys, "gettotalrefcount"):
        # The debug interpreter's _Py_Dealloc asserts on a frame's stack
        # pointer when Pass.count fails for memory, a dict vocabulary's too.
        pytest.skip("Pass.count's memory failures trip an assertion of the debug interpreter, in either mode")
    from test_native_pass import child_environment

    # Run from a file: under -c, a MemoryError at the sweep's first allocation escapes its handler.
    program = tmp_path / "sweep.py"
    program.write_text(MEMORY_SWEEP, encoding="utf-8")
    run = subprocess.run([sys.executable, str(program), name], capture_output=True, text=True,
                         env=child_environment(), timeout=600)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.startswith("swept "), run.stdout
    assert int(run.stdout.split()[1]) > 20
