#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the game library (its three layouts, the details, the editor's basic and artwork
# tabs, the edited apps and the frame) in the light and dark themes, taken under Xvfb with openbox,
# with sample apps whose artwork is drawn into a stand-in Steam folder.
#
#   scripts/screenshot-game-library.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; theme="$3"; out="$4"
  openbox >/dev/null 2>&1 &
  wm=$!
  status=0
  "$tests/game_library_screenshot" "$out" "$theme" || status=$?
  kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit "$status"
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  xvfb-run -a -s "-screen 0 1280x1000x24" "$0" --inner "$tests" "$theme" "$out"
done
ls "$out"/game-library-*.png
