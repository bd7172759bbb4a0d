// PlainPass: scikit-learn's default analysis (no stemming), settings built
// once, counted into the arrays of a sparse matrix as the Pass counts stems.
//
// Each feature goes from the core's analysis to a column without a Python
// object of its own: the worker's table keeps the column a call learnt of
// each feature, and only a feature's first meeting in a call takes the lock
// to look it up in the vocabulary (or add it). Hashing needs no lock at all.
#include "plain_pass.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "../binding/ref.h"
#include "../binding/unlocked.h"
#include "../core/plain_analysis.h"
#include "../core/utf8.h"
#include "feature_table.h"
#include "module_state.h"
#include "pass_object.h"
#include "rows.h"

namespace lexvale {

using davuzod::Ref;

namespace {

// Features counted without the interpreter's lock between two takings of it
// to look for a signal.
constexpr std::size_t features_between_lockings = 1 << 16;

// What one call works with: the core's analysis and its buffers, the
// features' table, and a document's UTF-8.
struct PlainWorker final : MarkKeeper {
    explicit PlainWorker(const core::PlainSettings& settings) noexcept : analysis(settings) {}

    core::PlainAnalysis analysis;
    FeatureTable table;
    core::Buffer<char> utf8;
    PlainWorker* next_idle = nullptr;

private:
    void forget_marks() noexcept override { table.clear_marks(); }
};

struct PlainPassObject {
    PyObject_HEAD
    core::PlainSettings* settings;  // owned
    PlainWorker* idle;              // owned: the workers of no running call, the last one to end first
};

PlainPassObject* as_plain(PyObject* self) noexcept {
    return reinterpret_cast<PlainPassObject*>(self);
}

// A worker for the length of one call: taken from the idle ones or made, and
// given back. Made and ended with the interpreter's lock held.
class PlainLease {
public:
    explicit PlainLease(PlainPassObject* pass) noexcept : pass_(pass), worker_(pass->idle) {
        if (worker_ != nullptr) {
            pass->idle = std::exchange(worker_->next_idle, nullptr);
            return;
        }
        worker_ = new (std::nothrow) PlainWorker(*pass->settings);
        if (worker_ == nullptr) {
            PyErr_NoMemory();
            return;
        }
        worker_->table.seed = word_hash_seed();
    }
    PlainLease(const PlainLease&) = delete;
    PlainLease& operator=(const PlainLease&) = delete;
    ~PlainLease() {
        if (worker_ != nullptr) {
            worker_->next_idle = std::exchange(pass_->idle, worker_);
        }
    }

