#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the main window in the light, dark and high-contrast themes (alone, with a task
# dialog over it, and with the tray panel), and of the main window on each page of the host and
# the plugins in the light and dark themes, taken under Xvfb
# with a window manager (openbox), so that anyone can look at the desktop UI.
#
#   scripts/screenshot.sh [build folder] [output folder]
#
# Each run starts lumora with a home folder of its own (nothing of the user's settings is read
# or written), waits for the main view, grabs the screen and ends the program it started.
set -euo pipefail

inner() {
  local theme="$1" file="$2" dialog="${3:-}" page="${4:-}" home
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' RETURN
  openbox >/dev/null 2>&1 &
  local wm=$!
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" LUMORA_THEME="$theme" LUMORA_SAMPLE_DIALOG="$dialog" \
    LUMORA_SHOW_PAGE="$page" \
    QT_QPA_PLATFORM=xcb "$program" >"$home/lumora.log" 2>&1 &
  local app=$!
  mkdir -p -m 700 "$home/run"
  # The main window appears with its splash screen; the main view follows once the start-up
  # tasks are done.
  for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Zentra Dadodev"'; then break; fi
    kill -0 "$app" 2>/dev/null || { cat "$home/lumora.log" >&2; kill "$wm"; return 1; }
    sleep 0.1
  done
  sleep 2
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$file"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
}

if [ "${1:-}" = "--inner" ]; then
  shift
  program="$1"; shift
  inner "$@"
  exit
fi

build="${1:-build/dev}"
out="${2:-screenshots}"
program="$(cd "$build" && pwd)/bin/lumora"
[ -x "$program" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for theme in light dark high-contrast; do
  xvfb-run -a -s "-screen 0 1100x760x24" "$0" --inner "$program" "$theme" "$out/main-window-$theme.png"
  echo "$out/main-window-$theme.png"
  # The same window with a task dialog over it.
  xvfb-run -a -s "-screen 0 1100x760x24" "$0" --inner "$program" "$theme" "$out/task-dialog-$theme.png" 1
  echo "$out/task-dialog-$theme.png"
  # The tray panel at the screen's corner.
  xvfb-run -a -s "-screen 0 1100x760x24" "$0" --inner "$program" "$theme" "$out/tray-panel-$theme.png" tray
  echo "$out/tray-panel-$theme.png"
done
# The main window on the pages of the host and of the plugins.
for page in HomePage SettingsPage AboutPage GameToolsPage CpuSchedulingPage ShaderCachePage VuzConsolePage \
  IdleCardPage UserScriptsPage LoginOrRegisterPage; do
  for theme in light dark; do
    xvfb-run -a -s "-screen 0 1100x760x24" "$0" --inner "$program" "$theme" "$out/page-$page-$theme.png" "" "$page"
    echo "$out/page-$page-$theme.png"
  done
done
