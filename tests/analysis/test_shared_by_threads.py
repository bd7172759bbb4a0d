"""Threads sharing one analyzer: the native pass works with the interpreter's lock released.

Each call leases a stemmer and a table of its own, so threads must get what
one thread gets, whatever the interleaving, the table's forgetting, folding
(Python code in the middle of a scan) or a change of settings meanwhile; and
a signal sent from another thread must reach a long call while it runs.
"""

import os
import subprocess
import sys
import threading

import pytest

from lexvale import Analyzer
from lexvale import _native as native
from conftest import fortunes_text


def unusable(*modules):
    """The modules, of those named, that cannot be imported here (the debug
    interpreter cannot load the compiled libraries built for the release one)."""
    failed = []
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            failed.append(module)
    return failed


pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")

THREADS = 4

# Settings that take every route of a scan: the defaults; a table too small to
# keep a text's words, with folding (Python code for each new stem) and kept
# originals; stop words and n-grams.
SETTINGS = [
    {},
    {"cache_size": 7, "fold_accents": True, "keep_original": True, "stopwords": "snowball"},
    {"language": "german", "cache_size": 50, "stopwords": "snowball", "normalize": "NFKC"},
    {"ngram_range": (1, 2), "cache_size": 0},
]

# Lines the pass leaves to the pure-Python path (a ligature under NFKC, a
# decomposed accent under NFC, a word too long to stem) between lines it takes.
AWKWARD = "ﬁnding the ﬂoor\nCafe\u0301 Müller STRASSE\n" + "x" * 300 + " Running\nİstanbul ΟΔΟΣ ½ 東京 w\u0301\n"


def documents():
    entries = [entry for entry in fortunes_text().split("\n%\n") if entry.strip()][:400]
    # Long texts too, which release the lock, with and without lines left to Python.
    return entries + ["\n".join(entries[:150]), " ".join(entries[150:300]).replace("\n", " "), AWKWARD * 40]


def run_threads(work, count=THREADS):
    """work(index) in `count` threads at once; their results by index, or the first error raised."""
    results, errors = {}, []
    start = threading.Barrier(count)

    def run(index):
        try:
            start.wait()
            results[index] = work(index)
        except BaseException as error:  # reported by the test, not lost in the thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return [results[i] for i in range(count)]


def entry_points(analyzer):
    """Each way into the pass over a list of texts, as a function of the texts."""
    points = {
        "call": lambda texts: [analyzer(text) for text in texts],
        "tokens": lambda texts: [analyzer.tokens(text) for text in texts],
        "stem_words": lambda texts: [analyzer.stem_words(text.split()) for text in texts],
        # Threads of their own inside each call: ranges of the texts, a batch each.
        "map": lambda texts: analyzer.map(texts, n_jobs=2),
        "map_tokens": lambda texts: analyzer.map_tokens(texts, n_jobs=2),
    }
    if not unusable("pyarrow"):
        import pyarrow as pa

        points["arrow"] = lambda texts: pa.array(analyzer.arrow(pa.array(texts))).to_pylist()
    return points


@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(s) or "defaults")
@pytest.mark.parametrize("entry", ["call", "tokens", "stem_words", "arrow", "map", "map_tokens"])
def test_threads_sharing_an_analyzer_get_what_one_thread_gets(settings, entry, fast_switching):
    texts = documents()
    if entry == "arrow" and unusable("pyarrow"):
        pytest.skip("needs pyarrow")
    if entry == "arrow" and "ngram_range" in settings:
        texts = texts[:50]  # n-grams go through Python for columns: the check, not the speed
    with native.disabled():
        # A column's rows are what the call gives each of them.
        expected = entry_points(Analyzer(**settings))["call" if entry == "arrow" else entry](texts)
    shared = Analyzer(**settings)
    work = entry_points(shared)[entry]
    # Each thread starts at another text, so that they meet words in other orders.
    def shift(index):
        return index * 37 % len(texts)

    results = run_threads(lambda index: work(texts[shift(index):] + texts[:shift(index)]))
    for index, got in enumerate(results):
        back = len(texts) - shift(index)
        assert got[back:] + got[:back] == expected, index


