// What counting shares, whatever analyses the documents: the arrays of a
// sparse matrix made a row at a time (by vocabulary or by hash), the marks
// under which a worker's table keeps what a call learnt of its features, and
// documents taken from their iterable a batch at a time.
#pragma once

#include <Python.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "../binding/buffer.h"
#include "../binding/ref.h"
#include "column_table.h"
#include "module_state.h"
#include "offsets.h"
#include "raw_memory.h"

namespace lexvale {

// The arrays of a CSR matrix, a row (a document) at a time. Columns and row
// starts are kept as int32, as scikit-learn's arrays hold them, until one
// does not fit.
template <typename Value>
struct Rows {
    Offsets indices;
    Offsets indptr;  // starts with 0 (start())
    davuzod::Buffer<Value> values;

    bool start() noexcept { return indptr.push_back(0); }

    std::size_t size() const noexcept { return indices.size(); }

    bool add(std::int64_t column, Value value) noexcept {
        return indices.push_back(column) && values.push_back(value);
    }

    bool end_row() noexcept { return indptr.push_back(static_cast<std::int64_t>(size())); }

    template <typename Item>
    static PyObject* memory_of_items(PyTypeObject* pass_type, davuzod::Buffer<Item>& items) noexcept {
        auto size = static_cast<Py_ssize_t>(items.size() * sizeof(Item));
        return memory_of(pass_type, items.take_memory(), size);
    }

    // (indices, indptr, values, index size): Memory objects of int32
    // indices where every entry fits (as scikit-learn makes them), else
    // int64; the values int64 or double. The rows' memory goes to them
    // without a copy, unless one of the index arrays must be widened to
    // match the other. With `features`, it ends the tuple.
    PyObject* arrays(PyTypeObject* pass_type, PyObject* features = nullptr) noexcept {
        bool narrow = !indices.large && !indptr.large;
        if (!narrow && !(indices.widen() && indptr.widen())) {
            return nullptr;
        }
        auto memory_of_offsets = [&](Offsets& offsets) {
            return narrow ? memory_of_items(pass_type, offsets.narrow) : memory_of_items(pass_type, offsets.wide);
        };
        davuzod::Ref columns = davuzod::Ref::steal(memory_of_offsets(indices));
        davuzod::Ref starts = columns ? davuzod::Ref::steal(memory_of_offsets(indptr)) : davuzod::Ref();
        davuzod::Ref data = starts ? davuzod::Ref::steal(memory_of_items(pass_type, values)) : davuzod::Ref();
        if (!data) {
            return nullptr;
        }
        int index_size = narrow ? 4 : 8;
        return features == nullptr
                   ? Py_BuildValue("(OOOi)", columns.get(), starts.get(), data.get(), index_size)
                   : Py_BuildValue("(OOOiO)", columns.get(), starts.get(), data.get(), index_size, features);
    }
};

// The marks under which a worker's table keeps what counting calls learnt of
// its entries' features (a column, or a hash's), each call under a mark of
// its own, or under the one a fixed vocabulary was last read with while it
// is unchanged. The lock is held.
class MarkKeeper {
public:
    // A mark no entry of the table holds yet, for one counting call.
    std::uint32_t new_mark() noexcept;

