// lexvale's FTS5 tokenizer: a SQLite loadable extension built on the analysis
// core alone, which any SQLite loads (its shell, Datasette, any program, any
// Python's sqlite3 and APSW). It registers the tokenizer "lexvale" with a
// connection's FTS5, and two SQL functions: lexvale_check(), which says why
// settings make no tokenizer (FTS5 itself says only "error in tokenizer
// constructor"), and lexvale_version(), the analysis an index was made with.
//
// sqlite3ext.h's names of SQLite's routines (sqlite3_prepare_v2...) call
// through a table named sqlite3_api. Its own SQLITE_EXTENSION_INIT1 makes
// that table a global, which each load writes: loads on two threads race,
// and two SQLite libraries in one process (an APSW that bundles its own) would
// call each other's routines. Here the table is a parameter of whatever uses
// the routines: the one each registration was given, kept in its state.
#include <sqlite3ext.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../core/analysis.h"
#include "../core/settings.h"
#include "../core/unicode/normalize.h"
#include "arguments.h"

namespace {

namespace core = lexvale::core;

// The analysis an index holds: stems made by another analysis would not meet
// a query's. Raised whenever a release analyses any text differently.
constexpr const char* analysis_version = "lexvale-analysis 2 (Unicode %s, libstemmer's algorithms)";

// What one registration (one connection's FTS5) keeps: its SQLite routines,
// and why the last settings refused were refused, for lexvale_check().
struct Registration {
    const sqlite3_api_routines* routines;
    lexvale::sqlite::Refusal last_refusal;
    std::atomic<int> references{0};
};

// One FTS5 table's tokenizer: its settings, those of a prefix query's last
// word (the word itself beside its stem, never dropped), and a worker of
// each. FTS5 calls a tokenizer from one thread at a time (the connection's).
struct Tokenizer {
    core::Settings settings;
    core::Settings prefixes;
    core::Analysis* analysis = nullptr;
    core::Analysis* prefix_analysis = nullptr;

