"""The FTS5 extension outside lexvale: its file alone, loaded by SQLite's shell, by Datasette and by a Python
without lexvale; indexes that pass between them and Python; an index of the previous release; what it exports."""

import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import lexvale.sqlite
from lexvale import Analyzer

from conftest import FORTUNES, fortune_entries

EXTENSION = lexvale.sqlite.extension_path()
VOCABULARIES = Path("/usr/share/snowball/data")
OLD_INDEX = Path(__file__).with_name("data") / "index-3.1.0.sqlite"

needs_shell = pytest.mark.skipif(shutil.which("sqlite3") is None, reason="needs SQLite's shell (sqlite3)")
needs_datasette = pytest.mark.skipif(shutil.which("datasette") is None, reason="needs Datasette")


def shell(database, *commands, load=".load {path}"):
    """SQLite's shell over `database`, the extension loaded first; its output lines."""
    script = "\n".join([load.format(path=EXTENSION), *commands]) + "\n"
    run = subprocess.run(["sqlite3", "-batch", "-bail", str(database)], input=script, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def sentences(language, count):
    path = VOCABULARIES / language / "voc.txt"
    if not path.is_file():
        pytest.skip("needs Snowball's vocabularies (snowball-data)")
    words = path.read_text(encoding="utf-8").split()
    chooser = random.Random(language)
    return [" ".join(chooser.choice(words).capitalize() if chooser.random() < 0.3 else chooser.choice(words)
                     for _ in range(12)) for _ in range(count)]


def test_it_exports_its_entry_points_and_nothing_of_the_interpreter():
    listed = subprocess.run(["nm", "-D", "--defined-only", "--format=just-symbols", EXTENSION], capture_output=True,
                            text=True, check=True).stdout.split()
    assert sorted(listed) == ["sqlite3_extension_init", "sqlite3_lexvale_init", "sqlite3_lexvalefts_init"]
    imported = subprocess.run(["nm", "-D", "--undefined-only", "--format=just-symbols", EXTENSION],
                              capture_output=True, text=True, check=True).stdout.split()
    assert imported, "nm listed nothing: the check would pass whatever the file imports"
    assert [symbol for symbol in imported if symbol.startswith(("Py", "_Py"))] == []


@needs_shell
@pytest.mark.parametrize("load", [
    ".load {path}",  # SQLite's default entry point, tried first
    ".load {path} sqlite3_lexvale_init",
    ".load {path} sqlite3_lexvalefts_init",  # the name SQLite derives from the file's
    "SELECT load_extension('{path}', 'sqlite3_lexvalefts_init');",
])
def test_the_shell_loads_it_by_every_entry_point(tmp_path, load):
    output = shell(tmp_path / "index.db",
                   "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale english stopwords snowball');",
                   "INSERT INTO docs VALUES ('The cats were running'), ('A dog');",
                   "SELECT rowid FROM docs WHERE docs MATCH 'runs AND cat';", load=load)
    assert output[-1] == "1"


@needs_shell
def test_an_index_passes_between_python_and_the_shell_with_the_same_hits(tmp_path):
    path = tmp_path / "index.db"
    rows = sentences("german", 200)
    with lexvale.sqlite.connect(path) as db:
        db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale german stopwords snowball')")
        db.executemany("INSERT INTO docs(rowid, body) VALUES (?, ?)", enumerate(rows[:100], 1))
    # The shell writes more rows, deletes one and searches; Python reads what it wrote.
    words = [word for row in rows[:5] for word in row.split()[:2]]
    queries = [f"SELECT group_concat(rowid) FROM (SELECT rowid FROM docs WHERE docs MATCH '\"{word.replace("'", "''")}\"' "
               "ORDER BY rowid);" for word in words]
    inserts = [f"INSERT INTO docs(rowid, body) VALUES ({rowid}, '{row.replace("'", "''")}');"
               for rowid, row in enumerate(rows[100:], 101)]
    output = shell(path, *inserts, "DELETE FROM docs WHERE rowid = 3;", *queries)
    with lexvale.sqlite.connect(path) as db:
        expected = [",".join(str(rowid) for (rowid,) in db.execute(
            "SELECT rowid FROM docs WHERE docs MATCH ? ORDER BY rowid", (f'"{word}"',))) for word in words]
        assert db.execute("SELECT count(*) FROM docs").fetchone() == (199,)
        db.execute("INSERT INTO docs(docs) VALUES ('integrity-check')")
    assert output == expected
    assert any(hit for hit in expected)


