#!/usr/bin/env bash
# Skin-mapping benchmarks of the page (Node).
set -euo pipefail
node "$(dirname "$0")/skinmap_bench.js"
