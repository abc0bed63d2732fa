#!/usr/bin/env bash
# What the engine's HTTP frame does with clients that misuse it: a 200 MB
# body sent without the token (the engine's resident size before and its
# peak after; when the sender learns of the close), 256 clients holding
# every connection slot (how long a new ping then waits), and 1000
# kept-alive clients at once (how many are ever served). Each scenario runs
# against a fresh engine. Run by `./dev bench` after the build; figures,
# not pass/fail.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PELTERRA_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/pelterra
[ -x "$BIN" ] || { echo "server_limits: build first ($BIN missing)" >&2; exit 1; }

WORK=$(mktemp -d)
ENGINE_PID=
cleanup() {
  [ -n "$ENGINE_PID" ] && kill "$ENGINE_PID" 2>/dev/null && wait "$ENGINE_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A fresh engine with its own settings folder; sets PORT and TOKEN from the
# address it prints.
start_engine() {
  rm -rf "$WORK/config"
  XDG_CONFIG_HOME=$WORK/config HOME=$WORK "$BIN" --serve >"$WORK/engine.out" &
  ENGINE_PID=$!
  local address=
  for _ in $(seq 200); do
    address=$(sed -n 's/^Pelterra engine: \([^ ]*\)$/\1/p' "$WORK/engine.out")
    [ -n "$address" ] && break
    kill -0 "$ENGINE_PID" 2>/dev/null || { echo "server_limits: the engine did not start" >&2; exit 1; }
    sleep 0.05
  done
  [ -n "$address" ] || { echo "server_limits: the engine printed no address" >&2; exit 1; }
  PORT=$(echo "$address" | sed -n 's|^https\?://[^:/]*:\([0-9]*\)/.*|\1|p')
  TOKEN=$(echo "$address" | sed -n 's/.*[?&]t=\([^&]*\).*/\1/p')
}

stop_engine() {
  kill "$ENGINE_PID"
  wait "$ENGINE_PID" 2>/dev/null || true
  ENGINE_PID=
}

for scenario in bigbody idle thousand; do
  start_engine
  node "$ROOT/bench/server_limits.js" "$scenario" "$PORT" "$TOKEN" "$ENGINE_PID"
  stop_engine
done
