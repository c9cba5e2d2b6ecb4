#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the authenticator pages in the light and dark themes, taken under Xvfb: the list with
# three authenticators (two showing their codes), the import page, the export page and the locked
# list of a password vault.
#
#   scripts/screenshot-authenticator.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
tests="$(cd "$build/tests" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for theme in light dark; do
  for view in list import export locked; do
    file="$out/authenticator-$view-$theme.png"
    xvfb-run -a -s "-screen 0 1280x900x24" "$tests/authenticator_page_screenshot" "$file" "$theme" "$view"
    echo "$file"
  done
done
