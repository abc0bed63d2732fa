#!/usr/bin/env bash
# The rename preview (wolf -> fox) over a mod jar with 2,000 class files
# compiled by javac, against `unzip -t` of the same jar. Run by `./dev bench`
# after the build; figures, not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
OUT=$BUILD/bench
mkdir -p "$OUT"
PROG=$OUT/rename_preview
CORE=$BUILD/libpelterra_core.a
[ -f "$CORE" ] || { echo "rename_preview: build first ($CORE missing)" >&2; exit 1; }
command -v javac >/dev/null || { echo "rename_preview: javac is needed" >&2; exit 1; }

if [ ! -x "$PROG" ] || [ "$ROOT/bench/rename_preview.cpp" -nt "$PROG" ] || [ "$CORE" -nt "$PROG" ]; then
  ${CXX:-g++} -std=c++23 -O2 -DFMT_HEADER_ONLY -I"$ROOT/src" "$ROOT/bench/rename_preview.cpp" "$CORE" \
    $(pkg-config --libs libdeflate libutf8proc) -lz -lcrypto -lpthread -o "$PROG"
fi

JAR=$OUT/rename-mod.jar
if [ ! -f "$JAR" ]; then
  WORK=$OUT/rename-src
  rm -rf "$WORK"
  "$PROG" sources "$WORK/java"
  find "$WORK/java" -name '*.java' >"$WORK/list"
  javac -nowarn -d "$WORK/classes" @"$WORK/list"
  "$PROG" gen "$JAR" "$WORK/classes"
  rm -rf "$WORK"
fi
cat "$JAR" >/dev/null  # both sides read from the page cache

now() { date +%s.%N; }
best() { sort -g | head -1; }

unzip_times=()
for _ in 1 2 3 4 5; do
  t0=$(now)
  unzip -tqq "$JAR" >/dev/null
  t1=$(now)
  unzip_times+=("$(echo "$t1 - $t0" | bc -l)")
done
"$PROG" preview "$JAR" >"$OUT/rename_preview.out"
val() { sed -n "s/^$1=//p" "$OUT/rename_preview.out"; }
unzip_best=$(printf '%s\n' "${unzip_times[@]}" | best)
ours=$(val preview_seconds)

echo "== rename_preview: mod jar ($(val entries) entries, $(val classes) classes," \
  "$(echo "$(val jar_bytes) / 1024" | bc) KiB); wolf -> fox touches $(val files) files," \
  "$(val code) code and $(val text) text replacements"
printf '  preview, best of 5:         %.4f s\n' "$ours"
printf '  unzip -t, best of 5:        %.4f s\n' "$unzip_best"
printf '  ratio preview / unzip -t:   %.2f (target <= 1.5)\n' "$(echo "$ours / $unzip_best" | bc -l)"
