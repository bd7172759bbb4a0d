// The Pass object's layout and the parts of its pass that counting shares.
#pragma once

#include <Python.h>
#include <libstemmer.h>

#include <cstdint>

#include "../binding/buffer.h"
#include "../binding/ref.h"
#include "../binding/unlocked.h"
#include "../core/prepare.h"
#include "rows.h"
#include "scan.h"
#include "word_table.h"

namespace lexvale {

// Words scanned without the interpreter's lock between two takings of it
// (to make objects, and look for a signal). Each taking may wait for another
// thread to hand the lock over, tens of microseconds: 16384 words take a few
// milliseconds to scan, which keeps the wait a small part of them and a
// signal's handler far below what a person notices.
inline constexpr Py_ssize_t words_between_lockings = 16384;

// A word a call has looked up but not yet made into a Python object.
struct PendingWord {
    std::int64_t entry;  // in the worker's table
    Py_ssize_t start;
    Py_ssize_t end;
    Py_ssize_t position;
    // Borrowed from the entry where it had its str when the word was found
    // (else null): the objects are then made without reading the table again.
    PyObject* value = nullptr;
};

// What one call works with: a stemmer and a table of its own. Calls in
// several threads, each with the interpreter's lock released while it scans
// and stems, share nothing but the pass's settings. A pass keeps the workers
// of calls that ended for the next ones: one thread at a time always gets
// the same one back, with the stems it remembers; threads that call at once
// each warm their own.
// Its table's entries keep what counting calls learnt of their words' features under the calls' marks
// (WordEntry::mark).
struct Worker final : MarkKeeper {
    sb_stemmer* stemmer;  // owned
    WordTable table;      // owns its keys and values
    davuzod::Buffer<PyObject*> buried;  // strong: values the table forgot while the lock was released
    davuzod::Buffer<PendingWord> pending;  // the call's words waiting for their objects (kept: no allocation per call)
    Worker* next_idle;
    // The core's preparation of text the quick scan cannot prepare word by
    // word, and what it found (kept: no allocation per call).
    core::Preparer preparer;
    core::Buffer<char32_t> codes;
    core::Buffer<core::FoundWord> found;
    core::Buffer<char> found_bytes;