    // The mark of a call counting by `vocabulary`: with a fixed one last read
    // under a mark, watched since and unchanged, that mark, so that its
    // entries' columns are good again; else a new one. `state` is the
    // module's, or null (with an error set, which this clears).
    std::uint32_t mark_for(AnalysisState* state, PyObject* vocabulary, bool fixed) noexcept;

protected:
    ~MarkKeeper() = default;
    // Takes every mark out of the table's entries: the marks start again.
    virtual void forget_marks() noexcept = 0;

private:
    std::uint32_t last_mark_ = 0;
    // The fixed vocabulary a counting call last read, by identity only (it
    // is never dereferenced), the vocabulary generation then, and the mark
    // its columns were learnt under.
    const void* fixed_vocabulary_ = nullptr;
    std::uint64_t fixed_generation_ = 0;
    std::uint32_t fixed_mark_ = 0;
};

// What a row builder knew, or learnt, of a feature that is the result of a
// word in the pass's table: the entry keeps it under the call's mark, so
// that the word's next occurrence costs no look-up.
struct Memo {
    bool known = false;   // `bits` is what the entry kept
    bool learnt = false;  // `bits` is new, for the entry to keep
    std::uint32_t bits = 0;
};

// What a row is made of: each feature (a str) becomes a column and a value.
// add() and drop_row() need the interpreter's lock; the others do not, and
// report running out of memory as Buffer does.
class RowBuilder {
public:
    // Adds `feature` (held by the caller); `memo` where its word has an entry. False with an error set.
    virtual bool add(PyObject* feature, Memo* memo) noexcept = 0;
    // Adds the feature an entry's memo knows.
    virtual bool add_known(std::uint32_t bits) noexcept = 0;
    // Whether add_bytes() takes a feature as its UTF-8 bytes.
    virtual bool takes_bytes() const noexcept = 0;
    virtual bool add_bytes(const char* bytes, std::size_t size, Memo* memo) noexcept = 0;
    virtual bool end_row() noexcept = 0;
    // Releases what finished rows no longer need; the lock is held.
    virtual void release_finished() noexcept = 0;
    // Forgets what was added since the last row ended; false with an error set.
    virtual bool drop_row() noexcept = 0;
    virtual PyObject* arrays(PyTypeObject* pass_type) noexcept = 0;
    // The mark under which entries keep what this call made of their words.
    virtual std::uint32_t mark() const noexcept = 0;

protected:
    ~RowBuilder() = default;
};

// The counts of the row being made, by column, and the rows made: each row's
// columns in increasing order, as a CSR matrix with sorted indices has them.
// Needs no lock; reports running out of memory as Buffer does.
class ColumnCounts {
public:
    bool start() noexcept { return rows_.start(); }

    bool count(std::int64_t column) noexcept {
        auto at = static_cast<std::size_t>(column);
        if (at >= counts_.size() && !counts_.resize(std::max(at + 1, 2 * counts_.size()), 0)) {
            return false;
        }
        if (counts_[at]++ == 0 && !touched_.push_back(column)) {
            return false;
        }
        return true;
    }

    bool end_row() noexcept {
        // A row has few columns, and a new feature's column follows the
        // others: they are mostly in order already.
        std::sort(touched_.begin(), touched_.end());
        for (std::int64_t column : touched_) {
            auto& count = counts_[static_cast<std::size_t>(column)];
            if (!rows_.add(column, count)) {
                return false;
            }
            count = 0;
        }
        touched_.clear();
        return rows_.end_row();
    }

    void drop_row() noexcept {
        for (std::int64_t column : touched_) {
            counts_[static_cast<std::size_t>(column)] = 0;
        }
        touched_.clear();
    }

    PyObject* arrays(PyTypeObject* pass_type, PyObject* features = nullptr) noexcept {
        return rows_.arrays(pass_type, features);
    }

private:
    davuzod::Buffer<std::int64_t> counts_;   // by column, for the row being made; zero elsewhere
    davuzod::Buffer<std::int64_t> touched_;  // the columns of the row being made
    Rows<std::int64_t> rows_;
};

// Counts by vocabulary: a new feature takes the next column, as
// scikit-learn's vectorizers number them, unless the vocabulary is fixed.
class CountRows final : public RowBuilder {
public:
    // `state` is the module's (null where it could not be had: nothing is then reused).
    CountRows(MarkKeeper& marks, AnalysisState* state, PyObject* vocabulary, bool fixed) noexcept
        : marks_(marks), vocabulary_(vocabulary), fixed_(fixed), mark_(marks.mark_for(state, vocabulary, fixed)) {}

    ~CountRows() {
        forget_added();
        release_finished();
    }

    bool start() noexcept { return counts_.start(); }

    bool add_known(std::uint32_t bits) noexcept override { return bits == absent || counts_.count(bits); }

    bool takes_bytes() const noexcept override { return false; }

    bool add_bytes(const char*, std::size_t, Memo*) noexcept override { return false; }

    void release_finished() noexcept override {
        for (PyObject* feature : finished_) {
            Py_DECREF(feature);
        }
        finished_.clear();
    }

