#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the game tools landing page, the game cache cleaner page (over a made-up home with
# Mesa, NVIDIA and Steam caches) and the CPU scheduling page (with a stand-in game process
# chosen, once more with its process dialog open and once on its rules tab), taken under Xvfb in
# the light and dark themes.
#
#   scripts/screenshot-game-tools.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; page="$3"; theme="$4"; file="$5"
  openbox >/dev/null 2>&1 &
  wm=$!
  coproc game { exec "$tests/cpu_scheduling_threaded_child"; }
  read -r _ <&"${game[0]}"
  LUMORA_SCREENSHOT_PROCESS=cpu_scheduling_threaded_child \
    "$tests/game_tools_page_screenshot" "$page" "$file" "$theme" || true
  kill "$game_PID" "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for page in landing cleaner cpu cpu-picker cpu-rules; do
  for theme in light dark; do
    xvfb-run -a -s "-screen 0 1280x1100x24" "$0" --inner "$tests" "$page" "$theme" "$out/game-tools-$page-$theme.png"
    echo "$out/game-tools-$page-$theme.png"
  done
done
