// Lower case by the generated data, which tools/unicode_tables.py reads off
// str.lower itself: the same mapping and the same final-sigma context.
#include "lowercase.h"

#include <cstdint>

#include "unicode_data.h"

namespace lexvale::core {

namespace {

namespace data = unicode_data;

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
constexpr char32_t capital_i = 'I';
constexpr char32_t capital_i_with_dot = 0x0130;
constexpr char32_t dotless_i = 0x0131;
constexpr char32_t dot_above = 0x0307;

// Reads one bit of the generated record's flags for `code`; each caller passes a single flag such
// as cased or case_ignorable.
bool has(char32_t code, std::uint8_t flag) noexcept {
    return (data::record(code).flags & flag) != 0;
}

// Unicode's Final_Sigma, as str.lower reads it: a cased letter before the
// sigma (case-ignorable ones passed over), and none after it.
bool is_final_sigma(const char32_t* text, std::size_t length, std::size_t at) noexcept {
    // Walks back over case-ignorable code points to the nearest other one. A sigma at the start of
    // `text`, or one preceded only by case-ignorables, is never final, so a lone "Σ" lowers to
    // "σ".
    std::size_t before = at;
    while (before > 0 && has(text[before - 1], data::case_ignorable)) {
        --before;
    }
    if (before == 0 || !has(text[before - 1], data::cased)) {
        return false;
    }
    // The same walk forward: the sigma is final when the text ends after the case-ignorables, or
    // when the next code point is not cased.
    std::size_t after = at + 1;
    while (after < length && has(text[after], data::case_ignorable)) {
        ++after;
    }
    return after == length || !has(text[after], data::cased);
}

// A linear scan of the short generated list of marks below.
bool is_mark_below(char32_t code) noexcept {
    for (char32_t mark : data::marks_below) {
        if (mark == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only the first pair in dotted_capitals whose capital matches decides the result. When 0 is
// returned, `dot` is left as the caller set it.
char32_t dotted_capital_lower(const char32_t* text, std::size_t length, std::size_t at, std::size_t& dot) noexcept {
    for (const auto& pair : data::dotted_capitals) {
        if (pair[0] != text[at]) {
            continue;
        }
        std::size_t next = at + 1;
        while (next < length && is_mark_below(text[next])) {
            ++next;
        }
        // For example "I", a mark below, then U+0307 gives dot = at + 2 and the pair's lower case.
        // Any other code point before the dot, or no dot at all, gives 0.
        if (next < length && text[next] == dot_above) {
            dot = next;
            return pair[1];
        }
        return 0;
    }
    return 0;
}

namespace {

// A record with lower_length 0 lowers to itself. Otherwise it lowers to its run in the pool, which
// may hold more than one code point.
bool lower_one(char32_t code, Buffer<char32_t>& out) noexcept {
    const data::Record& record = data::record(code);
    return record.lower_length == 0 ? out.push_back(code) : out.append(data::pool + record.lower_at, record.lower_length);
}

}  // namespace

bool lower(const char32_t* text, std::size_t length, CaseRules rules, Buffer<char32_t>& out) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        // ASCII is lowered inline. Under dotted_i, "I" is held back so that the Turkish rules
        // below see it. Because char32_t is unsigned, `code - 'A'` wraps for anything below 'A',
        // so only A to Z get bit 0x20 set.
        if (code < 0x80 && !(rules.dotted_i && code == capital_i)) {
            if (!out.push_back(code - 'A' < 26 ? code | 0x20 : code)) {
                return false;
            }
            continue;
        }
        // The sigma is settled before the Turkish rules and the tables, since only its context can
        // choose between the two small forms.
        if (code == capital_sigma) {
            if (!out.push_back(is_final_sigma(text, length, i) ? final_sigma : small_sigma)) {
                return false;
            }
            continue;
        }
        if (rules.dotted_i) {
            std::size_t dot = 0;
            if (char32_t lowered = dotted_capital_lower(text, length, i, dot); lowered != 0) {
                // The marks below stay, the dot goes.
                if (!out.push_back(lowered)) {
                    return false;
                }
                // The marks between the capital and its dot are lowered and kept in order. Setting
                // i to the dot, followed by the loop's ++i, skips the dot itself.
                for (std::size_t mark = i + 1; mark < dot; ++mark) {
                    if (!lower_one(text[mark], out)) {
                        return false;
                    }
                }
                i = dot;
                continue;
            }
            // A Turkish capital with no dot above to consume: "I" becomes dotless "ı" and "İ"
            // becomes plain "i", one code point each.
            if (code == capital_i || code == capital_i_with_dot) {
                if (!out.push_back(code == capital_i ? dotless_i : 'i')) {
                    return false;
                }
                continue;
            }
        }
        if (!lower_one(code, out)) {
            return false;
        }
    }
    return true;
}

// Matches what lower() appends for a lone `code`. The sigma, and under dotted_i the two capitals,
// always give one code point; everything else gives its table length, or 1 when it maps to itself.
std::size_t lower_width(char32_t code, CaseRules rules) noexcept {
    if (code == capital_sigma || (rules.dotted_i && (code == capital_i || code == capital_i_with_dot))) {
        return 1;
    }
    std::size_t length = data::record(code).lower_length;
    return length == 0 ? 1 : length;
}

}  // namespace lexvale::core
