#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the game accelerator's page in the light and dark themes, taken under Xvfb: the
# game list with an accelerated game and with one connecting, the empty list, a search that finds
# nothing, the game library, the region picker and the installation over the stand-in partner
# library, and the page without the library ("not available"); the list also at 700 wide.
#
#   scripts/screenshot-game-accelerator.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  for scenario in games connecting empty nomatch library picker install unavailable; do
    file="$out/game-accelerator-$scenario-$theme.png"
    xvfb-run -a -s "-screen 0 1280x1000x24" "$tests/game_accelerator_screenshot" "$file" "$theme" "$scenario"
    echo "$file"
  done
  file="$out/game-accelerator-games-narrow-$theme.png"
  xvfb-run -a -s "-screen 0 1280x1000x24" "$tests/game_accelerator_screenshot" "$file" "$theme" games 700
  echo "$file"
done
