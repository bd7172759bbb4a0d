// FeatureTable: a feature's UTF-8 bytes -> what a counting call learnt of it
// (its column, under the call's mark), so that a feature met again is counted
// without a Python object or a look-up in the vocabulary. It works without the
// interpreter's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../core/buffer.h"
#include "word_table.h"

namespace lexvale {

class FeatureTable {
public:
    struct Entry {
        std::uint64_t hash;
        std::size_t at;    // in bytes_
        std::size_t size;
        std::uint32_t mark;  // 0: nothing learnt
        std::uint32_t bits;
    };

    // What a table holds before it starts again empty: what it learnt is
    // only a shortcut, and a corpus of many rare features (long n-grams)
    // would otherwise keep all of them.
    static constexpr std::size_t entry_bound = std::size_t{1} << 21;
    static constexpr std::size_t byte_bound = std::size_t{64} << 20;

    std::uint64_t seed = 0;  // the hash's, set before the first feature

    // The entry of `feature`, added (with nothing learnt) where the table
    // lacks it; good until the next call. Null when memory runs out.
    Entry* entry(const char* feature, std::size_t size) noexcept {
        auto hash = static_cast<std::uint64_t>(fast_word_hash(feature, size, seed));
        if (!slots_.empty()) {
            std::size_t mask = slots_.size() - 1;
            for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
                std::uint32_t taken = slots_[slot];
                if (taken == 0) {
                    break;
                }
                Entry& entry = entries_[taken - 1];
                if (entry.hash == hash && entry.size == size &&
                    std::memcmp(bytes_.data() + entry.at, feature, size) == 0) {
                    return &entry;
                }
            }
        }
        if (entries_.size() >= entry_bound || bytes_.size() + size > byte_bound) {
            clear();
        }
        if ((entries_.size() + 1) * 2 > slots_.size() && !grow()) {
            return nullptr;
        }
        if (!bytes_.append(feature, size) || !entries_.push_back({hash, bytes_.size() - size, size, 0, 0})) {
            return nullptr;
        }
        place(entries_.size() - 1);
        return &entries_[entries_.size() - 1];
    }

    void clear_marks() noexcept {
        for (Entry& entry : entries_) {
            entry.mark = 0;
        }
    }

    std::size_t count() const noexcept { return entries_.size(); }

private:
    void clear() noexcept {
        entries_.clear();
        bytes_.clear();
        for (std::uint32_t& slot : slots_) {
            slot = 0;
        }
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
        std::size_t size = slots_.empty() ? 1024 : 2 * slots_.size();
        core::Buffer<std::uint32_t> bigger;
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

    core::Buffer<Entry> entries_;
    core::Buffer<std::uint32_t> slots_;  // an entry's index + 1, or 0 for an empty slot
    core::Buffer<char> bytes_;
};

}  // namespace lexvale
