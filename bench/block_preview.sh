#!/usr/bin/env bash
# A block model's first frame in the 3D preview after its selection, on a real
# mod from the corpus zipped as a jar. Run by `./dev bench`; figures, not
# pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
CORPUS=${PELTERRA_CORPUS:-$ROOT/../shared/corpus}
FD=$CORPUS/mods/farmersdelight-1.20/resources
[ -x "$BUILD/pelterra" ] || { echo "block_preview: build first ($BUILD/pelterra missing)" >&2; exit 1; }
[ -d "$FD" ] || { echo "block_preview: the corpus is missing ($FD), skipped"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$FD" && zip -q -r -X "$WORK/farmersdelight.jar" .)
PELTERRA_BINARY=$BUILD/pelterra node "$ROOT/bench/block_preview.js" "$WORK/farmersdelight.jar" "${PELTERRA_BENCH_BLOCKS:-30}"
