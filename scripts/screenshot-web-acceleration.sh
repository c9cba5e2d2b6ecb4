#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the web-acceleration page in the light and dark themes, taken under Xvfb over the
# real controller and a fake accelerator: stopped (the catalogue), starting, running with traffic
# (also on a narrow page), the cards of the active scripts, the game tab's membership notice, the
# live log, the network check (its upper and lower half) and the proxy settings with the
# listen-address warning, and the single-screen layout running with its lists.
#
#   scripts/screenshot-web-acceleration.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  for scenario in stopped starting running narrow scripts game log network speed settings classic; do
    file="$out/web-acceleration-$scenario-$theme.png"
    xvfb-run -a -s "-screen 0 1280x1000x24" "$tests/web_acceleration_screenshot" "$file" "$theme" "$scenario"
    echo "$file"
  done
done
