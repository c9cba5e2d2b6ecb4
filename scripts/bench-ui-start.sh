#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cold start of the desktop UI with all its plugins: the time from exec of lumora to the first
# drawn frame of its main window (the program reports the frame when LUMORA_REPORT_FIRST_FRAME
# is set), how long after the window was mapped that frame came (the map as the window manager
# sees it: the window joins its client list), and the resident memory of the program with its
# child processes after 10 s of idling. Each run has a
# new Xvfb with a window manager and a home folder of its own; the figures of every run are
# printed, then their median.
# A benchmark, not a test.
#
#   scripts/bench-ui-start.sh [build folder] [runs]
#
# The default build folder is build/release (the build of scripts/run.sh).
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  program="$2"
  home="$(mktemp -d)"
  app=""
  wm=""
  spy=""
  cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "$spy" ] && pkill -P "$spy" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$home"
  }
  trap cleanup EXIT
  mkdir -p -m 700 "$home/run"
  openbox >/dev/null 2>&1 &
  wm=$!
  # The window manager owns the screen before the clock starts.
  for _ in $(seq 1 200); do
    props="$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null || true)"
    [[ "$props" == *"window id"* ]] && break
    sleep 0.01
  done
  # Each change of the window manager's client list, with the time it came.
  ( xprop -root -spy _NET_CLIENT_LIST 2>/dev/null | while IFS= read -r line; do echo "$(date +%s%3N) $line"; done ) \
    >"$home/clients.log" 2>/dev/null &
  spy=$!
  disown "$spy" # ended at the cleanup without a word
  start=$(date +%s%3N)
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    LUMORA_REPORT_FIRST_FRAME=1 "$program" >"$home/lumora.log" 2>&1 &
  app=$!
  # The program's own report of its first frame (not a pipe into grep -q: with pipefail its early
  # exit would fail the pipeline while the line is there).
  frame=""
  for _ in $(seq 1 3000); do
    kill -0 "$app" 2>/dev/null || { cat "$home/lumora.log" >&2; exit 1; }
    line="$(grep -m1 '^lumora: first frame at ' "$home/lumora.log" || true)"
    if [ -n "$line" ]; then
      frame="${line#lumora: first frame at }"
      frame="${frame% ms}"
      break
    fi
    sleep 0.01
  done
  [ -n "$frame" ] || { echo "no first frame within 30 s" >&2; cat "$home/lumora.log" >&2; exit 1; }
  # The first client list after the start that holds a window: the main window's map.
  mapped="$(awk -v start="$start" '$1 >= start && /window id # 0x/ {print $1; exit}' "$home/clients.log")"
  [ -n "$mapped" ] || mapped="$frame"
  # The binding of lazily bound library functions at the start, as the program reports it.
  binding="$(sed -n 's/^lumora: bound .* in \([0-9.]*\) ms$/\1/p' "$home/lumora.log" | head -n1)"
  # BENCH_START_ONLY=1: the start alone (scripts/bench-start-cost.sh), without the idle memory.
  if [ "${BENCH_START_ONLY:-}" = "1" ]; then
    echo "$((frame - start)) $((frame - mapped)) 0 ${binding:--}"
    exit 0
  fi
  sleep 10 # the start-up tasks are over; the program idles
  # The program with every process it started (the accelerator, a monitor, ...).
  family() { echo "$1"; for child in $(pgrep -P "$1" || true); do family "$child"; done; }
  rss=0
  for pid in $(family "$app"); do
    kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    rss=$((rss + ${kb:-0}))
  done
  echo "$((frame - start)) $((frame - mapped)) $(awk -v kb="$rss" 'BEGIN {printf "%.1f", kb / 1024}') ${binding:--}"
  exit 0
fi

build="${1:-build/release}"
runs="${2:-5}"
program="$(cd "$build" && pwd)/bin/lumora"
[ -x "$program" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
frames=()
gaps=()
memories=()
for run in $(seq 1 "$runs"); do
  read -r frame gap rss _ < <(xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inner "$program")
  echo "run $run: first frame $frame ms ($gap ms after the map), idle memory $rss MiB"
  frames+=("$frame")
  gaps+=("$gap")
  memories+=("$rss")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "median of $runs runs: first frame $(median "${frames[@]}") ms ($(median "${gaps[@]}") ms after the map)," \
  "idle memory $(median "${memories[@]}") MiB"