    bool add(PyObject* feature, Memo* memo) noexcept override {
        if (memo != nullptr && memo->known) {
            return add_known(memo->bits);
        }
        PyObject* found = nullptr;
        int has = PyDict_GetItemRef(vocabulary_, feature, &found);
        if (has < 0) {
            return false;
        }
        Py_ssize_t column = 0;
        if (has) {
            // The counts are kept by column: a column past the vocabulary's
            // size would take memory by its number, and make a matrix
            // narrower than its own indices.
            davuzod::Ref held = davuzod::Ref::steal(found);
            column = column_of(feature, held.get());
            if (column < 0) {
                return false;
            }
        } else if (fixed_) {
            learn(memo, absent);
            return true;  // not a feature of this vocabulary
        } else {
            column = PyDict_GET_SIZE(vocabulary_);
            davuzod::Ref number = davuzod::Ref::steal(PyLong_FromSsize_t(column));
            if (!number || PyDict_SetItem(vocabulary_, feature, number.get()) < 0) {
                return false;
            }
            if (!added_.push_back(Py_NewRef(feature))) {
                Py_DECREF(feature);
                return false;
            }
        }
        if (static_cast<std::size_t>(column) < absent) {
            learn(memo, static_cast<std::uint32_t>(column));
        }
        return counts_.count(column);
    }

    std::uint32_t mark() const noexcept override { return mark_; }

    bool end_row() noexcept override {
        // The row's new features stay in the vocabulary: their references go once the lock is held.
        if (!finished_.append(added_.data(), added_.size())) {
            return false;
        }
        added_.clear();
        return counts_.end_row();
    }

    bool drop_row() noexcept override {
        counts_.drop_row();
        if (added_.empty()) {
            return true;
        }
        // The features this row added leave the vocabulary (they were its
        // last columns), and so do the columns entries learnt meanwhile.
        for (std::size_t i = added_.size(); i > 0; --i) {
            if (PyDict_DelItem(vocabulary_, added_[i - 1]) < 0) {
                return false;
            }
        }
        forget_added();
        mark_ = marks_.new_mark();
        return true;
    }

    PyObject* arrays(PyTypeObject* pass_type) noexcept override { return counts_.arrays(pass_type); }

private:
    static constexpr std::uint32_t absent = UINT32_MAX;  // an entry's column when a fixed vocabulary lacks it

    static void learn(Memo* memo, std::uint32_t bits) noexcept {
        if (memo != nullptr) {
            memo->learnt = true;
            memo->bits = bits;
        }
    }

    // The column `index` gives `feature`: an int (NumPy's integers too:
    // scikit-learn's pruning leaves them in the vocabulary) in
    // range(len(vocabulary)); else -1 with an error set.
    Py_ssize_t column_of(PyObject* feature, PyObject* index) noexcept {
        if (!PyIndex_Check(index)) {
            PyErr_Format(PyExc_TypeError, "the vocabulary gives %R the column %R, which is not an int", feature,
                         index);
            return -1;
        }
        davuzod::Ref number = davuzod::Ref::steal(PyNumber_Index(index));
        Py_ssize_t column = number ? PyLong_AsSsize_t(number.get()) : -1;
        if (column == -1 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
                return -1;
            }
            PyErr_Clear();
        }
        Py_ssize_t size = PyDict_GET_SIZE(vocabulary_);
        if (column < 0 || column >= size) {
            PyErr_Format(PyExc_ValueError, "the vocabulary gives %R the column %R, outside range(%zd)", feature,
                         number ? number.get() : index, size);
            return -1;
        }
        return column;
    }

    void forget_added() noexcept {
        for (PyObject* feature : added_) {
            Py_DECREF(feature);
        }
        added_.clear();
    }

    MarkKeeper& marks_;
    PyObject* vocabulary_;  // borrowed: the caller's dict
    bool fixed_;
    std::uint32_t mark_;
    davuzod::Buffer<PyObject*> added_;        // strong: the features the row being made added to the vocabulary
    davuzod::Buffer<PyObject*> finished_;     // strong: those of finished rows, until release_finished()
    ColumnCounts counts_;
};

// Counts by a vocabulary the call collects itself: each feature's UTF-8
// bytes take the next column as they are first met, with no Python object
// and no lock; the features come out once, in column order, with the
// arrays. A feature with a lone surrogate (from the fallback) is kept by its
// "surrogatepass" bytes, which no other text has: the three bytes of a
// surrogate are not UTF-8.
class CollectRows final : public RowBuilder {
public:
    explicit CollectRows(MarkKeeper& marks) noexcept : marks_(marks), mark_(marks.new_mark()) {}

    bool start() noexcept { return counts_.start(); }

    bool add_known(std::uint32_t bits) noexcept override { return counts_.count(bits); }

    bool takes_bytes() const noexcept override { return true; }

