"""The inputs of bench/utf8_validation.cpp, written into a folder (run in the root).

    python3.14 bench/utf8_inputs.py OUT_DIR

writes, as UTF-8:
  fortunes.txt      the fortunes as benchmark.py reads them (mostly ASCII)
  nonascii.txt      German, Russian and Greek words of the Snowball vocabularies, 30 a line
  short_fortunes.txt  the fortunes cut at word ends into items of 5 to 40 bytes, one a line
  short_nonascii.txt  the same of nonascii.txt
The items of the short files stand for Arrow rows and FTS5 calls: the
benchmark validates and decodes them one call each.
"""

from __future__ import annotations

import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from fortunes import fortune_files, read_text  # noqa: E402

VOCABULARIES = Path("/usr/share/snowball/data")


def short_items(text: str, seed: str) -> list[str]:
    """`text`'s words joined into items of 5 to 40 bytes each (a longer word is an item alone, cut to 40 bytes)."""
    chooser = random.Random(seed)
    items = []
    words = text.split()
    at = 0
    while at < len(words):
        goal = chooser.randint(5, 40)
        item = words[at]
        at += 1
        while at < len(words) and len((item + " " + words[at]).encode()) <= goal:
            item += " " + words[at]
            at += 1
        encoded = item.encode()
        if len(encoded) > 40:
            item = encoded[:40].decode("utf-8", errors="ignore")
        if len(item.encode()) >= 5:
            items.append(item)
    return items


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    files = fortune_files()
    if not files:
        raise SystemExit("the fortunes are not installed")
    fortunes = "\n".join(read_text(p) for p in files)
    lines = []
    for language in ("german", "russian", "greek"):
        words = [w for w in (VOCABULARIES / language / "voc.txt").read_text(encoding="utf-8").split()
                 if any(ord(c) >= 0x80 for c in w)]
        chooser = random.Random(language)
        lines += [" ".join(chooser.choice(words) for _ in range(30)) for _ in range(6000)]
    random.Random("mix").shuffle(lines)
    nonascii = "\n".join(lines)
    (out / "fortunes.txt").write_text(fortunes, encoding="utf-8")
    (out / "nonascii.txt").write_text(nonascii, encoding="utf-8")
    (out / "short_fortunes.txt").write_text("\n".join(short_items(fortunes, "fortunes")), encoding="utf-8")
    (out / "short_nonascii.txt").write_text("\n".join(short_items(nonascii, "nonascii")), encoding="utf-8")
    for name in ("fortunes.txt", "nonascii.txt", "short_fortunes.txt", "short_nonascii.txt"):
        data = (out / name).read_bytes()
        share = sum(b >= 0x80 for b in data) / len(data)
        print(f"{name}: {len(data):,} bytes, {share:.1%} of them non-ASCII")


if __name__ == "__main__":
    main()
