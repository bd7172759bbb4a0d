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

// Code points read before a piece is cut at the next white space.
constexpr std::size_t piece_codes = 1 << 16;
constexpr char32_t replacement_character = 0xFFFD;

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

bool Analysis::result_of(const char* word, std::size_t size, const char*& result, std::size_t& result_size) noexcept {
    std::ptrdiff_t at = settings_.entries.find(word, size);
    const StringTable* table = &settings_.entries;
    if (at < 0) {
        table = &remembered_;
        at = remembered_.find(word, size);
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
        if (remembered_.count() >= settings_.cache_bound) {
            remembered_.clear();
        }
        table = &remembered_;
        at = remembered_.add(word, size, stem_bytes, stem_size, 0);
        if (at < 0) {
            return false;
        }
    }
    const StringTable::Entry& entry = table->entry(static_cast<std::size_t>(at));
    result = (entry.flags & dropped_word) ? nullptr : table->value(entry);
    result_size = entry.value_size;
    return true;
}

Status Analysis::tokenize(const char* text, std::size_t size, TokenSink sink, void* context, bool lenient) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t position = 0;
    for (std::size_t start = 0; start < size;) {
        codes_.clear();
        byte_at_.clear();
        std::size_t at = start;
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
            if (codes_.size() >= piece_codes && (classes_of(code) & char_space)) {
                break;
            }
            if (!codes_.push_back(code) || !byte_at_.push_back(at)) {
                return Status::no_memory;
            }
            at += length;
        }
        if (!byte_at_.push_back(at)) {
            return Status::no_memory;
        }
        found_.clear();
        found_bytes_.clear();
        if (!preparer_.words(codes_.data(), codes_.size(), settings_.preparing, found_, found_bytes_)) {
            return Status::no_memory;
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
            Token token{result, result_size, byte_at_[word.start], byte_at_[word.end], position++, false};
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
