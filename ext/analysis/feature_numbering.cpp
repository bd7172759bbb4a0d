// number_features(parts): the count matrices that threads made of contiguous
// ranges of a corpus, each numbered by the features it met first, joined into
// the one matrix a single count would make, numbered by the features' order.
//
// The features are numbered by their first meeting across the parts through
// a table of the str objects (the interpreter's lock held); the terms are
// sorted, and the rows mapped, sorted and renumbered, without the lock.
#include "feature_numbering.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../binding/buffer.h"
#include "../binding/ref.h"
#include "../binding/unlocked.h"
#include "module_state.h"
#include "raw_memory.h"

namespace lexvale {

using davuzod::Buffer;
using davuzod::Ref;

namespace {

// An array of integers that a part's buffer holds: 4 or 8 bytes each.
struct Integers {
    const void* data = nullptr;
    Py_ssize_t length = 0;
    Py_ssize_t size = 0;

    std::int64_t operator[](Py_ssize_t at) const noexcept {
        return size == 4 ? static_cast<const std::int32_t*>(data)[at] : static_cast<const std::int64_t*>(data)[at];
    }
};

// The buffers the parts export, given back (with the lock held) when the call ends.
class Exports {
public:
    Exports() noexcept = default;
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;
    ~Exports() {
        for (Py_buffer& view : views_) {
            PyBuffer_Release(&view);
        }
    }

    // The integers of `source`, a C-contiguous buffer of signed integers of 4 or 8 bytes (of 8 where
    // `wide`), or false with an error set.
    bool take(PyObject* source, bool wide, const char* what, Integers& integers) noexcept {
        if (!views_.reserve(views_.size() + 1)) {
            return false;
        }
        Py_buffer view;
        if (PyObject_GetBuffer(source, &view, PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) < 0) {
            return false;
        }
        views_.push_back(view);
        const char* format = view.format == nullptr ? "B" : view.format;
        if (*format == '@' || *format == '=') {
            ++format;
        }
        bool integral = format[0] != 0 && format[1] == 0 && std::strchr("ilq", format[0]) != nullptr;
        if (!integral || view.ndim != 1 || !(view.itemsize == 8 || (!wide && view.itemsize == 4))) {
            PyErr_Format(PyExc_TypeError, "number_features: the %s must be a 1-dimensional array of %s", what,
                         wide ? "int64" : "int32 or int64");
            return false;
        }
        integers = Integers{view.buf, view.len / view.itemsize, view.itemsize};
        return true;
    }

private:
    Buffer<Py_buffer> views_;
};

// A part as the call reads it; `features` borrowed from the part's tuple, which the call holds.
struct Part {
    Integers counts;
    Integers indices;
    Integers indptr;
    PyObject* features = nullptr;
    Py_ssize_t first_feature = 0;  // where the part's features start in `globals`
    Py_ssize_t feature_count = 0;
};

// A str's code points, read without the lock (the str is immutable and owned meanwhile).
struct Text {
    const void* data;
    Py_ssize_t length;
    int kind;

    Py_UCS4 at(Py_ssize_t i) const noexcept { return PyUnicode_READ(kind, data, i); }
};

// Code point order, which is Python's order of str.
bool text_less(const Text& a, const Text& b) noexcept {
    Py_ssize_t common = std::min(a.length, b.length);
    if (a.kind == PyUnicode_1BYTE_KIND && b.kind == PyUnicode_1BYTE_KIND) {
        int order = std::memcmp(a.data, b.data, static_cast<std::size_t>(common));
        return order != 0 ? order < 0 : a.length < b.length;
    }
    for (Py_ssize_t i = 0; i < common; ++i) {
        Py_UCS4 x = a.at(i);
        Py_UCS4 y = b.at(i);
        if (x != y) {
            return x < y;
        }
    }
    return a.length < b.length;
}

// Distinct features numbered as they are first met: open addressing over their hashes.
class FirstMet {
public:
    // Room for `most` features, or false with MemoryError. Without `lookups` the features are all
    // taken to be distinct (those of one part), and numbered in turn without a table.
    bool start(Py_ssize_t most, bool lookups) noexcept {
        order_ = Ref::steal(PyList_New(0));
        if (!order_ || !lookups) {
            return static_cast<bool>(order_);
        }
        std::size_t capacity = 16;
        while (capacity < static_cast<std::size_t>(most) * 2) {
            capacity *= 2;
        }
        mask_ = capacity - 1;
        return slots_.resize(capacity, 0);
    }

