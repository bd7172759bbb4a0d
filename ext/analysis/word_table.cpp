// The analysis pass's table of prepared words.
#include "word_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lexvale {

namespace {

// The index starts at this many slots, and a table's first entry array, if it has no bound, at
// half as many: that is as many entries as the half-full index then admits.
constexpr std::size_t smallest_capacity = 64;
// A table that remembers up to its bound reserves room for that many entries
// at once, up to this many: their pages are touched only as words come, and
// the entries are never copied to a larger array on the way.
constexpr std::size_t reserved_entries = 1 << 16;
// A slot's low 32 bits hold its entry's number plus one and its high 32 bits hold the hash's top,
// so a table holds fewer than 2**32 - 1 entries, which add() checks.
constexpr std::uint64_t index_bits = 0xFFFFFFFFu;

// The tag is the hash's upper 32 bits. A taken slot is never 0 even when the tag is 0, because the
// number beside it starts at 1.
std::uint64_t tag_of(Py_hash_t hash) noexcept {
    return static_cast<std::uint64_t>(hash) & ~index_bits;
}

// Most words are 4 to 16 bytes: compared as two overlapping loads each.
bool same_bytes(const char* a, const char* b, std::size_t length) noexcept {
    // The two loads overlap and cover every byte: for length 10 they read bytes 0-7 and 2-9.
    // Lengths under 4 and over 16 go to memcmp.
    if (length >= 8 && length <= 16) {
        return detail::load64(a) == detail::load64(b) && detail::load64(a + length - 8) == detail::load64(b + length - 8);
    }
    if (length >= 4 && length < 8) {
        return detail::load32(a) == detail::load32(b) && detail::load32(a + length - 4) == detail::load32(b + length - 4);
    }
    return std::memcmp(a, b, length) == 0;
}

// Puts entry `index` into the index (which has room).
void place(WordTable& table, std::size_t index) noexcept {
    // Linear probing from hash & mask to the first empty slot. Entries are never removed one at a
    // time (forget() and rekey() rebuild the whole index), so no slot needs a deleted marker, and
    // the loop ends because add() keeps the index at most half full.
    Py_hash_t hash = table.entries[index].hash;
    std::size_t mask = table.capacity - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    std::size_t probe = 0;
    while (table.slots[slot] != 0) {
        slot = (slot + 1) & mask;
        ++probe;
    }
    table.slots[slot] = tag_of(hash) | (index + 1);
    if (probe > WordTable::long_probe) {
        table.crowded = true;
    }
}

// Rebuilds the index at `capacity` slots; false when memory runs out (the table is unchanged).
bool reindex(WordTable& table, std::size_t capacity) noexcept {
    // Zeroed memory is an index of empty slots. On failure the old index stays in place.
    auto* fresh = static_cast<std::uint64_t*>(PyMem_RawCalloc(capacity, sizeof(std::uint64_t)));
    if (fresh == nullptr) {
        davuzod::report_no_memory();
        return false;
    }
    // The old index is freed only once the new one exists. Entries are placed again from their
    // stored hashes, without hashing again.
    PyMem_RawFree(std::exchange(table.slots, fresh));
    table.capacity = capacity;
    for (std::size_t i = 0; i < table.count; ++i) {
        place(table, i);
    }
    return true;
}

// Hashes every word again with the interpreter's keyed hash (SipHash, whose
// collisions cannot be found without the secret) and rebuilds the index.
// Entries keep their numbers.
void rekey(WordTable& table) noexcept {
    // `keyed` is set first so that table.hash() gives Py_HashBuffer's value for every entry that
    // follows.
    table.keyed = true;
    for (std::size_t i = 0; i < table.count; ++i) {
        WordEntry& entry = table.entries[i];
        entry.hash = table.hash(entry.key_data(), entry.key_length);
    }
    // Every hash changed, so the index is emptied and refilled at the same capacity. `crowded` is
    // cleared afterwards, and `keyed` keeps add() and forget() from rekeying a second time.
    std::memset(table.slots, 0, table.capacity * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < table.count; ++i) {
        place(table, i);
    }
    table.crowded = false;
}

}  // namespace

