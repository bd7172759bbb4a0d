// Preparing text and finding its words, keeping each word's place in the
// text as given. Each step makes a new text and, where it changed lengths,
// its offsets into the text it was given, composed with those before it.
#include "prepare.h"

#include <algorithm>
#include <cstdint>

#include "grammar.h"
#include "utf8.h"
#include "unicode/char_classes.h"

namespace lexvale::core {

namespace {

constexpr char32_t typographic_apostrophe = 0x2019;
constexpr char32_t capital_sigma = 0x03A3;
// No known text needs more than one round past the first (lower case that
// leaves the normal form is mended by the next); the bound only keeps a
// mistake in that reasoning from looping.
constexpr int most_rounds = 5;

bool is_ascii(const char32_t* text, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

bool is_dropped(char32_t code, const Preparing& how) noexcept {
    if (code < 0x80) {
        return false;
    }
    std::uint16_t classes = classes_of(code);
    return (classes & char_ignorable) || ((classes & char_joiner) && !how.kept_joiners.has(code));
}

// Whether a rule that depends on where words start or end may apply in
// `text` (as the steps before lower case leave it): a final sigma, in any
// language, or the language's mutation.
bool has_word_rules(const char32_t* text, std::size_t length, const Preparing& how) noexcept {
    if (!how.lowercase) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == capital_sigma ||
            (i + 1 < length && how.mutation_letters.has(text[i]) && how.mutated_vowels.has(text[i + 1]))) {
            return true;
        }
    }
    return false;
}

void unify_apostrophes(Buffer<char32_t>& text) noexcept {
    for (char32_t& code : text) {
        if (code == typographic_apostrophe) {
            code = '\'';
        }
    }
}

// Fills `out` with `text` less the characters `how` drops.
bool without_dropped(const char32_t* text, std::size_t length, const Preparing& how, Buffer<char32_t>& out) noexcept {
    out.clear();
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_dropped(text[i], how) && !out.push_back(text[i])) {
            return false;
        }
    }
    return true;
}

