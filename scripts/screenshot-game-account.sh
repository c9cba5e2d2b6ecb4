#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the account-switching page (the Steam tab, a table platform's tab, the offer to
# save an unsaved signed-in account, the launcher-path dialog and the family sharing dialog) over
# made-up accounts, taken under Xvfb in the light and dark themes.
#
#   scripts/screenshot-game-account.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; theme="$3"; scene="$4"; file="$5"
  openbox >/dev/null 2>&1 &
  wm=$!
  "$tests/game_account_page_screenshot" "$file" "$theme" "$scene" || true
  kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for scene in steam table unsaved settings sharing menu; do
  for theme in light dark; do
    xvfb-run -a -s "-screen 0 1280x1100x24" "$0" --inner "$tests" "$theme" "$scene" "$out/game-account-$scene-$theme.png"
    echo "$out/game-account-$scene-$theme.png"
  done
done
