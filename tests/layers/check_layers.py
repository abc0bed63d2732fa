#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder above its own,
or, inside a folder whose files are layered too, from a file above its own.

The order is the README's layout tables: each `src/<folder>` row gives the
folder's layer in its second column. A file may include headers of its own
folder and of folders on lower layers; folders on the same layer are peers
and may not include each other. Every folder under src/ must have a row.

A `src/<folder>/<name>` row gives the tier of the files <name>.h and
<name>.cpp inside that folder. Once a folder has such rows, each of its files
needs one, and may include headers of its folder on its own tier or lower
tiers only.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
layers = {}
tiers = {}  # folder -> {file name without extension -> tier}
for line in (root / "README.md").read_text(encoding="utf-8").splitlines():
    m = re.match(r"^\|\s*`src/([\w-]+)`\s*\|\s*(\d+)\s*\|", line)
    if m:
        layers[m.group(1)] = int(m.group(2))
    m = re.match(r"^\|\s*`src/([\w-]+)/([\w-]+)`\s*\|\s*(\d+)\s*\|", line)
    if m:
        tiers.setdefault(m.group(1), {})[m.group(2)] = int(m.group(3))
if not layers:
    sys.exit("no layer table (| `src/<folder>` | <layer> | ...) found in README.md")

problems = []
src = root / "src"
for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
    if folder not in layers:
        problems.append(f"src/{folder}: no layer in the README's layout table")
include = re.compile(r'^\s*#\s*include\s+"([\w-]+)/([^"]+)"')
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
        continue
    parts = path.relative_to(src).parts
    own = parts[0]
    if own not in layers:
        continue
    # The tier of the file inside its folder, when the folder's files are layered.
    own_tier = None
    if own in tiers and len(parts) == 2:
        own_tier = tiers[own].get(path.stem)
        if own_tier is None:
            problems.append(f"{path.relative_to(root)}: no tier in the README's table of src/{own}/")
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = m.group(1)
        where = f"{path.relative_to(root)}:{number}"
        if target == own:
            header = pathlib.PurePosixPath(m.group(2))
            if own_tier is None or len(header.parts) != 1:
                continue
            target_tier = tiers[own].get(header.stem)
            if target_tier is None:
                problems.append(f"{where}: includes {own}/{header}, which has no tier")
            elif target_tier > own_tier:
                problems.append(
                    f"{where}: {own}/{path.name} (tier {own_tier}) includes {own}/{header} (tier {target_tier}), above it")
            continue
        if target not in layers:
            problems.append(f"{where}: includes {target}/, which has no layer")
        elif layers[target] > layers[own]:
            problems.append(f"{where}: {own}/ (layer {layers[own]}) includes {target}/ (layer {layers[target]}), above it")
        elif layers[target] == layers[own]:
            problems.append(f"{where}: {own}/ and {target}/ are peers (layer {layers[own]}) and may not include each other")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
