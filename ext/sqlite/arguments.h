// The tokenizer's arguments, as FTS5 hands them ("lexvale german stopwords
// snowball" gives "german", "stopwords", "snowball"): the language first,
// then the analyzer's settings as names and values, with the package's names
// and defaults (lexvale.sqlite.settings_of reads them alike).
#pragma once

#include <cstddef>

#include "../core/analysis.h"

namespace lexvale::sqlite {

// Why arguments make no tokenizer.
struct Refusal {
    char message[512] = "";
    bool out_of_memory = false;
};

// Builds the settings the arguments name, and those of a prefix query's last
// word (the word kept beside its stem, no stop words); false with `refusal` said.
bool build(const char* const* arguments, int count, core::Settings& settings, core::Settings& prefixes,
           Refusal& refusal) noexcept;

// Shortens `message` (UTF-8, cut where a buffer ended) to its last whole character.
void end_at_whole_character(char* message) noexcept;

// FTS5's reading of the text of tokenize = '...': its words, barewords or
// quoted ('...', "...", `...` with the quote doubled inside, or [...]),
// parted by blanks. Each word is written into `storage` with a NUL after it,
// and its start into `starts`; false for text FTS5 would refuse, or when
// memory runs out (`refusal` says which).
bool split_arguments(const char* text, std::size_t size, core::Buffer<char>& storage, core::Buffer<std::size_t>& starts,
                     Refusal& refusal) noexcept;

}  // namespace lexvale::sqlite