    // The number of `feature` (an exact str), which gets the next one if it is new; -1 with an error set.
    Py_ssize_t number(PyObject* feature) noexcept {
        if (slots_.empty()) {
            Py_ssize_t number = PyList_GET_SIZE(order_.get());
            return PyList_Append(order_.get(), feature) < 0 ? -1 : number;
        }
        Py_hash_t hash = PyObject_Hash(feature);
        if (hash == -1) {
            return -1;
        }
        for (std::size_t at = static_cast<std::size_t>(hash) & mask_;; at = (at + 1) & mask_) {
            Py_ssize_t slot = slots_[at];
            if (slot == 0) {
                Py_ssize_t number = PyList_GET_SIZE(order_.get());
                if (!hashes_.push_back(hash) || PyList_Append(order_.get(), feature) < 0) {
                    return -1;
                }
                slots_[at] = number + 1;
                return number;
            }
            PyObject* known = PyList_GET_ITEM(order_.get(), slot - 1);
            if (known == feature || (hashes_[slot - 1] == hash && PyUnicode_Compare(known, feature) == 0)) {
                return slot - 1;
            }
        }
    }

    // The features in the order they were first met.
    PyObject* order() const noexcept { return order_.get(); }

private:
    Buffer<Py_ssize_t> slots_;  // a feature's number + 1; 0 where free
    Buffer<Py_hash_t> hashes_;
    Ref order_;
    std::size_t mask_ = 0;
};

// A term to sort: `key` orders by the first characters (as `text_less` would), the text breaks ties.
struct SortedTerm {
    std::uint64_t key;
    Py_ssize_t number;  // first-met
};

// The first characters as a number that rises with the text: 8 of them where all the terms are of
// 1 byte a character (`narrow`), else 3 of 21 bits.
std::uint64_t prefix_key(const Text& text, bool narrow) noexcept {
    std::uint64_t key = 0;
    int characters = narrow ? 8 : 3;
    int bits = narrow ? 8 : 21;
    for (int i = 0; i < characters; ++i) {
        key = (key << bits) | (i < text.length ? text.at(i) : 0);
    }
    return key;
}

struct Entry {
    std::int64_t column;  // the feature's first-met number
    std::int64_t count;
};

void sort_row(Entry* begin, Entry* end) noexcept {
    auto earlier = [](const Entry& a, const Entry& b) { return a.column < b.column; };
    if (end - begin > 24) {
        std::sort(begin, end, earlier);
        return;
    }
    for (Entry* at = begin + 1; at < end; ++at) {
        Entry moving = *at;
        Entry* to = at;
        for (; to > begin && moving.column < to[-1].column; --to) {
            *to = to[-1];
        }
        *to = moving;
    }
}

// The joined matrix's arrays, of `Index`.
template <typename Index>
struct Joined {
    Buffer<std::int64_t> counts;
    Buffer<Index> indices;
    Buffer<Index> indptr;
};

// Fills `joined` from the parts (no Python object touched): each row's entries mapped to their
// features' first-met numbers, sorted by them, then renumbered by `rank`. False where a part's
// column is outside its features or its rows outside its arrays (`bad_column`), or memory runs out.
template <typename Index>
bool join_rows(Buffer<Part>& parts, const Buffer<Py_ssize_t>& globals, const Buffer<Py_ssize_t>& rank,
               Py_ssize_t entries, Py_ssize_t rows, Joined<Index>& joined, bool& bad_column) noexcept {
    Buffer<Entry> row;
    if (!joined.counts.resize(static_cast<std::size_t>(entries)) ||
        !joined.indices.resize(static_cast<std::size_t>(entries)) ||
        !joined.indptr.resize(static_cast<std::size_t>(rows) + 1)) {
        return false;
    }
    Py_ssize_t written = 0;
    Py_ssize_t row_number = 0;
    joined.indptr[0] = 0;
    for (const Part& part : parts) {
        const Py_ssize_t* global = globals.data() + part.first_feature;
        Py_ssize_t features = part.feature_count;
        for (Py_ssize_t r = 0; r + 1 < part.indptr.length; ++r) {
            Py_ssize_t start = static_cast<Py_ssize_t>(part.indptr[r]);
            Py_ssize_t stop = static_cast<Py_ssize_t>(part.indptr[r + 1]);
            // Checked before, but another thread may write to the arrays meanwhile.
            if (start < 0 || stop < start || stop > part.indices.length || stop - start > entries - written) {
                bad_column = true;
                return false;
            }
            if (!row.resize(static_cast<std::size_t>(stop - start))) {
                return false;
            }
            bool sorted = true;
            for (Py_ssize_t i = start; i < stop; ++i) {
                std::int64_t column = part.indices[i];
                if (column < 0 || column >= features) {
                    bad_column = true;
                    return false;
                }
                Entry& entry = row[static_cast<std::size_t>(i - start)];
                entry = Entry{global[column], part.counts[i]};
                sorted = sorted && (i == start || row[static_cast<std::size_t>(i - start - 1)].column < entry.column);
            }
            if (!sorted) {
                sort_row(row.begin(), row.end());
            }
            for (const Entry& entry : row) {
                joined.indices[static_cast<std::size_t>(written)] = static_cast<Index>(rank[static_cast<std::size_t>(entry.column)]);
                joined.counts[static_cast<std::size_t>(written)] = entry.count;
                ++written;
            }
            joined.indptr[static_cast<std::size_t>(++row_number)] = static_cast<Index>(written);
        }
    }
    return true;
}

// The result tuple of the joined arrays, which the Memory objects take over.
template <typename Index>
PyObject* joined_result(AnalysisState* state, Joined<Index>& joined, PyObject* terms) noexcept {
    Py_ssize_t entries = static_cast<Py_ssize_t>(joined.counts.size());
    Py_ssize_t starts = static_cast<Py_ssize_t>(joined.indptr.size());
    Ref counts = Ref::steal(memory_in(state, joined.counts.take_memory(), entries * 8));
    Ref indices = counts ? Ref::steal(memory_in(state, joined.indices.take_memory(), entries * sizeof(Index)))
                         : Ref();
    Ref indptr = indices ? Ref::steal(memory_in(state, joined.indptr.take_memory(), starts * sizeof(Index)))
                         : Ref();
    if (!indptr) {
        return nullptr;
    }
    return Py_BuildValue("(OOOnO)", counts.get(), indices.get(), indptr.get(),
                         static_cast<Py_ssize_t>(sizeof(Index)), terms);
}

bool read_part(PyObject* item, Exports& exports, Part& part) noexcept {
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 4 || !PyList_CheckExact(PyTuple_GET_ITEM(item, 3))) {
        PyErr_SetString(PyExc_TypeError, "number_features: each part is a tuple (counts, indices, indptr, features)");
        return false;
    }
    if (!exports.take(PyTuple_GET_ITEM(item, 0), true, "counts", part.counts) ||
        !exports.take(PyTuple_GET_ITEM(item, 1), false, "indices", part.indices) ||
        !exports.take(PyTuple_GET_ITEM(item, 2), false, "indptr", part.indptr)) {
        return false;
    }
    part.features = PyTuple_GET_ITEM(item, 3);
    const Integers& indptr = part.indptr;
    bool fits = indptr.length >= 1 && indptr[0] == 0 && indptr[indptr.length - 1] == part.indices.length &&
                part.counts.length == part.indices.length;
    for (Py_ssize_t r = 1; fits && r < indptr.length; ++r) {
        fits = indptr[r - 1] <= indptr[r];
    }
    if (!fits) {
        PyErr_SetString(PyExc_ValueError,
                        "number_features: a part's indptr must rise from 0 to the length of its indices and counts");
        return false;
    }
    return true;
}

}  // namespace