    bool add_bytes(const char* bytes, std::size_t size, Memo* memo) noexcept override {
        std::int64_t column = table_.column(bytes, size);
        if (column < 0) {
            return false;
        }
        if (memo != nullptr && column < UINT32_MAX) {
            memo->learnt = true;
            memo->bits = static_cast<std::uint32_t>(column);
        }
        return counts_.count(column);
    }

    bool add(PyObject* feature, Memo* memo) noexcept override {
        if (memo != nullptr && memo->known) {
            return add_known(memo->bits);
        }
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(feature, &size);
        davuzod::Ref encoded;
        if (bytes == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
                return false;
            }
            PyErr_Clear();
            encoded = davuzod::Ref::steal(PyUnicode_AsEncodedString(feature, "utf-8", "surrogatepass"));
            if (!encoded) {
                return false;
            }
            bytes = PyBytes_AS_STRING(encoded.get());
            size = PyBytes_GET_SIZE(encoded.get());
        }
        if (!add_bytes(bytes, static_cast<std::size_t>(size), memo)) {
            if (!PyErr_Occurred()) {
                PyErr_NoMemory();
            }
            return false;
        }
        return true;
    }

    std::uint32_t mark() const noexcept override { return mark_; }

    bool end_row() noexcept override {
        row_start_ = table_.size();
        return counts_.end_row();
    }

    void release_finished() noexcept override {}

    bool drop_row() noexcept override {
        counts_.drop_row();
        if (table_.size() > row_start_) {
            // The row's new features were the last columns; entries that learnt them learn anew.
            table_.truncate(row_start_);
            mark_ = marks_.new_mark();
        }
        return true;
    }

    // The arrays, then the features in column order (a list of str).
    PyObject* arrays(PyTypeObject* pass_type) noexcept override {
        davuzod::Ref features = davuzod::Ref::steal(PyList_New(static_cast<Py_ssize_t>(table_.size())));
        if (!features) {
            return nullptr;
        }
        for (std::size_t column = 0; column < table_.size(); ++column) {
            PyObject* text = PyUnicode_DecodeUTF8(table_.data(column), static_cast<Py_ssize_t>(table_.length(column)),
                                                  "surrogatepass");
            if (text == nullptr) {
                return nullptr;
            }
            PyList_SET_ITEM(features.get(), static_cast<Py_ssize_t>(column), text);
        }
        return counts_.arrays(pass_type, features.get());
    }

private:
    MarkKeeper& marks_;
    std::uint32_t mark_;
    ColumnTable table_;
    std::size_t row_start_ = 0;  // the features before the row being made
    ColumnCounts counts_;
};

// Counts by `vocabulary`: a dict (CountRows), or None for one the call
// collects (CollectRows, which a fixed vocabulary cannot be).
// `fill(rows)` makes the rows; its result, or null with an error set.
template <typename Fill>
PyObject* count_by(MarkKeeper& marks, AnalysisState* state, PyObject* vocabulary, bool fixed, Fill fill) noexcept {
    if (vocabulary == Py_None) {
        if (fixed) {
            PyErr_SetString(PyExc_TypeError, "a fixed vocabulary must be a dict, not None");
            return nullptr;
        }
        CollectRows rows(marks);
        return rows.start() ? fill(static_cast<RowBuilder&>(rows)) : nullptr;
    }
    CountRows rows(marks, state, vocabulary, fixed);
    return rows.start() ? fill(static_cast<RowBuilder&>(rows)) : nullptr;
}

// MurmurHash3's 32-bit hash, as scikit-learn's hashing vectorizers take it of
// each feature's UTF-8 bytes.
std::int32_t murmurhash3_32(const char* data, std::size_t length, std::uint32_t seed) noexcept;

// Hashes features into n_features columns, as scikit-learn's hashing
// vectorizer does: the column is |hash| modulo n_features, and the value 1,
// or the hash's sign with alternate_sign. A row's columns come out sorted,
// each once with its values summed (zeros included), as its sum_duplicates()
// leaves them.
class HashRows final : public RowBuilder {
public:
    HashRows(MarkKeeper& marks, std::int64_t n_features, bool alternate_sign) noexcept
        : n_features_(n_features), alternate_sign_(alternate_sign), mark_(marks.new_mark()) {}

    bool add_known(std::uint32_t bits) noexcept override {
        // The column in the low 31 bits, a negative value in the top one.
        return row_.push_back({bits & 0x7fffffff, bits >> 31 ? -1.0 : 1.0});
    }

    bool takes_bytes() const noexcept override { return true; }