    ~Tokenizer() {
        delete analysis;
        delete prefix_analysis;
    }
};

// Keeps why the settings `arguments` were refused, with them as the table
// gave them: tokenize = "lexvale german 'der die'": the reason.
void remember_refusal(lexvale::sqlite::Refusal& kept, const char** arguments, int count,
                      const lexvale::sqlite::Refusal& refusal) noexcept {
    char given[256] = "lexvale";
    for (int i = 0; i < count; ++i) {
        bool plain = arguments[i][0] != '\0';
        for (const char* c = arguments[i]; *c != '\0' && plain; ++c) {
            plain = std::strchr("@%+=:,./-_", *c) != nullptr || (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') ||
                    (*c >= 'A' && *c <= 'Z');
        }
        std::size_t used = std::strlen(given);
        std::snprintf(given + used, sizeof given - used, plain ? " %s" : " '%s'", arguments[i]);
    }
    lexvale::sqlite::end_at_whole_character(given);
    // A message longer than the room is cut, then taken back to a whole character.
    int wanted = std::snprintf(kept.message, sizeof kept.message, "tokenize = \"%s\": %s", given, refusal.message);
    if (wanted >= static_cast<int>(sizeof kept.message)) {
        lexvale::sqlite::end_at_whole_character(kept.message);
    }
}

int create(void* context, const char** arguments, int count, Fts5Tokenizer** out) noexcept {
    auto* registration = static_cast<Registration*>(context);
    auto* tokenizer = new (std::nothrow) Tokenizer();
    if (tokenizer == nullptr) {
        return SQLITE_NOMEM;
    }
    lexvale::sqlite::Refusal refusal;
    if (!lexvale::sqlite::build(arguments, count, tokenizer->settings, tokenizer->prefixes, refusal)) {
        delete tokenizer;
        if (refusal.out_of_memory) {
            return SQLITE_NOMEM;
        }
        remember_refusal(registration->last_refusal, arguments, count, refusal);
        return SQLITE_ERROR;
    }
    tokenizer->analysis = new (std::nothrow) core::Analysis(tokenizer->settings);
    tokenizer->prefix_analysis = new (std::nothrow) core::Analysis(tokenizer->prefixes);
    if (tokenizer->analysis == nullptr || tokenizer->prefix_analysis == nullptr) {
        delete tokenizer;
        return SQLITE_NOMEM;
    }
    if (!tokenizer->analysis->ready() || !tokenizer->prefix_analysis->ready()) {
        // A libstemmer of another build may lack an algorithm that the core names.
        std::snprintf(refusal.message, sizeof refusal.message, "the libstemmer loaded here has no algorithm '%s'",
                      tokenizer->settings.algorithm);
        remember_refusal(registration->last_refusal, arguments, count, refusal);
        delete tokenizer;
        return SQLITE_ERROR;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* handle) noexcept {
    delete reinterpret_cast<Tokenizer*>(handle);
}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// Hands tokens to FTS5 as they come. A word dropped before a token (a stop
// word) leaves its position to an empty token, so that phrases do not match
// across it and positions are the tokens'; a query's leading ones are left
// out, as a phrase starts at its first word. A token at its predecessor's
// position (a word kept beside its stem) is FTS5's colocated token.
struct Emitter {
    void* context;
    TokenCallback callback;
    bool leading_gaps;
    long long previous = -1;
    int rc = SQLITE_OK;

    bool emit(const char* text, std::size_t size, std::size_t start, std::size_t end, std::size_t position) noexcept {
        if (end > INT_MAX || size > INT_MAX) {
            rc = SQLITE_TOOBIG;
            return false;
        }
        auto place = static_cast<long long>(position);
        if (previous >= 0 || leading_gaps) {
            for (long long gap = previous + 1; gap < place; ++gap) {
                rc = callback(context, 0, "", 0, static_cast<int>(start), static_cast<int>(start));
                if (rc != SQLITE_OK) {
                    return false;
                }
            }
        }
        int flags = place == previous ? FTS5_TOKEN_COLOCATED : 0;
        previous = place;
        static const char no_bytes[1] = {0};
        rc = callback(context, flags, size > 0 ? text : no_bytes, static_cast<int>(size), static_cast<int>(start),
                      static_cast<int>(end));
        return rc == SQLITE_OK;
    }

    static bool sink(void* self, const core::Token& token) noexcept {
        return static_cast<Emitter*>(self)->emit(token.text, token.size, token.start, token.end, token.position);
    }
};

// A query's tokens, held: a prefix query's last word is found only at its end.
struct HeldTokens {
    core::Buffer<core::Token> tokens;
    core::Buffer<char> bytes;
    bool fine = true;

    static bool sink(void* self, const core::Token& token) noexcept {
        auto* held = static_cast<HeldTokens*>(self);
        core::Token copy = token;
        copy.text = reinterpret_cast<const char*>(held->bytes.size());  // an offset until all are held
        held->fine = held->bytes.append(token.text, token.size) && held->tokens.push_back(copy);
        return held->fine;
    }

    const char* text_of(const core::Token& token) const noexcept {
        return bytes.data() + reinterpret_cast<std::size_t>(token.text);
    }
};

int status_code(core::Status status, int rc) noexcept {
    switch (status) {
    case core::Status::done:
        return SQLITE_OK;
    case core::Status::stopped:
        return rc;
    case core::Status::no_memory:
        return SQLITE_NOMEM;
    case core::Status::too_long:
        return SQLITE_TOOBIG;
    default:
        return SQLITE_ERROR;
    }
}

int tokenize(Fts5Tokenizer* handle, void* context, int flags, const char* text, int length,
             TokenCallback callback) noexcept {
    auto* tokenizer = reinterpret_cast<Tokenizer*>(handle);
    auto size = static_cast<std::size_t>(length < 0 ? 0 : length);
    bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    Emitter emitter{context, callback, !query};
    if (!query || (flags & FTS5_TOKENIZE_PREFIX) == 0) {
        // Documents stream: each token reaches FTS5 as it is found.
        core::Status status = tokenizer->analysis->tokenize(text, size, Emitter::sink, &emitter, true);
        return status_code(status, emitter.rc);
    }
    // The last word of a prefix query ("connection*") matches stems that
    // begin with its stem or with the word itself, as the analysis prepares
    // it: "connect*" or "connection*"; and it is never dropped ("the*" begins
    // "their" and "theory").
    HeldTokens words;
    HeldTokens ending;
    core::Status status = tokenizer->analysis->tokenize(text, size, HeldTokens::sink, &words, true);
    if (status == core::Status::done) {
        status = tokenizer->prefix_analysis->tokenize(text, size, HeldTokens::sink, &ending, true);
    }
    if (status != core::Status::done) {
        return status == core::Status::stopped ? SQLITE_NOMEM : status_code(status, SQLITE_OK);
    }
    if (ending.tokens.empty()) {
        for (const core::Token& token : words.tokens) {
            if (!emitter.emit(words.text_of(token), token.size, token.start, token.end, token.position)) {
                return emitter.rc;
            }
        }
        return SQLITE_OK;
    }
    std::size_t last = ending.tokens[ending.tokens.size() - 1].position;
    for (const core::Token& token : words.tokens) {
        if (token.position < last &&
            !emitter.emit(words.text_of(token), token.size, token.start, token.end, token.position)) {
            return emitter.rc;
        }
    }
    for (const core::Token& token : ending.tokens) {
        if (token.position == last &&
            !emitter.emit(ending.text_of(token), token.size, token.start, token.end, token.position)) {
            return emitter.rc;
        }
    }
    return SQLITE_OK;
}

// ---- SQL functions

// Each SQLite library that loads the extension (a process may hold two: its
// own and one an APSW bundles) gets a slot, and the functions registered for
// it call through that slot's routines: a function is handed no routines.
constexpr int library_slots = 4;
std::atomic<const sqlite3_api_routines*> libraries[library_slots];

int slot_of(const sqlite3_api_routines* routines) noexcept {
    for (int slot = 0; slot < library_slots; ++slot) {
        const sqlite3_api_routines* taken = libraries[slot].load(std::memory_order_acquire);
        if (taken == routines) {
            return slot;
        }
        if (taken == nullptr && libraries[slot].compare_exchange_strong(taken, routines, std::memory_order_acq_rel)) {
            return slot;
        }
        if (taken == routines) {
            return slot;  // another load took it for the same library meanwhile
        }
    }
    return -1;
}

void release_registration(void* registration) noexcept {
    auto* owned = static_cast<Registration*>(registration);
    if (owned->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete owned;
    }
}

// lexvale_check(settings): why `settings` (what follows "lexvale" in
// tokenize = '...', as FTS5 reads it) make no tokenizer, or NULL when they
// make one. lexvale_check(): why the last settings refused on this
// connection were refused, or NULL.
template <int Slot>
void check_function(sqlite3_context* context, int count, sqlite3_value** values) noexcept {
    const sqlite3_api_routines* sqlite3_api = libraries[Slot].load(std::memory_order_acquire);
    lexvale::sqlite::Refusal refusal;
    if (count == 0) {
        auto* registration = static_cast<Registration*>(sqlite3_user_data(context));
        if (registration->last_refusal.message[0] == '\0') {
            sqlite3_result_null(context);
        } else {
            sqlite3_result_text(context, registration->last_refusal.message, -1, SQLITE_TRANSIENT);
        }
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    if (text == nullptr) {
        if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
            sqlite3_result_null(context);
        } else {
            sqlite3_result_error_nomem(context);
        }
        return;
    }
    core::Buffer<char> storage;
    core::Buffer<std::size_t> starts;
    core::Buffer<const char*> arguments;
    auto* settings = new (std::nothrow) core::Settings();
    auto* prefixes = new (std::nothrow) core::Settings();
    bool fine = settings != nullptr && prefixes != nullptr &&
                lexvale::sqlite::split_arguments(text, static_cast<std::size_t>(sqlite3_value_bytes(values[0])),
                                                 storage, starts, refusal);
    for (std::size_t i = 0; fine && i < starts.size(); ++i) {
        fine = arguments.push_back(storage.data() + starts[i]);
        refusal.out_of_memory = !fine;
    }
    if (fine) {
        // FTS5 hands the tokenizer the words after its name.
        std::size_t skip = arguments.size() > 0 && std::strcmp(arguments[0], "lexvale") == 0 ? 1 : 0;
        fine = lexvale::sqlite::build(arguments.data() + skip, static_cast<int>(arguments.size() - skip), *settings,
                                      *prefixes, refusal);
    }
    delete settings;
    delete prefixes;
    if (refusal.out_of_memory || (!fine && refusal.message[0] == '\0')) {
        sqlite3_result_error_nomem(context);
    } else if (fine) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_text(context, refusal.message, -1, SQLITE_TRANSIENT);
    }
}

// lexvale_version(): the analysis the tokenizer makes an index with.
template <int Slot>
void version_function(sqlite3_context* context, int, sqlite3_value**) noexcept {
    const sqlite3_api_routines* sqlite3_api = libraries[Slot].load(std::memory_order_acquire);
    char version[128];
    std::snprintf(version, sizeof version, analysis_version, core::unicode_version());
    sqlite3_result_text(context, version, -1, SQLITE_TRANSIENT);
}

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
constexpr SqlFunction check_functions[library_slots] = {check_function<0>, check_function<1>, check_function<2>,
                                                        check_function<3>};
constexpr SqlFunction version_functions[library_slots] = {version_function<0>, version_function<1>,
                                                          version_function<2>, version_function<3>};

// The connection's FTS5, found through its SQL function; `rc` is SQLite's
// answer. Preparing any statement reads the schema, which another connection
// writing the file may hold locked a while: it is asked again, as a busy
// timeout would wait, for up to about five seconds.
fts5_api* fts5_of(const sqlite3_api_routines* sqlite3_api, sqlite3* db, int& rc) noexcept {
    fts5_api* api = nullptr;
    for (int attempt = 0; attempt < 500; ++attempt) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
            rc = sqlite3_step(statement);
            rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(statement);
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
            break;
        }
        sqlite3_sleep(10);
    }
    return api;
}