    explicit operator bool() const noexcept { return worker_ != nullptr; }
    PlainWorker& operator*() const noexcept { return *worker_; }

private:
    PlainPassObject* pass_;
    PlainWorker* worker_;
};

// The UTF-8 of `text`, an exact str that the caller holds: its own bytes
// where it is ASCII, else encoded into `out`. Needs no lock. False where it
// holds a lone surrogate, which the vectorizer's own analysis is left to
// refuse as it does, or where memory ran out (`no_memory`).
bool utf8_of(PyObject* text, core::Buffer<char>& out, const char*& bytes, std::size_t& size,
             bool& no_memory) noexcept {
    auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    if (PyUnicode_IS_ASCII(text)) {
        bytes = static_cast<const char*>(PyUnicode_DATA(text));
        size = length;
        return true;
    }
    int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    out.clear();
    if (!out.reserve(length * (kind == PyUnicode_1BYTE_KIND ? 2 : kind == PyUnicode_2BYTE_KIND ? 3 : 4))) {
        no_memory = true;
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = PyUnicode_READ(kind, data, static_cast<Py_ssize_t>(i));
        if (code >= 0xD800 && code <= 0xDFFF) {
            return false;
        }
        core::encode_utf8(code, out);  // room reserved: cannot fail
    }
    bytes = out.data();
    size = out.size();
    return true;
}

// A row's features as the core's analysis hands them over, counted by `rows`.
struct Counting {
    PlainWorker& worker;
    RowBuilder& rows;
    davuzod::Unlocked& unlocked;
    bool failed = false;  // an error set, or memory ran out where no lock was held
    std::size_t features = 0;
};

bool count_feature(void* context, const char* feature, std::size_t size) noexcept {
    auto& counting = *static_cast<Counting*>(context);
    RowBuilder& rows = counting.rows;
    bool added = false;
    if (rows.takes_bytes()) {
        added = rows.add_bytes(feature, size, nullptr);
    } else if (FeatureTable::Entry* entry = counting.worker.table.entry(feature, size); entry == nullptr) {
        added = false;
    } else if (entry->mark == rows.mark()) {
        added = rows.add_known(entry->bits);
    } else {
        // Python code run here (a vocabulary key's __eq__) cannot reach this
        // worker, whose table stays as it is: a call that code makes leases another.
        Memo memo;
        added = counting.unlocked.locked([&] {
            Ref text = Ref::steal(PyUnicode_DecodeUTF8(feature, static_cast<Py_ssize_t>(size), "strict"));
            return text && rows.add(text.get(), &memo);
        });
        if (added && memo.learnt) {
            entry->mark = rows.mark();
            entry->bits = memo.bits;
        }
    }
    if (added && ++counting.features % features_between_lockings == 0) {
        added = counting.unlocked.locked([] { return PyErr_CheckSignals() >= 0; });
    }
    counting.failed = !added;
    return added;
}

// A row for each document of a batch: an exact str analysed natively with
// the lock released, else the features `fallback(document)` gives (a list of
// str). False with an error set, or none where memory ran out.
bool fill_plain_batch(PlainWorker& worker, const Batch& batch, PyObject* fallback, RowBuilder& rows) noexcept {
    davuzod::Unlocked unlocked;
    Counting counting{worker, rows, unlocked};
    for (PyObject* document : batch) {
        const char* bytes = nullptr;
        std::size_t size = 0;
        bool no_memory = false;
        if (PyUnicode_CheckExact(document) && utf8_of(document, worker.utf8, bytes, size, no_memory)) {
            core::Status status = worker.analysis.features(bytes, size, count_feature, &counting);
            if (status != core::Status::done) {
                return false;  // stopped by an error, or out of memory
            }
        } else if (no_memory || !unlocked.locked([&] {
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

PyObject* plain_fill_rows(PyObject* self, PlainWorker& worker, PyObject* documents, PyObject* fallback,
                          RowBuilder& rows) noexcept {
    return fill_rows(Py_TYPE(self), documents, rows,
                     [&](const Batch& batch) { return fill_plain_batch(worker, batch, fallback, rows); });
}

const char plain_count_doc[] =
    "count(documents, vocabulary, fixed, fallback, /) -> (indices, indptr, counts, index_size[, features])\n\n"
    "Each document's features counted by the columns of `vocabulary` (a dict, to which new features are added\n"
    "unless `fixed`; or None, for features numbered by the call and given after the arrays), as the arrays\n"
    "of a CSR matrix, as Pass.count makes them. An exact str is analysed natively; other documents, and text\n"
    "with a lone surrogate, by `fallback` (giving a list of str).";

PyObject* plain_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    bool fixed = false;
    if (nargs != 4 || !(args[1] == Py_None || PyDict_CheckExact(args[1])) || !read_flag(args[2], fixed)) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "count(documents, vocabulary: dict | None, fixed, fallback, /)");
        }
        return nullptr;
    }
    PlainLease worker(as_plain(self));
    if (!worker) {
        return nullptr;
    }
    return count_by(*worker, state_of(Py_TYPE(self)), args[1], fixed,
                    [&](RowBuilder& rows) { return plain_fill_rows(self, *worker, args[0], args[3], rows); });
}

const char plain_hash_count_doc[] =
    "hash_count(documents, n_features, alternate_sign, fallback, /) -> (indices, indptr, values, index_size)\n\n"
    "Each document's features hashed into n_features columns, as scikit-learn's hashing vectorizer does, as\n"
    "the arrays of a CSR matrix, as Pass.hash_count makes them; documents as for count().";

PyObject* plain_hash_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    bool alternate_sign = false;
    if (nargs != 4 || !read_flag(args[2], alternate_sign)) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "hash_count(documents, n_features, alternate_sign, fallback, /)");
        }
        return nullptr;
    }
    Py_ssize_t n_features = 0;
    if (!read_n_features(args[1], n_features)) {
        return nullptr;
    }
    PlainLease worker(as_plain(self));
    if (!worker) {
        return nullptr;
    }
    HashRows rows(*worker, n_features, alternate_sign);
    if (!rows.start()) {
        return nullptr;
    }
    return plain_fill_rows(self, *worker, args[0], args[3], rows);
}

