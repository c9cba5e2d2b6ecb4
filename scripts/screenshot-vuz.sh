#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the card-farming bot pages (console, bot list, settings) in the light and dark
# themes, taken under Xvfb with sample bots and console output.
#
#   scripts/screenshot-vuz.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  xvfb-run -a -s "-screen 0 1280x900x24" "$tests/vuz_pages_screenshot" "$out" "$theme"
done
ls "$out"/vuz-*.png
