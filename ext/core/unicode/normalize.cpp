// Normalisation as Unicode's annex 15 defines it: full decomposition (by the
// generated tables, and Hangul syllables by rule), canonical ordering, then
// canonical composition.
#include "normalize.h"

#include <algorithm>
#include <iterator>
#include <cstdint>

#include "unicode_data.h"

namespace lexvale::core {

namespace {

namespace data = unicode_data;

// Hangul syllables are composed of their jamo by arithmetic.
constexpr char32_t syllable_base = 0xAC00;
// Hangul constants: 588 syllables share each leading consonant, and 11172 syllables lie from
// syllable_base on.
constexpr char32_t leading_base = 0x1100;
constexpr char32_t vowel_base = 0x1161;
constexpr char32_t trailing_base = 0x11A7;
constexpr char32_t leading_count = 19;
constexpr char32_t vowel_count = 21;
constexpr char32_t trailing_count = 28;
constexpr char32_t syllables_per_leading = vowel_count * trailing_count;
constexpr char32_t syllable_count = leading_count * syllables_per_leading;

// NFC's quick-check value sits in the low bits of the flags and NFKC's sits nfkc_qc_shift bits
// higher; both are cut to qc_mask.
int quick_check(const data::Record& record, NormalForm form) noexcept {
    return form == NormalForm::nfc ? record.flags & data::qc_mask : (record.flags >> data::nfkc_qc_shift) & data::qc_mask;
}

std::uint8_t combining_class(char32_t code) noexcept {
    return data::record(code).combining_class;
}

bool decompose_one(char32_t code, NormalForm form, Buffer<char32_t>& out) noexcept {
    // The unsigned subtraction wraps for code points below syllable_base, so one comparison tests
    // the whole range. For example U+AC01 is index 1, which splits into 0x1100, 0x1161 and 0x11A8.
    if (code - syllable_base < syllable_count) {
        char32_t index = code - syllable_base;
        char32_t trailing = trailing_base + index % trailing_count;
        if (!out.push_back(leading_base + index / syllables_per_leading) ||
            !out.push_back(vowel_base + index % syllables_per_leading / trailing_count)) {
            return false;
        }
        // A trailing part equal to trailing_base means the syllable has no trailing consonant, so
        // only two jamo are appended.
        return trailing == trailing_base || out.push_back(trailing);
    }
    const data::Record& record = data::record(code);
    // The table's decomposition is appended as it stands, with no further lookup, so the generated
    // data must hold full decompositions.
    std::size_t at = form == NormalForm::nfc ? record.canonical_at : record.compatibility_at;
    std::size_t length = form == NormalForm::nfc ? record.canonical_length : record.compatibility_length;
    return length == 0 ? out.push_back(code) : out.append(data::pool + at, length);
}

// Canonical ordering: each run of non-starters sorted by combining class,
// stably. A short run (nearly all) by insertion; a long one by counting its
// classes, so that text of many marks costs no more than its length. False
// when memory for a long run runs out.
bool reorder(char32_t* text, std::size_t length) noexcept {
    // Runs longer than this are counting-sorted. Shorter runs are insertion-sorted, whose cost
    // grows with the square of the run.
    constexpr std::size_t short_run = 32;
    for (std::size_t start = 0; start < length;) {
        if (combining_class(text[start]) == 0) {
            ++start;
            continue;
        }
        std::size_t end = start + 1;
        while (end < length && combining_class(text[end]) != 0) {
            ++end;
        }
        if (end - start > short_run) {
            // Each class is counted at index class + 1, so that after the prefix sums first_of[c]
            // is where class c begins in the run. There are 256 classes, plus one slot for the
            // shift.
            std::size_t first_of[257] = {};
            for (std::size_t i = start; i < end; ++i) {
                ++first_of[combining_class(text[i]) + 1];
            }
            for (std::size_t rank = 1; rank < 257; ++rank) {
                first_of[rank] += first_of[rank - 1];
            }
            Buffer<char32_t> sorted;
            if (!sorted.reserve(end - start)) {
                return false;
            }
            // The run's copy here only sets the buffer's length. The loop below then overwrites
            // every slot, in text order, which keeps marks of equal class stable.
            sorted.append(text + start, end - start);  // room enough: only its length is set here
            for (std::size_t i = start; i < end; ++i) {
                sorted[first_of[combining_class(text[i])]++] = text[i];
            }
            std::copy(sorted.begin(), sorted.end(), text + start);
        } else {
            // Insertion sort. The strict `>` never moves a mark past one of the same class, which
            // keeps the sort stable as canonical ordering requires.
            for (std::size_t i = start + 1; i < end; ++i) {
                char32_t code = text[i];
                std::uint8_t rank = combining_class(code);
                std::size_t j = i;
                for (; j > start && combining_class(text[j - 1]) > rank; --j) {
                    text[j] = text[j - 1];
                }
                text[j] = code;
            }
        }
        start = end;
    }
    return true;
}

// The primary composite of `first` and `second`, or 0.
char32_t composite(char32_t first, char32_t second) noexcept {
    // Leading consonant plus vowel. For example 0x1100 and 0x1161 give 0xAC00.
    if (first - leading_base < leading_count && second - vowel_base < vowel_count) {
        return syllable_base + ((first - leading_base) * vowel_count + second - vowel_base) * trailing_count;
    }
    // A syllable with no trailing consonant (index divisible by 28) plus a trailing jamo from
    // 0x11A8 to 0x11C2. The `- 1` makes trailing_base itself wrap and fail the test. For example
    // 0xAC00 and 0x11A8 give 0xAC01.
    if (first - syllable_base < syllable_count && (first - syllable_base) % trailing_count == 0 &&
        second - trailing_base - 1 < trailing_count - 1) {
        return first + (second - trailing_base);
    }
    // A code point fits in 21 bits, so the key orders by first and then second. data::pairs must
    // be sorted by this key for lower_bound to work.
    std::uint64_t key = static_cast<std::uint64_t>(first) << 21 | second;
    const data::Pair* end = data::pairs + std::size(data::pairs);
    const data::Pair* found =
        std::lower_bound(data::pairs, end, key, [](const data::Pair& pair, std::uint64_t wanted) { return pair.key < wanted; });
    return found != end && found->key == key ? found->composite : 0;
}

// Canonical composition of text[0..length) in place; its new length.
std::size_t compose(char32_t* text, std::size_t length) noexcept {
    // `kept` is the write position and is never ahead of `i`. `starter` is the index, among kept
    // code points, of the last starter; it is none until one appears, so leading marks never
    // compose.
    constexpr std::size_t none = SIZE_MAX;
    std::size_t starter = none;
    int last_class = 0;  // of the last code point kept after the starter
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        int rank = combining_class(code);
        if (starter != none) {
            // Not blocked: nothing stands between them, or only marks of lower classes.
            bool reachable = kept == starter + 1 || (last_class != 0 && last_class < rank);
            char32_t joined = reachable ? composite(text[starter], code) : 0;
            if (joined != 0) {
                text[starter] = joined;
                continue;
            }
        }
        // A starter that did not combine becomes the new starter, and whatever preceded it can no
        // longer compose.
        if (rank == 0) {
            starter = kept;
        }
        last_class = rank;
        text[kept++] = code;
    }
    return kept;
}

}  // namespace

