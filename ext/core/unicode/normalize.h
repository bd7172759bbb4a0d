// Unicode normalisation (NFC and NFKC) of code points, with the interpreter's
// Unicode data: what unicodedata.normalize gives, without the interpreter.
#pragma once

#include <cstddef>

#include "../buffer.h"

namespace lexvale::core {

enum class NormalForm : unsigned char { nfc, nfkc };

// Whether `text` is surely in `form` (Unicode's quick check); false where it
// may not be, which normalize() then settles.
bool surely_normal(const char32_t* text, std::size_t length, NormalForm form) noexcept;

// Appends `text` in `form` to `out`; false when memory runs out.
bool normalize(const char32_t* text, std::size_t length, NormalForm form, Buffer<char32_t>& out) noexcept;

// Appends the full decomposition of `text` (canonical for NFC, compatibility
// for NFKC), in canonical order, to `out`; false when memory runs out.
bool decompose(const char32_t* text, std::size_t length, NormalForm form, Buffer<char32_t>& out) noexcept;

// Whether text cut right before `code` normalises as its two pieces do: `code`
// is a starter that nothing before it combines with, and that combines with
// nothing before it.
bool starts_segment(char32_t code, NormalForm form) noexcept;

// Whether the decomposition of `code` (canonical for NFC, compatibility for
// NFKC) starts with a combining mark, which may then reach past `code`.
bool decomposes_to_mark(char32_t code, NormalForm form) noexcept;

// The combining class of `code` (0 for a starter).
unsigned combining_class_of(char32_t code) noexcept;

// The version of Unicode the core's data were written from.
const char* unicode_version() noexcept;

}  // namespace lexvale::core
