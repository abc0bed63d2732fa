#!/usr/bin/env python3
"""Writes the case-mapping tables of src/platform/unicode_table.cpp.

usage: case_tables.py CaseFolding.txt UnicodeData.txt OUT.inc

Full case folding takes the C and F lines of CaseFolding.txt (not T, the
Turkic-only alternatives); simple lower-casing takes field 13 of
UnicodeData.txt. Each table is sorted by code point, so a lookup is a binary
search; the targets of all entries share one pool.
"""
import sys


def folding(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            code, status, mapping = [p.strip() for p in line.split(";")[:3]]
            if status in ("C", "F"):
                out[int(code, 16)] = [int(c, 16) for c in mapping.split()]
    return out


def lowering(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) > 13 and fields[13]:
                cp, lower = int(fields[0], 16), int(fields[13], 16)
                if cp != lower:
                    out[cp] = [lower]
    return out


def emit(name, table, pool, lines):
    lines.append(f"constexpr CaseEntry {name}[] = {{")
    for cp in sorted(table):
        target = table[cp]
        offset = len(pool)
        pool.extend(target)
        lines.append(f"    {{0x{cp:X}, {offset}, {len(target)}}},")
    lines.append("};")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    pool, lines = [], []
    emit("kFold", folding(sys.argv[1]), pool, lines)
    emit("kLower", lowering(sys.argv[2]), pool, lines)
    text = ["// Generated from Unicode's CaseFolding.txt and UnicodeData.txt; do not edit."]
    text += lines
    text.append("constexpr char32_t kPool[] = {")
    for i in range(0, len(pool), 8):
        text.append("    " + " ".join(f"0x{c:X}," for c in pool[i:i + 8]))
    text.append("};")
    tmp = sys.argv[3] + ".part"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(text) + "\n")
    import os
    os.replace(tmp, sys.argv[3])


if __name__ == "__main__":
    main()
