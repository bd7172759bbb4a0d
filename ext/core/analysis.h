// The analysis: text to tokens, as the package's analyzer gives them with
// the default grammar. Settings are built once and only read after; each
// worker (its stemmer, its table of the stems it remembers, its buffers)
// belongs to one thread at a time.
#pragma once

#include <cstddef>

#include "buffer.h"
#include "prepare.h"
#include "string_table.h"

struct sb_stemmer;

namespace lexvale::core {

// An entry's flag: a word the analysis drops (a stop word), keeping its position.
inline constexpr unsigned dropped_word = 1;

// An analyzer's settings.
struct Settings {
    static constexpr std::size_t algorithm_capacity = 32;
    char algorithm[algorithm_capacity] = {};  // libstemmer's name
    Preparing preparing;
    bool fold_accents = false;
    bool keep_original = false;
    std::size_t cache_bound = 50000;  // the stems a worker remembers
    // The settings' words, prepared: stop words (flagged dropped_word) and
    // the protected and overridden ones, with what they give (folded already).
    StringTable entries;
};

// A token: its stem (or the word itself, `original`, kept beside a stem it
// is not), where its word lies in the text in bytes of UTF-8, and its place
// among the text's words (dropped words counted).
struct Token {
    const char* text;
    std::size_t size;
    std::size_t start;
    std::size_t end;
    std::size_t position;
    bool original;
};

enum class Status { done, stopped, no_memory, not_utf8, too_long };

// Takes each token; false stops the analysis (Status::stopped).
using TokenSink = bool (*)(void* context, const Token& token);

class Analysis {
public:
    explicit Analysis(const Settings& settings) noexcept;
    ~Analysis();
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // Whether libstemmer has the settings' algorithm.
    bool ready() const noexcept { return stemmer_ != nullptr; }

    // Hands each token of `text` (UTF-8) to `sink`, in order. The text is
    // read a piece at a time, cut at white space (which no step of the
    // analysis crosses), so that the memory it takes is bounded by the
    // longest run without white space, not by the text. With `lenient`, a
    // byte that is not UTF-8 parts words (as a replacement character would);
    // without, it ends the analysis (Status::not_utf8).
    Status tokenize(const char* text, std::size_t size, TokenSink sink, void* context, bool lenient = false) noexcept;

private:
    // The result of a prepared word: its stem, or null for a dropped word.
    bool result_of(const char* word, std::size_t size, const char*& result, std::size_t& result_size) noexcept;
    bool folded(const char* word, std::size_t size) noexcept;
    bool ascii_words(const unsigned char* piece, std::size_t size, std::size_t base) noexcept;
    bool remember_settings() noexcept;
    bool quick_piece() const noexcept;
    bool quick_words() noexcept;

    const Settings& settings_;
    sb_stemmer* stemmer_;
    StringTable remembered_;  // the settings' words, and the stems of others met since it was last cleared
    bool settings_remembered_ = false;
    Buffer<char> long_result_;  // the stem of the last word too long to remember
    Preparer preparer_;
    Buffer<char32_t> codes_;
    Buffer<std::size_t> byte_at_;
    Buffer<FoundWord> found_;
    Buffer<char> found_bytes_;
    Buffer<char32_t> fold_in_;
    Buffer<char32_t> fold_scratch_;
    Buffer<char32_t> fold_out_;
    Buffer<char> fold_bytes_;
};

}  // namespace lexvale::core
