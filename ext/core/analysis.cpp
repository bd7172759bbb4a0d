// The analysis of text to tokens: each piece of text prepared and cut into
// words, each word's result found among the settings' words, remembered, or
// stemmed by libstemmer (and folded), and each token handed over at once.
#include "analysis.h"

#include <libstemmer.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "fold.h"
#include "grammar.h"
#include "utf8.h"

namespace lexvale::core {

namespace {

// Words longer than this many bytes are stemmed each time, not remembered.
constexpr std::size_t longest_remembered = 256;
// What a worker's table keeps of its memory when it starts afresh.
constexpr std::size_t kept_table_bytes = 16 << 20;

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t typographic_apostrophe = 0x2019;

std::uint64_t table_seed(const void* owner) noexcept {
    // Each table hashes its own way, so that words chosen to collide in one collide in no other.
    return reinterpret_cast<std::uintptr_t>(owner) * 0x9E3779B97F4A7C15ull ^ 0xD6E8FEB86659FD93ull;
}

}  // namespace

Analysis::Analysis(const Settings& settings) noexcept
    : settings_(settings), stemmer_(sb_stemmer_new(settings.algorithm, "UTF_8")), remembered_(table_seed(this)) {}

Analysis::~Analysis() {
    if (stemmer_ != nullptr) {
        sb_stemmer_delete(stemmer_);
    }
}

// fold_bytes_ holds `word` (UTF-8) folded.
bool Analysis::folded(const char* word, std::size_t size) noexcept {
    fold_in_.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(word);
    for (std::size_t at = 0; at < size;) {
        char32_t code = 0;
        std::size_t length = decode_utf8(bytes, size, at, code);
        if (length == 0) {
            code = 0xFFFD;  // libstemmer's own output is UTF-8; this is not reached
            length = 1;
        }
        if (!fold_in_.push_back(code)) {
            return false;
        }
        at += length;
    }
    fold_out_.clear();
    fold_bytes_.clear();
    return fold(fold_in_.data(), fold_in_.size(), settings_.preparing.normalize, settings_.preparing.form,
                fold_scratch_, fold_out_) &&
           encode_utf8(fold_out_.data(), fold_out_.size(), fold_bytes_);
}

// Starts the worker's table afresh with the settings' words, so that a word
// is looked up once, in one table; memory past what a table of usual words
// takes is given back.
bool Analysis::remember_settings() noexcept {
    settings_remembered_ = false;
    remembered_.clear_keeping(kept_table_bytes);
    const StringTable& entries = settings_.entries;
    for (std::size_t i = 0; i < entries.count(); ++i) {
        const StringTable::Entry& entry = entries.entry(i);
        if (remembered_.add(entries.key(entry), entry.key_size, entries.value(entry), entry.value_size, entry.flags) < 0) {
            return false;
        }
    }
    settings_remembered_ = true;
    return true;
}

bool Analysis::result_of(const char* word, std::size_t size, const char*& result, std::size_t& result_size) noexcept {
    if (!settings_remembered_ && !remember_settings()) {
        return false;
    }
    std::ptrdiff_t at = remembered_.find(word, size);
    if (at < 0 && size > longest_remembered) {
        // A word this long is rarely met again: stemmed each time, it takes no room in the table.
        const sb_symbol* stem = sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol*>(word), static_cast<int>(size));
        if (stem == nullptr) {
            return false;
        }
        const char* stem_bytes = reinterpret_cast<const char*>(stem);
        std::size_t stem_size = static_cast<std::size_t>(sb_stemmer_length(stemmer_));
        if (settings_.fold_accents) {
            if (!folded(stem_bytes, stem_size)) {
                return false;
            }
            stem_bytes = fold_bytes_.data();
            stem_size = fold_bytes_.size();
        }
        if (!long_result_.assign(stem_bytes, stem_size)) {
            return false;
        }
        result = long_result_.data();
        result_size = long_result_.size();
        return true;
    }
    if (at < 0) {
        const sb_symbol* stem = sb_stemmer_stem(stemmer_, reinterpret_cast<const sb_symbol*>(word), static_cast<int>(size));
        if (stem == nullptr) {
            return false;
        }
        const char* stem_bytes = reinterpret_cast<const char*>(stem);
        std::size_t stem_size = static_cast<std::size_t>(sb_stemmer_length(stemmer_));
        if (settings_.fold_accents) {
            if (!folded(stem_bytes, stem_size)) {
                return false;
            }
            stem_bytes = fold_bytes_.data();
            stem_size = fold_bytes_.size();
        }
        std::size_t met = remembered_.count() - settings_.entries.count();
        if (met >= settings_.cache_bound && !remember_settings()) {
            return false;
        }
        at = remembered_.add(word, size, stem_bytes, stem_size, 0);
        if (at < 0) {
            return false;
        }
    }
    const StringTable::Entry& entry = remembered_.entry(static_cast<std::size_t>(at));
    result = (entry.flags & dropped_word) ? nullptr : remembered_.value(entry);
    result_size = entry.value_size;
    return true;
}

