#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the idle card page in the light and dark themes, taken under Xvfb: a signed-in user
# with sample badges and a started run, and the sign-in page with its password, QR code and
# saved-account methods.
#
#   scripts/screenshot-idle-card.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  for state in run signin qr saved; do
    xvfb-run -a -s "-screen 0 1280x900x24" "$tests/idle_card_page_screenshot" "$out/idle-card-$state-$theme.png" "$theme" "$state"
  done
done
