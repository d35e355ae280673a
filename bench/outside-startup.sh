#!/bin/bash
# bench/outside-startup.sh [--typed] SHOP.fdb [RUNS]: "Вход" pressed to the main window on screen, measured from outside the
# program as an operator sees it. The program runs on an X server of its own (Xvfb, a free display), on a copy of the
# shop in a temporary data folder (local mode, a backup of today so that the daily backup does not run). The login
# window comes prefilled with the default administrator (admin / brisk, as velmora-gen-shop writes it); with --typed
# the program is told another default password, so the fields come empty and the script types "admin" and "brisk"
# into them at a person's pace (a key every 120 ms, Enter 150 ms after the last key). The script presses Enter through XTEST and polls, a few ms apart, until the main window with the user's name in its title is
# mapped. The main window is shown with the first page of the orders list already read, so that moment is the
# first rows on screen (its paint follows within one frame). One uncounted run first brings the copy's schema up to
# date; then RUNS runs (default 5), each a fresh process; min and median in ms.
# Needs Xvfb and xdotool (Debian: xvfb, xdotool) and a build in build/ (or VELMORA_BIN=DIR).
set -euo pipefail

typed=
if [ "${1:-}" = --typed ]; then typed=1; shift; fi
shop=${1:?usage: bench/outside-startup.sh [--typed] SHOP.fdb [RUNS]}
runs=${2:-5}
bin=${VELMORA_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}

work=$(mktemp -d)
xvfb=
program=
cleanup() {
    [ -n "$program" ] && kill -KILL "$program" 2>/dev/null && wait "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$shop" "$work/VELMORA.FDB"
chmod 600 "$work/VELMORA.FDB"
mkdir -p "$work/Backup" "$work/config"
: >"$work/Backup/VELMORA-$(date +%F)-000000.fbk"
"$bin/velmora-initdb" --write-connection "$work" >/dev/null

# An X server on a display nobody uses: Xvfb picks it and writes its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
if [ -n "$typed" ]; then export VELMORA_ADMIN_PASSWORD=not-the-password; else export VELMORA_ADMIN_PASSWORD=brisk; fi

now_ms() { echo $(( $(date +%s%N) / 1000 )); }

results=()
for run in $(seq 0 "$runs"); do
    "$bin/velmora" --data "$work" >/dev/null 2>&1 &
    program=$!
    login=$(xdotool search --sync --onlyvisible --name '^Вход в программу$' | head -n1)
    xdotool windowfocus --sync "$login"
    if [ -n "$typed" ]; then
        # At a person's pace: a key every 120 ms, "Вход" 150 ms after the last one.
        xdotool type --delay 120 admin
        xdotool key Tab
        xdotool type --delay 120 brisk
        sleep 0.15
    fi
    start=$(now_ms)
    xdotool key Return
    until xdotool search --onlyvisible --name 'Администратор' >/dev/null 2>&1; do sleep 0.01; done
    end=$(now_ms)
    kill -KILL "$program" # a throw-away copy: no need to wait for the engine's shutdown
    wait "$program" 2>/dev/null || true
    program=
    if [ "$run" -gt 0 ]; then
        ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
        echo "  run $run: $ms ms"
        results+=("$ms")
    fi
done

printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    printf "\"Вход\" to the main window on screen, %d runs: min %.1f ms, median %.1f ms\n", NR, v[1],
           (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
