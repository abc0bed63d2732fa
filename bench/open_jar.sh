#!/usr/bin/env bash
# Opening a large mod jar (zip parse + catalogue, in process) against
# `unzip -t` on the same file, and peak memory against the jar's size.
# Run by `./dev bench` after the build; figures, not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
OUT=$BUILD/bench
mkdir -p "$OUT"
PROG=$OUT/open_jar
CORE=$BUILD/libpelterra_core.a
[ -f "$CORE" ] || { echo "open_jar: build first ($CORE missing)" >&2; exit 1; }

# The bench links the core library the build made; it needs no CMake target.
if [ ! -x "$PROG" ] || [ "$ROOT/bench/open_jar.cpp" -nt "$PROG" ] || [ "$CORE" -nt "$PROG" ]; then
  ${CXX:-g++} -std=c++23 -O2 -DFMT_HEADER_ONLY -I"$ROOT/src" "$ROOT/bench/open_jar.cpp" "$CORE" \
    $(pkg-config --libs libdeflate libutf8proc) -lz -lcrypto -lpthread -o "$PROG"
fi

JAR=$OUT/synthetic-mod.jar
[ -f "$JAR" ] || "$PROG" gen "$JAR"
cat "$JAR" >/dev/null  # both sides read from the page cache

now() { date +%s.%N; }
best() { sort -g | head -1; }

unzip_times=()
ours_times=()
for _ in 1 2 3; do
  t0=$(now)
  unzip -tqq "$JAR" >/dev/null
  t1=$(now)
  unzip_times+=("$(echo "$t1 - $t0" | bc -l)")
  "$PROG" open "$JAR" >"$OUT/open_jar.out"
  ours_times+=("$(sed -n 's/^open_seconds=//p' "$OUT/open_jar.out")")
done
unzip_best=$(printf '%s\n' "${unzip_times[@]}" | best)
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
jar_bytes=$(sed -n 's/^jar_bytes=//p' "$OUT/open_jar.out")
peak=$(sed -n 's/^peak_rss_bytes=//p' "$OUT/open_jar.out")

echo "== open_jar: synthetic mod jar ($(sed -n 's/^entries=//p' "$OUT/open_jar.out") entries," \
  "$(echo "$jar_bytes / 1048576" | bc) MiB," \
  "$(sed -n 's/^textures=//p' "$OUT/open_jar.out") textures, $(sed -n 's/^models=//p' "$OUT/open_jar.out") models)"
printf '  open (zip parse + catalogue), best of 3: %.3f s\n' "$ours_best"
printf '  unzip -t, best of 3:                     %.3f s\n' "$unzip_best"
printf '  ratio open / unzip -t:                   %.2f (target <= 1.0)\n' "$(echo "$ours_best / $unzip_best" | bc -l)"
printf '  peak memory / jar size:                  %.2f (target < 1.5; %d MiB peak)\n' \
  "$(echo "$peak / $jar_bytes" | bc -l)" "$((peak / 1048576))"
printf '  inflate every entry: libdeflate %s s, zlib %s s\n' \
  "$(sed -n 's/^inflate_all_libdeflate_seconds=//p' "$OUT/open_jar.out")" \
  "$(sed -n 's/^inflate_all_zlib_seconds=//p' "$OUT/open_jar.out")"
