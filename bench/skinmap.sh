#!/usr/bin/env bash
# Skin-mapping benchmarks of the page (Node): the stitched-skin search and the
# skin painter, each against a plain pass over as many pixels in the same run.
# Run by `./dev bench`; figures, not pass/fail.
set -euo pipefail
node "$(dirname "$0")/skinmap_bench.js"
