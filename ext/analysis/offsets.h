// Offsets (or column numbers) kept as int32 while they fit, as Arrow's and
// scikit-learn's arrays hold them, and as int64 from the first that does not
// (converted once): what fits is never held twice, nor at 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../binding/buffer.h"

namespace lexvale {

struct Offsets {
    davuzod::Buffer<std::int32_t> narrow;
    davuzod::Buffer<std::int64_t> wide;
    bool large = false;

    // All as int64 from now on; false when memory runs out.
    bool widen() noexcept {
        if (large) {
            return true;
        }
        if (!wide.resize(narrow.size())) {
            return false;
        }
        for (std::size_t i = 0; i < narrow.size(); ++i) {
            wide[i] = narrow[i];
        }
        narrow.release_memory();
        large = true;
        return true;
    }

    bool push_back(std::int64_t offset) noexcept {
        if (!large && offset > INT32_MAX && !widen()) {
            return false;
        }
        return large ? wide.push_back(offset) : narrow.push_back(static_cast<std::int32_t>(offset));
    }

    std::size_t size() const noexcept { return large ? wide.size() : narrow.size(); }

    std::int64_t back() const noexcept { return large ? wide.back() : narrow.back(); }

    // Back to the first `count` (shrinking: no allocation).
    void shrink(std::size_t count) noexcept {
        if (large) {
            wide.resize(count);
        } else {
            narrow.resize(count);
        }
    }

    const void* data() const noexcept { return large ? static_cast<const void*>(wide.data()) : narrow.data(); }
};

}  // namespace lexvale
