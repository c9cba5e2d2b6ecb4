#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the user-script screens (the script page, with its settings pane, empty, in a
# narrow window, with the rules and workshop dialogs it hosts; the workshop; the add-and-inspect dialog) in the light, dark and high-contrast
# themes, taken under Xvfb with sample scripts and a fresh data folder.
#
#   scripts/screenshot-scripts.sh [build folder] [output folder]
set -euo pipefail

build="${1:-build/dev}"
out="${2:-screenshots}"
preview="$build/bin/lumora-script-preview"
mkdir -p "$out"
for theme in light dark high-contrast; do
  for screen in list pane empty narrow dialog workshop store inspect; do
    file="$out/scripts-$screen-$theme.png"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1000x24" "$preview" "$screen" "$file" "$theme"
    echo "$file"
  done
done
