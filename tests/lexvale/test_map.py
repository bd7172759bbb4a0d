"""Analyzer.map and map_tokens: many texts at once, each result what the call (or tokens) gives that text."""

import contextlib
import os
import threading
import unicodedata

import pytest

import lexvale.analyzer
from conftest import fortunes_text, needs
from lexvale import Analyzer
from lexvale import _jobs
from lexvale import _native as native
from lexvale.stoplists import stop_list_languages

# Running text of several languages, each a sentence of what the pass must
# get right in it: case rules, marks, stop words.
SENTENCES = {
    "english": "The committee's well-known findings were running late; ponies ran faster.",
    "german": "Die Straße war voller Müller, die ihre Häuser verließen. ÄRGERLICHE GRÜSSE",
    "french": "L'homme qu'il aimait était déjà parti à la campagne, où les châteaux se dressent.",
    "russian": "Всё это было давно, когда мы жили в большом городе и читали книги.",
    "greek": "ΟΔΟΣ ΠΡΟΣ ΤΗΝ ΑΘΗΝΑ· οι άνθρωποι περπατούσαν στους δρόμους της πόλης.",
    "turkish": "İstanbul'da IŞIK ve ılık rüzgârlar, İzmir'e giden yollarda.",
    "irish": "Ár nAthair atá ar neamh, go naofar d'ainm; tAthair, hÉireann.",
}

# Texts the quick scan does not take as they are, or that are odd as texts.
ODD = [
    "",
    " \n\t ",
    "a\ud800b lone surrogates \udfff between words",  # the native pass leaves these to Python
    "hyphen\u00adated PDF\u00adtext with soft hy\u00adphens",
    unicodedata.normalize("NFD", "Café crème à la française, naïve Zoë"),
    "ﬁnding the ﬂoor in ｆｕｌｌ width ½",
    "lines\none\n\ntwo\r\nthree",
]