// Words of a piece of ASCII found straight from its bytes, as the
// preparation would find them: ASCII is in every normal form, holds nothing
// to drop, and lower-cases a letter at a time (but for Turkish's I, and the
// Irish mutations, which take the whole preparation).
bool Analysis::ascii_words(const unsigned char* piece, std::size_t size, std::size_t base) noexcept {
    bool lowercase = settings_.preparing.lowercase;
    for (std::size_t i = 0; i < size;) {
        if (!starts_word(classes_of(piece[i]))) {
            ++i;
            continue;
        }
        std::size_t end = word_end(piece, size, i, false);
        FoundWord word{base + i, base + end, found_bytes_.size(), end - i};
        if (!found_bytes_.reserve(found_bytes_.size() + word.size)) {
            return false;
        }
        for (std::size_t k = i; k < end; ++k) {
            char32_t code = piece[k];
            found_bytes_.push_back(static_cast<char>(lowercase && code - 'A' < 26 ? code | 0x20 : code));
        }
        if (!found_.push_back(word)) {
            return false;
        }
        i = end;
    }
    return true;
}

// Whether the preparation of a piece's words is each character's own lower
// case (and the apostrophe unified): it holds nothing to drop, no lower case
// of several characters or that needs context, nothing that may be outside
// the normal form (but what the form only makes separators of).
bool Analysis::quick_piece() const noexcept {
    const Preparing& preparing = settings_.preparing;
    std::uint16_t unsure = !preparing.normalize ? 0
                           : preparing.form == NormalForm::nfc ? char_nfc_unsure : char_nfkc_unsure;
    std::uint16_t harmless = !preparing.normalize ? 0
                             : preparing.form == NormalForm::nfc ? char_nfc_harmless : char_nfkc_harmless;
    for (char32_t code : codes_) {
        if (code < 0x80) {
            continue;
        }
        std::uint16_t classes = classes_of(code);
        if ((classes & (char_ignorable | char_surrogate)) ||
            ((classes & char_joiner) && !preparing.kept_joiners.has(code)) ||
            (preparing.lowercase && (classes & char_special)) || ((classes & unsure) && !(classes & harmless))) {
            return false;
        }
    }
    return true;
}

