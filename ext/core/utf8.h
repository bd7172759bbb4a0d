// UTF-8 in and out, strict as the interpreter's decoder is: no overlong form,
// no surrogate, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer.h"

namespace lexvale::core {

// The code point at bytes[at] in `code`, and its length in bytes; 0 for bytes that are not UTF-8.
inline std::size_t decode_utf8(const unsigned char* bytes, std::size_t size, std::size_t at, char32_t& code) noexcept {
    // `at` must be below `size`, since this byte is read before any check.
    unsigned char first = bytes[at];
    if (first < 0x80) {
        code = first;
        return 1;
    }
    // Lead bytes 0x80 to 0xC1 give length 0. They are either continuation bytes or the starts of
    // overlong two-byte forms. Lead bytes above 0xF4 could only encode past U+10FFFF.
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > size) {
        return 0;
    }
    // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t value = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = bytes[at + i];
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length; anything less is overlong. For example E0 80
    // 80 decodes to 0, below 0x800, and is refused.
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    code = value;
    return length;
}

// The length is chosen by range alone, from one byte below 0x80 to four bytes from 0x10000 on.
inline bool encode_utf8(char32_t code, Buffer<char>& out) noexcept {
    char bytes[4];
    std::size_t size = 0;
    if (code < 0x80) {
        bytes[size++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[size++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[size++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[size++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes[size++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[size++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[size++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out.append(bytes, size);
}

inline bool encode_utf8(const char32_t* text, std::size_t length, Buffer<char>& out) noexcept {
    // Room for the worst case, four bytes per code point, is reserved up front. The ASCII path
    // relies on this when it leaves push_back's result unchecked.
    if (!out.reserve(out.size() + 4 * length)) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < 0x80) {
            out.push_back(static_cast<char>(text[i]));
        } else if (!encode_utf8(text[i], out)) {
            return false;
        }
    }
    return true;
}

}  // namespace lexvale::core