def long_text(words=40_000):
    """More words than the pass makes objects for at once, so that a text's list is made in parts."""
    return " ".join(f"w{n % 997}ing cats" for n in range(words // 2))


def texts_of(language):
    """Fortunes-like texts in `language`: its sentence, the fortunes for English, and the odd ones among them."""
    sentence = SENTENCES[language]
    texts = [sentence, sentence.upper(), sentence.lower() + " " + sentence]
    if language == "english":
        entries = [entry for entry in fortunes_text().split("\n%\n") if entry.strip()][:3000]
        texts = entries[:1000] + texts + entries[1000:]
    else:
        texts = [f"{sentence} {n}" for n in range(300)] + texts
    # The odd ones at the start, the middle and the end, so that they land in every range.
    for at in (0, len(texts) // 2, len(texts)):
        texts[at:at] = ODD
    texts.insert(len(texts) // 3, long_text())
    texts.insert(len(texts) // 3, long_text(20_000) + " \ud800")  # left to Python after a part of its list is made
    return texts


SETTINGS = [
    pytest.param({}, id="defaults"),
    pytest.param({"stopwords": "snowball", "keep_original": True, "fold_accents": True}, id="stop,original,fold"),
    pytest.param({"ngram_range": (1, 3), "stopwords": "snowball"}, id="ngrams"),
    # A table too small for a text's words: it forgets them in the middle of a range.
    pytest.param({"cache_size": 3, "normalize": "NFC"}, id="tiny-cache,nfc"),
]
LANGUAGES = list(SENTENCES)


def on_path(pure_python):
    """The native pass, or LEXVALE_NO_EXTENSIONS's pure-Python path, for the analyzers made meanwhile."""
    if not pure_python and not native.available():
        pytest.skip("the native pass is not built")
    return native.disabled() if pure_python else contextlib.nullcontext()


@pytest.fixture(params=[False, True], ids=["native", "pure-python"])
def path(request):
    """Runs the test on the native pass, and again on the pure-Python path."""
    with on_path(request.param):
        yield


@pytest.mark.parametrize("settings", SETTINGS)
@pytest.mark.parametrize("language", LANGUAGES)
# Threads only on the native pass: the pure-Python path takes n_jobs and runs in the calling thread.
@pytest.mark.parametrize(
    "pure_python, n_jobs", [(False, None), (False, 1), (False, 2), (False, -1), (True, 2)],
    ids=["native-None", "native-1", "native-2", "native--1", "pure-python-2"],
)
def test_each_result_is_what_the_call_gives(language, settings, pure_python, n_jobs):
    if "stopwords" in settings and language not in stop_list_languages():
        settings = dict(settings, stopwords=SENTENCES[language].split()[:3])
    with on_path(pure_python):
        analyzer = Analyzer(language, **settings)
    texts = texts_of(language)
    assert analyzer.map(texts, n_jobs=n_jobs) == [analyzer(text) for text in texts]
    if "ngram_range" not in settings:  # tokens are single words whatever ngram_range says
        assert analyzer.map_tokens(texts, n_jobs=n_jobs) == [analyzer.tokens(text) for text in texts]


def test_both_paths_give_the_same():
    if not native.available():
        pytest.skip("the native pass is not built")
    texts = texts_of("english")
    fast = Analyzer(stopwords="snowball")
    with native.disabled():
        slow = Analyzer(stopwords="snowball")
        assert slow._state.native is None
        expected = slow.map(texts), slow.map_tokens(texts)
    assert (fast.map(texts, n_jobs=2), fast.map_tokens(texts, n_jobs=2)) == expected


@pytest.mark.parametrize("method", ["map", "map_tokens"])
def test_texts_are_split_into_contiguous_ranges_one_a_thread_in_order(method, monkeypatch):
    if not native.available():
        pytest.skip("the native pass is not built")
    # Distinct texts, so that a result out of place shows.
    texts = [f"text{n} " + "running " * (n % 50) for n in range(20000)]  # ranges of several pieces
    seen = []
    ranges = {"map": "stems_of_range", "map_tokens": "tokens_of_range"}[method]
    real = getattr(lexvale.analyzer, ranges)

    def recorded(state, items, start, stop):
        seen.append((start, stop, threading.get_ident()))
        return real(state, items, start, stop)

    monkeypatch.setattr(lexvale.analyzer, ranges, recorded)
    analyzer = Analyzer()
    got = getattr(analyzer, method)(texts, n_jobs=3)
    assert got == [getattr(analyzer, "tokens" if method == "map_tokens" else "__call__")(text) for text in texts]
    # Each thread's pieces make one range; the ranges follow one another.
    by_thread = {}
    for start, stop, thread in seen:
        by_thread.setdefault(thread, []).append((start, stop))
    assert len(by_thread) == 3
    bounds = []
    for pieces in by_thread.values():
        assert all(before[1] == after[0] for before, after in zip(pieces, pieces[1:]))
        bounds.append((pieces[0][0], pieces[-1][1]))
    bounds.sort()
    assert bounds[0][0] == 0 and bounds[-1][1] == len(texts)
    assert all(before[1] == after[0] for before, after in zip(bounds, bounds[1:]))
    # The ranges hold about as many characters each.
    sizes = [sum(map(len, texts[start:stop])) for start, stop in bounds]
    assert max(sizes) < 1.1 * min(sizes)


def test_few_short_texts_are_done_in_the_calling_thread(monkeypatch):
    # Starting a thread would cost more than analysing them.
    monkeypatch.setattr(lexvale._many_texts, "threading", None)  # any use fails
    texts = ["Running cats", "ponies"] * 20
    analyzer = Analyzer()
    assert analyzer.map(texts, n_jobs=-1) == [analyzer(text) for text in texts]


def test_an_iterable_is_read_through_and_its_exceptions_raised():
    analyzer = Analyzer()
    assert analyzer.map(text for text in ["Cats", "", "ran"]) == [["cat"], [], ["ran"]]
    assert analyzer.map_tokens(iter(["Cats"])) == [analyzer.tokens("Cats")]
    assert analyzer.map(()) == [] and analyzer.map_tokens([], n_jobs=2) == []

    def failing():
        yield "Cats"
        raise OSError("the corpus went away")

    for method in (analyzer.map, analyzer.map_tokens):
        with pytest.raises(OSError, match="the corpus went away"):
            method(failing(), n_jobs=2)


@pytest.mark.parametrize(
    "texts, message",
    [
        (["fine", None], "map: item 1 is a NoneType, not a str"),
        (["fine", "fine", b"bytes"], "map: item 2 is a bytes, not a str"),
        ([3], "map: item 0 is a int, not a str"),
        ("one text", "map takes an iterable of texts, not a str; call the analyzer itself on one text"),
        (b"bytes", "map takes an iterable of texts, not a bytes"),
    ],
)
def test_an_item_that_is_not_a_str_is_named_by_position(texts, message, path):
    analyzer = Analyzer()
    with pytest.raises(TypeError, match=message.replace("map", "map_tokens", 1).replace("(", r"\(")):
        analyzer.map_tokens(texts)
    with pytest.raises(TypeError, match=message.replace("(", r"\(")):
        analyzer.map(texts, n_jobs=2)


def test_str_subclasses_and_subclassed_analyzers_get_their_own_analysis(path):
    class Shouting(str):
        def lower(self):
            return "changed"

    analyzer = Analyzer()
    texts = ["The Cats", Shouting("The Cats"), "ran"]
    assert analyzer.map(texts) == [analyzer(text) for text in texts]
    assert analyzer.map_tokens(texts) == [analyzer.tokens(text) for text in texts]

    class Marked(Analyzer):
        __slots__ = ()

        def __call__(self, text):
            return ["<"] + super().__call__(text)

        def tokens(self, text):
            return super().tokens(text)[::-1]

    marked = Marked()
    assert marked.map(["Cats ran", ""]) == [["<", "cat", "ran"], ["<"]]
    assert marked.map_tokens(["Cats ran"]) == [marked.tokens("Cats ran")]


def test_an_unusable_analyzer_raises_what_its_call_raises():
    analyzer = Analyzer().set_params(language="klingon")
    with pytest.raises(ValueError) as called:
        analyzer("text")
    for method in (analyzer.map, analyzer.map_tokens):
        with pytest.raises(ValueError) as mapped:
            method(["text"])
        assert str(mapped.value) == str(called.value)


@pytest.mark.parametrize(
    "n_jobs, error, message",
    [
        (0, ValueError, "n_jobs=0 asks for no thread"),
        (1.5, TypeError, "n_jobs must be an int or None, not float"),
        ("2", TypeError, "n_jobs must be an int or None, not str"),
        (True, TypeError, "n_jobs must be an int or None, not bool"),
    ],
)
@pytest.mark.parametrize("method", ["map", "map_tokens"])
def test_bad_n_jobs_are_refused(method, n_jobs, error, message):
    with pytest.raises(error, match=message):
        getattr(Analyzer(), method)(["Cats"], n_jobs=n_jobs)
    with pytest.raises(error, match=message):
        getattr(Analyzer(), method)([], n_jobs=n_jobs)  # even with nothing to do


@pytest.fixture
def without_joblib(monkeypatch):
    monkeypatch.setattr(_jobs, "_joblib_effective_n_jobs", lambda: None)


@pytest.mark.parametrize(
    "n_jobs, expected",
    [
        (None, lambda cores: 1),
        (1, lambda cores: 1),
        (3, lambda cores: 3),  # as given, whatever the cores
        (-1, lambda cores: cores),
        (-2, lambda cores: max(1, cores - 1)),
        (-1000, lambda cores: 1),
    ],
)
def test_n_jobs_without_joblib_counts_the_cores_this_process_may_use(n_jobs, expected, without_joblib):
    assert _jobs.thread_count(n_jobs) == expected(os.process_cpu_count())


@needs("joblib")
@pytest.mark.parametrize(
    "config",
    [
        pytest.param({}, id="no-config"),
        pytest.param({"n_jobs": 3}, id="n_jobs=3"),
        pytest.param({"backend": "threading", "n_jobs": -1}, id="threading,-1"),
        pytest.param({"backend": "sequential"}, id="sequential"),
    ],
)
@pytest.mark.parametrize("n_jobs", [None, -1, -2, 2])
def test_n_jobs_with_joblib_follows_its_parallel_config(config, n_jobs):
    import joblib

    with joblib.parallel_config(**config):
        expected = n_jobs if n_jobs is not None and n_jobs > 0 else joblib.effective_n_jobs(n_jobs)
        assert _jobs.thread_count(n_jobs) == expected
        if config.get("n_jobs") == 3:
            assert _jobs.thread_count(None) == 3


@needs("joblib")
def test_parallel_config_sets_the_threads_of_a_map_without_n_jobs(monkeypatch):
    import joblib

    if not native.available():
        pytest.skip("the native pass is not built")
    threads = []
    real = lexvale.analyzer.in_ranges
    monkeypatch.setattr(lexvale.analyzer, "in_ranges",
                        lambda texts, count, work: threads.append(count) or real(texts, count, work))
    texts = ["Running cats"] * 10
    analyzer = Analyzer()
    analyzer.map(texts)
    with joblib.parallel_config(n_jobs=2):
        analyzer.map(texts)
    analyzer.map(texts, n_jobs=3)
    assert threads == [1, 2, 3]
