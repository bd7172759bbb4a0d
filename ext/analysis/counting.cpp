// Counting a corpus's words straight into the arrays of a sparse matrix.
//
// Each document's words go from the scan to a column and a value without a
// Python object of their own: a stem that the table holds is looked up in
// the vocabulary (or hashed) as it is. A document the pass leaves to the
// pure-Python path, or one that is not an exact str, is analysed by the
// vectorizer's own callable, and its features counted here all the same.
#include "counting.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "../binding/buffer.h"
#include "../binding/ref.h"
#include "../binding/signals.h"
#include "offsets.h"
#include "pass_object.h"
#include "raw_memory.h"
#include "vocabulary_watch.h"

namespace lexvale {

using davuzod::Buffer;
using davuzod::Ref;

namespace {

// The arrays of a CSR matrix, a row (a document) at a time. Columns and row
// starts are kept as int32, as scikit-learn's arrays hold them, until one
// does not fit.
template <typename Value>
struct Rows {
    Offsets indices;
    Offsets indptr;  // starts with 0 (start())
    Buffer<Value> values;

    bool start() noexcept { return indptr.push_back(0); }

    std::size_t size() const noexcept { return indices.size(); }

    bool add(std::int64_t column, Value value) noexcept {
        return indices.push_back(column) && values.push_back(value);
    }

    bool end_row() noexcept { return indptr.push_back(static_cast<std::int64_t>(size())); }

    template <typename Item>
    static PyObject* memory_of_items(PyTypeObject* pass_type, Buffer<Item>& items) noexcept {
        auto size = static_cast<Py_ssize_t>(items.size() * sizeof(Item));
        return memory_of(pass_type, items.take_memory(), size);
    }

    // (indices, indptr, values, index size): Memory objects of int32
    // indices where every entry fits (as scikit-learn makes them), else
    // int64; the values int64 or double. The rows' memory goes to them
    // without a copy, unless one of the index arrays must be widened to
    // match the other.
    PyObject* arrays(PyTypeObject* pass_type) noexcept {
        bool narrow = !indices.large && !indptr.large;
        if (!narrow && !(indices.widen() && indptr.widen())) {
            return nullptr;
        }
        auto memory_of_offsets = [&](Offsets& offsets) {
            return narrow ? memory_of_items(pass_type, offsets.narrow) : memory_of_items(pass_type, offsets.wide);
        };
        Ref columns = Ref::steal(memory_of_offsets(indices));
        Ref starts = columns ? Ref::steal(memory_of_offsets(indptr)) : Ref();
        Ref data = starts ? Ref::steal(memory_of_items(pass_type, values)) : Ref();
        return data ? Py_BuildValue("(OOOi)", columns.get(), starts.get(), data.get(), narrow ? 4 : 8) : nullptr;
    }
};

// A mark no entry of the worker's table holds yet, for one counting call.
std::uint32_t new_mark(Worker& worker) noexcept {
    if (++worker.last_mark == 0) {
        worker.table.clear_marks();
        worker.last_mark = 1;
        worker.fixed_vocabulary = nullptr;
    }
    return worker.last_mark;
}

// The mark of a call counting by `vocabulary`: with a fixed one the worker
// last read under a mark, watched since and unchanged, that mark, so that
// its entries' columns are good again; else a new one.
std::uint32_t mark_for(PassObject* pass, Worker& worker, PyObject* vocabulary, bool fixed) noexcept {
    if (!fixed) {
        return new_mark(worker);
    }
    AnalysisState* state = state_of(Py_TYPE(reinterpret_cast<PyObject*>(pass)));
    std::uint64_t generation = vocabulary_generation();
    if (state != nullptr && worker.fixed_vocabulary == vocabulary && worker.fixed_generation == generation) {
        return worker.fixed_mark;
    }
    std::uint32_t mark = new_mark(worker);
    if (state == nullptr || !watch_vocabulary(*state, vocabulary)) {
        PyErr_Clear();
        worker.fixed_vocabulary = nullptr;
        return mark;
    }
    worker.fixed_vocabulary = vocabulary;
    worker.fixed_generation = generation;
    worker.fixed_mark = mark;
    return mark;
}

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

// Counts by vocabulary: a new feature takes the next column, as
// scikit-learn's vectorizers number them, unless the vocabulary is fixed.
class CountRows final : public RowBuilder {
public:
    CountRows(PassObject* pass, Worker& worker, PyObject* vocabulary, bool fixed) noexcept
        : worker_(worker), vocabulary_(vocabulary), fixed_(fixed), mark_(mark_for(pass, worker, vocabulary, fixed)) {}

