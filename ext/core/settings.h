// Settings built from what a host was given: the algorithm, the preparation,
// the stop, protected and overridden words, folding and originals. The words
// are prepared as text is, and the stop words also in every spelling the
// algorithm reads alike, as the package's analyzer makes them.
#pragma once

#include <cstddef>

#include "analysis.h"

namespace lexvale::core {

// A list of words of UTF-8, each `sizes[i]` bytes from `words[i]`.
struct WordList {
    const char* const* words = nullptr;
    const std::size_t* sizes = nullptr;
    std::size_t count = 0;
};

enum class StopWords { none, snowball, listed };

struct SettingsRequest {
    const char* algorithm = "english";  // libstemmer's canonical name
    bool lowercase = true;
    bool normalize = true;
    NormalForm form = NormalForm::nfkc;
    StopWords stop_words = StopWords::none;
    WordList stop_list;  // with StopWords::listed
    WordList protected_words;
    WordList override_words;  // each overridden word, with its stem at the same place of override_stems
    WordList override_stems;
    bool fold_accents = false;
    bool keep_original = false;
    bool drop_prefix_words = true;  // the words that are only a language's mutation prefix (Irish's "h", "n", "t")
    std::size_t cache_bound = 50000;
};

// Why settings could not be built.
struct SettingsError {
    char message[256] = "";
};

// Fills `settings` (new) from `request`; false with `error` said, or with an
// empty message when memory ran out.
bool build_settings(const SettingsRequest& request, Settings& settings, SettingsError& error) noexcept;

// The canonical algorithm name for `name` (UTF-8): an algorithm's name, an
// ISO 639 code or a locale tag ("pt_BR.UTF-8", "en-GB"), in any case, as the
// package resolves it; null for a name that names none.
const char* resolve_language(const char* name, std::size_t size) noexcept;

// The canonical names, in libstemmer's order, null-terminated.
const char* const* algorithm_names() noexcept;

// Whether the algorithm (a canonical name) has a built-in stop list.
bool has_stop_list(const char* algorithm) noexcept;

}  // namespace lexvale::core
