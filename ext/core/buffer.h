// Buffer: the core's growable array of trivially copyable items, whose growth
// says when memory runs out instead of ending the process (the core is built
// without exceptions, and its hosts report the failure each in its own way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace lexvale::core {

template <typename Item>
class Buffer {
    static_assert(std::is_trivially_copyable_v<Item>);

public:
    Buffer() noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(items_); }

    Item* data() noexcept { return items_; }
    const Item* data() const noexcept { return items_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Item& operator[](std::size_t at) noexcept { return items_[at]; }
    const Item& operator[](std::size_t at) const noexcept { return items_[at]; }
    Item* begin() noexcept { return items_; }
    Item* end() noexcept { return items_ + size_; }
    const Item* begin() const noexcept { return items_; }
    const Item* end() const noexcept { return items_ + size_; }

    // Room for `wanted` items; false when memory runs out.
    [[gnu::noinline]] bool reserve(std::size_t wanted) noexcept {
        if (wanted <= capacity_) {
            return true;
        }
        std::size_t grown = capacity_ < 16 ? 16 : capacity_ + capacity_ / 2;
        if (grown < wanted) {
            grown = wanted;
        }
        if (grown > PTRDIFF_MAX / sizeof(Item)) {
            return false;
        }
        auto* moved = static_cast<Item*>(std::realloc(items_, grown * sizeof(Item)));
        if (moved == nullptr) {
            return false;
        }
        items_ = moved;
        capacity_ = grown;
        return true;
    }

    bool push_back(Item item) noexcept {
        if (size_ == capacity_ && !reserve(size_ + 1)) [[unlikely]] {
            return false;
        }
        items_[size_++] = item;
        return true;
    }

    bool append(const Item* items, std::size_t count) noexcept {
        if (count == 0) {
            return true;
        }
        if (count > PTRDIFF_MAX / sizeof(Item) - size_ || !reserve(size_ + count)) {
            return false;
        }
        std::memcpy(items_ + size_, items, count * sizeof(Item));
        size_ += count;
        return true;
    }

    // Shorter only: the items past `size` go.
    void shrink(std::size_t size) noexcept {
        if (size < size_) {
            size_ = size;
        }
    }

    void clear() noexcept { size_ = 0; }

    std::size_t capacity() const noexcept { return capacity_; }

    // Empty, with its memory given back.
    void release() noexcept {
        std::free(items_);
        items_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Sets the contents to `count` items from `items`.
    bool assign(const Item* items, std::size_t count) noexcept {
        clear();
        return append(items, count);
    }

    void swap(Buffer& other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    Item* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace lexvale::core
