#!/usr/bin/env bash
# The Windows part of ./dev on a machine as new as CI's: no cached copy of
# the HTTP library's source and no apt source entries. What the caller
# captures from httplib_header must be the folder alone, whatever progress the
# fetch prints; and a Windows build that fails stops the Windows checks.
set -euo pipefail
DEV=${1:?usage: windows_steps_test.sh PATH/TO/dev}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-ins for the package tools: a version, a source package that unpacks
# into src/ with the header, and an apt-get that only talks.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
echo "1:0.11.4-1"
SH
cat >"$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "Get:1 fake-mirror some progress on stdout"
[ "$1" = source ] || exit 0
echo x >stand-in.dsc
SH
cat >"$work/bin/dpkg-source" <<'SH'
#!/bin/sh
mkdir -p src && echo '// stand-in' >src/httplib.h && echo licence >src/LICENSE
SH
chmod +x "$work/bin/"*

# The functions under test, taken from the script itself.
functions=$(sed -n '/^httplib_header() {/,/^}/p; /^failed_ctest_names() {/,/^}/p; /^test_windows() {/,/^}/p' "$DEV")
[ -n "$functions" ] || { echo "no httplib_header/test_windows in $DEV"; exit 1; }

failures=0
check() { # name, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

out=$(env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" XDG_CACHE_HOME="$work/cache" bash -c '
  set -euo pipefail
  # Writing apt sources is stood in for; the rest runs as written.
  as_root() { if [ "$1" = tee ]; then cat >/dev/null; else "$@"; fi; }
  grep() { if [ "${*: -2:1}" = /etc/apt/sources.list ]; then return 1; fi; command grep "$@"; }
  HTTPLIB_CACHE=$XDG_CACHE_HOME/pelterra
  '"$functions"'
  httplib_header
' 2>"$work/stderr")
check "the captured output is the folder alone" "$work/cache/pelterra/httplib-0.11.4" "$out"
check "the header is in that folder" "// stand-in" "$(cat "$out/httplib.h" 2>/dev/null || true)"
if command grep -q "adding Debian source entries" "$work/stderr"; then echo "ok: progress went to stderr"; else
  echo "FAILED: no progress on stderr"; failures=$((failures + 1)); fi

# A failed Windows build: the checks after it are never reached.
status=0
env -i PATH="/usr/bin:/bin" CTEST_TIMEOUT=300 bash -c '
  set -euo pipefail
  build_windows() { echo "compiler error" >&2; return 1; }
  wine_env() { echo "REACHED wine_env"; }
  subsystems_right() { echo "REACHED subsystems_right"; }
  '"$functions"'
  # As run_tests calls it: under ||, where errexit does not stop a thing.
  rc=0
  test_windows || rc=$?
  exit $rc
' >"$work/steps" 2>&1 || status=$?
check "a failed Windows build fails the Windows part" 1 "$status"
check "nothing after the failed build ran" "" "$(command grep REACHED "$work/steps" || true)"

# Windows tests under Wine: one that fails and then passes when run again
# lets the part pass, naming it; one that fails twice fails the part.
for second in pass fail; do
  status=0
  env -i PATH="/usr/bin:/bin" CTEST_TIMEOUT=300 SECOND=$second WIN_BUILD="$work/win-$second" bash -c '
    set -euo pipefail
    mkdir -p "$WIN_BUILD/Testing/Temporary"
    build_windows() { :; }
    wine_env() { :; }
    subsystems_right() { :; }
    untrusted_tls_server() { :; }
    nice() { shift 2; "$@"; }
    ctest() {
      case " $* " in
        *" --rerun-failed "*) echo "RERUN"; [ "$SECOND" = pass ] ;;
        *) echo "7:LooksLikeTypeName.Table" >Testing/Temporary/LastTestsFailed.log; return 8 ;;
      esac
    }
    node() { :; }
    dist_windows() { :; }
    dist_runs_under_wine() { :; }
    BUILD=/nonexistent
    '"$functions"'
    rc=0
    test_windows || rc=$?
    exit $rc
  ' >"$work/rerun-$second" 2>&1 || status=$?
  check "a failed Windows test is run once more ($second)" RERUN "$(command grep -o RERUN "$work/rerun-$second" || true)"
  check "the rerun names the test ($second)" 1 "$(command grep -c 'once more: LooksLikeTypeName.Table' "$work/rerun-$second" || true)"
  check "the Windows part's result when the rerun does $second" "$([ $second = pass ] && echo 0 || echo 1)" "$status"
done

[ $failures = 0 ]