bool push_repeated(Buffer<std::size_t>& out, std::size_t value, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.push_back(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Preparer::is_normal(const char32_t* text, std::size_t length, NormalForm form) noexcept {
    if (surely_normal(text, length, form)) {
        return true;
    }
    scratch_.clear();
    if (!normalize(text, length, form, scratch_)) {
        return false;  // the caller normalises again, and finds memory short then too
    }
    return scratch_.size() == length && std::equal(text, text + length, scratch_.data());
}

// Whether `next` changes in the normal form next to `cluster` (or changes it),
// so that both normalise as one piece.
bool Preparer::joins(const char32_t* cluster, std::size_t length, char32_t next, NormalForm form) noexcept {
    if (combining_class_of(next) != 0 || decomposes_to_mark(next, form)) {
        return true;
    }
    if (starts_segment(next, form)) {
        return false;
    }
    joined_in_.assign(cluster, length);
    joined_out_.clear();
    apart_.clear();
    if (!joined_in_.push_back(next) || !normalize(joined_in_.data(), joined_in_.size(), form, joined_out_) ||
        !normalize(cluster, length, form, apart_) || !normalize(&next, 1, form, apart_)) {
        return true;  // as one piece, which the caller normalises, and finds memory short then too
    }
    return joined_out_.size() != apart_.size() || !std::equal(apart_.begin(), apart_.end(), joined_out_.data());
}

// text_ becomes next_; with `with_offsets`, step_starts_ and step_ends_ (the
// step's offsets into text_) are composed with the offsets so far.
bool Preparer::take_step(bool with_offsets) noexcept {
    text_.swap(next_);
    if (!with_offsets) {
        return true;
    }
    if (mapped_) {
        for (std::size_t& offset : step_starts_) {
            offset = starts_[offset];
        }
        for (std::size_t& offset : step_ends_) {
            offset = ends_[offset];
        }
    }
    starts_.swap(step_starts_);
    ends_.swap(step_ends_);
    mapped_ = true;
    return true;
}

bool Preparer::drop_ignorable(const Preparing& how) noexcept {
    std::size_t length = text_.size();
    if (is_ascii(text_.data(), length)) {
        return true;
    }
    bool any = false;
    for (char32_t code : text_) {
        any = any || is_dropped(code, how);
    }
    if (!any) {
        return true;
    }
    next_.clear();
    step_starts_.clear();
    step_ends_.clear();
    if (!step_ends_.push_back(0)) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (is_dropped(text_[i], how)) {
            continue;
        }
        if (!next_.push_back(text_[i]) || !step_starts_.push_back(i) || !step_ends_.push_back(i + 1)) {
            return false;
        }
    }
    return step_starts_.push_back(length) && take_step(true);
}

// The normal form, a run of white space or of other characters at a time
// (normalisation never joins across white space), and within a run that is
// not normal, piece by piece where neighbours normalise apart: a token that
// starts or ends inside what one piece became covers the whole piece.
bool Preparer::normalize_mapped(const Preparing& how) noexcept {
    std::size_t length = text_.size();
    if (surely_normal(text_.data(), length, how.form)) {
        return true;
    }
    next_.clear();
    step_starts_.clear();
    step_ends_.clear();
    const char32_t* text = text_.data();
    for (std::size_t base = 0; base < length;) {
        std::uint16_t space = classes_of(text[base]) & char_space;
        std::size_t stop = base + 1;
        while (stop < length && (classes_of(text[stop]) & char_space) == space) {
            ++stop;
        }
        const char32_t* chunk = text + base;
        std::size_t size = stop - base;
        // A run in the normal form keeps its offsets; one that may not be is
        // normalised piece by piece, and kept as it was if that changed nothing.
        std::size_t made = next_.size();
        std::size_t mapped = step_starts_.size();
        if (!surely_normal(chunk, size, how.form)) {
            std::size_t begin = 0;
            for (std::size_t k = 1; k <= size; ++k) {
                if (k < size && joins(chunk + begin, k - begin, chunk[k], how.form)) {
                    continue;
                }
                piece_.clear();
                bool kept = surely_normal(chunk + begin, k - begin, how.form)
                                ? piece_.append(chunk + begin, k - begin)
                                : normalize(chunk + begin, k - begin, how.form, piece_);
                if (!kept || !next_.append(piece_.data(), piece_.size())) {
                    return false;
                }
                if (!piece_.empty() && (!push_repeated(step_starts_, base + begin, piece_.size()) ||
                                        !step_ends_.push_back(base + begin) ||
                                        !push_repeated(step_ends_, base + k, piece_.size() - 1))) {
                    return false;
                }
                begin = k;
            }
            if (next_.size() - made != size || !std::equal(chunk, chunk + size, next_.data() + made)) {
                base = stop;
                continue;
            }
            next_.shrink(made);
            step_starts_.shrink(mapped);
            step_ends_.shrink(mapped);
        }
        if (!next_.append(chunk, size)) {
            return false;
        }
        for (std::size_t at = base; at < stop; ++at) {
            if (!step_starts_.push_back(at) || !step_ends_.push_back(at)) {
                return false;
            }
        }
        base = stop;
    }
    return step_starts_.push_back(length) && step_ends_.push_back(length) && take_step(true);
}

// Lower case as the language writes it. Turkish's dotted capitals come
// first: the dot is dropped, and belongs to its capital (a token that ends at
// the capital covers it). Where a character's lower case is longer, a token
// that starts or ends inside what it became covers the whole character.
bool Preparer::lower_mapped(const Preparing& how) noexcept {
    if (how.case_rules.dotted_i) {
        std::size_t length = text_.size();
        dropped_.clear();
        for (std::size_t i = 0; i < length; ++i) {
            std::size_t dot = 0;
            char32_t lowered = dotted_capital_lower(text_.data(), length, i, dot);
            if (lowered != 0) {
                text_[i] = lowered;
                if (!dropped_.push_back(dot)) {
                    return false;
                }
                i = dot;
            }
        }
        if (!dropped_.empty()) {
            next_.clear();
            step_starts_.clear();
            step_ends_.clear();
            std::size_t d = 0;
            for (std::size_t i = 0; i < length; ++i) {
                if (d < dropped_.size() && dropped_[d] == i) {
                    ++d;
                    continue;
                }
                if (!next_.push_back(text_[i]) || !step_starts_.push_back(i)) {
                    return false;
                }
            }
            // A token that ends after a kept character ends where the next kept one starts.
            if (!step_ends_.push_back(0)) {
                return false;
            }
            for (std::size_t k = 1; k < step_starts_.size(); ++k) {
                if (!step_ends_.push_back(step_starts_[k])) {
                    return false;
                }
            }
            if (!step_starts_.push_back(length) || !step_ends_.push_back(length) || !take_step(true)) {
                return false;
            }
        }
    }
    std::size_t length = text_.size();
    next_.clear();
    if (!lower(text_.data(), length, how.case_rules, next_)) {
        return false;
    }
    if (next_.size() == length) {
        return take_step(false);
    }
    step_starts_.clear();
    step_ends_.clear();
    for (std::size_t i = 0; i < length; ++i) {
        std::size_t width = lower_width(text_[i], how.case_rules);
        if (!push_repeated(step_starts_, i, width) || !step_ends_.push_back(i) ||
            !push_repeated(step_ends_, i + 1, width - 1)) {
            return false;
        }
    }
    return step_starts_.push_back(length) && step_ends_.push_back(length) && take_step(true);
}

bool Preparer::prepare_mapped(const char32_t* text, std::size_t length, const Preparing& how) noexcept {
    if (!text_.assign(text, length)) {
        return false;
    }
    mapped_ = false;
    for (int round = 0; round < most_rounds; ++round) {
        if (!drop_ignorable(how)) {
            return false;
        }
        if (how.normalize) {
            if (!normalize_mapped(how)) {
                return false;
            }
            unify_apostrophes(text_);
        }
        if (round == 0 && !before_lowercase_.assign(text_.data(), text_.size())) {
            return false;
        }
        if (how.lowercase && !lower_mapped(how)) {
            return false;
        }
        if (!how.lowercase || !how.normalize || is_ascii(text_.data(), text_.size()) ||
            is_normal(text_.data(), text_.size(), how.form)) {
            break;
        }
    }
    return true;
}

// The same steps without offsets: `whole_word` lower-cases it as a word
// (its mutation, and a final sigma decided within it).
bool Preparer::prepare_whole(const char32_t* text, std::size_t length, const Preparing& how, bool whole_word,
                             Buffer<char32_t>& out) noexcept {
    if (!alone_.assign(text, length)) {
        return false;
    }
    for (int round = 0; round < most_rounds; ++round) {
        if (!without_dropped(alone_.data(), alone_.size(), how, redone_)) {
            return false;
        }
        alone_.swap(redone_);
        if (how.normalize) {
            if (!is_normal(alone_.data(), alone_.size(), how.form)) {
                redone_.clear();
                if (!normalize(alone_.data(), alone_.size(), how.form, redone_)) {
                    return false;
                }
                alone_.swap(redone_);
            }
            unify_apostrophes(alone_);
        }
        if (how.lowercase) {
            redone_.clear();
            if (whole_word && how.mutation_letters.count != 0) {
                // A mutation letter before a capital vowel at the word's start (or after a NUL, which parts words
                // prepared together) takes a hyphen.
                for (std::size_t i = 0; i < alone_.size(); ++i) {
                    if (!redone_.push_back(alone_[i])) {
                        return false;
                    }
                    bool at_start = i == 0 || alone_[i - 1] == 0;
                    if (at_start && i + 1 < alone_.size() && how.mutation_letters.has(alone_[i]) &&
                        how.mutated_vowels.has(alone_[i + 1]) && !redone_.push_back('-')) {
                        return false;
                    }
                }
                alone_.swap(redone_);
                redone_.clear();
            }
            if (!lower(alone_.data(), alone_.size(), how.case_rules, redone_)) {
                return false;
            }
            alone_.swap(redone_);
        }
        if (!how.lowercase || !how.normalize || is_ascii(alone_.data(), alone_.size()) ||
            is_normal(alone_.data(), alone_.size(), how.form)) {
            break;
        }
    }
    return out.append(alone_.data(), alone_.size());
}

bool may_cut_before(char32_t code) noexcept {
    std::uint16_t classes = classes_of(code);
    return (classes & char_space) ||
           ((classes & char_single) && starts_segment(code, NormalForm::nfc) && starts_segment(code, NormalForm::nfkc));
}

bool Preparer::word(const char32_t* word, std::size_t length, const Preparing& how, Buffer<char32_t>& out) noexcept {
    return prepare_whole(word, length, how, true, out);
}

bool Preparer::words(const char32_t* text, std::size_t length, const Preparing& how, Buffer<FoundWord>& found,
                     Buffer<char>& bytes) noexcept {
    if (!prepare_mapped(text, length, how)) {
        return false;
    }
    std::size_t first = found.size();
    const char32_t* prepared = text_.data();
    std::size_t size = text_.size();
    for (std::size_t i = 0; i < size;) {
        if (!starts_word(classes_of(prepared[i]))) {
            ++i;
            continue;
        }
        std::size_t end = word_end(prepared, size, i, false);
        FoundWord word{mapped_ ? starts_[i] : i, mapped_ ? ends_[end] : end, bytes.size(), 0};
        if (!encode_utf8(prepared + i, end - i, bytes)) {
            return false;
        }
        word.size = bytes.size() - word.at;
        if (!found.push_back(word)) {
            return false;
        }
        i = end;
    }
    if (!has_word_rules(before_lowercase_.data(), before_lowercase_.size(), how)) {
        return true;
    }
    // A word under a rule that depends on where it starts or ends is
    // lower-cased alone, from what the text says, unless that text also gave
    // other words ("½" gives "1" and "2").
    std::size_t last = found.size();
    for (std::size_t q = first; q < last; ++q) {
        FoundWord& word = found[q];
        bool alone = (q == first || found[q - 1].end <= word.start) && (q + 1 == last || found[q + 1].start >= word.end);
        if (!alone) {
            continue;
        }
        const char32_t* original = text + word.start;
        std::size_t original_length = word.end - word.start;
        // What the steps before lower case leave of a span in the normal form
        // holds what the span holds (less what is dropped).
        if (!has_word_rules(original, original_length, how) &&
            (!how.normalize || surely_normal(original, original_length, how.form)) &&
            std::none_of(original, original + original_length, [&](char32_t code) { return is_dropped(code, how); })) {
            continue;
        }
        if (!without_dropped(original, original_length, how, redone_)) {
            return false;
        }
        if (how.normalize) {
            if (!is_normal(redone_.data(), redone_.size(), how.form)) {
                piece_.clear();
                if (!normalize(redone_.data(), redone_.size(), how.form, piece_)) {
                    return false;
                }
                redone_.swap(piece_);
            }
            unify_apostrophes(redone_);
        }
        if (!has_word_rules(redone_.data(), redone_.size(), how)) {
            continue;
        }
        piece_.clear();
        if (!prepare_whole(original, original_length, how, true, piece_)) {
            return false;
        }
        // The span may hold what preparation makes more than the word of
        // ("Σ⒈" is "σ1."): the word is the one word in it.
        std::size_t inside_start = 0;
        std::size_t inside_end = piece_.size();
        std::size_t inside = 0;
        for (std::size_t i = 0; i < piece_.size();) {
            if (!starts_word(classes_of(piece_[i]))) {
                ++i;
                continue;
            }
            std::size_t end = word_end(piece_.data(), piece_.size(), i, false);
            if (++inside == 1) {
                inside_start = i;
                inside_end = end;
            }
            i = end;
        }
        if (inside != 1) {
            inside_start = 0;
            inside_end = piece_.size();
        }
        word.at = bytes.size();
        if (!encode_utf8(piece_.data() + inside_start, inside_end - inside_start, bytes)) {
            return false;
        }
        word.size = bytes.size() - word.at;
    }
    return true;
}

}  // namespace lexvale::core
