#!/usr/bin/env bash
# Opening a big mod jar as a user waits for it, against `unzip -t` on the
# same file: `pelterra catalog` as a whole process, and /api/openpath and
# /api/open as whole requests over HTTP to the real engine. Peak memory of
# each against the jar's size: the command's maximum resident set, and the
# engine's high-water mark after one open in a fresh engine. Then the
# in-process split of the same open (zip parse + catalogue, inflating alone).
# Each time is the best of RUNS, as wall time and as CPU time (user + system
# of every process taking part: on a busy machine the CPU time is the steadier
# figure). Run by `./dev bench` after the build; figures, not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
OUT=$BUILD/bench
BIN=$BUILD/pelterra
mkdir -p "$OUT"
[ -x "$BIN" ] || { echo "open_jar: build first ($BIN missing)" >&2; exit 1; }

JAR=$OUT/big-mod.jar
GEN=$ROOT/bench/gen_big_jar.js
# Made again whenever the generator changes.
if [ ! -f "$JAR" ] || [ "$GEN" -nt "$JAR" ]; then
  node "$GEN" "$JAR" >/dev/null
fi
jar_bytes=$(stat -L -c %s "$JAR")
RUNS=${PELTERRA_BENCH_RUNS:-3}  # fewer on a busy machine

WORK=$(mktemp -d)
ENGINE_PID=
cleanup() {
  [ -n "$ENGINE_PID" ] && kill "$ENGINE_PID" 2>/dev/null && wait "$ENGINE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
best() { sort -g | head -1; }
ratio() { echo "$1 / $2" | bc -l; }
TICKS=$(getconf CLK_TCK)
# CPU seconds (user + system) that process $1 has used so far.
cpu_of() { awk -v t="$TICKS" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
# User + system seconds from a `/usr/bin/time -f '%U %S'` file.
cpu_from() { awk 'END { print $1 + $2 }' "$1"; }

# Both sides read the file from the page cache.
cat "$JAR" >/dev/null

unzip_times=() unzip_cpus=()
for _ in $(seq $RUNS); do
  t0=$(now)
  /usr/bin/time -f '%U %S' -o "$WORK/unzip.cpu" unzip -tqq "$JAR" >/dev/null
  unzip_times+=("$(echo "$(now) - $t0" | bc -l)")
  unzip_cpus+=("$(cpu_from "$WORK/unzip.cpu")")
done
unzip_best=$(printf '%s\n' "${unzip_times[@]}" | best)
unzip_cpu=$(printf '%s\n' "${unzip_cpus[@]}" | best)

# The command: wall time around the process, peak memory from time(1).
catalog_times=() catalog_cpus=()
catalog_peak=0
for _ in $(seq $RUNS); do
  t0=$(now)
  /usr/bin/time -v -o "$WORK/time.txt" "$BIN" catalog "$JAR" >"$WORK/catalog.json"
  catalog_times+=("$(echo "$(now) - $t0" | bc -l)")
  catalog_cpus+=("$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$WORK/time.txt")")
  kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
  [ $((kib * 1024)) -gt "$catalog_peak" ] && catalog_peak=$((kib * 1024))
done
catalog_best=$(printf '%s\n' "${catalog_times[@]}" | best)
catalog_cpu=$(printf '%s\n' "${catalog_cpus[@]}" | best)

# A fresh engine with its own settings folder; sets ORIGIN and TOKEN the way
# the browser tests read them, from the address it prints.
start_engine() {
  rm -rf "$WORK/config"
  XDG_CONFIG_HOME=$WORK/config HOME=$WORK "$BIN" --serve >"$WORK/engine.out" &
  ENGINE_PID=$!
  local address=
  for _ in $(seq 200); do
    address=$(sed -n 's/^Pelterra engine: \([^ ]*\)$/\1/p' "$WORK/engine.out")
    [ -n "$address" ] && break
    kill -0 "$ENGINE_PID" 2>/dev/null || { echo "open_jar: the engine did not start" >&2; exit 1; }
    sleep 0.05
  done
  [ -n "$address" ] || { echo "open_jar: the engine printed no address" >&2; exit 1; }
  ORIGIN=$(echo "$address" | sed 's|^\(https\?://[^/]*\).*|\1|')
  TOKEN=$(echo "$address" | sed -n 's/.*[?&]t=\([^&]*\).*/\1/p')
}

stop_engine() {
  kill "$ENGINE_PID"
  wait "$ENGINE_PID" 2>/dev/null || true
  ENGINE_PID=
}

high_water() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$ENGINE_PID/status"; }

# One opening request to route $1 (the rest: curl's arguments); prints its
# whole time, and the CPU time of the engine and of curl during it. The tab
# it made is closed again so that the next run starts from the same memory.
open_once() {
  local route=$1 status engine_before
  shift
  engine_before=$(cpu_of "$ENGINE_PID")
  status=$(/usr/bin/time -f '%U %S' -o "$WORK/curl.cpu" \
    curl -sS -o "$WORK/reply.json" -w '%{http_code} %{time_total}' -H "X-Token: $TOKEN" "$@" "$ORIGIN$route")
  local engine_cpu
  engine_cpu=$(echo "$(cpu_of "$ENGINE_PID") - $engine_before" | bc -l)
  [ "${status%% *}" = 200 ] || { echo "open_jar: HTTP ${status%% *}: $(head -c 300 "$WORK/reply.json")" >&2; exit 1; }
  local tab
  tab=$(grep -o '"tab":"t[0-9]*"' "$WORK/reply.json" | head -1 | sed 's/.*"\(t[0-9]*\)"/\1/')
  curl -sS -o /dev/null -H "X-Token: $TOKEN" "$ORIGIN/api/closetab?tab=$tab"
  echo "${status#* } $(echo "$engine_cpu + $(cpu_from "$WORK/curl.cpu")" | bc -l)"
}

# Best time and CPU time of RUNS requests, and the high-water mark after the
# first, each in a fresh engine; sets ROUTE_BEST, ROUTE_CPU and ROUTE_PEAK.
measure_route() {
  start_engine
  local runs=() peak=0
  for i in $(seq $RUNS); do
    runs+=("$(open_once "$@")")
    [ "$i" = 1 ] && peak=$(($(high_water) * 1024))
  done
  stop_engine
  ROUTE_BEST=$(printf '%s\n' "${runs[@]}" | cut -d' ' -f1 | best)
  ROUTE_CPU=$(printf '%s\n' "${runs[@]}" | cut -d' ' -f2 | best)
  ROUTE_PEAK=$peak
}

measure_route /api/openpath --get --data-urlencode "path=$JAR"
openpath_best=$ROUTE_BEST openpath_cpu=$ROUTE_CPU openpath_peak=$ROUTE_PEAK
# As the page sends a dropped file: the bytes as the body, streamed from the
# file (as a browser sends a File), no 100-continue. (--data-binary @file
# would first copy the whole file into curl's memory, which measures curl.)
measure_route '/api/open?name=big-mod.jar' -H 'Expect:' -H 'Content-Type: application/octet-stream' \
  -X POST -T "$JAR"
open_best=$ROUTE_BEST open_cpu=$ROUTE_CPU open_peak=$ROUTE_PEAK

# In process, for the split: what opening costs without the file read,
# HTTP and the reply.
PROG=$OUT/open_jar
CORE=$BUILD/libpelterra_core.a
# PELTERRA_BENCH_SPLIT=0 leaves the split out (a build of another version,
# whose core the split program here may not link against).
split=${PELTERRA_BENCH_SPLIT:-1}
if [ "$split" = 1 ]; then
  if [ ! -x "$PROG" ] || [ "$ROOT/bench/open_jar.cpp" -nt "$PROG" ] || [ "$CORE" -nt "$PROG" ]; then
    ${CXX:-g++} -std=c++23 -O2 -DFMT_HEADER_ONLY -I"$ROOT/src" "$ROOT/bench/open_jar.cpp" "$CORE" \
      $(pkg-config --libs libdeflate) -lz -lcrypto -lpthread -o "$PROG"
  fi
  "$PROG" open "$JAR" >"$WORK/open_jar.out"
fi
textures=$(node -e 'console.log(Object.keys(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).textures).length)' \
  "$WORK/catalog.json")
echo "== open_jar: generated mod jar ($(unzip -Z1 "$JAR" | wc -l) entries, $((jar_bytes / 1048576)) MiB," \
  "$textures textures), best of $RUNS"
printf '                                      wall          ratio   CPU           ratio\n'
printf '  unzip -t:                          %6.3f s               %6.3f s\n' "$unzip_best" "$unzip_cpu"
row() {
  printf '  %-34s%6.3f s  ratio %.2f   %6.3f s  ratio %.2f  (target <= %s)\n' "$1" "$2" \
    "$(ratio "$2" "$unzip_best")" "$3" "$(ratio "$3" "$unzip_cpu")" "$4"
}
row 'pelterra catalog, whole process:' "$catalog_best" "$catalog_cpu" 1.0
row '/api/openpath, whole request:' "$openpath_best" "$openpath_cpu" 0.8
row '/api/open with the bytes:' "$open_best" "$open_cpu" 1.2
printf '  peak memory / jar size (target <= 1.3):\n'
printf '    pelterra catalog (max RSS):      %.2f (%d MiB)\n' "$(ratio "$catalog_peak" "$jar_bytes")" $((catalog_peak / 1048576))
printf '    engine after /api/openpath:      %.2f (%d MiB)\n' "$(ratio "$openpath_peak" "$jar_bytes")" $((openpath_peak / 1048576))
printf '    engine after /api/open:          %.2f (%d MiB)\n' "$(ratio "$open_peak" "$jar_bytes")" $((open_peak / 1048576))

[ "$split" = 1 ] || exit 0
printf '  in process: zip parse + catalogue %s s; inflating every entry: libdeflate %s s, zlib %s s\n' \
  "$(sed -n 's/^open_seconds=//p' "$WORK/open_jar.out")" \
  "$(sed -n 's/^inflate_all_libdeflate_seconds=//p' "$WORK/open_jar.out")" \
  "$(sed -n 's/^inflate_all_zlib_seconds=//p' "$WORK/open_jar.out")"
