#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the sign-in page (its three screens) and the notices flyout (with notices and
# empty) in the light and dark themes, taken under Xvfb with openbox.
#
#   scripts/screenshot-sign-in.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; view="$3"; theme="$4"; file="$5"
  openbox >/dev/null 2>&1 &
  wm=$!
  "$tests/account_screenshot" "$view" "$file" "$theme" || true
  kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
[ -x "$tests/account_screenshot" ] || { echo "build the account_screenshot target first" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for view in sign-in sign-in-phone sign-in-wait notices notices-empty; do
  for theme in light dark; do
    xvfb-run -a -s "-screen 0 800x700x24" "$0" --inner "$tests" "$view" "$theme" "$out/$view-$theme.png"
    echo "$out/$view-$theme.png"
  done
done