@needs_shell
@pytest.mark.parametrize("language, settings", [
    ("english", "stopwords snowball"),
    ("german", "stopwords snowball fold_accents 1"),
    ("russian", "keep_original 1"),
    ("greek", ""),
    ("turkish", ""),
])
def test_what_fts5_stores_from_the_shell_is_what_the_analyzer_gives(tmp_path, language, settings):
    if language == "english":
        if not (FORTUNES / "computers").is_file():
            pytest.skip("needs Debian's fortunes package")
        rows = [entry for entry in fortune_entries("computers")[:300] if "'" not in entry]
    else:
        rows = [row.upper() if i % 5 == 0 else row for i, row in enumerate(sentences(language, 150))]
    path = tmp_path / "index.db"
    with sqlite3.connect(path) as db:  # a plain connection: the rows go in untouched
        db.execute("CREATE TABLE rows(body)")
        db.executemany("INSERT INTO rows VALUES (?)", [(row,) for row in rows])
    shell(path, f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale {language} {settings}');",
          "INSERT INTO docs(rowid, body) SELECT rowid, body FROM rows;",
          "CREATE VIRTUAL TABLE vocabulary USING fts5vocab(docs, 'instance');",
          "CREATE TABLE stored AS SELECT term, doc, offset FROM vocabulary;")
    with sqlite3.connect(path) as db:
        stored = set(db.execute("SELECT term, doc, offset FROM stored WHERE term IS NOT NULL AND term != ''"))
    analyzer = Analyzer(language, **lexvale.sqlite.settings_of(settings.split()))
    assert stored == {(token.stem, rowid, token.position) for rowid, row in enumerate(rows, 1)
                      for token in analyzer.tokens(row)}


@needs_datasette
def test_datasette_loads_it_and_searches_an_index_made_in_python(tmp_path):
    path = tmp_path / "index.db"
    with lexvale.sqlite.connect(path) as db:
        db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale french stopwords snowball')")
        db.executemany("INSERT INTO docs VALUES (?)", [("Les maisons blanches",), ("Une maison",), ("Le chat",)])
    run = subprocess.run(
        ["datasette", str(path), "--load-extension", EXTENSION,
         "--get", "/index.json?sql=select+rowid+from+docs+where+docs+match+'maison'+order+by+rowid&_shape=array"],
        capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout) == [{"rowid": 1}, {"rowid": 2}]


def test_a_python_without_lexvale_loads_the_file_and_searches(tmp_path):
    path = tmp_path / "index.db"
    with lexvale.sqlite.connect(path) as db:
        db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale english')")
        db.execute("INSERT INTO docs VALUES ('Connections were running')")
    program = (
        "import sqlite3, sys\n"
        "try:\n    import lexvale\nexcept ImportError:\n    pass\nelse:\n    sys.exit('lexvale is importable')\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "db.enable_load_extension(True)\n"
        "db.load_extension(sys.argv[2])\n"
        "db.execute(\"INSERT INTO docs VALUES ('A connected runner')\")\n"
        "print(db.execute(\"SELECT group_concat(rowid) FROM docs WHERE docs MATCH 'connect'\").fetchone()[0])\n"
        "print(db.execute('SELECT lexvale_version()').fetchone()[0])\n"
    )
    run = subprocess.run([sys.executable, "-I", "-S", "-c", program, str(path), EXTENSION], capture_output=True, text=True,
                         cwd=tmp_path, timeout=120)
    assert run.returncode == 0, run.stderr
    hits, version = run.stdout.splitlines()
    assert hits == "1,2"
    assert "lexvale-analysis" in version and "Unicode" in version


