// scikit-learn's default analysis, natively: the preprocessing, the three
// kinds of features and their order, read off what its analyzers give.
#include "plain_analysis.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "grammar.h"
#include "unicode/lowercase.h"
#include "unicode/normalize.h"
#include "utf8.h"

namespace lexvale::core {

namespace {

// ASCII text as it is: a code point per byte.
struct AsciiView {
    static constexpr bool ascii = true;
    const char* bytes;
    std::size_t length;
    char32_t code(std::size_t i) const noexcept { return static_cast<unsigned char>(bytes[i]); }
    std::size_t at(std::size_t i) const noexcept { return i; }
};

// Other text: its code points, and where each starts among its UTF-8 bytes.
struct WideView {
    static constexpr bool ascii = false;
    const char* bytes;
    const char32_t* codes;
    const std::size_t* starts;  // length + 1 of them
    std::size_t length;
    char32_t code(std::size_t i) const noexcept { return codes[i]; }
    std::size_t at(std::size_t i) const noexcept { return starts[i]; }
};

bool is_word(char32_t code) noexcept {
    return (classes_of(code) & char_python_word) != 0;
}

bool is_space(char32_t code) noexcept {
    return (classes_of(code) & char_space) != 0;
}

bool all_ascii(const char* text, std::size_t size) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t block;
        std::memcpy(&block, text + i, 8);
        if (block & 0x8080808080808080ull) {
            return false;
        }
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Each run of two or more white space characters made one space, as
// scikit-learn's character analyzers do before cutting n-grams; a single
// one stays as it is. Works in place; the new length.
template <typename Char>
std::size_t collapse_white_space(Char* text, std::size_t length) noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length;) {
        if (!is_space(static_cast<char32_t>(text[i]))) {
            text[kept++] = text[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < length && is_space(static_cast<char32_t>(text[end]))) {
            ++end;
        }
        text[kept++] = end - i >= 2 ? Char(' ') : text[i];
        i = end;
    }
    return kept;
}

}  // namespace

bool build_plain_settings(const PlainRequest& request, PlainSettings& settings, SettingsError& error) noexcept {
    if (request.min_n < 1 || request.min_n > request.max_n) {
        std::snprintf(error.message, sizeof error.message,
                      "ngram_range must be (min_n, max_n) with 1 <= min_n <= max_n, not (%zu, %zu)", request.min_n,
                      request.max_n);
        return false;
    }
    settings.kind = request.kind;
    settings.lowercase = request.lowercase;
    settings.strip_accents = request.strip_accents;
    settings.min_n = request.min_n;
    settings.max_n = request.max_n;
    for (std::size_t i = 0; i < request.stop_words.count; ++i) {
        const char* word = request.stop_words.words[i];
        std::size_t size = request.stop_words.sizes[i];
        if (settings.stop_words.find(word, size) < 0 && settings.stop_words.add(word, size, "", 0, 0) < 0) {
            error.message[0] = 0;
            return false;
        }
    }
    return true;
}