std::uint64_t word_hash_seed() noexcept {
    // Reads only the process's secret: no lock needed.
    static constexpr char purpose[] = "lexvale word table";
    return static_cast<std::uint64_t>(Py_HashBuffer(purpose, sizeof purpose - 1));
}

std::int64_t WordTable::find(const char* key, Py_ssize_t length, Py_hash_t hash) noexcept {
    if (capacity == 0) {
        return -1;
    }
    std::uint64_t tag = tag_of(hash);
    std::size_t mask = capacity - 1;
    std::size_t first = static_cast<std::size_t>(hash) & mask;
    for (std::size_t slot = first;; slot = (slot + 1) & mask) {
        std::uint64_t held = slots[slot];
        if (held == 0) {
            // The run's length is taken modulo the capacity so that it holds across the wrap: with
            // 64 slots, first 60 and slot 2 give (2 - 60) & 63 = 6. Only the fast hash marks
            // crowding; the next add() then rekeys.
            if (((slot - first) & mask) > long_probe && !keyed) {
                crowded = true;
            }
            return -1;
        }
        // A slot whose tag differs is passed without reading its entry.
        if ((held & ~index_bits) != tag) {
            continue;
        }
        std::size_t index = (held & index_bits) - 1;
        WordEntry& entry = entries[index];
        if (entry.key_length == length && same_bytes(entry.key_data(), key, static_cast<std::size_t>(length))) {
            if (!entry.used) {
                entry.used = true;
            }
            return static_cast<std::int64_t>(index);
        }
    }
}

std::int64_t WordTable::add(const char* key, Py_ssize_t length, const char* stem, Py_ssize_t stem_length,
                            PyObject* value, bool stop, bool permanent, bool final) noexcept {
    // Capping key and stem at INT32_MAX / 2 each keeps their sum inside int32_t, and the count cap
    // keeps index + 1 inside 32 bits.
    if (length > INT32_MAX / 2 || stem_length > INT32_MAX / 2 || count >= index_bits - 1) {
        davuzod::report_no_memory();
        return -1;
    }
    // This keeps the index at most half full: with 64 slots and 32 entries, 2 * 33 = 66 > 64 grows
    // it to 128. The first add() makes 64 slots.
    if (2 * (count + 1) > capacity && !reindex(*this, capacity == 0 ? smallest_capacity : 2 * capacity)) {
        return -1;
    }
    if (count == room) {
        std::size_t grown = 2 * room;
        if (room == 0) {
            // The first array holds bound + 1 entries, capped at reserved_entries and at least 32;
            // with bound 1000 that is 1001. Later growth doubles. Realloc may move the entries, so
            // a WordEntry reference held across add() can dangle, while indexes stay good.
            grown = bound > 0 ? std::min(static_cast<std::size_t>(bound) + 1, reserved_entries) : smallest_capacity / 2;
            grown = std::max(grown, smallest_capacity / 2);
        }
        auto* moved = static_cast<WordEntry*>(PyMem_RawRealloc(entries, grown * sizeof(WordEntry)));
        if (moved == nullptr) {
            davuzod::report_no_memory();
            return -1;
        }
        entries = moved;
        room = grown;
    }
    // Key and stem bytes lie back to back, inline when their sum fits in `bytes` and on the raw
    // heap otherwise.
    WordEntry fresh{};
    auto size = static_cast<std::size_t>(length + stem_length);
    char* storage = fresh.bytes;
    if (size > sizeof(fresh.bytes)) {
        storage = fresh.heap = static_cast<char*>(PyMem_RawMalloc(size));
        if (storage == nullptr) {
            davuzod::report_no_memory();
            return -1;
        }
    }
    std::memcpy(storage, key, static_cast<std::size_t>(length));
    std::memcpy(storage + length, stem, static_cast<std::size_t>(stem_length));
    // The hash is computed again with the table's current hashing rather than taken from the
    // caller, so a stored hash always matches the mode.
    fresh.hash = hash(key, length);
    fresh.value = Py_XNewRef(value);
    fresh.key_length = static_cast<std::int32_t>(length);
    fresh.stem_length = static_cast<std::int32_t>(stem_length);
    fresh.stop = stop;
    fresh.permanent = permanent;
    fresh.final = final;
    std::size_t index = count++;
    entries[index] = fresh;
    place(*this, index);
    // Permanent entries do not count toward the bound that full() checks.
    remembered += permanent ? 0 : 1;
    // The rekey runs after the new entry is placed and keeps entry numbers, so the index returned
    // still names it.
    if (crowded && !keyed) {
        rekey(*this);
    }
    return static_cast<std::int64_t>(index);
}

