// Reading the tokenizer's arguments into the core's settings.
#include "arguments.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../core/grammar.h"
#include "../core/settings.h"
#include "../core/utf8.h"

namespace lexvale::sqlite {

namespace {

constexpr const char* setting_names[] = {"lowercase", "normalize", "pattern", "stopwords", "protected",
                                         "overrides", "fold_accents", "keep_original", "cache_size"};

// An exact, case-sensitive match: "Lowercase" is not a setting, so as a first argument it would be
// read as a language.
bool is_setting(const char* name) noexcept {
    for (const char* setting : setting_names) {
        if (std::strcmp(setting, name) == 0) {
            return true;
        }
    }
    return false;
}

template <typename... Values>
bool refuse(Refusal& refusal, const char* format, Values... values) noexcept {
    // snprintf cuts a long value at the buffer's end, possibly inside a multi-byte character, so
    // the cut is trimmed back to a whole one.
    std::snprintf(refusal.message, sizeof refusal.message, format, values...);
    end_at_whole_character(refusal.message);
    // Always false, so callers can return refuse(...) directly as their failure.
    return false;
}

bool out_of_memory(Refusal& refusal) noexcept {
    // No message is written: the flag alone tells the caller to answer with out of memory rather
    // than a reason.
    refusal.out_of_memory = true;
    return false;
}

bool equal_ignoring_case(const char* text, const char* lower) noexcept {
    // Only ASCII A to Z in `text` is lowered, and `lower` is compared as it stands, so it must
    // already be lowercase: "NONE" matches "none".
    for (; *text != '\0' && *lower != '\0'; ++text, ++lower) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text | 0x20) : *text;
        if (c != *lower) {
            return false;
        }
    }
    // True only when both strings end together, so "on" does not match "one" and a prefix never
    // counts.
    return *text == *lower;
}

// 1 or 0 for a flag's value (1, true, yes, on; 0, false, no, off, in any case), -1 for anything else.
int flag_of(const char* value) noexcept {
    // Digits pass through the lowering untouched and must match whole, so "01" or " 1" give -1.
    for (const char* yes : {"1", "true", "yes", "on"}) {
        if (equal_ignoring_case(value, yes)) {
            return 1;
        }
    }
    for (const char* no : {"0", "false", "no", "off"}) {
        if (equal_ignoring_case(value, no)) {
            return 0;
        }
    }
    return -1;
}

// The words of `value` parted at white space (as str.split parts them), each
// as a place in `value` and a size.
class Words {
public:
    bool split(const char* value) noexcept {
        words_.clear();
        sizes_.clear();
        // The words kept are pointers into `value` itself, not copies, so `value` must outlive
        // this object and its lists.
        const auto* bytes = reinterpret_cast<const unsigned char*>(value);
        std::size_t size = std::strlen(value);
        std::size_t start = 0;
        bool in_word = false;
        // The loop runs one step past the last byte (at == size), where the end counts as a space,
        // so a final word is closed like any other: "der  die" gives (0, 3) and (5, 3).
        for (std::size_t at = 0; at <= size;) {
            char32_t code = ' ';
            std::size_t length = 1;
            if (at < size) {
                length = core::decode_utf8(bytes, size, at, code);
                // A byte that starts no valid sequence is taken as U+FFFD, one byte long, so the
                // scan always advances.
                if (length == 0) {
                    code = 0xFFFD;
                    length = 1;
                }
            }
            bool space = at == size || (core::classes_of(code) & char_space) != 0;
            if (space && in_word) {
                // Either push failing means memory ran out; build reports that, not a bad value.
                if (!words_.push_back(value + start) || !sizes_.push_back(at - start)) {
                    return false;
                }
            } else if (!space && !in_word) {
                start = at;
            }
            in_word = !space;
            at += length;
        }
        return true;
    }

    // A view of the two buffers, usable while this object lives and until the next split.
    core::WordList list() const noexcept { return {words_.data(), sizes_.data(), words_.size()}; }
    std::size_t count() const noexcept { return words_.size(); }
    const char* word(std::size_t i) const noexcept { return words_[i]; }
    std::size_t size(std::size_t i) const noexcept { return sizes_[i]; }

private:
    core::Buffer<const char*> words_;
    core::Buffer<std::size_t> sizes_;
};

