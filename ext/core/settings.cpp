// Building settings: every word of them prepared, the stop words' other
// spellings found, and the words' results made (folded as stems are).
#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "data/language_data.h"
#include "fold.h"
#include "utf8.h"

namespace lexvale::core {

namespace {

using language_data::Language;

// A word's spellings past this many are not listed: it gives only itself and
// how the algorithm reads it.
constexpr std::size_t spellings_listed = 256;

// Finds the language whose algorithm name equals `algorithm` by a linear scan with strcmp. It
// returns null when none matches, which build_settings and has_stop_list both treat as no such
// algorithm.
const Language* language_of(const char* algorithm) noexcept {
    for (const Language& language : language_data::languages) {
        if (std::strcmp(language.algorithm, algorithm) == 0) {
            return &language;
        }
    }
    return nullptr;
}

// Appends each code to `list` in order, without clearing it first. It returns false as soon as the
// list is full (sixteen codes), and the codes before that one stay added.
bool fill(CodeList& list, const char32_t* codes, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (!list.add(codes[i])) {
            return false;
        }
    }
    return true;
}

// Decodes `size` bytes of UTF-8 into `out`, replacing what it held. It returns false when
// decode_utf8 reports a length of zero or memory runs out; zero bytes give an empty `out` and
// true.
bool decode(const char* word, std::size_t size, Buffer<char32_t>& out) noexcept {
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    for (std::size_t at = 0; at < size;) {
        char32_t code = 0;
        std::size_t length = decode_utf8(bytes, size, at, code);
        if (length == 0 || !out.push_back(code)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The working state of one build.
class Builder {
public:
    // Keeps references only, so the request, settings, language and error must outlive the
    // builder; build_settings makes it a temporary for a single call.
    Builder(const SettingsRequest& request, Settings& settings, const Language& language, SettingsError& error) noexcept
        : request_(request), settings_(settings), language_(language), error_(error) {}

    // Fills settings.entries in two passes. First come the fixed words that are not also stop
    // words, with their stem (or themselves) as value and flag 0. Then come the stop words, with
    // an empty value and the dropped_word flag. Keys are always prepared words; only stems are
    // folded, and only when fold_accents asks. A false return from a failed add or encoding sets
    // no message.
    bool build() noexcept {
        if (!add_fixed() || !add_dropped()) {
            return false;
        }
        for (std::size_t i = 0; i < fixed_.count(); ++i) {
            const StringTable::Entry& entry = fixed_.entry(i);
            if (dropped_.find(fixed_.key(entry), entry.key_size) >= 0) {
                continue;  // a stop word stays one, protected or not
            }
            const char* result = fixed_.value(entry);
            std::size_t size = entry.value_size;
            // The stem is decoded, folded with the request's normal form and re-encoded into
            // folded_bytes_. The next fixed word overwrites that buffer, so `result` points there
            // only until the add below.
            if (request_.fold_accents) {
                if (!decode(result, size, codes_)) {
                    return fail("an override's stem is not UTF-8");
                }
                folded_.clear();
                folded_bytes_.clear();
                if (!fold(codes_.data(), codes_.size(), request_.normalize, request_.form, scratch_, folded_) ||
                    !encode_utf8(folded_.data(), folded_.size(), folded_bytes_)) {
                    return false;
                }
                result = folded_bytes_.data();
                size = folded_bytes_.size();
            }
            // The table reports a failed add with a negative index.
            if (settings_.entries.add(fixed_.key(entry), entry.key_size, result, size, 0) < 0) {
                return false;
            }
        }
        for (std::size_t i = 0; i < dropped_.count(); ++i) {
            const StringTable::Entry& entry = dropped_.entry(i);
            if (settings_.entries.add(dropped_.key(entry), entry.key_size, "", 0, dropped_word) < 0) {
                return false;
            }
        }
        return true;
    }

private:
    // Writes the formatted message into error_.message, cut to its size, and returns false so a
    // caller can `return fail(...)`. Failures that return false without it leave the message as it
    // was.
    template <typename... Values>
    bool fail(const char* format, Values... values) noexcept {
        std::snprintf(error_.message, sizeof error_.message, format, values...);
        return false;
    }

    // prepared_ holds `word` (UTF-8) prepared as the analysis prepares words.
    bool prepare(const char* word, std::size_t size) noexcept {
        if (!decode(word, size, codes_)) {
            return fail("a word of the settings is not UTF-8");
        }
        prepared_codes_.clear();
        prepared_.clear();
        return preparer_.word(codes_.data(), codes_.size(), settings_.preparing, prepared_codes_) &&
               encode_utf8(prepared_codes_.data(), prepared_codes_.size(), prepared_);
    }

    // Adds the key only when it is absent, and an existing key counts as success. So the first
    // value put for a key stays, and the order of put calls decides which of two values wins.
    static bool put(StringTable& table, const char* key, std::size_t size, const char* value, std::size_t value_size) noexcept {
        return table.find(key, size) >= 0 || table.add(key, size, value, value_size, 0) >= 0;
    }

    // Overrides, then protected words, which win: a protected word is itself.
    bool add_fixed() noexcept {
        // Overrides are keyed by their prepared form. Two override words that prepare alike,
        // differing only in case for instance, must give byte-equal stems, or the build fails
        // naming the prepared key.
        for (std::size_t i = 0; i < request_.override_words.count; ++i) {
            if (!prepare(request_.override_words.words[i], request_.override_words.sizes[i])) {
                return false;
            }
            const char* stem = request_.override_stems.words[i];
            std::size_t stem_size = request_.override_stems.sizes[i];
            std::ptrdiff_t at = overrides_.find(prepared_.data(), prepared_.size());
            if (at >= 0) {
                const StringTable::Entry& entry = overrides_.entry(static_cast<std::size_t>(at));
                if (entry.value_size != stem_size || std::memcmp(overrides_.value(entry), stem, stem_size) != 0) {
                    return fail("overrides give '%.*s' two stems", static_cast<int>(prepared_.size()), prepared_.data());
                }
                continue;
            }
            if (overrides_.add(prepared_.data(), prepared_.size(), stem, stem_size, 0) < 0) {
                return false;
            }
        }
        // Protected words enter fixed_, with themselves as value, before any override does. So the
        // put below skips an override whose key is protected.
        for (std::size_t i = 0; i < request_.protected_words.count; ++i) {
            if (!prepare(request_.protected_words.words[i], request_.protected_words.sizes[i]) ||
                !put(fixed_, prepared_.data(), prepared_.size(), prepared_.data(), prepared_.size())) {
                return false;
            }
        }
        for (std::size_t i = 0; i < overrides_.count(); ++i) {
            const StringTable::Entry& entry = overrides_.entry(i);
            if (!put(fixed_, overrides_.key(entry), entry.key_size, overrides_.value(entry), entry.value_size)) {
                return false;
            }
        }
        return true;
    }

    // The stop word's prepared form is dropped whatever fixed_ holds; only its other spellings are
    // checked against fixed_. Spellings are sought only for a language with readings, and they
    // depend on prepared_codes_ as prepare just left it.
    bool add_stop_word(const char* word, std::size_t size) noexcept {
        if (!prepare(word, size) || !put(dropped_, prepared_.data(), prepared_.size(), "", 0)) {
            return false;
        }
        return language_.reading_count == 0 || add_spellings();
    }

    // The other spellings of the word in prepared_codes_, which the algorithm
    // reads as it reads the word, unless a protected or overridden word.
    bool add_spellings() noexcept {
        // The word as the algorithm reads it: each written character replaced, in the table's order.
        read_.assign(prepared_codes_.data(), prepared_codes_.size());
        // Each reading rewrites every occurrence of its written character in the output of the
        // readings before it. So a later reading can rewrite what an earlier one produced.
        for (std::size_t r = 0; r < language_.reading_count; ++r) {
            const auto& reading = language_.readings[r];
            if (!decode(reading.read, std::strlen(reading.read), reading_)) {
                return false;
            }
            replaced_.clear();
            for (char32_t code : read_) {
                bool fine = code == reading.written ? replaced_.append(reading_.data(), reading_.size())
                                                    : replaced_.push_back(code);
                if (!fine) {
                    return false;
                }
            }
            read_.swap(replaced_);
        }
        // counts[i]: the spellings of read[i:], each position taking its own
        // character or a written one whose reading starts there.
        std::size_t length = read_.size();
        // One slot per position plus one for the end; the end slot counts the single empty
        // spelling.
        counts_.clear();
        for (std::size_t i = 0; i <= length; ++i) {
            if (!counts_.push_back(0)) {
                return false;
            }
        }
        counts_[length] = 1;
        // Filled from the end: a position's count is the next position's count plus, for each
        // reading matching there, the count after the match. The sum is capped at 257, so it
        // cannot overflow. For a three-character read_ with one two-character match at position 0,
        // the counts from the end are 1, 1, 1, and the start gets 1 + 1 = 2.
        for (std::size_t i = length; i-- > 0;) {
            std::size_t count = counts_[i + 1];
            for (std::size_t r = 0; r < language_.reading_count; ++r) {
                std::size_t after = 0;
                if (reads_at(r, i, after)) {
                    count = count + counts_[after] > spellings_listed ? spellings_listed + 1 : count + counts_[after];
                }
            }
            counts_[i] = count > spellings_listed ? spellings_listed + 1 : count;
        }
        // Past 256 spellings, only read_ itself is added, beside the prepared word already
        // dropped.
        if (counts_[0] > spellings_listed) {
            return add_spelling(read_.data(), read_.size());
        }
        // spell_from follows the same choices the counts did, so it calls add_spelling counts_[0]
        // times. One of those spellings is read_ itself, with every position taking its own
        // character.
        spelling_.clear();
        return spell_from(0);
    }

    // Whether reading `r` of the table reads as read_[at:] begins; `after` its end there.
    bool reads_at(std::size_t r, std::size_t at, std::size_t& after) noexcept {
        // The reading is decoded into reading_ again on every call, overwriting it; a decoding
        // failure counts as no match.
        const auto& reading = language_.readings[r];
        if (!decode(reading.read, std::strlen(reading.read), reading_)) {
            return false;
        }
        if (at + reading_.size() > read_.size() ||
            !std::equal(reading_.begin(), reading_.end(), read_.data() + at)) {
            return false;
        }
        after = at + reading_.size();
        return true;
    }

    // Spellings of read_[at:] after spelling_, each added. The recursion
    // goes only through the places where a reading may stand in for the
    // text (no more than eight along any spelling, with 256 spellings at
    // most), not through every character.
    bool spell_from(std::size_t at) noexcept {
        // Every successful return cuts spelling_ back to `mark`, so the caller finds its prefix
        // unchanged. Characters before the first position where some reading matches are copied
        // straight on, without recursion.
        std::size_t mark = spelling_.size();
        for (;; ++at) {
            if (at == read_.size()) {
                bool added = add_spelling(spelling_.data(), spelling_.size());
                spelling_.shrink(mark);
                return added;
            }
            bool branches = false;
            for (std::size_t r = 0; r < language_.reading_count && !branches; ++r) {
                std::size_t after = 0;
                branches = reads_at(r, at, after);
            }
            if (branches) {
                break;
            }
            if (!spelling_.push_back(read_[at])) {
                return false;
            }
        }
        // At a branch, the character itself is tried first, then each matching reading's written
        // character in table order. Between tries the spelling is cut back to `branch`.
        std::size_t branch = spelling_.size();
        if (!spelling_.push_back(read_[at]) || !spell_from(at + 1)) {
            return false;
        }
        spelling_.shrink(branch);
        for (std::size_t r = 0; r < language_.reading_count; ++r) {
            std::size_t after = 0;
            if (!reads_at(r, at, after)) {
                continue;
            }
            if (!spelling_.push_back(language_.readings[r].written) || !spell_from(after)) {
                return false;
            }
            spelling_.shrink(branch);
        }
        spelling_.shrink(mark);
        return true;
    }

    // Encodes into spelled_, which each call overwrites. Because put ignores a key already
    // dropped, a spelling that several stop words share is stored once.
    bool add_spelling(const char32_t* codes, std::size_t length) noexcept {
        spelled_.clear();
        if (!encode_utf8(codes, length, spelled_)) {
            return false;
        }
        if (fixed_.find(spelled_.data(), spelled_.size()) >= 0) {
            return true;  // a protected or overridden spelling stays so
        }
        return put(dropped_, spelled_.data(), spelled_.size(), "", 0);
    }

    // The snowball choice needs the language's own list, read up to its null entry; the listed
    // choice takes the request's words; any other choice adds no stop words. Prefix words, unlike
    // stop words, are put unprepared, exactly as the table holds them. They are also skipped when
    // fixed, so a protected prefix word is not dropped.
    bool add_dropped() noexcept {
        if (request_.stop_words == StopWords::snowball) {
            if (language_.stop_words == nullptr) {
                return fail("'%s' has no built-in stop list", language_.algorithm);
            }
            for (const char* const* word = language_.stop_words; *word != nullptr; ++word) {
                if (!add_stop_word(*word, std::strlen(*word))) {
                    return false;
                }
            }
        } else if (request_.stop_words == StopWords::listed) {
            for (std::size_t i = 0; i < request_.stop_list.count; ++i) {
                if (!add_stop_word(request_.stop_list.words[i], request_.stop_list.sizes[i])) {
                    return false;
                }
            }
        }
        // drop_prefix_words is tested before each entry is read, so when it is false the list is
        // never touched.
        for (const char* const* word = language_.prefix_words; request_.drop_prefix_words && *word != nullptr; ++word) {
            std::size_t size = std::strlen(*word);
            if (fixed_.find(*word, size) < 0 && !put(dropped_, *word, size, "", 0)) {
                return false;
            }
        }
        return true;
    }

    const SettingsRequest& request_;
    Settings& settings_;
    const Language& language_;
    SettingsError& error_;
    // The preparer and every buffer below are reused from word to word. Each helper's output holds
    // only until the next call that writes the same buffer.
    Preparer preparer_;
    // overrides_ maps prepared override words to stems. fixed_ maps prepared protected and
    // overridden words to their results. dropped_ holds prepared stop words, their spellings and
    // prefix words, all with empty values.
    StringTable overrides_;
    StringTable fixed_;
    StringTable dropped_;
    Buffer<char32_t> codes_;
    Buffer<char32_t> prepared_codes_;
    Buffer<char> prepared_;
    Buffer<char32_t> read_;
    Buffer<char32_t> reading_;
    Buffer<char32_t> replaced_;
    Buffer<std::size_t> counts_;
    Buffer<char32_t> spelling_;
    Buffer<char> spelled_;
    Buffer<char32_t> scratch_;
    Buffer<char32_t> folded_;
    Buffer<char> folded_bytes_;
};

// Only lower-case a to z count, which is enough because resolve_language lowers the tag first.
bool is_ascii_letter(char c) noexcept {
    return (c >= 'a' && c <= 'z');
}

bool is_ascii_alnum(char c) noexcept {
    return is_ascii_letter(c) || (c >= '0' && c <= '9');
}

// Binary search over language_data::names, which lower_bound needs sorted in the comparator's
// order. The comparator weighs only the first `size` bytes of `name`, so a subtag can be looked up
// inside a longer tag: named("pt_br", 2) looks for the name "pt". The final check demands an exact
// length, so a one-byte "p" never matches a longer name.
const Language* named(const char* name, std::size_t size) noexcept {
    const auto* end = std::end(language_data::names);
    const auto* found = std::lower_bound(std::begin(language_data::names), end, name,
                                         [size](const language_data::Name& entry, const char* wanted) {
                                             return std::strncmp(entry.name, wanted, size) < 0 ||
                                                    (std::strncmp(entry.name, wanted, size) == 0 &&
                                                     std::strlen(entry.name) < size);
                                         });
    if (found == end || std::strlen(found->name) != size || std::strncmp(found->name, name, size) != 0) {
        return nullptr;
    }
    return &language_data::languages[found->language];
}

// Whether every character of part[0:size] is a word character (ASCII ones: no other is in a locale tag) or in `also`.
bool word_characters(const char* part, std::size_t size, const char* also) noexcept {
    if (size == 0) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (!is_ascii_alnum(part[i]) && part[i] != '_' && std::strchr(also, part[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

// The language subtag of a lower-case locale tag of more than a subtag
// ("pt-br", "pt_br.utf-8", "sr_rs@latin"): its place and size, or false.
bool locale_language(const char* tag, std::size_t size, std::size_t& subtag) noexcept {
    const char* end = tag + size;
    // A modifier after '@' must be all word characters. A codeset after '.', searched for only
    // before the '@', may also hold '-', so "pt_br.utf-8" passes with codeset "utf-8".
    const char* at = static_cast<const char*>(std::memchr(tag, '@', size));
    if (at != nullptr && !word_characters(at + 1, static_cast<std::size_t>(end - at - 1), "")) {
        return false;
    }
    const char* stop = at != nullptr ? at : end;
    const char* dot = static_cast<const char*>(std::memchr(tag, '.', static_cast<std::size_t>(stop - tag)));
    if (dot != nullptr && !word_characters(dot + 1, static_cast<std::size_t>(stop - dot - 1), "-")) {
        return false;
    }
    const char* tag_end = dot != nullptr ? dot : stop;
    std::size_t language = 0;
    // The language subtag runs to the first '-' or '_' before the codeset, and must be two or
    // three lower-case letters.
    while (tag + language < tag_end && tag[language] != '-' && tag[language] != '_') {
        ++language;
    }
    if (language < 2 || language > 3) {
        return false;
    }
    for (std::size_t i = 0; i < language; ++i) {
        if (!is_ascii_letter(tag[i])) {
            return false;
        }
    }
    // A bare subtag such as "pt" makes this false and the call fails, since resolve_language has
    // already tried it as a whole name.
    bool more = tag + language < tag_end || dot != nullptr || at != nullptr;
    // Each later part is a separator followed by at least one letter or digit, so "pt-" and
    // "pt__br" fail. Tracing "sr_rs@latin": the modifier "latin" passes, there is no codeset, the
    // subtag "sr" has two letters and the part "_rs" passes. So subtag becomes 2 and the result is
    // true.
    for (const char* part = tag + language; part < tag_end;) {
        const char* next = part + 1;  // past the separator
        const char* part_end = next;
        while (part_end < tag_end && *part_end != '-' && *part_end != '_') {
            ++part_end;
        }
        if (part_end == next) {
            return false;
        }
        for (const char* c = next; c < part_end; ++c) {
            if (!is_ascii_alnum(*c)) {
                return false;
            }
        }
        part = part_end;
    }
    subtag = language;
    return more;
}

}  // namespace

// Lower-cases ASCII A to Z into a 64-byte copy; a name of 64 bytes or more gives null. It then
// tries the whole name and, failing that, a locale tag's language subtag. "PT_BR.UTF-8" becomes
// "pt_br.utf-8", is not a name, and is looked up by its first two bytes. It returns the language's
// algorithm name, or null.
const char* resolve_language(const char* name, std::size_t size) noexcept {
    char lowered[64];
    if (size >= sizeof lowered) {
        return nullptr;
    }
    for (std::size_t i = 0; i < size; ++i) {
        char c = name[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    }
    lowered[size] = '\0';
    if (const Language* language = named(lowered, size)) {
        return language->algorithm;
    }
    std::size_t subtag = 0;
    if (locale_language(lowered, size, subtag)) {
        const Language* language = named(lowered, subtag);
        return language != nullptr ? language->algorithm : nullptr;
    }
    return nullptr;
}

namespace {

// Holds each language's algorithm name, in the order of language_data::languages, built at compile
// time. names() zero-initialises the array, so the extra last slot stays null and ends the list.
struct AlgorithmNames {
    const char* names[std::size(language_data::languages) + 1];
    constexpr AlgorithmNames() : names() {
        for (std::size_t i = 0; i < std::size(language_data::languages); ++i) {
            names[i] = language_data::languages[i].algorithm;
        }
    }
};
constexpr AlgorithmNames algorithm_list;

}  // namespace

// The returned list lasts for the whole program and ends with a null pointer.
const char* const* algorithm_names() noexcept {
    return algorithm_list.names;
}

bool has_stop_list(const char* algorithm) noexcept {
    const Language* language = language_of(algorithm);
    return language != nullptr && language->stop_words != nullptr;
}

bool build_settings(const SettingsRequest& request, Settings& settings, SettingsError& error) noexcept {
    const Language* language = language_of(request.algorithm);
    if (language == nullptr || std::strlen(request.algorithm) >= Settings::algorithm_capacity) {
        std::snprintf(error.message, sizeof error.message, "no algorithm '%s'", request.algorithm);
        return false;
    }
    std::memcpy(settings.algorithm, request.algorithm, std::strlen(request.algorithm) + 1);
    Preparing& preparing = settings.preparing;
    preparing.lowercase = request.lowercase;
    preparing.normalize = request.normalize;
    preparing.form = request.form;
    preparing.case_rules.dotted_i = language->dotted_i;
    if (!fill(preparing.kept_joiners, language->kept_joiners, language->kept_joiner_count) ||
        !fill(preparing.mutation_letters, language->mutation_letters, language->mutation_letter_count) ||
        !fill(preparing.mutated_vowels, language->mutated_vowels, language->mutated_vowel_count)) {
        std::snprintf(error.message, sizeof error.message, "the rules of '%s' hold too many letters", request.algorithm);
        return false;
    }
    settings.fold_accents = request.fold_accents;
    settings.keep_original = request.keep_original;
    settings.cache_bound = request.cache_bound;
    return Builder(request, settings, *language, error).build();
}

}  // namespace lexvale::core
