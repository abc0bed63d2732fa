#!/usr/bin/env bash
# Saving a large mod jar with one replaced texture (rebuild in memory, then
# write) against `cp` of the same file. Run by `./dev bench` after the build;
# figures, not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
OUT=$BUILD/bench
mkdir -p "$OUT"
CORE=$BUILD/libpelterra_core.a
[ -f "$CORE" ] || { echo "save_jar: build first ($CORE missing)" >&2; exit 1; }
LIBS="$(pkg-config --libs libdeflate libutf8proc) -lz -lcrypto -lpthread"

build_prog() {
  local name=$1
  if [ ! -x "$OUT/$name" ] || [ "$ROOT/bench/$name.cpp" -nt "$OUT/$name" ] || [ "$CORE" -nt "$OUT/$name" ]; then
    ${CXX:-g++} -std=c++23 -O2 -DFMT_HEADER_ONLY -I"$ROOT/src" "$ROOT/bench/$name.cpp" "$CORE" $LIBS -o "$OUT/$name"
  fi
}
build_prog save_jar
# The same synthetic jar as the opening benchmark.
JAR=$OUT/synthetic-mod.jar
if [ ! -f "$JAR" ]; then
  build_prog open_jar
  "$OUT/open_jar" gen "$JAR"
fi
cat "$JAR" >/dev/null  # both sides read from the page cache

now() { date +%s.%N; }
best() { sort -g | head -1; }

cp_times=()
ours_times=()
durable_times=()
for _ in 1 2 3; do
  rm -f "$OUT/cp-copy.jar"
  t0=$(now)
  cp "$JAR" "$OUT/cp-copy.jar"
  t1=$(now)
  cp_times+=("$(echo "$t1 - $t0" | bc -l)")
  "$OUT/save_jar" "$JAR" "$OUT/saved.jar" >"$OUT/save_jar.out"
  build=$(sed -n 's/^build_seconds=//p' "$OUT/save_jar.out")
  write=$(sed -n 's/^write_seconds=//p' "$OUT/save_jar.out")
  durable=$(sed -n 's/^write_durable_seconds=//p' "$OUT/save_jar.out")
  ours_times+=("$(echo "$build + $write" | bc -l)")
  durable_times+=("$(echo "$build + $durable" | bc -l)")
done
rm -f "$OUT/cp-copy.jar" "$OUT/saved.jar"
cp_best=$(printf '%s\n' "${cp_times[@]}" | best)
ours_best=$(printf '%s\n' "${ours_times[@]}" | best)
durable_best=$(printf '%s\n' "${durable_times[@]}" | best)

echo "== save_jar: synthetic mod jar ($(( $(sed -n 's/^jar_bytes=//p' "$OUT/save_jar.out") / 1048576 )) MiB)," \
  "one texture replaced ($(sed -n 's/^replaced_entry=//p' "$OUT/save_jar.out"))"
printf '  BuildJar + write, best of 3:             %.3f s\n' "$ours_best"
printf '  BuildJar + temp file, fsync, rename:     %.3f s\n' "$durable_best"
printf '  cp, best of 3:                           %.3f s\n' "$cp_best"
printf '  ratio (BuildJar + write) / cp:           %.2f (target <= 1.5)\n' "$(echo "$ours_best / $cp_best" | bc -l)"
