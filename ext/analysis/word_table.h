// WordTable: prepared word (its UTF-8 bytes) -> what the analysis gives for it.
//
// Everything but the Python objects works without the interpreter's lock, so
// that a call can scan, look up and stem with the lock released: the table
// keeps each stem's bytes, and makes its str only when a caller holding the
// lock asks for it (WordEntry::value).
#pragma once

#include <Python.h>

#include <cstdint>

#include "../binding/buffer.h"

namespace lexvale {

inline constexpr std::int32_t inline_word_bytes = 32;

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

// Open addressing with linear probing over an index kept at most half full;
// each slot holds the top of its entry's hash beside the entry's number, so
// a miss rarely reads an entry. Words that settings name are permanent;
// stems of other words are remembered up to `bound` of them. When that is
// reached (full()), those not found since the last time go, and if that
// frees too little, all of them (the clock algorithm's second chance, in one
// sweep). Lives inside a C++ object value-initialised to zero: the zeroes are
// an empty table.
struct WordTable {
    std::uint64_t* slots;  // PyMem_Raw-owned, `capacity` of them: 0 empty, else hash's top | (index + 1)
    std::size_t capacity;  // a power of two, or 0
    WordEntry* entries;    // PyMem_Raw-owned, `count` in use of `room`
    std::size_t count;
    std::size_t room;
    std::size_t remembered;  // entries that are not permanent
    Py_ssize_t bound;        // remembered entries at most between calls; 0 or less: none

    // The index of the entry for `key`, marked used, or -1.
    std::int64_t find(const char* key, Py_ssize_t length, Py_hash_t hash) noexcept;

    // Adds an entry for `key` (absent from the table) with `stem`'s bytes and
    // `value` (a str for them, or null: made when asked for). Its index, or
    // -1 when memory runs out (MemoryError set only if the caller holds the
    // interpreter's lock). Needs no lock when `value` is null.
    std::int64_t add(const char* key, Py_ssize_t length, Py_hash_t hash, const char* stem, Py_ssize_t stem_length,
                     PyObject* value, bool stop, bool permanent, bool final) noexcept;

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
};

Py_hash_t hash_word(const char* key, Py_ssize_t length) noexcept;

}  // namespace lexvale
