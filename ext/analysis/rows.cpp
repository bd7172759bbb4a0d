// What counting shares: the marks of a worker's table, MurmurHash3, batches.
#include "rows.h"

#include "vocabulary_watch.h"

namespace lexvale {

// Counts out the marks under which a worker's table keeps what counting calls learnt, and reuses a
// fixed vocabulary's mark while that vocabulary is watched and its generation is unchanged. The
// file also hashes feature bytes with MurmurHash3, fills batches of documents and reads the flag
// and n_features arguments. When the mark counter wraps to 0, forget_marks() clears every entry
// before counting restarts at 1, so no stale entry matches a fresh mark. The remembered fixed
// vocabulary is dropped then too, because its mark is gone.
std::uint32_t MarkKeeper::new_mark() noexcept {
    if (++last_mark_ == 0) {
        forget_marks();
        last_mark_ = 1;
        fixed_vocabulary_ = nullptr;
    }
    return last_mark_;
}

std::uint32_t MarkKeeper::mark_for(AnalysisState* state, PyObject* vocabulary, bool fixed) noexcept {
    if (!fixed) {
        return new_mark();
    }
    std::uint64_t generation = vocabulary_generation();
    // Reuse needs the same dict by identity and the same vocabulary generation; otherwise a new
    // mark is taken.
    if (state != nullptr && fixed_vocabulary_ == vocabulary && fixed_generation_ == generation) {
        return fixed_mark_;
    }
    std::uint32_t mark = new_mark();
    // Unwatched, the vocabulary could change unseen, so this mark serves the call only; the error
    // is cleared so counting goes on.
    if (state == nullptr || !watch_vocabulary(*state, vocabulary)) {
        PyErr_Clear();
        fixed_vocabulary_ = nullptr;
        return mark;
    }
    fixed_vocabulary_ = vocabulary;
    fixed_generation_ = generation;
    fixed_mark_ = mark;
    return mark;
}

namespace {

std::uint32_t rotate_left(std::uint32_t value, int by) noexcept {
    return (value << by) | (value >> (32 - by));
}


}  // namespace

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
    // The 1 to 3 leftover bytes: a length of 7 gives one block and a tail of 3.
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

bool Batch::fill(PyObject* iterator, bool& ended) noexcept {
    Py_ssize_t characters = 0;
    // Either limit ends the batch, and the document that crosses it is still kept; non-str
    // documents add no characters.
    while (documents_.size() < documents_per_batch && characters < characters_per_batch) {
        PyObject* document = PyIter_Next(iterator);
        if (document == nullptr) {
            ended = true;
            // PyIter_Next gives null both at the end and on error; only an error makes this false.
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

bool read_flag(PyObject* value, bool& flag) noexcept {
    int truth = PyObject_IsTrue(value);
    // PyObject_IsTrue gives -1 on error, which leaves the flag false.
    flag = truth == 1;
    return truth >= 0;
}

bool read_n_features(PyObject* value, Py_ssize_t& n_features) noexcept {
    davuzod::Ref number = davuzod::Ref::steal(PyNumber_Index(value));
    n_features = number ? PyLong_AsSsize_t(number.get()) : -1;
    if (n_features == -1 && PyErr_Occurred()) {
        return false;
    }
    // HashRows takes columns modulo n_features, so 0 would divide by zero.
    if (n_features < 1) {
        PyErr_Format(PyExc_ValueError, "n_features must be at least 1, not %zd", n_features);
        return false;
    }
    return true;
}

}  // namespace lexvale
