#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the Steam guard pages (the confirmations page signed in and signed out, the three
# steps of adding a Steam authenticator, the QR sign-in page) in the light and dark themes, taken
# under Xvfb with openbox against the local Steam stand-in.
#
#   scripts/screenshot-steam-guard.sh [build folder] [output folder]
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  tests="$2"; theme="$3"; page="$4"; file="$5"
  openbox >/dev/null 2>&1 &
  wm=$!
  "$tests/steam_guard_screenshot" "$file" "$theme" "$page" || true
  kill "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  for page in trade trade-signin join-signin join-code join-save qr; do
    xvfb-run -a -s "-screen 0 1280x1000x24" "$0" --inner "$tests" "$theme" "$page" "$out/steam-guard-$page-$theme.png"
    echo "$out/steam-guard-$page-$theme.png"
  done
done
