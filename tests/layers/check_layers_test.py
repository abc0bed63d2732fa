#!/usr/bin/env python3
"""Runs check_layers.py over small source trees built here: the include
directions it must refuse, between folders and between the tiers inside a
folder, and the ones it must let pass.

Usage: check_layers_test.py
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_layers.py")

README = """\
| folder | layer | what |
|---|---|---|
| `src/low` | 0 | |
| `src/mid` | 1 | |
| `src/peer` | 1 | |

| file | tier | what |
|---|---|---|
| `src/mid/catalog` | 1 | |
| `src/mid/record` | 1 | |
| `src/mid/reader` | 2 | |
| `src/mid/builder` | 3 | |
| `src/mid/opener` | 4 | |
"""

# The tree every case starts from: each file includes only what it may.
BASE = {
    "src/low/text.h": "",
    "src/mid/catalog.h": "",
    "src/mid/record.h": '#include "low/text.h"\n',
    "src/mid/record.cpp": '#include "mid/record.h"\n',
    "src/mid/reader.h": '#include "mid/record.h"\n',
    "src/mid/builder.cpp": '#include "mid/reader.h"\n#include "mid/record.h"\n',
    "src/mid/opener.cpp": '#include "mid/builder.h"\n#include "mid/opener.h"\n',
    "src/peer/other.h": '#include "low/text.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "README.md").write_text(README, encoding="utf-8")
        for name, text in {**BASE, **files}.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_include_directions(self):
        cases = [
            # (what, files over the base tree, expected status, text the report must hold)
            ("the base tree", {}, 0, ""),
            ("a file includes another of its own tier", {"src/mid/record.h": '#include "mid/catalog.h"\n'}, 0, ""),
            ("a file includes a header of its folder that has no row",
             {"src/mid/record.cpp": '#include "mid/jar.h"\n'}, 1, "includes mid/jar.h, which has no tier"),
            ("a record includes an opener", {"src/mid/record.cpp": '#include "mid/opener.h"\n'}, 1,
             "src/mid/record.cpp:1: mid/record.cpp (tier 1) includes mid/opener.h (tier 4), above it"),
            ("a reader includes the builder", {"src/mid/reader.h": '#include "mid/builder.h"\n'}, 1,
             "mid/reader.h (tier 2) includes mid/builder.h (tier 3), above it"),
            ("the builder includes an opener on its second line",
             {"src/mid/builder.cpp": '#include "mid/reader.h"\n#include "mid/opener.h"\n'}, 1,
             "src/mid/builder.cpp:2:"),
            ("a file of a tiered folder without a row", {"src/mid/extra.cpp": '#include "mid/record.h"\n'}, 1,
             "src/mid/extra.cpp: no tier"),
            ("a folder without tiers may include its own files in any order",
             {"src/peer/a.h": '#include "peer/b.h"\n', "src/peer/b.h": '#include "peer/a.h"\n'}, 0, ""),
            ("a lower folder includes a higher one", {"src/low/text.h": '#include "mid/record.h"\n'}, 1,
             "low/ (layer 0) includes mid/ (layer 1), above it"),
            ("peers include each other", {"src/peer/other.h": '#include "mid/record.h"\n'}, 1,
             "are peers (layer 1)"),
        ]
        for what, files, status, text in cases:
            with self.subTest(what):
                code, out = run(files)
                self.assertEqual(code, status, out)
                self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
