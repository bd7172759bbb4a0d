// WordTable: prepared word (its UTF-8 bytes) -> what the analysis gives for it.
//
// Everything but the Python objects works without the interpreter's lock, so
// that a call can scan, look up and stem with the lock released: the table
// keeps each stem's bytes, and makes its str only when a caller holding the
// lock asks for it (WordEntry::value).
#pragma once

#include <Python.h>

#include <cstdint>
#include <cstring>

#include "../binding/buffer.h"

namespace lexvale {

inline constexpr std::int32_t inline_word_bytes = 32;

// A seed for WordTable::seed: the interpreter's hash secret (which
// PYTHONHASHSEED sets) of a fixed text.
std::uint64_t word_hash_seed() noexcept;

namespace detail {

inline std::uint64_t load64(const char* bytes) noexcept {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

inline std::uint64_t load32(const char* bytes) noexcept {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The 128-bit product's halves, folded: every bit of either factor reaches
// most bits of the result.
__extension__ using Product = unsigned __int128;

inline std::uint64_t fold_product(std::uint64_t a, std::uint64_t b) noexcept {
    Product product = static_cast<Product>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline constexpr std::uint64_t odd_constants[] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u};

}  // namespace detail

// A word's hash in a few multiplications: a word of up to 16 bytes is read
// as two overlapping 8-byte (or 4-byte) halves, a longer one 16 bytes at a
// time. The seed enters every multiplication, so which words collide depends
// on it; WordTable falls back to the keyed hash should they collide anyway.
inline Py_hash_t fast_word_hash(const char* key, std::size_t length, std::uint64_t seed) noexcept {
    using namespace detail;
    std::uint64_t state = seed ^ odd_constants[0];
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (length <= 16) {
        if (length >= 8) {
            first = load64(key);
            last = load64(key + length - 8);
        } else if (length >= 4) {
            first = load32(key);
            last = load32(key + length - 4);
        } else if (length > 0) {
            auto byte = [key](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(key[at])); };
            first = byte(0) << 16 | byte(length / 2) << 8 | byte(length - 1);
        }
    } else {
        const char* end = key + length;
        for (; end - key > 16; key += 16) {
            state = fold_product(load64(key) ^ odd_constants[1], load64(key + 8) ^ state);
        }
        first = load64(end - 16);
        last = load64(end - 8);
    }
    std::uint64_t mixed = fold_product(first ^ odd_constants[1] ^ seed, last ^ state);
    return static_cast<Py_hash_t>(fold_product(mixed ^ odd_constants[2], length ^ odd_constants[1] ^ seed));
}

// One word. Entries live in one array and keep their index until the table
// forgets words (WordTable::forget), which callers do only between words.
struct WordEntry {
    Py_hash_t hash;
    PyObject* value;  // strong: the result as a str, once made; or null
    char* heap;       // PyMem_Raw-owned key and stem bytes, when they do not fit in `bytes`; or null
    char bytes[inline_word_bytes];
    std::int32_t key_length;
    std::int32_t stem_length;
    bool stop;       // dropped from running text (stem_words still gives the result)
    bool permanent;  // a setting's word: never forgotten when the table is full
    bool used;       // found since the table was last full
    bool final;      // the stem's bytes are the result's (else folding is still to come)
    // What one call of the vectorizers' counting made of this word's result
    // (its column, see counting.cpp): good while `mark` is that call's.
    std::uint32_t mark;
    std::uint32_t column;

    const char* key_data() const noexcept { return heap != nullptr ? heap : bytes; }
    const char* stem_data() const noexcept { return key_data() + key_length; }
};
// docs/analyzer.md gives this size for the room a table reserves.
static_assert(sizeof(WordEntry) == 80);

// Open addressing with linear probing over an index kept at most half full;
// each slot holds the top of its entry's hash beside the entry's number, so
// a miss rarely reads an entry. Words are hashed with a fast hash seeded from
// the interpreter's hash secret; text chosen to collide under it (a probe
// longer than `long_probe`, which chance alone does not reach) makes the
// table hash with the interpreter's own keyed hash from then on. Words that settings name are permanent;
// stems of other words are remembered up to `bound` of them. When that is
// reached (full()), those not found since the last time go, and if that
// frees too little, all of them (the clock algorithm's second chance, in one
// sweep). Lives inside a C++ object value-initialised to zero: the zeroes are
// an empty table.
struct WordTable {
    std::uint64_t seed;    // the fast hash's, from the hash secret (word_hash_seed), set before the first word
    bool keyed;            // hashing with Py_HashBuffer: the fast hash met colliding words
    bool crowded;          // a probe was long: the next add() hashes the table again, keyed
    std::uint64_t* slots;  // PyMem_Raw-owned, `capacity` of them: 0 empty, else hash's top | (index + 1)
    std::size_t capacity;  // a power of two, or 0
    WordEntry* entries;    // PyMem_Raw-owned, `count` in use of `room`
    std::size_t count;
    std::size_t room;
    std::size_t remembered;  // entries that are not permanent
    Py_ssize_t bound;        // remembered entries at most between calls; 0 or less: none

    // `key`'s hash, for find(); good until the next add() or forget().
    Py_hash_t hash(const char* key, Py_ssize_t length) const noexcept {
        return keyed ? Py_HashBuffer(key, length) : fast_word_hash(key, static_cast<std::size_t>(length), seed);
    }

    // The index of the entry for `key`, marked used, or -1.
    std::int64_t find(const char* key, Py_ssize_t length, Py_hash_t hash) noexcept;

    // Adds an entry for `key` (absent from the table) with `stem`'s bytes and
    // `value` (a str for them, or null: made when asked for). Its index, or
    // -1 when memory runs out (MemoryError set only if the caller holds the
    // interpreter's lock). Needs no lock when `value` is null.
    std::int64_t add(const char* key, Py_ssize_t length, const char* stem, Py_ssize_t stem_length, PyObject* value,
                     bool stop, bool permanent, bool final) noexcept;

    // Replaces `entry`'s stem bytes with the result's (folded) ones, which
    // are final then. False when memory runs out.
    bool set_stem(WordEntry& entry, const char* stem, Py_ssize_t stem_length) noexcept;

    // Whether a new word that is not a setting's would pass what the table
    // may remember; a call that remembers none still keeps up to
    // `transient_words` while it runs.
    bool full() const noexcept;

    // Forgets words by the clock rule above (all that are not permanent when
    // the table remembers none). Their values go to `buried`, to be released
    // by a caller holding the interpreter's lock. False when memory runs out
    // for `buried` (nothing is forgotten then).
    bool forget(davuzod::Buffer<PyObject*>& buried) noexcept;

    // Forgets what a call that remembers none kept while it ran.
    bool forget_transient(davuzod::Buffer<PyObject*>& buried) noexcept {
        return bound > 0 || remembered == 0 || forget(buried);
    }

    // Releases everything; the interpreter's lock is held.
    void clear() noexcept;

    // Forgets every entry's mark.
    void clear_marks() noexcept;

    static constexpr std::size_t transient_words = 4096;

    // Slots a probe may pass before the table counts as crowded. At most half
    // full, a run of this length over a table of 2**32 slots is odds of
    // about 1e-10 for random hashes.
    static constexpr std::size_t long_probe = 128;
};

}  // namespace lexvale
