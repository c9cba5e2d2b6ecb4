#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the host pages (home, settings, about, debug) with sample content in the light and
# dark themes, taken under Xvfb with openbox.
#
#   scripts/screenshot-pages.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; page="$3"; theme="$4"; file="$5"
  openbox >/dev/null 2>&1 &
  wm=$!
  "$tests/host_pages_screenshot" "$page" "$file" "$theme" || true
  kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
[ -x "$tests/host_pages_screenshot" ] || { echo "build the host_pages_screenshot target first" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for page in home settings about debug; do
  for theme in light dark; do
    xvfb-run -a -s "-screen 0 1100x800x24" "$0" --inner "$tests" "$page" "$theme" "$out/page-$page-$theme.png"
    echo "$out/page-$page-$theme.png"
  done
done
