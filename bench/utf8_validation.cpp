// utf8_validation: what validating and decoding UTF-8 costs the core with
// its own scalar code, against simdutf's, in ns per byte and GB/s.
//
//   utf8_validation [--rounds N] [--sample-ms M] DIR
//
// DIR holds the inputs that bench/utf8_inputs.py writes. Each input is
// measured whole (one call over the text) and, for the short files, one call
// per line, as Arrow rows and FTS5 calls hand the core their text. The
// candidates run interleaved, round after round, and the best round counts.
//
// Validation: the core's decode_utf8 (ext/core/utf8.h) a code point at a
// time, as Analysis::tokenize meets each byte; the Arrow path's ASCII test
// (std::all_of, ext/analysis/pass_type.cpp) against simdutf::validate_ascii;
// simdutf::validate_utf8 and validate_utf8_with_errors; beside them, scalar
// code with no dependency that tests ASCII eight bytes at a time.
// Decoding to UTF-32: the core's decode_utf8 loop; the Arrow path's own
// decoder (a copy of pass_type.cpp's, which writes Py_UCS4 there); simdutf's
// convert_utf8_to_utf32, its _with_errors form, and validate_utf8 followed by
// convert_valid_utf8_to_utf32.
//
// Before timing, the program checks that the candidates agree: the same code
// points from every decoder on every input, and the same verdict from the
// core and simdutf on malformed sequences and on mutated text. It exits 1
// where they differ.
//
// Not part of the build: see bench/utf8_validation.md for how to build it
// against simdutf's Debian package.
#include <simdutf.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../ext/core/utf8.h"

using lexvale::core::decode_utf8;

namespace {

template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

// ---- the core's own code

bool core_validate(const unsigned char* bytes, std::size_t size) noexcept {
    for (std::size_t at = 0; at < size;) {
        char32_t code = 0;
        std::size_t length = decode_utf8(bytes, size, at, code);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// The code points of `bytes` in `out` (room for `size` of them); their count, or SIZE_MAX for bytes that are not UTF-8.
std::size_t core_decode(const unsigned char* bytes, std::size_t size, char32_t* out) noexcept {
    std::size_t count = 0;
    for (std::size_t at = 0; at < size;) {
        std::size_t length = decode_utf8(bytes, size, at, out[count]);
        if (length == 0) {
            return SIZE_MAX;
        }
        ++count;
        at += length;
    }
    return count;
}

bool all_ascii(const unsigned char* bytes, std::size_t size) noexcept {
    return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte < 0x80; });
}

// The Arrow path's decoder (pass_type.cpp's decode_utf8, writing char32_t), after its ASCII test.
std::size_t arrow_decode(const unsigned char* bytes, std::size_t size, char32_t* out) noexcept {
    if (all_ascii(bytes, size)) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = bytes[i];
        }
        return size;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        char32_t code = 0;
        std::size_t follow = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            out[count++] = lead;
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F, follow = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F, follow = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07, follow = 3, least = 0x10000;
        } else {
            return SIZE_MAX;
        }
        if (size - i <= follow) {
            return SIZE_MAX;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return SIZE_MAX;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return SIZE_MAX;
        }
        out[count++] = code;
        i += follow + 1;
    }
    return count;
}

// ---- scalar code without a dependency: ASCII eight bytes at a time

bool words_ascii(const unsigned char* bytes, std::size_t size) noexcept {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        any |= word;
    }
    for (; i < size; ++i) {
        any |= bytes[i];
    }
    return (any & 0x8080808080808080ull) == 0;
}