bool append_feature(void* context, const char* feature, std::size_t size) noexcept {
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(feature, static_cast<Py_ssize_t>(size), "strict"));
    return text && PyList_Append(static_cast<PyObject*>(context), text.get()) == 0;
}

PyObject* plain_features(PyObject* self, PyObject* text) noexcept {
    PlainLease worker(as_plain(self));
    if (!worker) {
        return nullptr;
    }
    const char* bytes = nullptr;
    std::size_t size = 0;
    bool no_memory = false;
    if (!PyUnicode_CheckExact(text) || !utf8_of(text, (*worker).utf8, bytes, size, no_memory)) {
        return no_memory ? PyErr_NoMemory() : Py_NewRef(Py_None);
    }
    Ref features = Ref::steal(PyList_New(0));
    if (!features) {
        return nullptr;
    }
    core::Status status = (*worker).analysis.features(bytes, size, append_feature, features.get());
    if (status != core::Status::done) {
        return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
    }
    return features.release();
}

void plain_dealloc(PyObject* self) noexcept {
    PlainPassObject* pass = as_plain(self);
    while (PlainWorker* worker = pass->idle) {
        pass->idle = worker->next_idle;
        delete worker;
    }
    delete std::exchange(pass->settings, nullptr);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The stop words (an iterable of str, or None) as the core's word list; `texts` holds them.
bool stop_words_of(PyObject* stop_words, Ref& texts, std::unique_ptr<const char*[]>& words,
                   std::unique_ptr<std::size_t[]>& sizes, core::WordList& list) noexcept {
    if (stop_words == Py_None) {
        return true;
    }
    texts = Ref::steal(PySequence_List(stop_words));
    if (!texts) {
        return false;
    }
    auto count = static_cast<std::size_t>(PyList_GET_SIZE(texts.get()));
    words.reset(new (std::nothrow) const char*[count + 1]);
    sizes.reset(new (std::nothrow) std::size_t[count + 1]);
    if (!words || !sizes) {
        PyErr_NoMemory();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* word = PyList_GET_ITEM(texts.get(), static_cast<Py_ssize_t>(i));
        if (!PyUnicode_Check(word)) {
            PyErr_Format(PyExc_TypeError, "stop_words must hold str, not %T", word);
            return false;
        }
        Py_ssize_t size = 0;
        words[i] = PyUnicode_AsUTF8AndSize(word, &size);
        if (words[i] == nullptr) {
            return false;
        }
        sizes[i] = static_cast<std::size_t>(size);
    }
    list = {words.get(), sizes.get(), count};
    return true;
}

// PlainPass(analyzer, lowercase, strip_accents, ngram_range, stop_words)
PyObject* plain_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    static const char* keywords[] = {"analyzer", "lowercase", "strip_accents", "ngram_range", "stop_words", nullptr};
    const char* analyzer = nullptr;
    int lowercase = 0;
    PyObject* strip_accents = nullptr;
    Py_ssize_t min_n = 0;
    Py_ssize_t max_n = 0;
    PyObject* stop_words = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "spO(nn)O:PlainPass", const_cast<char**>(keywords), &analyzer,
                                     &lowercase, &strip_accents, &min_n, &max_n, &stop_words)) {
        return nullptr;
    }
    core::PlainRequest request;
    if (std::strcmp(analyzer, "word") == 0) {
        request.kind = core::FeatureKind::words;
    } else if (std::strcmp(analyzer, "char") == 0) {
        request.kind = core::FeatureKind::characters;
    } else if (std::strcmp(analyzer, "char_wb") == 0) {
        request.kind = core::FeatureKind::word_characters;
    } else {
        PyErr_Format(PyExc_ValueError, "analyzer must be 'word', 'char' or 'char_wb', not '%s'", analyzer);
        return nullptr;
    }
    request.lowercase = lowercase != 0;
    if (strip_accents == Py_None) {
        request.strip_accents = core::AccentStripping::none;
    } else if (PyUnicode_Check(strip_accents) && PyUnicode_CompareWithASCIIString(strip_accents, "unicode") == 0) {
        request.strip_accents = core::AccentStripping::unicode;
    } else if (PyUnicode_Check(strip_accents) && PyUnicode_CompareWithASCIIString(strip_accents, "ascii") == 0) {
        request.strip_accents = core::AccentStripping::ascii;
    } else {
        PyErr_Format(PyExc_ValueError, "strip_accents must be 'unicode', 'ascii' or None, not %R", strip_accents);
        return nullptr;
    }
    if (min_n < 1 || max_n < min_n) {
        PyErr_Format(PyExc_ValueError, "ngram_range must be (min_n, max_n) with 1 <= min_n <= max_n, not (%zd, %zd)",
                     min_n, max_n);
        return nullptr;
    }
    request.min_n = static_cast<std::size_t>(min_n);
    request.max_n = static_cast<std::size_t>(max_n);
    Ref texts;
    std::unique_ptr<const char*[]> words;
    std::unique_ptr<std::size_t[]> sizes;
    if (!stop_words_of(stop_words, texts, words, sizes, request.stop_words)) {
        return nullptr;
    }
    Ref self = Ref::steal(type->tp_alloc(type, 0));
    if (!self) {
        return nullptr;
    }
    PlainPassObject* pass = as_plain(self.get());
    pass->settings = new (std::nothrow) core::PlainSettings();
    if (pass->settings == nullptr) {
        return PyErr_NoMemory();
    }
    core::SettingsError error;
    if (!core::build_plain_settings(request, *pass->settings, error)) {
        return error.message[0] != 0 ? PyErr_Format(PyExc_ValueError, "%s", error.message) : PyErr_NoMemory();
    }
    return self.release();
}

PyMethodDef plain_methods[] = {
    {"count", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(plain_count)), METH_FASTCALL,
     plain_count_doc},
    {"hash_count", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(plain_hash_count)), METH_FASTCALL,
     plain_hash_count_doc},
    {"features", plain_features, METH_O,
     "features(text, /) -> list[str] | None: the features of text, in order; None where text is not an exact\n"
     "str, or holds a lone surrogate."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot plain_slots[] = {
    {Py_tp_doc, const_cast<char*>(
        "PlainPass(analyzer, lowercase, strip_accents, ngram_range, stop_words)\n\n"
        "scikit-learn's default analysis (analyzer 'word', 'char' or 'char_wb', the default token pattern and\n"
        "preprocessing) compiled, without stemming: text to features, and features counted.")},
    {Py_tp_new, reinterpret_cast<void*>(plain_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc)},
    {Py_tp_methods, plain_methods},
    {0, nullptr},
};

}  // namespace

PyType_Spec plain_pass_spec = {
    .name = "lexvale._analysis.PlainPass",
    .basicsize = sizeof(PlainPassObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = plain_slots,
};

}  // namespace lexvale
