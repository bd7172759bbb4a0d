// StringTable: byte strings to byte strings, with a few flags each: the
// core's table of settings' words and of the stems a worker remembers. Open
// addressing over a seeded hash; keys and values live in one arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "buffer.h"

namespace lexvale::core {

class StringTable {
public:
    struct Entry {
        std::uint64_t hash;
        std::size_t key_at;
        std::size_t key_size;
        std::size_t value_at;
        std::size_t value_size;
        unsigned flags;
    };

    explicit StringTable(std::uint64_t seed = 0) noexcept : seed_(seed) {}

    std::size_t count() const noexcept { return entries_.size(); }

    const Entry& entry(std::size_t at) const noexcept { return entries_[at]; }
    const char* key(const Entry& entry) const noexcept { return bytes_.data() + entry.key_at; }
    const char* value(const Entry& entry) const noexcept { return bytes_.data() + entry.value_at; }

    // The entry of `key`, or -1.
    std::ptrdiff_t find(const char* key, std::size_t size) const noexcept {
        if (slots_.empty()) {
            return -1;
        }
        std::uint64_t hash = hash_of(key, size);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            std::uint32_t taken = slots_[slot];
            if (taken == 0) {
                return -1;
            }
            const Entry& entry = entries_[taken - 1];
            if (entry.hash == hash && entry.key_size == size && std::memcmp(bytes_.data() + entry.key_at, key, size) == 0) {
                return static_cast<std::ptrdiff_t>(taken - 1);
            }
        }
    }

    // Adds `key` (which the table does not hold) with `value`; its index, or -1 when memory runs out.
    std::ptrdiff_t add(const char* key, std::size_t size, const char* value, std::size_t value_size,
                       unsigned flags) noexcept {
        if ((entries_.size() + 1) * 2 > slots_.size() && !grow()) {
            return -1;
        }
        Entry entry{hash_of(key, size), bytes_.size(), size, bytes_.size() + size, value_size, flags};
        if (!bytes_.append(key, size) || !bytes_.append(value, value_size) || !entries_.push_back(entry)) {
            return -1;
        }
        place(entries_.size() - 1);
        return static_cast<std::ptrdiff_t>(entries_.size() - 1);
    }

    void clear() noexcept {
        entries_.clear();
        bytes_.clear();
        for (std::uint32_t& slot : slots_) {
            slot = 0;
        }
    }

    // Empty, with its memory given back where it holds more than `kept` bytes.
    void clear_keeping(std::size_t kept) noexcept {
        if (bytes_.capacity() + entries_.capacity() * sizeof(Entry) + slots_.capacity() * 4 <= kept) {
            clear();
            return;
        }
        entries_.release();
        bytes_.release();
        slots_.release();
    }

private:
    // A 64-bit multiply-and-mix hash, seeded, eight bytes at a time.
    std::uint64_t hash_of(const char* key, std::size_t size) const noexcept {
        constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
        std::uint64_t hash = seed_ ^ (size * multiplier);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t block = 0;
            std::memcpy(&block, key + i, 8);
            hash = (hash ^ block) * multiplier;
            hash ^= hash >> 29;
        }
        if (i < size) {
            std::uint64_t block = 0;
            std::memcpy(&block, key + i, size - i);
            hash = (hash ^ block) * multiplier;
            hash ^= hash >> 29;
        }
        hash *= 0xBF58476D1CE4E5B9ull;
        return hash ^ (hash >> 31);
    }

    void place(std::size_t index) noexcept {
        std::size_t mask = slots_.size() - 1;
        std::size_t slot = entries_[index].hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = static_cast<std::uint32_t>(index + 1);
    }

    bool grow() noexcept {
        std::size_t size = slots_.empty() ? 64 : 2 * slots_.size();
        if (size > UINT32_MAX) {
            return false;
        }
        Buffer<std::uint32_t> bigger;
        if (!bigger.reserve(size)) {
            return false;
        }
        for (std::size_t i = 0; i < size; ++i) {
            bigger.push_back(0);
        }
        slots_.swap(bigger);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            place(i);
        }
        return true;
    }

    std::uint64_t seed_;
    Buffer<Entry> entries_;
    Buffer<std::uint32_t> slots_;  // an entry's index + 1, or 0 for an empty slot
    Buffer<char> bytes_;
};

}  // namespace lexvale::core
