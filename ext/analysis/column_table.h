// ColumnTable: the features one counting call met, by their UTF-8 bytes, each
// given the next column as it is first met, so that the call collects its
// vocabulary with no Python object and no lock per feature. Owned by the
// call; works without the interpreter's lock.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../binding/buffer.h"
#include "word_table.h"

namespace lexvale {

class ColumnTable {
public:
    ColumnTable() noexcept : seed_(word_hash_seed()) {}

    // The column of `feature`, the next one where the table lacks it; -1
    // when memory runs out (no error set: the lock may not be held).
    std::int64_t column(const char* feature, std::size_t size) noexcept {
        std::uint64_t hash = hash_of(feature, size);
        if (!slots_.empty()) {
            std::size_t mask = slots_.size() - 1;
            std::size_t first = hash & mask;
            for (std::size_t slot = first;; slot = (slot + 1) & mask) {
                std::uint32_t taken = slots_[slot];
                if (taken == 0) {
                    // Text chosen to collide under the fast hash makes
                    // long probes: the interpreter's keyed hash from then on.
                    if (((slot - first) & mask) > long_probe && !keyed_) {
                        keyed_ = true;
                        if (!rehash(slots_.size())) {
                            return -1;
                        }
                        hash = hash_of(feature, size);
                    }
                    break;
                }
                const Entry& entry = entries_[taken - 1];
                if (entry.hash == hash && entry.size == size &&
                    std::memcmp(bytes_.data() + entry.at, feature, size) == 0) {
                    return static_cast<std::int64_t>(taken - 1);
                }
            }
        }
        // Slots hold an entry's index + 1 in 32 bits: more features than
        // that are refused as memory would be.
        if (entries_.size() >= UINT32_MAX - 1) {
            return -1;
        }
        if ((entries_.size() + 1) * 2 > slots_.size() && !rehash(slots_.empty() ? 1024 : 2 * slots_.size())) {
            return -1;
        }
        if (!bytes_.append(feature, size)) {
            return -1;
        }
        if (!entries_.push_back({hash, bytes_.size() - size, size})) {
            bytes_.resize(bytes_.size() - size);
            return -1;
        }
        place(entries_.size() - 1);
        return static_cast<std::int64_t>(entries_.size() - 1);
    }

    std::size_t size() const noexcept { return entries_.size(); }

    const char* data(std::size_t column) const noexcept { return bytes_.data() + entries_[column].at; }
    std::size_t length(std::size_t column) const noexcept { return entries_[column].size; }

    // Forgets the features given the columns from `size` on. Emptying the
    // slots of the last features added, the last first, leaves every other
    // feature's probe as it was: none of their probes crossed a slot that
    // was empty when they were placed (a rehash places them in their order).
    void truncate(std::size_t size) noexcept {
        std::size_t mask = slots_.size() - 1;
        for (std::size_t index = entries_.size(); index > size; --index) {
            std::size_t slot = entries_[index - 1].hash & mask;
            while (slots_[slot] != index) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = 0;
        }
        if (size < entries_.size()) {
            bytes_.resize(entries_[size].at);
            entries_.resize(size);
        }
    }

private:
    struct Entry {
        std::uint64_t hash;
        std::size_t at;  // in bytes_
        std::size_t size;
    };

    static constexpr std::size_t long_probe = 128;

    std::uint64_t hash_of(const char* feature, std::size_t size) const noexcept {
        return static_cast<std::uint64_t>(keyed_ ? Py_HashBuffer(feature, static_cast<Py_ssize_t>(size))
                                                 : fast_word_hash(feature, size, seed_));
    }

    void place(std::size_t index) noexcept {
        std::size_t mask = slots_.size() - 1;
        std::size_t slot = entries_[index].hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = static_cast<std::uint32_t>(index + 1);
    }

    // `size` slots, every entry placed again in its order (hashed again
    // where the hash changed). Where memory runs out the table is left
    // unusable, as is the call that owns it.
    bool rehash(std::size_t size) noexcept {
        slots_.clear();
        if (!slots_.resize(size, 0)) {
            return false;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            entry.hash = hash_of(bytes_.data() + entry.at, entry.size);
            place(i);
        }
        return true;
    }

    std::uint64_t seed_;
    bool keyed_ = false;
    davuzod::Buffer<Entry> entries_;  // by column
    davuzod::Buffer<std::uint32_t> slots_;  // an entry's index + 1, or 0 for an empty slot
    davuzod::Buffer<char> bytes_;
};

}  // namespace lexvale