// Prepares `text` as the settings say: ASCII that stays ASCII in ascii_ (or
// left where it is, `ascii_text_`), other text in codes_, bytes_ and at_.
Status PlainAnalysis::prepared(const char* text, std::size_t size, bool& ascii) noexcept {
    bool collapse = settings_.kind == FeatureKind::characters;
    ascii = all_ascii(text, size);
    if (ascii) {
        // Lower case keeps ASCII ASCII, and no ASCII character has a decomposition or a mark to strip.
        if (!settings_.lowercase && !collapse) {
            ascii_text_ = text;
            ascii_size_ = size;
            return Status::done;
        }
        if (!ascii_.assign(text, size)) {
            return Status::no_memory;
        }
        if (settings_.lowercase) {
            for (char& c : ascii_) {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
            }
        }
        if (collapse) {
            ascii_.shrink(collapse_white_space(ascii_.data(), ascii_.size()));
        }
        ascii_text_ = ascii_.data();
        ascii_size_ = ascii_.size();
        return Status::done;
    }
    codes_.clear();
    if (!codes_.reserve(size)) {
        return Status::no_memory;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < size;) {
        char32_t code = 0;
        std::size_t length = decode_utf8(bytes, size, i, code);
        if (length == 0) {
            return Status::not_utf8;
        }
        codes_.push_back(code);
        i += length;
    }
    if (settings_.lowercase) {
        scratch_.clear();
        if (!lower(codes_.data(), codes_.size(), CaseRules{}, scratch_)) {
            return Status::no_memory;
        }
        codes_.swap(scratch_);
    }
    bool stripping = settings_.strip_accents == AccentStripping::ascii ||
                     (settings_.strip_accents == AccentStripping::unicode && !all_of_ascii(codes_));
    if (stripping) {
        scratch_.clear();
        if (!decompose(codes_.data(), codes_.size(), NormalForm::nfkc, scratch_)) {
            return Status::no_memory;
        }
        std::size_t kept = 0;
        for (char32_t code : scratch_) {
            bool dropped = settings_.strip_accents == AccentStripping::ascii ? code >= 0x80
                                                                             : combining_class_of(code) != 0;
            if (!dropped) {
                scratch_[kept++] = code;
            }
        }
        scratch_.shrink(kept);
        codes_.swap(scratch_);
    }
    if (collapse) {
        codes_.shrink(collapse_white_space(codes_.data(), codes_.size()));
    }
    bytes_.clear();
    at_.clear();
    if (!bytes_.reserve(4 * codes_.size()) || !at_.reserve(codes_.size() + 1)) {
        return Status::no_memory;
    }
    for (char32_t code : codes_) {
        at_.push_back(bytes_.size());
        encode_utf8(code, bytes_);  // room reserved: cannot fail
    }
    at_.push_back(bytes_.size());
    return Status::done;
}

bool PlainAnalysis::all_of_ascii(const Buffer<char32_t>& codes) noexcept {
    for (char32_t code : codes) {
        if (code >= 0x80) {
            return false;
        }
    }
    return true;
}

bool PlainAnalysis::preprocess(const char* text, std::size_t size, Buffer<char>& out, bool& not_utf8) noexcept {
    bool ascii = false;
    Status status = prepared(text, size, ascii);
    not_utf8 = status == Status::not_utf8;
    if (status != Status::done) {
        return false;
    }
    return ascii ? out.assign(ascii_text_, ascii_size_) : out.assign(bytes_.data(), bytes_.size());
}

Status PlainAnalysis::features(const char* text, std::size_t size, FeatureSink sink, void* context) noexcept {
    bool ascii = false;
    Status status = prepared(text, size, ascii);
    if (status != Status::done) {
        return status;
    }
    if (ascii) {
        return features_of(AsciiView{ascii_text_, ascii_size_}, sink, context);
    }
    return features_of(WideView{bytes_.data(), codes_.data(), at_.data(), codes_.size()}, sink, context);
}

template <typename View>
Status PlainAnalysis::features_of(const View& text, FeatureSink sink, void* context) noexcept {
    switch (settings_.kind) {
    case FeatureKind::words:
        return words_of(text, sink, context);
    case FeatureKind::characters:
        return characters_of(text, sink, context);
    case FeatureKind::word_characters:
        return word_characters_of(text, sink, context);
    }
    return Status::done;
}