int register_all(sqlite3* db, char** error, const sqlite3_api_routines* sqlite3_api) noexcept {
    int slot = slot_of(sqlite3_api);
    if (slot < 0) {
        *error = sqlite3_mprintf("lexvale's extension serves at most %d SQLite libraries in one process", library_slots);
        return SQLITE_ERROR;
    }
    int rc = SQLITE_OK;
    fts5_api* api = fts5_of(sqlite3_api, db, rc);
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("could not reach FTS5: %s", sqlite3_errmsg(db));
        return rc;
    }
    if (api == nullptr || api->iVersion < 2) {
        *error = sqlite3_mprintf("this SQLite has no FTS5 (compiled without SQLITE_ENABLE_FTS5)");
        return SQLITE_ERROR;
    }
    auto* registration = new (std::nothrow) Registration{sqlite3_api};
    if (registration == nullptr) {
        return SQLITE_NOMEM;
    }
    // Held by the tokenizer and each form of lexvale_check(), each let go when the connection closes (or
    // when its registration fails: SQLite calls the destructor then too).
    registration->references.store(1, std::memory_order_relaxed);
    static fts5_tokenizer methods = {create, destroy, tokenize};
    rc = api->xCreateTokenizer(api, "lexvale", registration, &methods, release_registration);
    if (rc != SQLITE_OK) {
        delete registration;  // FTS5 keeps no destructor of a tokenizer it could not register
        return rc;
    }
    // lexvale_check() builds whole settings from its text: only SQL that a user runs may call it, not a view
    // or a trigger of a database file of unknown origin.
    constexpr int check_flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    for (int arguments : {0, 1}) {
        registration->references.fetch_add(1, std::memory_order_relaxed);
        rc = sqlite3_create_function_v2(db, "lexvale_check", arguments, check_flags,
                                        registration, check_functions[slot], nullptr, nullptr, release_registration);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    constexpr int version_flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(db, "lexvale_version", 0, version_flags, nullptr, version_functions[slot],
                                      nullptr, nullptr, nullptr);
}

}  // namespace

// The entry points: SQLite's default name, the extension's own (which
// lexvale.sqlite.register names), and the one SQLite derives from the file's
// name (lexvale-fts5.so: its letters before the first dot). Nothing else is
// exported.
extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char** error, const sqlite3_api_routines* routines) {
    return register_all(db, error, routines);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_lexvale_init(
    sqlite3* db, char** error, const sqlite3_api_routines* routines) {
    return register_all(db, error, routines);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_lexvalefts_init(
    sqlite3* db, char** error, const sqlite3_api_routines* routines) {
    return register_all(db, error, routines);
}
