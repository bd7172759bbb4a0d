// Counting a corpus's words straight into the arrays of a sparse matrix.
//
// Each document's words go from the scan to a column and a value without a
// Python object of their own: a stem that the table holds is looked up in
// the vocabulary (or hashed) as it is. A document the pass leaves to the
// pure-Python path, or one that is not an exact str, is analysed by the
// vectorizer's own callable, and its features counted here all the same.
#include "counting.h"

#include <climits>
#include <cstring>

#include "../binding/ref.h"
#include "../binding/signals.h"
#include "pass_object.h"
#include "rows.h"

namespace lexvale {

using davuzod::Ref;

namespace {

// The pass's words of a text, as features of a row: stop words dropped,
// originals kept where the pass keeps them, as the analyzer's call gives them.
// With `unlocked` released, words run without the interpreter's lock: a
// word whose feature the call has met before (its entry's memo), and any
// word for the hashing builder, needs no Python; the first meeting of a
// feature with a vocabulary takes the lock to look it up.
class FeatureSink final : public WordSink {
public:
    FeatureSink(PassObject* pass, Worker& worker, RowBuilder& rows, davuzod::Unlocked& unlocked) noexcept
        : pass_(pass), worker_(worker), rows_(rows), unlocked_(unlocked) {}

    bool add(Py_ssize_t, Py_ssize_t, const KeyBuffer& key) noexcept override {
        if (key.size() > INT_MAX) {
            too_long_ = true;  // libstemmer takes no longer word; the pure-Python path says so
            return false;
        }
        // No index is kept from one word to the next: the table may forget words at any time.
        std::int64_t at = entry_of(pass_, worker_, key, [this] { return worker_.table.forget(worker_.buried); });
        if (at < 0) {
            return false;
        }
        if (!worker_.table.entries[at].final &&
            !unlocked_.locked([&] { return value_of(pass_, worker_, at) != nullptr; })) {
            return false;
        }
        if (++words_ % words_between_lockings == 0 && !unlocked_.locked([this] {
                worker_.bury();
                return PyErr_CheckSignals() >= 0;
            })) {
            return false;
        }
        // Python code run from here (the vocabulary's look-up, folding)
        // cannot reach this worker, whose table stays as it is until the
        // next word: a call that code makes leases another.
        WordEntry& entry = worker_.table.entries[at];
        if (entry.stop) {
            return true;
        }
        Memo memo;
        bool added = false;
        if (entry.mark == rows_.mark()) {
            added = rows_.add_known(entry.column);
        } else if (rows_.takes_bytes()) {
            added = rows_.add_bytes(entry.stem_data(), static_cast<std::size_t>(entry.stem_length), &memo);
        } else {
            added = unlocked_.locked([&] {
                PyObject* stem = value_of(pass_, worker_, at);
                return stem != nullptr && rows_.add(stem, &memo);
            });
        }
        if (!added) {
            return false;
        }
        if (memo.learnt) {
            entry.mark = rows_.mark();
            entry.column = memo.bits;
        }
        return add_original(at);
    }

    bool too_long() const noexcept override { return too_long_; }

    Worker& worker() noexcept override { return worker_; }

    void reset() noexcept { too_long_ = false; }

private:
    // The word prepared as a feature of its own, where the pass keeps it beside a stem it is not.
    bool add_original(std::int64_t at) noexcept {
        if (!pass_->keep_original) {
            return true;
        }
        const WordEntry& entry = worker_.table.entries[at];
        bool same = entry.key_length == entry.stem_length &&
                    std::memcmp(entry.key_data(), entry.stem_data(), static_cast<std::size_t>(entry.key_length)) == 0;
        if (!pass_->folds && same) {
            return true;
        }
        if (!pass_->folds && rows_.takes_bytes()) {
            return rows_.add_bytes(entry.key_data(), static_cast<std::size_t>(entry.key_length), nullptr);
        }
        return unlocked_.locked([&] {
            PyObject* stem = value_of(pass_, worker_, at);
            const WordEntry& word = worker_.table.entries[at];
            Ref original;
            int kept = stem == nullptr ? -1 : original_of(pass_, word.key_data(), word.key_length, stem, original);
            return kept == 0 || (kept == 1 && rows_.add(original.get(), nullptr));
        });
    }