// The default token pattern's tokens, (?u)\b\w\w+\b: each run of two or more
// word characters, whole. Stop words go before n-grams are made of the
// rest: for each n from min_n to max_n, each n-gram in turn, its tokens
// joined by a space.
template <typename View>
Status PlainAnalysis::words_of(const View& text, FeatureSink sink, void* context) noexcept {
    bool streamed = settings_.max_n == 1;
    bool stops = settings_.stop_words.count() != 0;
    tokens_.clear();
    for (std::size_t i = 0; i < text.length;) {
        if (!is_word(text.code(i))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        for (++i; i < text.length && is_word(text.code(i)); ++i) {
        }
        if (i - start < 2) {
            continue;
        }
        Span token{text.at(start), text.at(i) - text.at(start)};
        if (stops && settings_.stop_words.find(text.bytes + token.at, token.size) >= 0) {
            continue;
        }
        if (streamed) {
            if (!sink(context, text.bytes + token.at, token.size)) {
                return Status::stopped;
            }
        } else if (!tokens_.push_back(token)) {
            return Status::no_memory;
        }
    }
    if (streamed) {
        return Status::done;
    }
    std::size_t count = tokens_.size();
    if (settings_.min_n == 1) {
        for (const Span& token : tokens_) {
            if (!sink(context, text.bytes + token.at, token.size)) {
                return Status::stopped;
            }
        }
    }
    for (std::size_t n = settings_.min_n < 2 ? 2 : settings_.min_n; n <= settings_.max_n && n <= count; ++n) {
        for (std::size_t first = 0; first + n <= count; ++first) {
            joined_.clear();
            for (std::size_t k = first; k < first + n; ++k) {
                if ((k != first && !joined_.push_back(' ')) ||
                    !joined_.append(text.bytes + tokens_[k].at, tokens_[k].size)) {
                    return Status::no_memory;
                }
            }
            if (!sink(context, joined_.data(), joined_.size())) {
                return Status::stopped;
            }
        }
    }
    return Status::done;
}

// Every n code points in a row, n from min_n to max_n, of the text whose
// white space prepared() collapsed: none of an n longer than the text.
template <typename View>
Status PlainAnalysis::characters_of(const View& text, FeatureSink sink, void* context) noexcept {
    for (std::size_t n = settings_.min_n; n <= settings_.max_n && n <= text.length; ++n) {
        for (std::size_t i = 0; i + n <= text.length; ++i) {
            std::size_t start = text.at(i);
            if (!sink(context, text.bytes + start, text.at(i + n) - start)) {
                return Status::stopped;
            }
        }
    }
    return Status::done;
}

// The n-grams of each word (a run between white space) padded with a space
// each side, n from min_n to max_n. A padded word no longer than n gives
// itself, once, and no n-grams of a larger n.
template <typename View>
Status PlainAnalysis::word_characters_of(const View& text, FeatureSink sink, void* context) noexcept {
    for (std::size_t i = 0; i < text.length;) {
        if (is_space(text.code(i))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        for (++i; i < text.length && !is_space(text.code(i)); ++i) {
        }
        std::size_t first_byte = text.at(start);
        std::size_t word_bytes = text.at(i) - first_byte;
        joined_.clear();
        if (!joined_.reserve(word_bytes + 2)) {
            return Status::no_memory;
        }
        joined_.push_back(' ');
        joined_.append(text.bytes + first_byte, word_bytes);
        joined_.push_back(' ');
        std::size_t length = i - start + 2;  // code points, padded
        if constexpr (!View::ascii) {
            padded_at_.clear();
            if (!padded_at_.reserve(length + 1)) {
                return Status::no_memory;
            }
            padded_at_.push_back(0);
            for (std::size_t k = start; k <= i; ++k) {
                padded_at_.push_back(1 + text.at(k) - first_byte);
            }
            padded_at_.push_back(word_bytes + 2);
        }
        auto at = [&](std::size_t k) {
            if constexpr (View::ascii) {
                return k;
            } else {
                return padded_at_[k];
            }
        };
        for (std::size_t n = settings_.min_n; n <= settings_.max_n; ++n) {
            if (length <= n) {
                if (!sink(context, joined_.data(), joined_.size())) {
                    return Status::stopped;
                }
                break;
            }
            for (std::size_t offset = 0; offset + n <= length; ++offset) {
                if (!sink(context, joined_.data() + at(offset), at(offset + n) - at(offset))) {
                    return Status::stopped;
                }
            }
        }
    }
    return Status::done;
}

}  // namespace lexvale::core
