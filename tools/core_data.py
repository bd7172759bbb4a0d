"""Writes the analysis core's language data from the package's own tables, so that the two never differ.

    python3 tools/core_data.py [--check]

One file, ext/core/data/language_data.h: for each of libstemmer's
algorithms (lexvale._tables.languages), its ISO codes and the other names
lexvale.languages resolves to it, its built-in stop list
as the package ships it (lexvale.stoplists) and its rules of preparation
(the package's table of each language's rules: kept joiners, Turkish's i,
Irish's mutations and prefix words, the characters the algorithm reads as
others). Run it from a checkout (it imports lexvale from src/); with --check,
nothing is written and the exit status says whether the shipped file is what
this script would write.
"""

from __future__ import annotations

import sys
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parent.parent
sys.path += [str(CHECKOUT / "src"), str(CHECKOUT / "build" / "release")]  # unless lexvale is found first

from lexvale._reference.rules import rules_of  # noqa: E402
from lexvale._tables.languages import ALGORITHMS, ISO_CODES  # noqa: E402
from lexvale.languages import _LOCALE_CODES, _NAMES  # noqa: E402
from lexvale.stoplists import raw_stopwords, stop_list_languages  # noqa: E402

TARGET = CHECKOUT / "ext" / "core" / "data" / "language_data.h"


def c_string(text: str) -> str:
    """`text` as a C string literal of its UTF-8 bytes."""
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else f"\\{b:03o}"
                         for b in text.encode()) + '"'


def code_points(text: str) -> str:
    return "{" + ", ".join(f"{ord(c):#x}" for c in text) + "}"


def source() -> str:
    lines = [
        "// Each algorithm's codes, built-in stop list and rules of preparation, for the analysis core.",
        "// Written by tools/core_data.py from the package's own tables; do not edit.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "namespace lexvale::core::language_data {",
        "",
        "struct Reading {",
        "    char32_t written;",
        "    const char* read;  // UTF-8",
        "};",
        "",
        "struct Language {",
        "    const char* algorithm;",
        "    const char* const* codes;  // ISO 639 codes, null-terminated",
        "    const char* const* stop_words;  // the built-in stop list, null-terminated; null where there is none",
        "    const char32_t* kept_joiners;",
        "    std::size_t kept_joiner_count;",
        "    bool dotted_i;",
        "    const char32_t* mutation_letters;",
        "    std::size_t mutation_letter_count;",
        "    const char32_t* mutated_vowels;",
        "    std::size_t mutated_vowel_count;",
        "    const char* const* prefix_words;  // null-terminated",
        "    const Reading* readings;  // what the algorithm reads a character as",
        "    std::size_t reading_count;",
        "};",
        "",
    ]
    listed = set(stop_list_languages())
    for index, algorithm in enumerate(ALGORITHMS):
        rules = rules_of(algorithm)
        lines.append(f"inline constexpr const char* codes_{index}[] = {{"
                     + "".join(f"{c_string(code)}, " for code in ISO_CODES.get(algorithm, ())) + "nullptr};")
        if algorithm in listed:
            words = raw_stopwords(algorithm)
            lines.append(f"inline constexpr const char* stop_words_{index}[] = {{")
            for start in range(0, len(words), 8):
                lines.append("    " + " ".join(f"{c_string(word)}," for word in words[start:start + 8]))
            lines.append("    nullptr,")
            lines.append("};")
        for name, text in (("kept_joiners", rules.kept_joiners), ("mutation_letters", rules.mutation_letters),
                           ("mutated_vowels", rules.mutated_vowels)):
            lines.append(f"inline constexpr char32_t {name}_{index}[] = {code_points(text or chr(0))};")
        lines.append(f"inline constexpr const char* prefix_words_{index}[] = {{"
                     + "".join(f"{c_string(word)}, " for word in sorted(rules.prefix_words)) + "nullptr};")
        readings = ", ".join(f"{{{ord(written):#x}, {c_string(read)}}}" for written, read in rules.read_as.items())
        lines.append(f"inline constexpr Reading readings_{index}[] = {{{readings or '{0, nullptr}'}}};")
        lines.append("")
    lines.append(f"inline constexpr Language languages[{len(ALGORITHMS)}] = {{")
    for index, algorithm in enumerate(ALGORITHMS):
        rules = rules_of(algorithm)
        stop = f"stop_words_{index}" if algorithm in listed else "nullptr"
        lines.append(
            f"    {{{c_string(algorithm)}, codes_{index}, {stop}, kept_joiners_{index}, {len(rules.kept_joiners)}, "
            f"{'true' if rules.dotted_i else 'false'}, mutation_letters_{index}, {len(rules.mutation_letters)}, "
            f"mutated_vowels_{index}, {len(rules.mutated_vowels)}, prefix_words_{index}, readings_{index}, "
            f"{len(rules.read_as)}}},")
    lines += ["};", ""]
    # Every name that resolves to an algorithm alone (its own, its ISO codes, libstemmer's other names and
    # the codes locales use), sorted, for a lookup by halves.
    names = sorted({**_NAMES, **_LOCALE_CODES}.items())
    lines += [
        "struct Name {",
        "    const char* name;",
        "    std::size_t language;  // in languages",
        "};",
        "",
        f"inline constexpr Name names[{len(names)}] = {{",
        *(f"    {{{c_string(name)}, {ALGORITHMS.index(algorithm)}}}," for name, algorithm in names),
        "};",
        "",
        "}  // namespace lexvale::core::language_data",
        "",
    ]
    return "\n".join(lines)


def main(argv: list[str]) -> int:
    check = argv == ["--check"]
    if argv and not check:
        print(__doc__, file=sys.stderr)
        return 2
    written = source()
    current = TARGET.read_text(encoding="utf-8") if TARGET.exists() else None
    if current == written:
        return 0
    if check:
        print(f"core_data: {TARGET} differs from what tools/core_data.py writes", file=sys.stderr)
        return 1
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_text(written, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
