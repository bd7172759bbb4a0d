// The analysis of scikit-learn's text vectorizers as they are by default (no
// stemming): text preprocessed (lower case, then accents stripped), then
// word n-grams of the tokens of the default token pattern, character n-grams,
// or character n-grams within words, each feature handed over as UTF-8.
// Settings are built once and only read after; a worker (its buffers)
// belongs to one thread at a time.
#pragma once

#include <cstddef>

#include "analysis.h"
#include "buffer.h"
#include "settings.h"
#include "string_table.h"

namespace lexvale::core {

// scikit-learn's analyzer="word", "char" and "char_wb".
enum class FeatureKind { words, characters, word_characters };

// scikit-learn's strip_accents: None, "unicode" (NFKD, combining marks
// dropped, for text that is not all ASCII) and "ascii" (NFKD, all but ASCII
// dropped).
enum class AccentStripping { none, unicode, ascii };

struct PlainRequest {
    FeatureKind kind = FeatureKind::words;
    bool lowercase = true;
    AccentStripping strip_accents = AccentStripping::none;
    std::size_t min_n = 1;  // ngram_range
    std::size_t max_n = 1;
    WordList stop_words;  // for FeatureKind::words: tokens dropped, compared as they are after preprocessing
};

struct PlainSettings {
    FeatureKind kind = FeatureKind::words;
    bool lowercase = true;
    AccentStripping strip_accents = AccentStripping::none;
    std::size_t min_n = 1;
    std::size_t max_n = 1;
    StringTable stop_words;
};

// Fills `settings` (new) from `request`; false with `error` said, or with an
// empty message when memory ran out.
bool build_plain_settings(const PlainRequest& request, PlainSettings& settings, SettingsError& error) noexcept;

// Takes each feature, `size` bytes of UTF-8; false stops the analysis (Status::stopped).
using FeatureSink = bool (*)(void* context, const char* feature, std::size_t size);

class PlainAnalysis {
public:
    explicit PlainAnalysis(const PlainSettings& settings) noexcept : settings_(settings) {}
    PlainAnalysis(const PlainAnalysis&) = delete;
    PlainAnalysis& operator=(const PlainAnalysis&) = delete;

    // Hands each feature of `text` (strict UTF-8, else Status::not_utf8) to
    // `sink`, in scikit-learn's order. The text is worked on whole: n-grams
    // and the final sigma reach across white space.
    Status features(const char* text, std::size_t size, FeatureSink sink, void* context) noexcept;

    // The text as preprocessed (lower case, accents stripped), as UTF-8; false when memory runs out or the
    // text is not UTF-8 (`not_utf8` then).
    bool preprocess(const char* text, std::size_t size, Buffer<char>& out, bool& not_utf8) noexcept;

private:
    template <typename View>
    Status features_of(const View& text, FeatureSink sink, void* context) noexcept;
    template <typename View>
    Status words_of(const View& text, FeatureSink sink, void* context) noexcept;
    template <typename View>
    Status characters_of(const View& text, FeatureSink sink, void* context) noexcept;
    template <typename View>
    Status word_characters_of(const View& text, FeatureSink sink, void* context) noexcept;
    Status prepared(const char* text, std::size_t size, bool& ascii) noexcept;
    static bool all_of_ascii(const Buffer<char32_t>& codes) noexcept;

    struct Span {
        std::size_t at;
        std::size_t size;
    };

    const PlainSettings& settings_;
    const char* ascii_text_ = nullptr;  // ASCII text prepared: the caller's, or ascii_
    std::size_t ascii_size_ = 0;
    Buffer<char> ascii_;         // ASCII text in lower case, or with its white space collapsed
    Buffer<char32_t> codes_;     // other text, decoded, then preprocessed
    Buffer<char32_t> scratch_;
    Buffer<char> bytes_;         // the preprocessed text's UTF-8
    Buffer<std::size_t> at_;     // where each of its code points starts in bytes_, and its end
    Buffer<Span> tokens_;
    Buffer<char> joined_;        // a word n-gram, or a word padded with spaces
    Buffer<std::size_t> padded_at_;
};

}  // namespace lexvale::core
