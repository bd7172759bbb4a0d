// Lower case as str.lower gives it (Unicode's full case mapping, the final
// sigma decided in context), and Turkish's dotted and dotless i.
#pragma once

#include <cstddef>

#include "../buffer.h"

namespace lexvale::core {

struct CaseRules {
    bool dotted_i = false;  // "I" is "ı", "İ" is "i", and an "I" with a dot above after marks below is "i"
};

// Appends `text` in lower case to `out`. A capital sigma is final where it
// ends a word of `text` (the context ends with `text`: pass a word to decide
// it within the word). False when memory runs out.
bool lower(const char32_t* text, std::size_t length, CaseRules rules, Buffer<char32_t>& out) noexcept;

// Turkish: the lower case of the capital at text[at] where its dot above
// follows it after marks below only (`dot` is then where the dot is), else 0.
char32_t dotted_capital_lower(const char32_t* text, std::size_t length, std::size_t at, std::size_t& dot) noexcept;

// How many code points lower() makes of `code` where it stands alone (a
// capital sigma and Turkish's i: one).
std::size_t lower_width(char32_t code, CaseRules rules) noexcept;

}  // namespace lexvale::core
