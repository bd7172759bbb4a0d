// The workers of a pass: each call's stemmer and table.
#include <libstemmer.h>

#include <new>
#include <utility>

#include "pass_object.h"

namespace lexvale {

using davuzod::Ref;

void Worker::bury() noexcept {
    // The values that forget() moved out of the table are released here, with the interpreter's
    // lock held. The buffer keeps its memory for later calls.
    for (PyObject* value : buried) {
        Py_DECREF(value);
    }
    buried.clear();
}

void delete_worker(Worker* worker) noexcept {
    // Values are buried before the table is cleared. The stemmer is null when sb_stemmer_new
    // failed in new_worker().
    worker->bury();
    worker->table.clear();
    if (worker->stemmer != nullptr) {
        sb_stemmer_delete(worker->stemmer);
    }
    delete worker;
}

Worker* new_worker(PassObject* pass) noexcept {
    // Value-initialisation zeroes the table, and zeroes are an empty table.
    auto* worker = new (std::nothrow) Worker();
    if (worker == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    worker->table.bound = pass->bound;
    // The seed is set before the first add(), as WordTable requires.
    worker->table.seed = word_hash_seed();
    worker->stemmer = sb_stemmer_new(pass->algorithm, "UTF_8");
    if (worker->stemmer == nullptr) {
        delete_worker(worker);
        PyErr_Format(PyExc_KeyError, "libstemmer has no algorithm %s", pass->algorithm);
        return nullptr;
    }
    // The settings' words: prepared word -> (result, whether a stop word).
    PyObject* word = nullptr;
    PyObject* entry = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(pass->entries, &position, &word, &entry)) {
        PyObject* result = nullptr;
        int stop = 0;
        // "U" takes the result only as a str, and "p" reads `stop` by its truth.
        if (!PyUnicode_Check(word) || !PyArg_ParseTuple(entry, "Up:entry", &result, &stop)) {
            if (!PyErr_Occurred()) {
                PyErr_SetString(PyExc_TypeError, "entries must map a str to (str, bool)");
            }
            delete_worker(worker);
            return nullptr;
        }
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(word, &size);
        Py_ssize_t stem_size = 0;
        // Either conversion can fail with an error set, for instance on a lone surrogate. The stem
        // is converted only after the word is.
        const char* stem = bytes == nullptr ? nullptr : PyUnicode_AsUTF8AndSize(result, &stem_size);
        if (stem == nullptr) {
            delete_worker(worker);
            return nullptr;
        }
        // A word already in the table is skipped. The settings' words are permanent and final, and
        // add() takes its own reference to `result`.
        if (worker->table.find(bytes, size, worker->table.hash(bytes, size)) < 0 &&
            worker->table.add(bytes, size, stem, stem_size, result, stop != 0, true, true) < 0) {
            delete_worker(worker);
            return nullptr;
        }
    }
    return worker;
}

Lease::Lease(PassObject* pass) noexcept : pass_(pass), worker_(pass->idle) {
    if (worker_ != nullptr) {
        // The idle workers form a singly linked list: this one is popped off its head. If
        // new_worker() fails, `worker_` is null with an error set.
        pass->idle = std::exchange(worker_->next_idle, nullptr);
    } else {
        worker_ = new_worker(pass);
    }
}

Lease::~Lease() {
    if (worker_ == nullptr) {
        return;
    }
    // With a bound, remembered words stay for later calls. Without one, every word that is not
    // permanent is forgotten here.
    if (!worker_->table.forget_transient(worker_->buried)) {
        // No memory to forget with: what it kept goes with the worker.
        PyErr_Clear();
        delete_worker(worker_);
        return;
    }
    worker_->bury();
    // Pushed back on the head, so the most recently used worker is leased first.
    worker_->next_idle = std::exchange(pass_->idle, worker_);
}

std::int64_t stem_word(PassObject* pass, Worker& worker, const KeyBuffer& key) noexcept {
    // The stem's buffer belongs to the stemmer and is good only until its next call, which is why
    // add() copies the bytes at once.
    const sb_symbol* stem = sb_stemmer_stem(worker.stemmer, reinterpret_cast<const sb_symbol*>(key.data()),
                                            static_cast<int>(key.size()));
    if (stem == nullptr) {
        davuzod::report_no_memory();
        return -1;
    }
    // When the pass folds, the entry is not final and value_of() folds the stem later.
    return worker.table.add(key.data(), key.size(), reinterpret_cast<const char*>(stem),
                            sb_stemmer_length(worker.stemmer), nullptr, false, false, !pass->folds);
}

std::int64_t entry_now(PassObject* pass, Worker& worker, const KeyBuffer& key) noexcept {
    return entry_of(pass, worker, key, [&worker] {
        // The callback forgets by the clock rule and at once releases the forgotten values, which
        // needs the interpreter's lock. It gives false only when memory runs out for `buried`.
        if (!worker.table.forget(worker.buried)) {
            return false;
        }
        worker.bury();
        return true;
    });
}

PyObject* value_of(PassObject* pass, Worker& worker, std::int64_t at) noexcept {
    WordEntry* entry = &worker.table.entries[at];
    // A made value is returned borrowed: the table keeps the reference.
    if (entry->value != nullptr) {
        return entry->value;
    }
    Ref made = Ref::steal(PyUnicode_DecodeUTF8(entry->stem_data(), entry->stem_length, nullptr));
    if (made && !entry->final) {
        made = Ref::steal(PyObject_CallOneArg(pass->fold, made.get()));
        if (made && !PyUnicode_Check(made.get())) {
            PyErr_Format(PyExc_TypeError, "folding gave a %T, not a str", made.get());
            made.reset();
        }
        Py_ssize_t size = 0;
        const char* folded = made ? PyUnicode_AsUTF8AndSize(made.get(), &size) : nullptr;
        // Folding ran Python code, which adds nothing to this worker's table,
        // but the entry is read afresh all the same.
        entry = &worker.table.entries[at];
        // The folded bytes replace the stem's and mark the entry final, so this str is what the
        // entry holds.
        if (folded == nullptr || !worker.table.set_stem(*entry, folded, size)) {
            return nullptr;
        }
    }
    if (!made) {
        return nullptr;
    }
    // The table takes the reference, and the caller gets it borrowed.
    entry->value = made.release();
    return entry->value;
}

int original_of(PassObject* self, const char* key, Py_ssize_t length, PyObject* stem, Ref& original) noexcept {
    // Returns 0 when no original token is due, 1 with `original` set, and -1 on error. The raw key
    // is compared before any folding so that an unchanged word costs no str.
    if (!self->keep_original || PyUnicode_EqualToUTF8AndSize(stem, key, length)) {
        return 0;
    }
    original = Ref::steal(PyUnicode_DecodeUTF8(key, length, nullptr));
    if (original && self->folds) {
        original = Ref::steal(PyObject_CallOneArg(self->fold, original.get()));
    }
    if (!original) {
        return -1;
    }
    // "running" with stem "run" gives 1. A folded key that equals the stem gives 0.
    int same = PyUnicode_Compare(original.get(), stem);
    // A result of -1 also means "less than", so only a pending error counts as a failure.
    if (same == -1 && PyErr_Occurred()) {
        return -1;
    }
    return same == 0 ? 0 : 1;
}

}  // namespace lexvale