    ~CountRows() {
        forget_added();
        release_finished();
    }

    bool start() noexcept { return rows_.start(); }

    bool add_known(std::uint32_t bits) noexcept override { return bits == absent || count(bits); }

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
            Ref held = Ref::steal(found);
            column = column_of(feature, held.get());
            if (column < 0) {
                return false;
            }
        } else if (fixed_) {
            learn(memo, absent);
            return true;  // not a feature of this vocabulary
        } else {
            column = PyDict_GET_SIZE(vocabulary_);
            Ref number = Ref::steal(PyLong_FromSsize_t(column));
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
        return count(column);
    }

    std::uint32_t mark() const noexcept override { return mark_; }

    bool end_row() noexcept override {
        for (std::int64_t column : touched_) {
            auto& count = counts_[static_cast<std::size_t>(column)];
            if (!rows_.add(column, count)) {
                return false;
            }
            count = 0;
        }
        touched_.clear();
        // The row's new features stay in the vocabulary: their references go once the lock is held.
        if (!finished_.append(added_.data(), added_.size())) {
            return false;
        }
        added_.clear();
        return rows_.end_row();
    }

    bool drop_row() noexcept override {
        for (std::int64_t column : touched_) {
            counts_[static_cast<std::size_t>(column)] = 0;
        }
        touched_.clear();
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
        mark_ = new_mark(worker_);
        return true;
    }

    PyObject* arrays(PyTypeObject* pass_type) noexcept override { return rows_.arrays(pass_type); }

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
        Ref number = Ref::steal(PyNumber_Index(index));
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

    bool count(Py_ssize_t column) noexcept {
        auto at = static_cast<std::size_t>(column);
        if (at >= counts_.size() && !counts_.resize(std::max(at + 1, 2 * counts_.size()), 0)) {
            return false;
        }
        if (counts_[at]++ == 0 && !touched_.push_back(column)) {
            return false;
        }
        return true;
    }

    void forget_added() noexcept {
        for (PyObject* feature : added_) {
            Py_DECREF(feature);
        }
        added_.clear();
    }

    Worker& worker_;
    PyObject* vocabulary_;  // borrowed: the caller's dict
    bool fixed_;
    std::uint32_t mark_;
    Buffer<PyObject*> added_;        // strong: the features the row being made added to the vocabulary
    Buffer<PyObject*> finished_;     // strong: those of finished rows, until release_finished()
    Buffer<std::int64_t> counts_;    // by column, for the row being made; zero elsewhere
    Buffer<std::int64_t> touched_;   // the columns of the row being made, in first-seen order
    Rows<std::int64_t> rows_;
};

std::uint32_t rotate_left(std::uint32_t value, int by) noexcept {
    return (value << by) | (value >> (32 - by));
}

// MurmurHash3's 32-bit hash, as scikit-learn's hashing vectorizers take it of
// each feature's UTF-8 bytes.
std::int32_t murmurhash3_32(const char* data, std::size_t length, std::uint32_t seed) noexcept {
    constexpr std::uint32_t c1 = 0xcc9e2d51;
    constexpr std::uint32_t c2 = 0x1b873593;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::uint32_t hash = seed;
    std::size_t blocks = length / 4;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint32_t block = 0;
        std::memcpy(&block, bytes + 4 * i, 4);
        block *= c1;
        block = rotate_left(block, 15);
        block *= c2;
        hash ^= block;
        hash = rotate_left(hash, 13);
        hash = hash * 5 + 0xe6546b64;
    }
    const unsigned char* tail = bytes + 4 * blocks;
    std::uint32_t last = 0;
    switch (length & 3) {
    case 3:
        last ^= static_cast<std::uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        last ^= static_cast<std::uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        last ^= tail[0];
        last *= c1;
        last = rotate_left(last, 15);
        last *= c2;
        hash ^= last;
        break;
    default:
        break;
    }
    hash ^= static_cast<std::uint32_t>(length);
    hash ^= hash >> 16;
    hash *= 0x85ebca6b;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35;
    hash ^= hash >> 16;
    return static_cast<std::int32_t>(hash);
}

