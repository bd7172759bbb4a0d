// Accent folding of stems: the diacritics taken off letters, so that "café"
// and "cafe" meet. The marks removed are those of the combining diacritical
// blocks; letters written with a stroke ("ø", "ł") have no decomposition and
// stay. The package's pure-Python chain folds alike; the blocks are its.
#pragma once

#include <cstddef>

#include "buffer.h"
#include "unicode/normalize.h"

namespace lexvale::core {

// Appends `word` folded to `out`, in normal form `form` (NFC where `normalize`
// is false); false when memory runs out. `scratch` is the caller's.
bool fold(const char32_t* word, std::size_t length, bool normalize, NormalForm form, Buffer<char32_t>& scratch,
          Buffer<char32_t>& out) noexcept;

}  // namespace lexvale::core