// False both for a mark that follows a higher class (out of canonical order) and for a quick-check
// answer of no or maybe.
bool surely_normal(const char32_t* text, std::size_t length, NormalForm form) noexcept {
    std::uint8_t last_class = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < 0x80) {
            last_class = 0;  // ASCII is normal in every form, and a starter
            continue;
        }
        const data::Record& record = data::record(text[i]);
        if ((record.combining_class != 0 && last_class > record.combining_class) ||
            quick_check(record, form) != data::qc_yes) {
            return false;
        }
        last_class = record.combining_class;
    }
    return true;
}

bool decompose(const char32_t* text, std::size_t length, NormalForm form, Buffer<char32_t>& out) noexcept {
    // Only the part appended here is reordered; what `out` already held stays as it was.
    std::size_t start = out.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (!decompose_one(text[i], form, out)) {
            return false;
        }
    }
    return reorder(out.data() + start, out.size() - start);
}

bool normalize(const char32_t* text, std::size_t length, NormalForm form, Buffer<char32_t>& out) noexcept {
    std::size_t start = out.size();
    if (!decompose(text, length, form, out)) {
        return false;
    }
    // Composition works in place and only ever shortens the text, so shrinking to start plus the
    // new length drops the leftover tail.
    out.shrink(start + compose(out.data() + start, out.size() - start));
    return true;
}

bool starts_segment(char32_t code, NormalForm form) noexcept {
    const data::Record& record = data::record(code);
    return record.combining_class == 0 && quick_check(record, form) == data::qc_yes;
}

bool decomposes_to_mark(char32_t code, NormalForm form) noexcept {
    // A Hangul syllable decomposes to its leading consonant, which is a starter.
    if (code - syllable_base < syllable_count) {
        return false;  // a leading consonant first
    }
    const data::Record& record = data::record(code);
    std::size_t at = form == NormalForm::nfc ? record.canonical_at : record.compatibility_at;
    std::size_t length = form == NormalForm::nfc ? record.canonical_length : record.compatibility_length;
    // Only the first code point of the decomposition is looked at, or `code` itself when it has
    // none.
    return combining_class(length == 0 ? code : data::pool[at]) != 0;
}

unsigned combining_class_of(char32_t code) noexcept {
    return combining_class(code);
}

const char* unicode_version() noexcept {
    return data::version;
}

}  // namespace lexvale::core