    void release_finished() noexcept override {}

    bool add(PyObject* feature, Memo* memo) noexcept override {
        if (memo != nullptr && memo->known) {
            return add_known(memo->bits);
        }
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(feature, &size);
        return bytes != nullptr && add_bytes(bytes, static_cast<std::size_t>(size), memo);
    }

    bool add_bytes(const char* bytes, std::size_t size, Memo* memo) noexcept override {
        std::int32_t hash = murmurhash3_32(bytes, size, 0);
        std::int64_t magnitude = hash < 0 ? -static_cast<std::int64_t>(hash) : hash;
        bool negative = alternate_sign_ && hash < 0;
        std::int64_t column = magnitude % n_features_;
        if (!row_.push_back({column, negative ? -1.0 : 1.0})) {
            return false;
        }
        if (memo != nullptr && n_features_ <= 0x7fffffff) {
            memo->learnt = true;
            memo->bits = static_cast<std::uint32_t>(column) | (negative ? 0x80000000u : 0u);
        }
        return true;
    }

    std::uint32_t mark() const noexcept override { return mark_; }

    bool start() noexcept { return rows_.start(); }

    bool end_row() noexcept override {
        std::sort(row_.begin(), row_.end(), [](const Hashed& a, const Hashed& b) { return a.column < b.column; });
        for (std::size_t i = 0; i < row_.size();) {
            std::int64_t column = row_[i].column;
            double sum = 0;
            for (; i < row_.size() && row_[i].column == column; ++i) {
                sum += row_[i].value;
            }
            if (!rows_.add(column, sum)) {
                return false;
            }
        }
        row_.clear();
        return rows_.end_row();
    }

    bool drop_row() noexcept override {
        row_.clear();
        return true;
    }

    PyObject* arrays(PyTypeObject* pass_type) noexcept override { return rows_.arrays(pass_type); }

private:
    std::int64_t n_features_;
    bool alternate_sign_;
    std::uint32_t mark_;
    struct Hashed {
        std::int64_t column;
        double value;
    };
    davuzod::Buffer<Hashed> row_;
    Rows<double> rows_;
};

// Documents are taken from their iterable this many at a time (or fewer,
// holding this many characters), and scanned with the lock released.
inline constexpr std::size_t documents_per_batch = 1024;
inline constexpr Py_ssize_t characters_per_batch = 1 << 20;

// The documents of a batch, held.
class Batch {
public:
    Batch() noexcept = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { clear(); }

    // Takes the next documents from `iterator`; false with an error set. `ended` once it has no more.
    bool fill(PyObject* iterator, bool& ended) noexcept;

    PyObject* const* begin() const noexcept { return documents_.data(); }
    PyObject* const* end() const noexcept { return documents_.data() + documents_.size(); }

    void clear() noexcept {
        for (PyObject* document : documents_) {
            Py_DECREF(document);
        }
        documents_.clear();
    }

private:
    davuzod::Buffer<PyObject*> documents_;
};

// `value`'s truth in `flag`; false with an error set.
bool read_flag(PyObject* value, bool& flag) noexcept;

// A hashing vectorizer's n_features (an int, NumPy's too, as parameter grids
// give them), at least 1; false with an error set.
bool read_n_features(PyObject* value, Py_ssize_t& n_features) noexcept;

// Rows of `documents` (an iterable), a batch at a time: `fill_batch(batch)`
// adds a row for each of its documents (false with an error set, or none
// where memory ran out without the lock). The matrix's arrays, as
// RowBuilder::arrays gives them, or null with an error set.
template <typename FillBatch>
PyObject* fill_rows(PyTypeObject* type, PyObject* documents, RowBuilder& rows, FillBatch fill_batch) noexcept {
    davuzod::Ref iterator = davuzod::Ref::steal(PyObject_GetIter(documents));
    if (!iterator) {
        return nullptr;
    }
    Batch batch;
    for (bool ended = false; !ended;) {
        if (!batch.fill(iterator.get(), ended)) {
            return nullptr;
        }
        bool fine = fill_batch(static_cast<const Batch&>(batch));
        if (!fine && !PyErr_Occurred()) {
            PyErr_NoMemory();  // ran out where no lock was held to say so
        }
        batch.clear();
        rows.release_finished();
        if (!fine || PyErr_CheckSignals() < 0) {
            return nullptr;
        }
    }
    return rows.arrays(type);
}

}  // namespace lexvale