PyObject* number_features(PyObject* module, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs != 1 || !PyList_CheckExact(args[0])) {
        PyErr_SetString(PyExc_TypeError, "number_features takes a list of parts");
        return nullptr;
    }
    // The list is held for the call: its parts' tuples, and their lists of features, stay alive.
    Ref listed = Ref::borrow(args[0]);
    Ref held = Ref::steal(PyList_AsTuple(listed.get()));
    if (!held) {
        return nullptr;
    }
    Py_ssize_t count = PyTuple_GET_SIZE(held.get());
    Exports exports;
    Buffer<Part> parts;
    if (!parts.resize(static_cast<std::size_t>(count))) {
        return nullptr;
    }
    Py_ssize_t entries = 0;
    Py_ssize_t rows = 0;
    for (Py_ssize_t p = 0; p < count; ++p) {
        Part& part = parts[static_cast<std::size_t>(p)];
        if (!read_part(PyTuple_GET_ITEM(held.get(), p), exports, part)) {
            return nullptr;
        }
        entries += part.indices.length;
        rows += part.indptr.length - 1;
    }
    // Each part's features are read from a tuple of them: making one may run a collection, and
    // the finalizers it runs could change a list that the numbering walks.
    Ref feature_tuples = Ref::steal(PyTuple_New(count));
    if (!feature_tuples) {
        return nullptr;
    }
    Py_ssize_t all_features = 0;
    for (Py_ssize_t p = 0; p < count; ++p) {
        Part& part = parts[static_cast<std::size_t>(p)];
        PyObject* features = PyList_AsTuple(part.features);
        if (features == nullptr) {
            return nullptr;
        }
        PyTuple_SET_ITEM(feature_tuples.get(), p, features);
        part.first_feature = all_features;
        part.feature_count = PyTuple_GET_SIZE(features);
        all_features += part.feature_count;
    }
    FirstMet first_met;
    Buffer<Py_ssize_t> globals;
    if (!first_met.start(all_features, count > 1) || !globals.reserve(static_cast<std::size_t>(all_features))) {
        return nullptr;
    }
    for (Py_ssize_t p = 0; p < count; ++p) {
        PyObject* features = PyTuple_GET_ITEM(feature_tuples.get(), p);
        for (Py_ssize_t f = 0; f < PyTuple_GET_SIZE(features); ++f) {
            PyObject* feature = PyTuple_GET_ITEM(features, f);
            if (!PyUnicode_CheckExact(feature)) {
                PyErr_Format(PyExc_TypeError, "number_features: a feature must be a str, not %T", feature);
                return nullptr;
            }
            Py_ssize_t number = first_met.number(feature);
            if (number < 0) {
                return nullptr;
            }
            globals.push_back(number);
        }
    }
    PyObject* order = first_met.order();
    Py_ssize_t terms = PyList_GET_SIZE(order);
    Buffer<Text> texts;
    Buffer<SortedTerm> sorted;
    Buffer<Py_ssize_t> rank;
    if (!texts.reserve(static_cast<std::size_t>(terms)) || !sorted.resize(static_cast<std::size_t>(terms)) ||
        !rank.resize(static_cast<std::size_t>(terms))) {
        return nullptr;
    }
    bool narrow = true;
    for (Py_ssize_t t = 0; t < terms; ++t) {
        PyObject* term = PyList_GET_ITEM(order, t);
        texts.push_back(Text{PyUnicode_DATA(term), PyUnicode_GET_LENGTH(term), static_cast<int>(PyUnicode_KIND(term))});
        narrow = narrow && texts.back().kind == PyUnicode_1BYTE_KIND;
    }
    bool wide = std::max(entries, terms) > INT32_MAX;
    Joined<std::int32_t> narrow_joined;
    Joined<std::int64_t> wide_joined;
    bool joined = false;
    bool bad_column = false;
    {
        davuzod::Unlocked unlocked;
        for (Py_ssize_t t = 0; t < terms; ++t) {
            sorted[static_cast<std::size_t>(t)] = SortedTerm{prefix_key(texts[static_cast<std::size_t>(t)], narrow), t};
        }
        std::sort(sorted.begin(), sorted.end(), [&texts](const SortedTerm& a, const SortedTerm& b) {
            if (a.key != b.key) {
                return a.key < b.key;
            }
            return text_less(texts[static_cast<std::size_t>(a.number)], texts[static_cast<std::size_t>(b.number)]);
        });
        for (Py_ssize_t t = 0; t < terms; ++t) {
            rank[static_cast<std::size_t>(sorted[static_cast<std::size_t>(t)].number)] = t;
        }
        joined = wide ? join_rows(parts, globals, rank, entries, rows, wide_joined, bad_column)
                      : join_rows(parts, globals, rank, entries, rows, narrow_joined, bad_column);
    }
    if (!joined) {
        if (bad_column) {
            PyErr_SetString(PyExc_ValueError,
                            "number_features: a part's column is outside its features (or its arrays changed)");
        } else {
            PyErr_NoMemory();
        }
        return nullptr;
    }
    Ref in_order = Ref::steal(PyList_New(terms));
    if (!in_order) {
        return nullptr;
    }
    for (Py_ssize_t t = 0; t < terms; ++t) {
        PyList_SET_ITEM(in_order.get(), t, Py_NewRef(PyList_GET_ITEM(order, sorted[static_cast<std::size_t>(t)].number)));
    }
    auto* state = static_cast<AnalysisState*>(PyModule_GetState(module));
    return wide ? joined_result(state, wide_joined, in_order.get())
                : joined_result(state, narrow_joined, in_order.get());
}

}  // namespace lexvale
