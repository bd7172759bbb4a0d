// Text prepared for stemming and cut into words, with each word's place in
// the text as given: characters that print as nothing dropped, the normal
// form, the apostrophe unified, lower case as the language writes it, to a
// fixed point; then the default grammar's words. The same steps, in the same
// order, as the package's pure-Python chain, its reference.
#pragma once

#include <cstddef>

#include "buffer.h"
#include "unicode/lowercase.h"
#include "unicode/normalize.h"

namespace lexvale::core {

// A few code points of a language's rules.
struct CodeList {
    static constexpr int capacity = 16;
    char32_t codes[capacity] = {};
    int count = 0;

    bool has(char32_t code) const noexcept {
        for (int i = 0; i < count; ++i) {
            if (codes[i] == code) {
                return true;
            }
        }
        return false;
    }

    // False when the list is full.
    bool add(char32_t code) noexcept {
        if (count == capacity) {
            return false;
        }
        codes[count++] = code;
        return true;
    }
};

// How text is prepared: the analyzer's settings and its language's rules.
struct Preparing {
    bool lowercase = true;
    bool normalize = true;  // in `form`, with the typographic apostrophe made "'"
    NormalForm form = NormalForm::nfkc;
    CaseRules case_rules;
    CodeList kept_joiners;     // joiners the language writes inside words; other joiners are dropped
    CodeList mutation_letters;  // before one of mutated_vowels at a word's start: a hyphen between, in lower case
    CodeList mutated_vowels;
};

// A word of a text: where it lies in the text given (in code points), and
// its prepared form, `size` bytes of UTF-8 from `at` in the caller's buffer.
struct FoundWord {
    std::size_t start;
    std::size_t end;
    std::size_t at;
    std::size_t size;
};

// Prepares texts and words; keeps its working buffers from one call to the
// next. Belongs to one thread at a time.
class Preparer {
public:
    // The words of `text`, in order, each with its place in `text` and its
    // prepared bytes appended to `bytes`. A word under a rule that depends on
    // where it starts or ends (a final sigma, Irish's mutation) is prepared
    // again alone, from its place in `text`. False when memory runs out.
    bool words(const char32_t* text, std::size_t length, const Preparing& how, Buffer<FoundWord>& found,
               Buffer<char>& bytes) noexcept;

    // `word` prepared as a whole word, appended to `out`.
    bool word(const char32_t* word, std::size_t length, const Preparing& how, Buffer<char32_t>& out) noexcept;

private:
    // The text being prepared, and the offsets in the text given of a
    // token that starts (ends) at each of its positions, and at its end.
    Buffer<char32_t> text_;
    Buffer<std::size_t> starts_;
    Buffer<std::size_t> ends_;
    bool mapped_ = false;  // false: the offsets are the positions themselves
    // What a step makes, and its own offsets into what it was given.
    Buffer<char32_t> next_;
    Buffer<std::size_t> step_starts_;
    Buffer<std::size_t> step_ends_;
    // The text as the steps before lower case left it, in the first round.
    Buffer<char32_t> before_lowercase_;
    // Scratch of the steps.
    Buffer<char32_t> scratch_;
    Buffer<char32_t> piece_;
    Buffer<char32_t> joined_in_;
    Buffer<char32_t> joined_out_;
    Buffer<char32_t> apart_;
    Buffer<char32_t> alone_;
    Buffer<char32_t> redone_;
    Buffer<std::size_t> dropped_;

    bool prepare_mapped(const char32_t* text, std::size_t length, const Preparing& how) noexcept;
    bool drop_ignorable(const Preparing& how) noexcept;
    bool normalize_mapped(const Preparing& how) noexcept;
    bool lower_mapped(const Preparing& how) noexcept;
    bool take_step(bool with_offsets) noexcept;
    bool is_normal(const char32_t* text, std::size_t length, NormalForm form) noexcept;
    bool joins(const char32_t* cluster, std::size_t length, char32_t next, NormalForm form) noexcept;
    bool prepare_whole(const char32_t* text, std::size_t length, const Preparing& how, bool whole_word,
                       Buffer<char32_t>& out) noexcept;
};

// Whether text may be cut into pieces right before `code`, each prepared
// alone as the whole would be: white space (which no step crosses: the
// normal form, a final sigma's context, a word), or a Han or Hiragana
// character that is a word of its own and a start of the normal form's
// segments. Long text is prepared a piece at a time, so that the memory it
// takes is bounded by its pieces.
bool may_cut_before(char32_t code) noexcept;

// Code points a piece holds before it is cut at the next place it may be.
inline constexpr std::size_t piece_codes = 1 << 16;

}  // namespace lexvale::core