// decode_utf8 where a byte is not ASCII, eight ASCII bytes skipped at a time.
bool words_validate(const unsigned char* bytes, std::size_t size) noexcept {
    for (std::size_t at = 0; at < size;) {
        if (at + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        char32_t code = 0;
        std::size_t length = decode_utf8(bytes, size, at, code);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// ---- simdutf's

bool simd_validate(const unsigned char* bytes, std::size_t size) noexcept {
    return simdutf::validate_utf8(reinterpret_cast<const char*>(bytes), size);
}

bool simd_validate_with_errors(const unsigned char* bytes, std::size_t size) noexcept {
    return simdutf::validate_utf8_with_errors(reinterpret_cast<const char*>(bytes), size).error == simdutf::SUCCESS;
}

bool simd_ascii(const unsigned char* bytes, std::size_t size) noexcept {
    return simdutf::validate_ascii(reinterpret_cast<const char*>(bytes), size);
}

std::size_t simd_decode(const unsigned char* bytes, std::size_t size, char32_t* out) noexcept {
    std::size_t count = simdutf::convert_utf8_to_utf32(reinterpret_cast<const char*>(bytes), size, out);
    return count == 0 && size != 0 ? SIZE_MAX : count;
}

std::size_t simd_decode_with_errors(const unsigned char* bytes, std::size_t size, char32_t* out) noexcept {
    simdutf::result result = simdutf::convert_utf8_to_utf32_with_errors(reinterpret_cast<const char*>(bytes), size, out);
    return result.error == simdutf::SUCCESS ? result.count : SIZE_MAX;
}

std::size_t simd_validate_then_decode(const unsigned char* bytes, std::size_t size, char32_t* out) noexcept {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!simdutf::validate_utf8(text, size)) {
        return SIZE_MAX;
    }
    return simdutf::convert_valid_utf8_to_utf32(text, size, out);
}

using Validator = bool (*)(const unsigned char*, std::size_t) noexcept;
using Decoder = std::size_t (*)(const unsigned char*, std::size_t, char32_t*) noexcept;

struct NamedValidator {
    const char* name;
    Validator run;
};
struct NamedDecoder {
    const char* name;
    Decoder run;
};

const NamedValidator validators[] = {
    {"core decode_utf8 loop", core_validate},
    {"decode_utf8, ASCII 8 bytes at a time", words_validate},
    {"simdutf validate_utf8", simd_validate},
    {"simdutf validate_utf8_with_errors", simd_validate_with_errors},
};
const NamedValidator ascii_tests[] = {
    {"Arrow path std::all_of < 0x80", all_ascii},
    {"OR of 8-byte words", words_ascii},
    {"simdutf validate_ascii", simd_ascii},
};
const NamedDecoder decoders[] = {
    {"core decode_utf8 loop", core_decode},
    {"Arrow path decoder", arrow_decode},
    {"simdutf convert_utf8_to_utf32", simd_decode},
    {"simdutf convert_utf8_to_utf32_with_errors", simd_decode_with_errors},
    {"simdutf validate + convert_valid", simd_validate_then_decode},
};

// ---- inputs

struct Input {
    std::string name;
    std::string bytes;
    std::vector<std::size_t> starts;  // with `short`, each item's first byte, and the end (Arrow's offsets)
    bool items = false;

    std::size_t payload() const {
        return items ? bytes.size() - (starts.size() - 2) : bytes.size();  // the items' bytes, without the line ends
    }
    std::size_t calls() const { return items ? starts.size() - 1 : 1; }
};

bool read_file(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Each line an item: `starts` holds where each begins and, last, one past the end of the text plus a line end.
void cut_items(Input& input) {
    input.items = true;
    input.starts.clear();
    input.starts.push_back(0);
    for (std::size_t i = 0; i < input.bytes.size(); ++i) {
        if (input.bytes[i] == '\n') {
            input.starts.push_back(i + 1);
        }
    }
    input.starts.push_back(input.bytes.size() + 1);
}

template <typename Each>
void for_each_call(const Input& input, Each&& each) {
    const auto* data = reinterpret_cast<const unsigned char*>(input.bytes.data());
    if (!input.items) {
        each(data, input.bytes.size());
        return;
    }
    for (std::size_t i = 0; i + 1 < input.starts.size(); ++i) {
        each(data + input.starts[i], input.starts[i + 1] - input.starts[i] - 1);
    }
}

// ---- agreement

int failures = 0;

void fail(const char* what, const std::string& where) {
    std::fprintf(stderr, "DISAGREE: %s (%s)\n", what, where.c_str());
    ++failures;
}

void check_decoders(const Input& input) {
    std::vector<char32_t> expected(input.bytes.size() + 1), got(input.bytes.size() + 1);
    std::size_t call = 0;
    for_each_call(input, [&](const unsigned char* bytes, std::size_t size) {
        std::size_t count = core_decode(bytes, size, expected.data());
        if (count == SIZE_MAX) {
            fail("the core rejects an input item", input.name + " item " + std::to_string(call));
        }
        for (const NamedDecoder& decoder : decoders) {
            std::size_t other = decoder.run(bytes, size, got.data());
            if (other != count || std::memcmp(got.data(), expected.data(), count * sizeof(char32_t)) != 0) {
                fail(decoder.name, input.name + " item " + std::to_string(call));
            }
        }
        for (const NamedValidator& validator : validators) {
            if (!validator.run(bytes, size)) {
                fail(validator.name, input.name + " item " + std::to_string(call));
            }
        }
        for (const NamedValidator& test : ascii_tests) {
            if (test.run(bytes, size) != all_ascii(bytes, size)) {
                fail(test.name, input.name + " item " + std::to_string(call));
            }
        }
        ++call;
    });
}

// Every candidate's verdict on `bytes` is the core's, and the decoders that accept give its code points.
void check_verdicts(const std::string& bytes, const std::string& label) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bool valid = core_validate(data, bytes.size());
    for (const NamedValidator& validator : validators) {
        if (validator.run(data, bytes.size()) != valid) {
            fail(validator.name, label);
        }
    }
    std::vector<char32_t> expected(bytes.size() + 1), got(bytes.size() + 1);
    std::size_t count = core_decode(data, bytes.size(), expected.data());
    for (const NamedDecoder& decoder : decoders) {
        std::size_t other = decoder.run(data, bytes.size(), got.data());
        if ((other == SIZE_MAX) != !valid ||
            (valid && (other != count || std::memcmp(got.data(), expected.data(), count * sizeof(char32_t)) != 0))) {
            fail(decoder.name, label);
        }
    }
}

void check_malformed() {
    // What the interpreter's strict decoder refuses, alone and at the end of a run of ASCII long enough for the vector paths.
    const char* refused[] = {
        "\x80",             "\xBF",         "\xC0\x80",         "\xC1\xBF",         "\xC2",
        "\xE0\x80\x80",     "\xE0\x9F\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",     "\xE2\x82",
        "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
        "\xF0\x9F\x98",     "\xC3\x28",     "\xE2\x28\xA1",     "\xFE",
    };
    const char* accepted[] = {"\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                              "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\x7F"};
    std::string padding(70, 'a');
    int refused_by_core = 0, accepted_by_core = 0;
    for (const char* sequence : refused) {
        for (const std::string& text : {std::string(sequence), padding + sequence, padding + sequence + padding}) {
            const auto* data = reinterpret_cast<const unsigned char*>(text.data());
            refused_by_core += !core_validate(data, text.size());
            check_verdicts(text, "malformed sequence");
        }
    }
    for (const char* sequence : accepted) {
        std::string text = padding + sequence + padding;
        accepted_by_core += core_validate(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        check_verdicts(text, "well-formed sequence");
    }
    if (refused_by_core != 3 * static_cast<int>(std::size(refused)) ||
        accepted_by_core != static_cast<int>(std::size(accepted))) {
        fail("the core's verdicts on the fixed sequences", "malformed or well-formed sequence");
    }
}

// Pieces of the inputs with a byte or two changed, as damaged text gives them: the same verdict from all.
void check_mutations(const std::vector<Input>& inputs, int count) {
    std::mt19937_64 random(20261213);
    int rejected = 0;
    for (int i = 0; i < count; ++i) {
        const Input& input = inputs[i % inputs.size()];
        std::size_t length = 1 + random() % 200;
        std::size_t start = random() % (input.bytes.size() - length);
        std::string piece = input.bytes.substr(start, length);
        int changes = 1 + static_cast<int>(random() % 2);
        for (int c = 0; c < changes; ++c) {
            std::size_t at = random() % piece.size();
            switch (random() % 4) {
            case 0: piece[at] = static_cast<char>(random()); break;
            case 1: piece[at] = static_cast<char>(0x80 | (random() & 0x3F)); break;
            case 2: piece[at] = static_cast<char>(0xC0 | (random() & 0x3F)); break;
            default: piece.erase(at, 1); piece.push_back('x'); break;
            }
        }
        rejected += !core_validate(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        check_verdicts(piece, "mutated piece of " + input.name);
    }
    std::printf("agreement: %d mutated pieces, %d of them not UTF-8; %d disagreements in all the checks\n", count,
                rejected, failures);
}

// ---- timing

using Clock = std::chrono::steady_clock;

struct Figure {
    std::string input, task, candidate;
    double best_ns = 1e300;
    std::size_t repeats = 1;
    std::size_t bytes = 0, calls = 0;
};

// Runs `once` (a pass over the input) `repeats` times; nanoseconds taken.
double time_passes(const std::function<void()>& once, std::size_t repeats) {
    auto start = Clock::now();
    for (std::size_t i = 0; i < repeats; ++i) {
        once();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    double sample_ms = 40;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--sample-ms" && i + 1 < argc) {
            sample_ms = std::atof(argv[++i]);
        } else {
            dir = arg;
        }
    }
    if (dir.empty() || rounds < 1) {
        std::fprintf(stderr, "usage: utf8_validation [--rounds N] [--sample-ms M] DIR\n");
        return 2;
    }
    std::vector<Input> inputs;
    for (const char* name : {"fortunes.txt", "nonascii.txt", "short_fortunes.txt", "short_nonascii.txt"}) {
        Input input;
        input.name = name;
        if (!read_file(dir + "/" + name, input.bytes) || input.bytes.empty()) {
            std::fprintf(stderr, "cannot read %s/%s: run bench/utf8_inputs.py first\n", dir.c_str(), name);
            return 2;
        }
        if (std::strncmp(name, "short_", 6) == 0) {
            cut_items(input);
        }
        inputs.push_back(std::move(input));
    }
    const simdutf::implementation* chosen = simdutf::get_active_implementation();
    std::string chosen_name(chosen->name()), chosen_description(chosen->description());
    std::printf("simdutf %s, implementation %s (%s)\n", SIMDUTF_VERSION, chosen_name.c_str(),
                chosen_description.c_str());

    for (const Input& input : inputs) {
        check_decoders(input);
    }
    check_malformed();
    check_mutations(inputs, 200000);
    if (failures != 0) {
        std::fprintf(stderr, "%d disagreements: no timing\n", failures);
        return 1;
    }

    // The tasks, each input with each candidate; each figure's pass repeated to last about sample_ms.
    std::vector<Figure> figures;
    std::vector<std::function<void()>> passes;
    std::size_t widest = 0;
    for (const Input& input : inputs) {
        widest = std::max(widest, input.bytes.size() + 1);
    }
    static std::vector<char32_t> out;
    out.assign(widest, 0);
    for (const Input& input : inputs) {
        auto add = [&](const char* task, const char* candidate, std::function<void()> pass) {
            Figure figure{input.name, task, candidate};
            figure.bytes = input.payload();
            figure.calls = input.calls();
            figures.push_back(figure);
            passes.push_back(std::move(pass));
        };
        const Input* in = &input;
        for (const NamedValidator& v : validators) {
            Validator run = v.run;
            add("validate", v.name, [in, run] {
                std::size_t valid = 0;
                for_each_call(*in, [&](const unsigned char* b, std::size_t n) { valid += run(b, n); });
                keep(valid);
            });
        }
        for (const NamedValidator& v : ascii_tests) {
            Validator run = v.run;
            add("ASCII test", v.name, [in, run] {
                std::size_t ascii = 0;
                for_each_call(*in, [&](const unsigned char* b, std::size_t n) { ascii += run(b, n); });
                keep(ascii);
            });
        }
        for (const NamedDecoder& d : decoders) {
            Decoder run = d.run;
            add("decode to UTF-32", d.name, [in, run] {
                std::size_t codes = 0;
                for_each_call(*in, [&](const unsigned char* b, std::size_t n) { codes += run(b, n, out.data()); });
                keep(codes);
                keep(out[0]);
            });
        }
    }
    for (std::size_t f = 0; f < figures.size(); ++f) {
        double once = std::max(1.0, time_passes(passes[f], 1));
        figures[f].repeats = std::max<std::size_t>(1, static_cast<std::size_t>(sample_ms * 1e6 / once));
    }
    for (int round = 0; round < rounds; ++round) {
        // Interleaved: each round runs every figure once, in an order of its own.
        std::vector<std::size_t> order(figures.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(round)));
        for (std::size_t f : order) {
            double ns = time_passes(passes[f], figures[f].repeats) / static_cast<double>(figures[f].repeats);
            figures[f].best_ns = std::min(figures[f].best_ns, ns);
        }
    }

    std::printf("\nbest of %d interleaved rounds; ns/byte and GB/s over the items' bytes; ns/call for the short items\n",
                rounds);
    std::printf("%-20s %-17s %-42s %9s %8s %9s\n", "input", "task", "candidate", "ns/byte", "GB/s", "ns/call");
    for (const Figure& f : figures) {
        double per_byte = f.best_ns / static_cast<double>(f.bytes);
        double per_call = f.best_ns / static_cast<double>(f.calls);
        std::printf("%-20s %-17s %-42s %9.4f %8.2f %9.1f\n", f.input.c_str(), f.task.c_str(), f.candidate.c_str(),
                    per_byte, 1.0 / per_byte, per_call);
    }
    return 0;
}