    // Releases what `buried` holds; the interpreter's lock is held.
    void bury() noexcept;

private:
    void forget_marks() noexcept override { table.clear_marks(); }
};

struct PassObject {
    PyObject_HEAD
    Worker* idle;            // owned: the workers of no running call, the last one to end first
    PyObject* entries;       // strong: the settings' words, prepared word -> (result, whether a stop word)
    char* algorithm;         // PyMem_Raw-owned: libstemmer's name, for the workers' stemmers
    Preparing how;
    core::Preparing prepared;  // the same settings, as the core prepares text whole
    PyObject* form;          // strong: "NFC" or "NFKC", or None
    PyObject* is_normalized; // strong: unicodedata.is_normalized
    PyObject* fold;          // strong: stem -> folded stem, or None
    PyObject* token;         // strong: lexvale.Token, a tuple subclass
    Py_ssize_t bound;        // the stems each worker's table remembers
    bool folds;              // fold is not None
    bool keep_original;      // a word prepared follows its stem where they differ
};

inline PassObject* as_pass(PyObject* self) noexcept {
    return reinterpret_cast<PassObject*>(self);
}

// A worker for the length of one call: taken from the pass's idle ones or
// made, and given back. Made and ended with the interpreter's lock held.
class Lease {
public:
    explicit Lease(PassObject* pass) noexcept;  // no worker (false) with an error set when one cannot be made
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    explicit operator bool() const noexcept { return worker_ != nullptr; }
    Worker& operator*() const noexcept { return *worker_; }
    Worker* operator->() const noexcept { return worker_; }

private:
    PassObject* pass_;
    Worker* worker_;
};

// The index of the table's entry for a prepared word: found, or stemmed and
// added. Needs no lock. When the table is full, `make_room()` is called
// first: it forgets words (Worker::table.forget) once the caller holds no
// index it still needs. -1 when memory runs out or make_room fails.
template <typename MakeRoom>
std::int64_t entry_of(PassObject* pass, Worker& worker, const KeyBuffer& key, MakeRoom make_room) noexcept;

std::int64_t stem_word(PassObject* pass, Worker& worker, const KeyBuffer& key) noexcept;

template <typename MakeRoom>
std::int64_t entry_of(PassObject* pass, Worker& worker, const KeyBuffer& key, MakeRoom make_room) noexcept {
    std::int64_t found = worker.table.find(key.data(), key.size(), worker.table.hash(key.data(), key.size()));
    if (found >= 0) {
        return found;
    }
    if (worker.table.full() && !make_room()) {
        return -1;
    }
    return stem_word(pass, worker, key);
}

// A worker for `pass` with the settings' words in its table, or null with an
// error set; the lock is held. delete_worker() ends one.
Worker* new_worker(PassObject* pass) noexcept;
void delete_worker(Worker* worker) noexcept;

// entry_of for a caller that holds the lock and keeps no index between words.
std::int64_t entry_now(PassObject* pass, Worker& worker, const KeyBuffer& key) noexcept;

// The result of entry `at` as a str (borrowed: the entry owns it), made now
// if it was not yet, and the entry's bytes made final. Null with an error
// set. The lock is held; folding runs Python code, which cannot reach this
// worker (a call it makes leases another), so indices stay good.
PyObject* value_of(PassObject* pass, Worker& worker, std::int64_t at) noexcept;

// The word prepared, as it is kept beside its `stem` (folded as the stems
// are): 1 with it in `original` where the pass keeps originals and it is not
// the stem, 0 where there is none to keep, -1 with an error set. Folding is
// Python code: the caller holds `stem`.
int original_of(PassObject* self, const char* key, Py_ssize_t length, PyObject* stem, davuzod::Ref& original) noexcept;

// A Token(stem, start, end, word, position) of `text`, the pass's token type
// made without running Python code; null with an error set. The lock is held.
davuzod::Ref make_token(PassObject* self, PyObject* text, PyObject* stem, Py_ssize_t start, Py_ssize_t end,
                        Py_ssize_t position) noexcept;

// What takes the words of a text: each word's place and prepared key.
class WordSink {
public:
    // False stops the scan: an error is set, or too_long() says why.
    virtual bool add(Py_ssize_t start, Py_ssize_t end, const KeyBuffer& key) noexcept = 0;
    virtual bool too_long() const noexcept = 0;
    // The worker the words go into, whose preparer the scan may use.
    virtual Worker& worker() noexcept = 0;

protected:
    ~WordSink() = default;
};

enum class Outcome { done, python, error };

// Calls `fallback(text)`, the analyzer's own analysis of a text the pass
// leaves to it, and hands each str of the list it gives to `add` (which
// returns false with an error set). False with an error set.
template <typename Add>
bool add_fallback_results(PyObject* fallback, PyObject* text, Add add) noexcept {
    davuzod::Ref results = davuzod::Ref::steal(PyObject_CallOneArg(fallback, text));
    if (!results) {
        return false;
    }
    if (!PyList_Check(results.get())) {
        PyErr_Format(PyExc_TypeError, "the analyzer gave a %T, not a list", results.get());
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(results.get()); ++i) {
        davuzod::Ref result = davuzod::Ref::borrow(PyList_GET_ITEM(results.get(), i));
        if (!PyUnicode_Check(result.get())) {
            PyErr_Format(PyExc_TypeError, "the analyzer gave a %T among its results, not a str", result.get());
            return false;
        }
        if (!add(result.get())) {
            return false;
        }
    }
    return true;
}

// Runs the words of `text` (an exact str) through `sink`: done; python when
// the text is for the pure-Python path (the sink then holds a part of it, to
// be dropped); or error, with an exception set.
// With `unlocked` released, the scan runs without the interpreter's lock,
// which the checks that need Python take for themselves, and so does the
// sink's add(). The lock is as it was when this returns; an error found
// without it may have no exception set: memory ran out.
Outcome scan_text(PassObject* self, PyObject* text, WordSink& sink, davuzod::Unlocked* unlocked = nullptr) noexcept;

// scan_text for a text given as UTF-8 bytes, which makes no str unless it
// must: ASCII is scanned as it is, other text decoded into `decoded` (a
// buffer the caller keeps from one text to the next). Bytes that are not
// UTF-8 raise the interpreter's UnicodeDecodeError. `text` is left holding
// the str where one was made. The lock is as for scan_text.
Outcome scan_utf8(PassObject* self, const char* bytes, Py_ssize_t size, WordSink& sink, davuzod::Unlocked& unlocked,
                  davuzod::Buffer<Py_UCS4>& decoded, davuzod::Ref& text) noexcept;

}  // namespace lexvale
