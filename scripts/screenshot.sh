#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the main window in the light, dark and high-contrast themes (alone, with a task
# dialog over it, and with the tray panel), and of the main window on each page of the host and
# the plugins in the light and dark themes, at the default and the smallest window size, taken
# under Xvfb with a window manager (openbox), so that anyone can look at the desktop UI.
#
#   scripts/screenshot.sh [--language <language>] [build folder] [output folder]
#
# Each run starts lumora with a home folder of its own (nothing of the user's settings is read
# or written), waits for the main view, grabs the screen and ends the program it started. The
# program shows the language chosen in it as its settings page names it (en, zh-Hans, zh-Hant,
# ...; English when none is given), whatever the machine's language. A run whose program fails
# to end cleanly, or that the sanitizers of a sanitizer build find at fault (a leak included),
# is named at the end and the script exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The software GL driver that Xvfb's GLX uses, when it is installed where Debian puts it: kept
# loaded until the program ends, as a driver unloaded at exit leaves what it still holds
# unreachable, which a sanitizer build's leak check would report.
gl_driver() {
  local driver="/usr/lib/$(uname -m)-linux-gnu/dri/swrast_dri.so"
  [ -e "$driver" ] && printf '%s' "$driver"
  return 0
}

inner() {
  local language="$1" theme="$2" file="$3" dialog="${4:-}" page="${5:-}" size="${6:-default}" home placement="" windows
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' RETURN
  # The smallest main window the program allows; the default size is the program's own.
  if [ "$size" = minimum ]; then
    placement=', "WindowSizePositions": {"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}}'
  fi
  # The language as chosen on the settings page.
  mkdir -p "$home/.local/share/Lumora/Settings"
  printf '{"UISettings": {"Language": "%s"%s}}\n' "$language" "$placement" \
    >"$home/.local/share/Lumora/Settings/UISettings.json"
  openbox >/dev/null 2>&1 &
  local wm=$!
  # A session bus of the run's own: nothing of the program reaches the desktop's.
  local bus
  bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
  local bus_address="${bus%%$'\n'*}" bus_pid="${bus##*$'\n'}"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" LUMORA_THEME="$theme" LUMORA_SAMPLE_DIALOG="$dialog" \
    LUMORA_SHOW_PAGE="$page" LC_ALL=C.UTF-8 LANGUAGE="${language//-/_}" LD_PRELOAD="$(gl_driver)" \
    LSAN_OPTIONS="suppressions=$root/cmake/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    DBUS_SESSION_BUS_ADDRESS="$bus_address" QT_QPA_PLATFORM=xcb "$program" >"$home/lumora.log" 2>&1 &
  local app=$!
  mkdir -p -m 700 "$home/run"
  # The main window appears with its splash screen; the main view follows once the start-up
  # tasks are done.
  for _ in $(seq 1 100); do
    # Read whole before it is searched: with pipefail, grep -q leaving early fails the pipe.
    windows="$(xwininfo -root -tree 2>/dev/null || true)"
    if grep -q '"Zentra Dadodev"' <<<"$windows"; then break; fi
    kill -0 "$app" 2>/dev/null || { cat "$home/lumora.log" >&2; kill "$wm" "$bus_pid"; return 1; }
    sleep 0.1
  done
  sleep 2
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$file"
  local status=0
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || status=$?
  kill "$wm" "$bus_pid" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  if [ "$status" -ne 0 ] || grep -q -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer" -e ": runtime error: " \
    "$home/lumora.log"; then
    echo "$file: lumora ended with $status" >&2
    grep -A 30 -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer" -e ": runtime error: " "$home/lumora.log" >&2 || true
    return 1
  fi
}

if [ "${1:-}" = "--inner" ]; then
  shift
  program="$1"; shift
  inner "$@"
  exit
fi

language=en
if [ "${1:-}" = "--language" ]; then
  [ -n "${2:-}" ] || { echo "--language needs a language (en, zh-Hans, zh-Hant, ...)" >&2; exit 2; }
  language="$2"
  shift 2
fi
build="${1:-build/dev}"
out="${2:-screenshots}"
program="$(cd "$build" && pwd)/bin/lumora"
[ -x "$program" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
failed=()

# One picture: the file's name in the output folder, then the pop-up and the page, if any.
take() {
  local name="$1"
  shift
  if xvfb-run -a -s "-screen 0 1100x760x24" "$0" --inner "$program" "$language" "$theme" "$out/$name.png" "$@"; then
    echo "$out/$name.png"
  else
    failed+=("$name")
  fi
}

for theme in light dark high-contrast; do
  take "main-window-$theme"
  # The same window with a task dialog over it.
  take "task-dialog-$theme" 1
  # The tray panel at the screen's corner.
  take "tray-panel-$theme" tray
done
# The main window on the pages of the host and of the plugins.
# Every tab's page and the pages the tabs open, at the default and the smallest window size.
for page in HomePage SettingsPage AboutPage DebugPage AcceleratorFramePage AcceleratorPage UserScriptsPage \
  GameAcceleratorPage AuthenticatorHomePage GameAccountPage MainFramePage GameToolsPage CpuSchedulingPage \
  ShaderCachePage BorderlessGamePage VuzConsolePage IdleCardPage LoginOrRegisterPage; do
  for theme in light dark; do
    for size in default minimum; do
      take "page-$page-$theme-$size" "" "$page" "$size"
    done
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "these runs failed: ${failed[*]}" >&2
  exit 1
fi