@pytest.mark.skipif(bool(unusable("sklearn", "scipy")), reason="needs scikit-learn and SciPy")
@pytest.mark.parametrize("kind", ["CountVectorizer", "HashingVectorizer"])
@pytest.mark.parametrize("settings", [{}, {"cache_size": 7, "fold_accents": True, "keep_original": True}])
def test_threads_sharing_a_vectorizer_get_the_rows_one_thread_gets(kind, settings, fast_switching):
    import lexvale

    texts = documents()
    vectorizer = getattr(lexvale, kind)(**settings)
    if kind == "CountVectorizer":
        vectorizer.fit(texts)
    expected = vectorizer.transform(texts)
    halves = [texts[: len(texts) // 2], texts[len(texts) // 2:]] * (THREADS // 2)
    results = run_threads(lambda index: vectorizer.transform(halves[index]))
    for index, got in enumerate(results):
        rows = expected[: len(texts) // 2] if index % 2 == 0 else expected[len(texts) // 2:]
        assert (got != rows).nnz == 0 and got.shape == rows.shape, index


def test_changing_settings_while_threads_analyse_gives_one_setting_or_the_other(fast_switching):
    text = "\n".join(documents()[:200])
    before = Analyzer()(text)
    after = Analyzer(stopwords="snowball")(text)
    shared = Analyzer()
    stop = threading.Event()

    def flip():
        try:
            for round_ in range(40):
                shared.set_params(stopwords="snowball" if round_ % 2 == 0 else None)
        finally:
            stop.set()

    def analyse(_):
        seen = []
        while not stop.is_set():
            seen.append(shared(text))
        return seen

    changer = threading.Thread(target=flip)
    changer.start()
    results = run_threads(analyse, 2)
    changer.join()
    assert all(stems in (before, after) for seen in results for stems in seen)


def child_environment():
    return dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))


# A long call in the main thread, and a thread that sends SIGINT while it
# runs: the interrupt ends the call itself (the thread could not even run while
# a call held the lock), and the analyzer works afterwards.
INTERRUPTED = """
import os, signal, sys, threading
import lexvale
analyzer = lexvale.Analyzer()
assert analyzer._state.native is not None
text = "alpha Beta gamma delta\\n" * 3_000_000
entry = sys.argv[1]
if entry == "arrow":
    import pyarrow as pa
    column = pa.array([text[:2000]] * 30_000)
    call = lambda: analyzer.arrow(column)
elif entry == "map":
    call = lambda: analyzer.map([text[:2000]] * 30_000, n_jobs=2)
elif entry == "hashing":
    import lexvale
    vectorizer = lexvale.HashingVectorizer()
    documents = [text[:2000]] * 30_000
    call = lambda: vectorizer.transform(documents)
else:
    call = lambda: getattr(analyzer, entry)(text)
threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()
result = None
try:
    result = call()
except KeyboardInterrupt:
    print("interrupted")
print(result is None, analyzer("Running cats"))
"""


@pytest.mark.parametrize("entry", ["__call__", "tokens", "arrow", "hashing", "map"])
def test_a_signal_from_another_thread_ends_a_long_call(entry):
    if entry == "arrow" and unusable("pyarrow"):
        pytest.skip("needs pyarrow")
    if entry == "hashing" and unusable("sklearn", "scipy"):
        pytest.skip("needs scikit-learn and SciPy")
    run = subprocess.run([sys.executable, "-c", INTERRUPTED, entry], capture_output=True, text=True,
                         env=child_environment(), timeout=300)
    assert run.stdout.split("\n")[:2] == ["interrupted", "True ['run', 'cat']"], run.stderr


def test_a_child_forked_while_a_thread_analyses_can_analyse():
    program = """
import os, sys, threading, warnings
import lexvale
warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads running
analyzer = lexvale.Analyzer()
text = "alpha Beta gamma delta\\n" * 500_000
started = threading.Event()
def work():
    started.set()
    for _ in range(5):
        analyzer(text)
worker = threading.Thread(target=work)
worker.start()
started.wait()
pid = os.fork()
if pid == 0:
    os._exit(0 if analyzer("Running cats") == ["run", "cat"] and len(analyzer(text)) == 2_000_000 else 1)
_, status = os.waitpid(pid, 0)
worker.join()
print(os.waitstatus_to_exitcode(status))
"""
    run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, env=child_environment(),
                         timeout=300)
    assert run.stdout.strip() == "0", run.stderr
