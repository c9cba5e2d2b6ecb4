#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cold start of the desktop UI: the time from starting lumora to its main window being mapped
# (the first frame, with the splash screen), and the resident memory once the start is over.
# Under Xvfb with a window manager, with a home folder of its own; a benchmark, not a test.
#
#   scripts/bench-ui-start.sh [build folder] [runs]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  program="$2"
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  mkdir -p -m 700 "$home/run"
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5 # the window manager is up before the clock starts
  start=$(date +%s%N)
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    "$program" >"$home/lumora.log" 2>&1 &
  app=$!
  until xwininfo -root -tree 2>/dev/null | grep -q '"Zentra Dadodev"'; do
    kill -0 "$app" 2>/dev/null || { cat "$home/lumora.log" >&2; exit 1; }
    sleep 0.005
  done
  mapped=$(date +%s%N)
  sleep 3 # the start-up tasks are over; the program idles
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")
  echo "first frame: $(((mapped - start) / 1000000)) ms, idle memory: $((rss / 1024)) MiB"
  kill "$app"
  wait "$app" || true
  kill "$wm" || true
  exit 0
fi

build="${1:-build/dev}"
runs="${2:-3}"
program="$(cd "$build" && pwd)/bin/lumora"
[ -x "$program" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
for _ in $(seq 1 "$runs"); do
  xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inner "$program"
done
