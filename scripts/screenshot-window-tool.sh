#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the game window page in the light, dark and high-contrast themes, taken under Xvfb
# with openbox, with a stand-in game window picked.
#
#   scripts/screenshot-window-tool.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; theme="$3"; file="$4"
  openbox >/dev/null 2>&1 &
  wm=$!
  coproc game { exec "$tests/window_tool_test_app" window "SuperTuxKart" 300 200 640 400; }
  read -r ready id <&"${game[0]}"
  "$tests/game_window_page_screenshot" "$file" "$theme" "$id" || true
  kill "$game_PID" "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark high-contrast; do
  xvfb-run -a -s "-screen 0 1280x1100x24" "$0" --inner "$tests" "$theme" "$out/window-tool-$theme.png"
  echo "$out/window-tool-$theme.png"
done
