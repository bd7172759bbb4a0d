// The default grammar's words: runs of letters and digits with the marks (and
// the joiners a language keeps) written on them, joined by apostrophes and,
// between digits, by a point or a comma; or a Han ideograph or a Hiragana
// character alone, with its marks. Everything else parts words. The package's
// default pattern says the same as a regular expression.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unicode/char_classes.h"

namespace lexvale::core {

// The classes of the Latin-1 characters, at hand for the most common text.
struct Latin1Classes {
    std::uint16_t bits[256];
    constexpr Latin1Classes() : bits() {
        for (char32_t code = 0; code < 256; ++code) {
            bits[code] = char_record(code).bits;
        }
    }
};
inline constexpr Latin1Classes latin1_classes;

inline std::uint16_t classes_of(char32_t code) noexcept {
    return code < 256 ? latin1_classes.bits[code] : char_record(code).bits;
}

// Whether a word starts at a character of these classes.
inline bool starts_word(std::uint16_t classes) noexcept {
    return (classes & (char_word | char_single)) != 0;
}

// The end of the word that starts at data[start] (where starts_word holds).
// `typographic_apostrophe_too`: U+2019 joins as "'" does (in text read before
// its apostrophes are unified).
template <typename Char>
std::size_t word_end(const Char* data, std::size_t length, std::size_t start, bool typographic_apostrophe_too) noexcept {
    auto is_word = [&](std::size_t i) { return i < length && (classes_of(data[i]) & char_word); };
    auto is_digit = [&](std::size_t i) { return i < length && (classes_of(data[i]) & char_digit); };
    auto inside = [&](std::size_t i) { return i < length && (classes_of(data[i]) & (char_mark | char_joiner)); };
    auto apostrophe = [&](std::size_t i) {
        return i < length && (data[i] == '\'' || (typographic_apostrophe_too && data[i] == 0x2019));
    };
    std::size_t i = start;
    if (!(classes_of(data[i]) & char_word)) {
        for (++i; i < length && (classes_of(data[i]) & char_mark); ++i) {
        }
        return i;
    }
    for (;;) {
        while (is_word(i)) {
            ++i;
        }
        for (;;) {
            if (inside(i)) {
                while (inside(i)) {
                    ++i;
                }
            } else if (i < length && (classes_of(data[i]) & char_digit_separator) && i > 0 && is_digit(i - 1) &&
                       is_digit(i + 1)) {
                ++i;
            } else {
                break;
            }
            while (is_word(i)) {
                ++i;
            }
        }
        if (apostrophe(i) && is_word(i + 1)) {
            ++i;
            continue;
        }
        return i;
    }
}

}  // namespace lexvale::core