def test_an_index_of_the_previous_release_is_read_and_written_as_it_was(tmp_path):
    path = tmp_path / "index.sqlite"
    shutil.copyfile(OLD_INDEX, path)
    with lexvale.sqlite.connect(path) as db:
        for table in ("english", "german", "greek"):
            # FTS5 tokenizes every row again and compares with what the index holds.
            db.execute(f"INSERT INTO {table}({table}) VALUES ('integrity-check')")
        assert {rowid for (rowid,) in db.execute("SELECT rowid FROM greek WHERE greek MATCH 'οδος'")} == {1}
        assert db.execute("SELECT count(*) FROM german WHERE german MATCH 'bund OR gmbh'").fetchone()[0] >= 0
        rows = db.execute("SELECT rowid, body FROM english").fetchall()
        analyzer = Analyzer("english", stopwords="snowball")
        for word in ("computer", "programs", "running", "users"):
            stem = analyzer(word)[0]
            expected = {rowid for rowid, body in rows if stem in analyzer(body)}
            found = {rowid for (rowid,) in db.execute("SELECT rowid FROM english WHERE english MATCH ?", (word,))}
            assert found == expected, word


@pytest.mark.skipif(hasattr(sys, "gettotalrefcount"),
                    reason="the debug interpreter's sqlite3 asserts that no two threads use a connection at once")
def test_one_connection_shared_by_threads_no_longer_waits_for_the_interpreter(tmp_path):
    # The tokenizer takes no interpreter lock: a thread inside the connection
    # never waits for one that holds the lock and waits for the connection.
    # (Python's sqlite3 is not made for one connection used by threads at
    # once, and may refuse a call then: the call is made again.)
    db = lexvale.sqlite.connect(tmp_path / "index.db", check_same_thread=False, isolation_level=None)
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale english')")
    errors = []
    inserted = []

    def again(call):
        while True:
            try:
                return call()
            except sqlite3.InterfaceError:
                continue

    def work(number):
        try:
            for round_ in range(50):
                again(lambda: db.execute("INSERT INTO docs VALUES (?)", (f"thread {number} round {round_} running cats",)))
                inserted.append(1)
                again(lambda: db.execute("SELECT count(*) FROM docs WHERE docs MATCH 'run'").fetchall())
        except Exception as error:  # reported by the main thread
            errors.append(error)

    threads = [threading.Thread(target=work, args=(n,), daemon=True) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    assert not any(thread.is_alive() for thread in threads), "a thread is still waiting"
    assert errors == []
    assert db.execute("SELECT count(*) FROM docs WHERE docs MATCH 'cat'").fetchone() == (200,)
    db.close()


def test_phrases_joined_by_plus_are_tokenized_apart(tmp_path):
    # FTS5 hands each string of a "+" phrase to the tokenizer alone: a string
    # of stop words only adds no word, so the gap it would keep is not there.
    db = lexvale.sqlite.connect(":memory:")
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale english stopwords snowball')")
    db.executemany("INSERT INTO docs(rowid, body) VALUES (?, ?)", [(1, "run the run"), (2, "run run"), (3, "the end")])

    def hits(query):
        return {rowid for (rowid,) in db.execute("SELECT rowid FROM docs WHERE docs MATCH ?", (query,))}

    assert hits('"run the run"') == {1}  # the phrase whole keeps the stop word's place
    assert hits('"run" + "the" + "run"') == {2}  # "the" alone is no word: "run" + "run"
    assert hits('"the"') == set()  # a stop word alone is an empty phrase, which matches nothing
    assert hits('"run" AND "the"') == set()  # and so does AND with it
    assert hits('"run" "the"') == {1, 2}  # strings side by side pass over it (lexvale.sqlite.all_words)
    db.close()


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="memory is measured without the sanitizers, which keep freed memory aside")
def test_a_huge_row_is_indexed_in_memory_bounded_by_its_longest_word(tmp_path):
    # Tokens go to FTS5 as they are found: the tokenizer keeps a piece of the
    # row, not the row, whatever its size. Each tokenizer indexes the same
    # 99 MB row in a process of its own; FTS5's own memory is the same for both.
    program = (
        "import resource, sqlite3, sys\n"
        "db = sqlite3.connect(':memory:')\n"
        "db.enable_load_extension(True)\n"
        "db.load_extension(sys.argv[1])\n"
        "db.execute(f\"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='{sys.argv[2]}')\")\n"
        "words = ['connection', 'running', 'cats', 'Häuser', 'the', 'words'] * 1000\n"
        "row = ' '.join(' '.join(words[i % 997:] + words[:i % 997]) for i in range(2600))\n"
        "assert len(row) > 99 * 2**20\n"
        "with open('/proc/self/statm') as statm:\n"
        "    before = int(statm.read().split()[1]) * resource.getpagesize() // 1024\n"
        "db.execute('INSERT INTO docs VALUES (?)', (row,))\n"
        "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n"
    )

    def peak_kib(tokenizer):
        run = subprocess.run([sys.executable, "-I", "-c", program, EXTENSION, tokenizer], capture_output=True,
                             text=True, timeout=900)
        assert run.returncode == 0, run.stderr
        return int(run.stdout)

    lexvale_peak, unicode61_peak = peak_kib("lexvale english"), peak_kib("unicode61")
    assert unicode61_peak > 100 * 1024  # FTS5 holds the row's terms: the measure sees them
    assert lexvale_peak < 1.5 * unicode61_peak, (lexvale_peak, unicode61_peak)


