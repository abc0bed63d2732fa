#!/usr/bin/env bash
# Painting and recolouring a 1024×1024 texture in the studio page, in
# Chromium through the real engine: a stroke's moves to the frame that shows
# them in the editor and on the 3D model, a hue slider drag's preview rate
# and a fill's time to show. Run by `./dev bench`; figures, not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
BINARY=${PELTERRA_BINARY:-$BUILD/pelterra}
[ -x "$BINARY" ] || { echo "paint: build first ($BINARY missing)" >&2; exit 1; }
PELTERRA_BINARY=$BINARY node "$ROOT/bench/paint.js" "${PELTERRA_BENCH_STROKES:-3}"
