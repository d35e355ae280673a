#!/usr/bin/env bash
# scripts/firebird-test-server stop leaves no server of its folder behind: not when the server has moved out of
# its folder (it works in the system temporary folder once it runs), not when the pid file is gone; and it stops
# nothing but the server of the folder it is given.
#
#   tst_firebird_test_server.sh SCRIPT
set -uo pipefail

script=${1:?usage: $0 path/to/firebird-test-server}
FB_SERVER=/usr/sbin/firebird
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fbserver.XXXXXX")
work=$(realpath "$work")
first=$work/first
second=$work/second
failures=0

# Processes, of any binary, whose environment names $1 as the server's configuration root (zombies have none).
# Read with builtins: a fork per process is slow on a loaded machine.
processes_of() {
  local p entry
  local -a environment
  for p in /proc/[0-9]*; do
    environment=()
    mapfile -d '' -t environment 2>/dev/null <"$p/environ" || continue
    for entry in "${environment[@]}"; do
      if [ "$entry" = "FIREBIRD=$1" ]; then
        echo "${p#/proc/}"
        break
      fi
    done
  done
  return 0
}

# Whatever happens, no server of this test outlives it. Only servers whose root is one of our own folders are
# touched.
cleanup() {
  local d pid
  for d in "$first" "$second"; do
    for pid in $(processes_of "$d"); do
      [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$FB_SERVER" ] && kill -KILL "$pid" 2>/dev/null
    done
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# $1 folder, $2 what the case is about: after a stop, nothing may run with FIREBIRD=folder.
expect_gone() {
  local left
  left=$(processes_of "$1")
  [ -z "$left" ] || fail "$2: still running with FIREBIRD=$1: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo " (pid $p)"; done)"
}

# $1 folder: its server runs and answers on its port.
expect_running() {
  local pid
  pid=$(cat "$1/firebird.pid" 2>/dev/null)
  if [ -z "$pid" ] || [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$FB_SERVER" ]; then
    fail "the server of $1 is not running"
    return
  fi
  (exec 3<>"/dev/tcp/127.0.0.1/$(cat "$1/port")") 2>/dev/null || fail "the server of $1 does not answer"
}

for d in "$first" "$second"; do
  bash "$script" start "$d" || { fail "start $d"; exit 1; }
done

# A plain stop stops the first server, says so, and leaves the second one alone.
out=$(bash "$script" stop "$first" 2>&1) || fail "stop of a running server exited non-zero: $out"
echo "$out"
[[ "$out" == *"stopped server"* ]] || fail "stop did not report the stopped server: $out"
expect_gone "$first" "stop"
expect_running "$second"

# A second stop finds nothing to stop and does not claim it stopped anything.
out=$(bash "$script" stop "$first" 2>&1) || fail "stop with no server exited non-zero: $out"
[[ "$out" != *"stopped server"* ]] || fail "stop with no server claimed a stop: $out"

# With its pid file gone, the server is still found and stopped.
rm -f "$second/firebird.pid"
out=$(bash "$script" stop "$second" 2>&1) || fail "stop without a pid file exited non-zero: $out"
echo "$out"
expect_gone "$second" "stop without a pid file"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases passed"