    PassObject* pass_;
    Worker& worker_;
    RowBuilder& rows_;
    davuzod::Unlocked& unlocked_;
    bool too_long_ = false;
    Py_ssize_t words_ = 0;
};

// A row for each document of a batch: scanned by the pass where `analyse`
// and it can, else the features `fallback(document)` gives (a list of str).
// The lock is released for the batch and held for what needs Python. False
// with an error set.
bool fill_batch(PassObject* self, Worker& worker, const Batch& batch, PyObject* fallback, bool analyse,
                RowBuilder& rows) noexcept {
    davuzod::Unlocked unlocked(analyse);
    FeatureSink sink(self, worker, rows, unlocked);
    for (PyObject* document : batch) {
        bool done = false;
        if (analyse && PyUnicode_CheckExact(document)) {
            Outcome outcome = scan_text(self, document, sink, &unlocked);
            if (outcome == Outcome::error) {
                return false;
            }
            done = outcome == Outcome::done;
            if (!done && !unlocked.locked([&] { return rows.drop_row(); })) {
                return false;
            }
            sink.reset();
        }
        if (!done && !unlocked.locked([&] {
                return add_fallback_results(fallback, document,
                                            [&](PyObject* feature) { return rows.add(feature, nullptr); });
            })) {
            return false;
        }
        if (!rows.end_row()) {
            return false;
        }
    }
    return true;
}

PyObject* fill_rows(PassObject* self, Worker& worker, PyObject* documents, PyObject* fallback, bool analyse,
                    RowBuilder& rows) noexcept {
    return fill_rows(Py_TYPE(reinterpret_cast<PyObject*>(self)), documents, rows, [&](const Batch& batch) {
        bool fine = fill_batch(self, worker, batch, fallback, analyse, rows);
        worker.bury();
        return fine;
    });
}

}  // namespace

const char pass_count_doc[] =
    "count(documents, vocabulary, fixed, fallback, analyse, /) -> (indices, indptr, counts, index_size[, features])\n\n"
    "Each document's features counted by the columns of `vocabulary` (a dict, to which new features are added\n"
    "unless `fixed`), as the arrays of a CSR matrix (writable buffers: indices of index_size bytes, 4 where\n"
    "they fit, and int64 counts), each row's columns in increasing order. With vocabulary None (and not\n"
    "`fixed`), the call numbers the features itself as it first meets them, without the interpreter's lock,\n"
    "and gives them in column order (a list of str) after the arrays. With `analyse`, an exact str is\n"
    "scanned by the pass; other documents, and those it leaves to Python, are analysed by `fallback`.";

PyObject* pass_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    bool fixed = false;
    bool analyse = false;
    if (nargs != 5 || !(args[1] == Py_None || PyDict_CheckExact(args[1])) || !read_flag(args[2], fixed) ||
        !read_flag(args[4], analyse)) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError,
                            "count(documents, vocabulary: dict | None, fixed, fallback, analyse, /)");
        }
        return nullptr;
    }
    Lease worker(as_pass(self));
    if (!worker) {
        return nullptr;
    }
    return count_by(*worker, state_of(Py_TYPE(self)), args[1], fixed, [&](RowBuilder& rows) {
        return fill_rows(as_pass(self), *worker, args[0], args[3], analyse, rows);
    });
}

const char pass_hash_count_doc[] =
    "hash_count(documents, n_features, alternate_sign, fallback, analyse, /) -> (indices, indptr, values, index_size)\n\n"
    "Each document's features hashed into n_features columns, as scikit-learn's hashing vectorizer does, as\n"
    "the arrays of a CSR matrix (writable buffers: indices of index_size bytes, 4 where they fit, and\n"
    "double values), each row's columns sorted and once.";

PyObject* pass_hash_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    bool alternate_sign = false;
    bool analyse = false;
    if (nargs != 5 || !read_flag(args[2], alternate_sign) || !read_flag(args[4], analyse)) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError,
                            "hash_count(documents, n_features, alternate_sign, fallback, analyse, /)");
        }
        return nullptr;
    }
    Py_ssize_t n_features = 0;
    if (!read_n_features(args[1], n_features)) {
        return nullptr;
    }
    Lease worker(as_pass(self));
    if (!worker) {
        return nullptr;
    }
    HashRows rows(*worker, n_features, alternate_sign);
    if (!rows.start()) {
        return nullptr;
    }
    return fill_rows(as_pass(self), *worker, args[0], args[3], analyse, rows);
}

}  // namespace lexvale