bool WordTable::set_stem(WordEntry& entry, const char* stem, Py_ssize_t stem_length) noexcept {
    if (stem_length > INT32_MAX / 2) {
        davuzod::report_no_memory();
        return false;
    }
    auto size = static_cast<std::size_t>(entry.key_length + stem_length);
    // The key stays where it is unless the storage changes. A sum that now fits inline moves the
    // key out of its heap block, and a larger sum copies the key into a new block.
    if (size <= sizeof(entry.bytes)) {
        if (entry.heap != nullptr) {
            std::memcpy(entry.bytes, entry.heap, static_cast<std::size_t>(entry.key_length));
            PyMem_RawFree(std::exchange(entry.heap, nullptr));
        }
    } else {
        char* storage = static_cast<char*>(PyMem_RawMalloc(size));
        if (storage == nullptr) {
            davuzod::report_no_memory();
            return false;
        }
        std::memcpy(storage, entry.key_data(), static_cast<std::size_t>(entry.key_length));
        PyMem_RawFree(std::exchange(entry.heap, storage));
    }
    std::memcpy(const_cast<char*>(entry.key_data()) + entry.key_length, stem, static_cast<std::size_t>(stem_length));
    entry.stem_length = static_cast<std::int32_t>(stem_length);
    // Marked final, so value_of() does not fold these bytes again.
    entry.final = true;
    return true;
}

bool WordTable::full() const noexcept {
    // With no bound, a call may still hold up to transient_words (4096) remembered entries.
    std::size_t most = bound > 0 ? static_cast<std::size_t>(bound) : transient_words;
    return remembered >= most;
}

bool WordTable::forget(davuzod::Buffer<PyObject*>& buried) noexcept {
    std::size_t found = 0;
    std::size_t valued = 0;
    for (std::size_t i = 0; i < count; ++i) {
        found += !entries[i].permanent && entries[i].used;
        valued += !entries[i].permanent && entries[i].value != nullptr;
    }
    // The stems found since the last time keep their place, unless they are
    // most of the bound; the settings' words always stay.
    bool keep_found = bound > 0 && 2 * found <= static_cast<std::size_t>(bound);
    // Room is reserved before anything changes, so a failure leaves the table whole and the
    // push_back below cannot fail.
    if (!buried.reserve(buried.size() + valued)) {
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        WordEntry& entry = entries[i];
        bool keep = entry.permanent || (keep_found && entry.used);
        // Every entry's mark is cleared, kept ones too, so the next sweep judges only the words
        // found after this one.
        entry.used = false;
        if (!keep) {
            // Values are handed to `buried` because releasing them needs the interpreter's lock.
            // The key bytes are freed at once.
            if (entry.value != nullptr) {
                buried.push_back(entry.value);
            }
            PyMem_RawFree(entry.heap);
            continue;
        }
        // Kept entries slide down in order, so their indexes change; callers forget only between
        // words.
        entries[kept++] = entry;
    }
    count = kept;
    remembered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        remembered += entries[i].permanent ? 0 : 1;
    }
    // The capacity never shrinks here. The index is rebuilt over the compacted entries.
    std::memset(slots, 0, capacity * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < count; ++i) {
        place(*this, i);
    }
    if (crowded && !keyed) {
        rekey(*this);
    }
    return true;
}

void WordTable::clear_marks() noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].mark = 0;
    }
}

void WordTable::clear() noexcept {
    // Only `seed` and `bound` survive, so the emptied table takes words again at once. Values are
    // released here, under the lock.
    WordEntry* old = std::exchange(entries, nullptr);
    std::size_t old_count = std::exchange(count, 0);
    room = 0;
    remembered = 0;
    keyed = false;
    crowded = false;
    PyMem_RawFree(std::exchange(slots, nullptr));
    capacity = 0;
    for (std::size_t i = 0; i < old_count; ++i) {
        PyMem_RawFree(old[i].heap);
        Py_XDECREF(old[i].value);
    }
    PyMem_RawFree(old);
}

}  // namespace lexvale