// Hashes features into n_features columns, as scikit-learn's hashing
// vectorizer does: the column is |hash| modulo n_features, and the value 1,
// or the hash's sign with alternate_sign. A row's columns come out sorted,
// each once with its values summed (zeros included), as its sum_duplicates()
// leaves them.
class HashRows final : public RowBuilder {
public:
    HashRows(Worker& worker, std::int64_t n_features, bool alternate_sign) noexcept
        : n_features_(n_features), alternate_sign_(alternate_sign), mark_(new_mark(worker)) {}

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
    Buffer<Hashed> row_;
    Rows<double> rows_;
};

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

// Documents are taken from their iterable this many at a time (or fewer,
// holding this many characters), and scanned with the lock released.
constexpr std::size_t documents_per_batch = 1024;
constexpr Py_ssize_t characters_per_batch = 1 << 20;

// The documents of a batch, held.
class Batch {
public:
    Batch() noexcept = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { clear(); }

    // Takes the next documents from `iterator`; false with an error set. `ended` once it has no more.
    bool fill(PyObject* iterator, bool& ended) noexcept {
        Py_ssize_t characters = 0;
        while (documents_.size() < documents_per_batch && characters < characters_per_batch) {
            PyObject* document = PyIter_Next(iterator);
            if (document == nullptr) {
                ended = true;
                return !PyErr_Occurred();
            }
            if (!documents_.push_back(document)) {
                Py_DECREF(document);
                return false;
            }
            if (PyUnicode_Check(document)) {
                characters += PyUnicode_GET_LENGTH(document);
            }
        }
        return true;
    }

    PyObject* const* begin() const noexcept { return documents_.data(); }
    PyObject* const* end() const noexcept { return documents_.data() + documents_.size(); }

    void clear() noexcept {
        for (PyObject* document : documents_) {
            Py_DECREF(document);
        }
        documents_.clear();
    }

private:
    Buffer<PyObject*> documents_;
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
    Ref iterator = Ref::steal(PyObject_GetIter(documents));
    if (!iterator) {
        return nullptr;
    }
    Batch batch;
    for (bool ended = false; !ended;) {
        if (!batch.fill(iterator.get(), ended)) {
            return nullptr;
        }
        bool fine = fill_batch(self, worker, batch, fallback, analyse, rows);
        if (!fine && !PyErr_Occurred()) {
            PyErr_NoMemory();  // ran out where no lock was held to say so
        }
        batch.clear();
        rows.release_finished();
        worker.bury();
        if (!fine || PyErr_CheckSignals() < 0) {
            return nullptr;
        }
    }
    return rows.arrays(Py_TYPE(reinterpret_cast<PyObject*>(self)));
}

bool read_flag(PyObject* value, bool& flag) noexcept {
    int truth = PyObject_IsTrue(value);
    flag = truth == 1;
    return truth >= 0;
}

}  // namespace

const char pass_count_doc[] =
    "count(documents, vocabulary, fixed, fallback, analyse, /) -> (indices, indptr, counts, index_size)\n\n"
    "Each document's features counted by the columns of `vocabulary` (a dict, to which new features are added\n"
    "unless `fixed`), as the arrays of a CSR matrix (writable buffers: indices of index_size bytes, 4 where\n"
    "they fit, and int64 counts). With `analyse`, an exact str is\n"
    "scanned by the pass; other documents, and those it leaves to Python, are analysed by `fallback`.";

PyObject* pass_count(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    bool fixed = false;
    bool analyse = false;
    if (nargs != 5 || !PyDict_CheckExact(args[1]) || !read_flag(args[2], fixed) || !read_flag(args[4], analyse)) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "count(documents, vocabulary: dict, fixed, fallback, analyse, /)");
        }
        return nullptr;
    }
    Lease worker(as_pass(self));
    if (!worker) {
        return nullptr;
    }
    CountRows rows(as_pass(self), *worker, args[1], fixed);
    if (!rows.start()) {
        return nullptr;
    }
    return fill_rows(as_pass(self), *worker, args[0], args[3], analyse, rows);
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
    Ref number = Ref::steal(PyNumber_Index(args[1]));  // NumPy's integers too, as parameter grids give them
    Py_ssize_t n_features = number ? PyLong_AsSsize_t(number.get()) : -1;
    if (n_features == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    if (n_features < 1) {
        PyErr_Format(PyExc_ValueError, "n_features must be at least 1, not %zd", n_features);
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
