// Folding: the word decomposed, its diacritics dropped, and composed again.
#include "fold.h"

#include "unicode/unicode_data.h"

namespace lexvale::core {

namespace {

// True when the code point lies in one of the inclusive [low, high] ranges, found by a linear
// scan.
bool is_diacritic(char32_t code) noexcept {
    for (const auto& range : unicode_data::diacritic_ranges) {
        if (code >= range[0] && code <= range[1]) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool fold(const char32_t* word, std::size_t length, bool normalize, NormalForm form, Buffer<char32_t>& scratch,
          Buffer<char32_t>& out) noexcept {
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i) {
        ascii = word[i] < 0x80;
    }
    // An ASCII word has no decomposition and no diacritics, so it is appended unchanged.
    if (ascii) {
        return out.append(word, length);
    }
    // Decomposed for NFKC only when normalizing to NFKC is asked for, else as for NFC.
    NormalForm decomposed_as = normalize && form == NormalForm::nfkc ? NormalForm::nfkc : NormalForm::nfc;
    scratch.clear();
    if (!decompose(word, length, decomposed_as, scratch)) {
        return false;
    }
    // Compacts in place, moving each code point that is not a diacritic to the front.
    std::size_t kept = 0;
    for (char32_t code : scratch) {
        if (!is_diacritic(code)) {
            scratch[kept++] = code;
        }
    }
    // Nothing was dropped, so the word goes out as given, not recomposed.
    if (kept == scratch.size()) {
        return out.append(word, length);
    }
    scratch.shrink(kept);
    return lexvale::core::normalize(scratch.data(), kept, normalize ? form : NormalForm::nfc, out);
}

}  // namespace lexvale::core