// The words of a quick piece (in codes_), each lower-cased a character at a time.
bool Analysis::quick_words() noexcept {
    const Preparing& preparing = settings_.preparing;
    const char32_t* codes = codes_.data();
    std::size_t size = codes_.size();
    for (std::size_t i = 0; i < size;) {
        if (!starts_word(classes_of(codes[i]))) {
            ++i;
            continue;
        }
        std::size_t end = word_end(codes, size, i, preparing.normalize);
        FoundWord word{i, end, found_bytes_.size(), 0};
        for (std::size_t k = i; k < end; ++k) {
            char32_t code = codes[k];
            if (code == typographic_apostrophe && preparing.normalize) {
                code = '\'';
            } else if (preparing.lowercase) {
                char32_t lowered = code < 0x80 ? (code - 'A' < 26 ? code | 0x20 : code) : char_record(code).lower;
                code = lowered != 0 ? lowered : code;
            }
            if (!encode_utf8(code, found_bytes_)) {
                return false;
            }
        }
        word.size = found_bytes_.size() - word.at;
        if (!found_.push_back(word)) {
            return false;
        }
        i = end;
    }
    return true;
}

Status Analysis::tokenize(const char* text, std::size_t size, TokenSink sink, void* context, bool lenient) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const Preparing& preparing = settings_.preparing;
    bool ascii_allowed = !preparing.case_rules.dotted_i && preparing.mutation_letters.count == 0;
    std::size_t position = 0;
    for (std::size_t start = 0; start < size;) {
        found_.clear();
        found_bytes_.clear();
        // A piece of ASCII: its words found from its bytes, their places in bytes already.
        std::size_t at = start;
        bool ascii = ascii_allowed;
        for (; ascii && at < size; ++at) {
            if (bytes[at] >= 0x80) {
                ascii = false;
            } else if (at - start >= piece_codes && (classes_of(bytes[at]) & char_space)) {
                break;
            }
        }
        bool in_bytes = ascii;
        if (ascii) {
            if (!ascii_words(bytes + start, at - start, start)) {
                return Status::no_memory;
            }
        } else {
            codes_.clear();
            byte_at_.clear();
            at = start;
            while (at < size) {
                char32_t code = 0;
                std::size_t length = decode_utf8(bytes, size, at, code);
                if (length == 0) {
                    if (!lenient) {
                        return Status::not_utf8;
                    }
                    code = replacement_character;
                    length = 1;
                }
                if (codes_.size() >= piece_codes && may_cut_before(code)) {
                    break;
                }
                if (!codes_.push_back(code) || !byte_at_.push_back(at)) {
                    return Status::no_memory;
                }
                at += length;
            }
            bool found = !byte_at_.push_back(at) ? false
                         : ascii_allowed && quick_piece()
                             ? quick_words()
                             : preparer_.words(codes_.data(), codes_.size(), preparing, found_, found_bytes_);
            if (!found) {
                return Status::no_memory;
            }
        }
        for (const FoundWord& word : found_) {
            const char* key = found_bytes_.data() + word.at;
            if (word.size > INT_MAX) {
                return Status::too_long;  // longer than libstemmer takes
            }
            const char* result = nullptr;
            std::size_t result_size = 0;
            if (!result_of(key, word.size, result, result_size)) {
                return Status::no_memory;
            }
            std::size_t first_byte = in_bytes ? word.start : byte_at_[word.start];
            std::size_t end_byte = in_bytes ? word.end : byte_at_[word.end];
            Token token{result, result_size, first_byte, end_byte, position++, false};
            if (result == nullptr) {
                continue;  // dropped, its position kept
            }
            if (!sink(context, token)) {
                return Status::stopped;
            }
            if (!settings_.keep_original) {
                continue;
            }
            // The word prepared, folded as the stems are, beside a stem it is not.
            const char* original = key;
            std::size_t original_size = word.size;
            if (settings_.fold_accents) {
                if (!folded(key, word.size)) {
                    return Status::no_memory;
                }
                original = fold_bytes_.data();
                original_size = fold_bytes_.size();
            }
            if (original_size == result_size && std::memcmp(original, result, result_size) == 0) {
                continue;
            }
            token.text = original;
            token.size = original_size;
            token.original = true;
            if (!sink(context, token)) {
                return Status::stopped;
            }
        }
        start = at;
    }
    return Status::done;
}

}  // namespace lexvale::core