@pytest.mark.parametrize("setting", [
    # A stop word as long as a row, in a language whose algorithm reads characters as others: its
    # spellings are found without a call for each character.
    "german stopwords '{}'",
    "greek stopwords '{}'",
    "russian protected '{}'",
])
def test_settings_of_huge_words_are_built(setting):
    db = lexvale.sqlite.connect(":memory:")
    word = "ä" * 200_000
    assert db.execute("SELECT lexvale_check(?)", (setting.format(word),)).fetchone() == (None,)
    db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize=\"lexvale {setting.format(word)}\")")
    db.execute("INSERT INTO docs VALUES (?)", (f"x {word} y",))
    db.close()


def test_a_prefix_query_keeps_its_last_word_whatever_it_is():
    db = lexvale.sqlite.connect(":memory:")
    db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize='lexvale irish')")
    db.execute("INSERT INTO docs VALUES ('nathair mhór tuisce')")
    for prefix in ("n*", "nat*", "t*", "m*"):
        assert db.execute("SELECT count(*) FROM docs WHERE docs MATCH ?", (prefix,)).fetchone() == (1,), prefix
    db.close()


def test_a_refusal_cut_short_ends_at_a_whole_character():
    db = lexvale.sqlite.connect(":memory:")
    with pytest.warns(lexvale.sqlite.TokenizerWarning) as caught, pytest.raises(sqlite3.OperationalError):
        db.execute("CREATE VIRTUAL TABLE docs USING fts5(body, tokenize=\"lexvale '" + "é" * 240 + "'\")")
    assert "unknown language" in str(caught[0].message)
    assert db.execute("SELECT lexvale_check()").fetchone()[0].startswith("tokenize = ")
    db.close()


def test_lexvale_check_serves_sql_a_user_runs_not_a_view():
    db = lexvale.sqlite.connect(":memory:")
    db.execute("CREATE VIEW checked AS SELECT lexvale_check('klingon') AS reason")
    with pytest.raises(sqlite3.OperationalError, match="unsafe use of lexvale_check"):
        db.execute("SELECT reason FROM checked").fetchall()
    db.close()


@pytest.mark.parametrize("cache_size", ["0", "1", "-1", "50000"])
def test_every_bound_of_the_remembered_stems_indexes_alike(cache_size):
    rows = [" ".join(["The", "running", "cats", "x" * 300 + "ing", "Häuser"] * 3)] * 5 + ["the end of the runs"]
    terms = []
    for size in ("50000", cache_size):
        db = lexvale.sqlite.connect(":memory:")
        db.execute(f"CREATE VIRTUAL TABLE docs USING fts5(body, tokenize=\"lexvale english stopwords snowball "
                   f"cache_size '{size}'\")")
        db.executemany("INSERT INTO docs VALUES (?)", [(row,) for row in rows])
        db.execute("CREATE VIRTUAL TABLE v USING fts5vocab(docs, 'instance')")
        terms.append(sorted(db.execute("SELECT term, doc, offset FROM v WHERE term IS NOT NULL")))
        db.close()
    assert terms[0] == terms[1]
    assert ("x" * 300 + "ing", 1, 3) in terms[0]  # a word too long to remember, stemmed each time