// An integer as Python's int() reads one: blanks around, a sign, digits with single underscores between.
bool integer_of(const char* value, long long& out) noexcept {
    const char* at = value;
    // The same six blanks are skipped here and after the digits.
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' || *at == '\v') {
        ++at;
    }
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') {
        ++at;
    }
    unsigned long long magnitude = 0;
    bool digits = false;
    bool overflow = false;
    for (; *at != '\0'; ++at) {
        if (*at >= '0' && *at <= '9') {
            // Overflow is flagged once the magnitude passes (1 << 62) / 10 before a digit is
            // added, and stays flagged for the remaining digits.
            overflow = overflow || magnitude > (1ull << 62) / 10;
            magnitude = magnitude * 10 + static_cast<unsigned>(*at - '0');
            digits = true;
        } else if (*at == '_' && digits && at[1] >= '0' && at[1] <= '9') {
            // An underscore is skipped only after a digit and before one: "1_000" gives 1000,
            // while "_1", "1_" and "1__0" stop at it and fail the end check.
            continue;
        } else {
            break;
        }
    }
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' || *at == '\v') {
        ++at;
    }
    // Fails on no digits at all ("", "+", "-") or on anything left after the trailing blanks
    // ("12x").
    if (!digits || *at != '\0') {
        return false;
    }
    // An overflowing value is clamped to LLONG_MAX or LLONG_MIN, which build then refuses as
    // outside int's range.
    out = overflow ? (negative ? LLONG_MIN : LLONG_MAX) : negative ? -static_cast<long long>(magnitude)
                                                                   : static_cast<long long>(magnitude);
    return true;
}

// The message of a language no algorithm has: the package's, less its guess at a near name.
bool unknown_language(Refusal& refusal, const char* language) noexcept {
    char listed[400] = "";
    // algorithm_names() is walked up to its null entry, each name joined with ", "; strncat's
    // bound cuts the list rather than run past the buffer.
    for (const char* const* name = core::algorithm_names(); *name != nullptr; ++name) {
        std::strncat(listed, listed[0] != '\0' ? ", " : "", sizeof listed - std::strlen(listed) - 1);
        std::strncat(listed, *name, sizeof listed - std::strlen(listed) - 1);
    }
    return refuse(refusal, "unknown language '%s'. Available algorithms: %s", language, listed);
}

}  // namespace

