"""The pass's word tables: a fast hash, and the interpreter's keyed one once text collides under it."""

import os
import random
import string
import subprocess
import sys

import pytest

from lexvale import Analyzer
from lexvale import _native as native
from conftest import fortunes_text

pytestmark = pytest.mark.skipif(not native.available(), reason="the native pass is not built")

# Words whose fast hashes share their low bits pile up in one run of slots at
# any size the table grows to (up to 2**13 slots, 4096 words).
SHARED_BITS = 13


def colliding_words(count, home_slots=16, seed=0):
    """`count` lower-case words whose fast hashes all land on the first `home_slots` slots."""
    from lexvale._analysis import word_hash

    chooser = random.Random(seed)
    mask = (1 << SHARED_BITS) - 1
    words = set()
    while len(words) < count:
        word = "".join(chooser.choices(string.ascii_lowercase, k=10))
        if word_hash(word.encode()) & mask < home_slots:
            words.add(word)
    return sorted(words)


def tables(analyzer):
    return analyzer._state.native.tables()


@pytest.fixture(autouse=True)
def fresh_passes():
    """Each test's analyzers start with passes of their own, not those earlier tests warmed."""
    from lexvale._settings import forget_recent_passes

    forget_recent_passes()
    yield
    forget_recent_passes()


def test_fast_hash_depends_on_every_byte_and_the_length():
    from lexvale._analysis import word_hash

    keys = [b"", b"a", b"b", b"ab", b"ba", b"abc", b"abcd", b"abcde", b"x" * 8, b"x" * 9, b"x" * 16, b"x" * 17,
            b"x" * 32, b"x" * 33, b"\0", b"\0\0", b"\0\0\0"]
    keys += [bytes(word) for word in ([0] * 40, [0] * 39 + [1], [1] + [0] * 39, [0] * 20 + [1] + [0] * 19)]
    assert len({word_hash(key) for key in keys}) == len(keys)


def test_fast_hash_is_seeded_by_the_hash_secret():
    def hashes(hash_seed):
        program = ("from lexvale import _native; _native.available()\n"
                   "from lexvale._analysis import word_hash; print(word_hash(b'running'))")
        path = os.pathsep.join(p for p in sys.path if p)
        run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                             env=dict(os.environ, PYTHONPATH=path, PYTHONHASHSEED=hash_seed))
        assert run.returncode == 0, run.stderr
        return run.stdout

    assert hashes("1") == hashes("1")
    assert hashes("1") != hashes("2")


def test_ordinary_text_keeps_the_fast_hash():
    analyzer = Analyzer("english")
    analyzer(fortunes_text())
    (keyed, words, longest), = tables(analyzer)
    assert not keyed
    assert words > 10_000
    assert longest < 128


@pytest.mark.parametrize("cache_size", [50_000, 0])
def test_colliding_words_switch_the_table_to_the_keyed_hash(cache_size):
    words = colliding_words(600)
    fast = Analyzer("english", cache_size=cache_size)
    with native.disabled():
        slow = Analyzer("english")
    text = " ".join(words)
    assert fast(text) == slow(text)
    (keyed, count, longest), = tables(fast)
    assert keyed
    # Hashed with the secret, 600 words in 2048 slots leave short runs:
    # no probe comes near the length of the pile they would have made.
    assert longest < 64
    assert fast(text + " " + text) == slow(text) * 2
    assert fast.tokens("running " + words[0]) == slow.tokens("running " + words[0])


def test_a_table_keyed_keeps_working_through_forgetting():
    words = colliding_words(300, seed=1)
    fast = Analyzer("english", cache_size=200)
    with native.disabled():
        slow = Analyzer("english")
    for round_ in range(3):
        text = " ".join(words[round_:] + words[:round_])
        assert fast(text) == slow(text)
    (keyed, count, longest), = tables(fast)
    assert keyed and count <= 200


def test_an_analyzer_made_again_with_the_same_settings_starts_with_what_they_remembered():
    import gc

    from lexvale._settings import RECENT_PASSES

    first = Analyzer("english", stopwords="snowball")
    first("The cats were running home")
    native = first._state.native
    del first
    gc.collect()
    again = Analyzer("english", stopwords=list(Analyzer("english", stopwords="snowball").stopwords))
    assert again._state.native is native
    ((_, words, _),) = tables(again)
    assert words >= len(again.stopwords) + 3  # the stop words, then cat, run, home
    assert again("Cats running") == ["cat", "run"]
    assert Analyzer("english", stopwords="snowball", cache_size=10)._state.native is not native
    for size in range(RECENT_PASSES):
        Analyzer("english", cache_size=size + 1)
    assert Analyzer("english", stopwords="snowball")._state.native is not native