void end_at_whole_character(char* message) noexcept {
    std::size_t size = std::strlen(message);
    // Back over the bytes of a character that a cut left unfinished.
    std::size_t start = size;
    // Walks back over trailing continuation bytes (10xxxxxx) to find the last lead byte.
    while (start > 0 && (static_cast<unsigned char>(message[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    // Empty text, or continuation bytes only: there is no lead byte to judge, so the text is left
    // as it is.
    if (start == 0) {
        return;
    }
    auto lead = static_cast<unsigned char>(message[start - 1]);
    // The lead byte gives the sequence's length: "a\xE2\x82" backs `start` to 2, and lead 0xE2
    // needs 3 bytes while 2 remain, so the text ends after "a".
    std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // An ASCII lead needs nothing, and a complete sequence is kept.
    if (lead >= 0x80 && size - (start - 1) < needed) {
        message[start - 1] = '\0';
    }
}

bool build(const char* const* arguments, int count, core::Settings& settings, core::Settings& prefixes,
           Refusal& refusal) noexcept {
    core::SettingsRequest request;
    const char* language = "english";
    int first = 0;
    // The first argument is the language unless it names a setting or ngram_range; otherwise the
    // language stays "english" and every argument belongs to a pair.
    if (count > 0 && !is_setting(arguments[0]) && std::strcmp(arguments[0], "ngram_range") != 0) {
        language = arguments[0];
        first = 1;
    }
    // After the language, names and values pair up: ("german", "stopwords") leaves one over, so
    // "stopwords" is named as lacking a value. An odd remainder implies count >= 1, so
    // arguments[count - 1] exists.
    if ((count - first) % 2 != 0) {
        return refuse(refusal, "the setting '%s' has no value (settings are given as name and value)",
                      arguments[count - 1]);
    }
    Words stop_words;
    Words protected_words;
    Words override_pairs;
    core::Buffer<const char*> override_words;
    core::Buffer<std::size_t> override_word_sizes;
    core::Buffer<const char*> override_stems;
    core::Buffer<std::size_t> override_stem_sizes;
    // Starts at the request's default, so a table without cache_size keeps it.
    long long cache_size = static_cast<long long>(request.cache_bound);
    for (int i = first; i < count; i += 2) {
        const char* name = arguments[i];
        const char* value = arguments[i + 1];
        if (std::strcmp(name, "ngram_range") == 0) {
            return refuse(refusal, "ngram_range is not a tokenizer setting: FTS5 matches phrases by the words' positions");
        }
        if (!is_setting(name)) {
            return refuse(refusal,
                          "unknown setting '%s' (settings: lowercase, normalize, pattern, stopwords, protected, "
                          "overrides, fold_accents, keep_original, cache_size)",
                          name);
        }
        // Earlier names sit at the same offsets from `first`, in steps of two, so only names are
        // compared, never values.
        for (int j = first; j < i; j += 2) {
            if (std::strcmp(arguments[j], name) == 0) {
                return refuse(refusal, "the setting '%s' is given twice", name);
            }
        }
        if (std::strcmp(name, "lowercase") == 0 || std::strcmp(name, "fold_accents") == 0 ||
            std::strcmp(name, "keep_original") == 0) {
            // The member set next is chosen by the name's first letter, which differs among the
            // three flag names.
            int flag = flag_of(value);
            if (flag < 0) {
                return refuse(refusal, "%s takes 1 or 0 (true or false, yes or no, on or off), not '%s'", name, value);
            }
            (name[0] == 'l' ? request.lowercase : name[0] == 'f' ? request.fold_accents : request.keep_original) = flag == 1;
        } else if (std::strcmp(name, "normalize") == 0) {
            // "none" turns normalizing off and leaves the form as it was.
            if (equal_ignoring_case(value, "none")) {
                request.normalize = false;
            } else if (equal_ignoring_case(value, "nfc") || equal_ignoring_case(value, "nfkc")) {
                request.form = equal_ignoring_case(value, "nfc") ? core::NormalForm::nfc : core::NormalForm::nfkc;
            } else {
                // The refused value is shown upper-cased and cut to 63 bytes, in the spelling the
                // message uses for NFC and NFKC.
                char upper[64] = "";
                for (std::size_t k = 0; value[k] != '\0' && k + 1 < sizeof upper; ++k) {
                    upper[k] = value[k] >= 'a' && value[k] <= 'z' ? static_cast<char>(value[k] - 32) : value[k];
                }
                return refuse(refusal, "normalize must be 'NFC', 'NFKC' or None, not '%s'", upper);
            }
        } else if (std::strcmp(name, "pattern") == 0) {
            // Every pattern value is refused, whatever it holds.
            return refuse(refusal,
                          "pattern is a Python regular expression, which lexvale's SQLite extension does not run: "
                          "leave it out for the default words, or analyse the text in Python and index the stems");
        } else if (std::strcmp(name, "cache_size") == 0) {
            if (!integer_of(value, cache_size)) {
                return refuse(refusal, "cache_size takes an integer, not '%s'", value);
            }
            // This also catches the clamped result of an overflowing integer.
            if (cache_size < INT_MIN || cache_size > INT_MAX) {
                return refuse(refusal, "cache_size must be between %d and %d, not %s", INT_MIN, INT_MAX, value);
            }
        } else if (std::strcmp(name, "stopwords") == 0) {
            // "none" leaves request.stop_words at its default; any other value is read as a list
            // of words parted by white space.
            if (equal_ignoring_case(value, "snowball")) {
                request.stop_words = core::StopWords::snowball;
            } else if (!equal_ignoring_case(value, "none")) {
                if (!stop_words.split(value)) {
                    return out_of_memory(refusal);
                }
                request.stop_words = core::StopWords::listed;
            }
        } else if (std::strcmp(name, "protected") == 0) {
            if (!protected_words.split(value)) {
                return out_of_memory(refusal);
            }
        } else {
            // Only overrides reaches this branch: every other name in setting_names is tested
            // above.
            if (!override_pairs.split(value)) {
                return out_of_memory(refusal);
            }
            for (std::size_t k = 0; k < override_pairs.count(); ++k) {
                const char* pair = override_pairs.word(k);
                std::size_t size = override_pairs.size(k);
                // The first '=' parts the pair: "a=b=c" gives the word "a" and the stem "b=c".
                const auto* equals = static_cast<const char*>(std::memchr(pair, '=', size));
                // A pair without '=', or with it as its first or last byte ("=x", "x="), has an
                // empty side and is refused.
                if (equals == nullptr || equals == pair || equals == pair + size - 1) {
                    return refuse(refusal, "overrides takes word=stem pairs, not '%.*s'", static_cast<int>(size), pair);
                }
                // For "run=ran": size 7, the word is 3 bytes, the stem 7 - 3 - 1 = 3 bytes
                // starting after '='.
                auto word_size = static_cast<std::size_t>(equals - pair);
                if (!override_words.push_back(pair) || !override_word_sizes.push_back(word_size) ||
                    !override_stems.push_back(equals + 1) || !override_stem_sizes.push_back(size - word_size - 1)) {
                    return out_of_memory(refusal);
                }
            }
        }
    }
    // The language is resolved only after every setting passes, so a bad setting is reported
    // before an unknown language.
    const char* algorithm = core::resolve_language(language, std::strlen(language));
    if (algorithm == nullptr) {
        return unknown_language(refusal, language);
    }
    request.algorithm = algorithm;
    // These lists borrow the Words and buffers above, which point into the argument strings, so
    // all of them must stay alive through both build_settings calls below.
    request.stop_list = stop_words.list();
    request.protected_words = protected_words.list();
    request.override_words = {override_words.data(), override_word_sizes.data(), override_words.size()};
    request.override_stems = {override_stems.data(), override_stem_sizes.data(), override_stems.size()};
    // A negative bound leaves the table unbounded, as the package's cache sizes do.
    request.cache_bound = cache_size < 0 ? SIZE_MAX : static_cast<std::size_t>(cache_size);
    // A failed build_settings with an empty message stands for running out of memory.
    core::SettingsError error;
    if (!core::build_settings(request, settings, error)) {
        return error.message[0] != '\0' ? refuse(refusal, "%s", error.message) : out_of_memory(refusal);
    }
    // A prefix query's last word is never dropped: "the*" begins "their", Irish's "n*" begins "nathair".
    request.keep_original = true;
    // The same request, changed only after the first build: with no stop list, no stop word can
    // drop the prefix word.
    request.stop_words = core::StopWords::none;
    request.drop_prefix_words = false;
    if (!core::build_settings(request, prefixes, error)) {
        return error.message[0] != '\0' ? refuse(refusal, "%s", error.message) : out_of_memory(refusal);
    }
    return true;
}

bool split_arguments(const char* text, std::size_t size, core::Buffer<char>& storage, core::Buffer<std::size_t>& starts,
                     Refusal& refusal) noexcept {
    // Bytes of 0x80 and up count as bareword characters, so UTF-8 words need no quotes.
    auto bareword = [](unsigned char c) {
        return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    // Ends only through a return: at the end of the text, on a refusal, or when memory runs out.
    for (std::size_t at = 0;;) {
        while (at < size && blank(text[at])) {
            ++at;
        }
        if (at == size) {
            return true;
        }
        // Each start is an offset into storage, recorded before the word's bytes; check_function
        // turns the offsets into pointers only once every word is stored.
        if (!starts.push_back(storage.size())) {
            return out_of_memory(refusal);
        }
        char quote = text[at];
        if (quote == '\'' || quote == '"' || quote == '`' || quote == '[') {
            // A bracket closes with ']' and has no doubling; the three quote characters close with
            // themselves.
            char close = quote == '[' ? ']' : quote;
            for (++at;; ++at) {
                if (at == size) {
                    return refuse(refusal, "unterminated string in the tokenizer's settings");
                }
                if (text[at] == close) {
                    // For 'it''s' the result is it's: the first of a doubled quote is skipped and
                    // the second stored.
                    if (close != ']' && at + 1 < size && text[at + 1] == close) {
                        ++at;  // a doubled quote stands for itself
                    } else {
                        ++at;
                        break;
                    }
                }
                // Empty quotes ('') still yield a word, empty but with its NUL.
                if (!storage.push_back(text[at])) {
                    return out_of_memory(refusal);
                }
            }
        } else if (bareword(static_cast<unsigned char>(quote))) {
            while (at < size && bareword(static_cast<unsigned char>(text[at]))) {
                if (!storage.push_back(text[at++])) {
                    return out_of_memory(refusal);
                }
            }
        } else {
            // Anything else, such as ',' or '(', can start neither a bare word nor a quoted one.
            return refuse(refusal, "'%c' in the tokenizer's settings: quote a setting that holds it", quote);
        }
        // The NUL lets each word be read as a C string from its start.
        if (!storage.push_back('\0')) {
            return out_of_memory(refusal);
        }
    }
}

}  // namespace lexvale::sqlite
