#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the pages, dialogs and windows of the host and the plugins, each drawn by its own
# picture tool (a test-only program of the build) under Xvfb, so that anyone can look at them.
# The main window as a whole has scripts/screenshot.sh.
#
#   scripts/screenshot-views.sh [build folder] [output folder] [view...]
#
# With no view named, every view of the table below is taken. Each picture is written as
# <output folder>/<file>.png and its path printed.
set -euo pipefail

# One view a row, fields separated by "|":
#   name | program below the build folder | screen | window manager | companion | themes |
#   cases (a case is name or name=arguments) | arguments | file
# In the arguments and the file, {file} is the picture's path without .png, {out} the output
# folder, {theme} the theme, {case} the case's name and {args} the case's own arguments (its name
# when it has none), {window} the companion's window id. A tool that names its own pictures takes
# {out} and has no file. The companions: cpu-child, a stand-in game process the CPU page can
# choose; game-window, a stand-in game window for the window tool.
views=(
  "authenticator|tests/authenticator_page_screenshot|1280x900|no|-|light dark|list import export locked|{file}.png {theme} {args}|authenticator-{case}-{theme}"
  "game-accelerator|tests/game_accelerator_screenshot|1280x1000|no|-|light dark|games connecting empty nomatch library picker install unavailable games-narrow=games_700|{file}.png {theme} {args}|game-accelerator-{case}-{theme}"
  "game-account|tests/game_account_page_screenshot|1280x1100|yes|-|light dark|steam table unsaved settings sharing menu|{file}.png {theme} {args}|game-account-{case}-{theme}"
  "game-library|tests/game_library_screenshot|1280x1000|yes|-|light dark|all|{out} {theme}|"
  "game-tools|tests/game_tools_page_screenshot|1280x1100|yes|cpu-child|light dark|landing cleaner cpu cpu-picker cpu-rules|{args} {file}.png {theme}|game-tools-{case}-{theme}"
  "idle-card|tests/idle_card_page_screenshot|1280x900|no|-|light dark|run signin qr saved|{file}.png {theme} {args}|idle-card-{case}-{theme}"
  "pages|tests/host_pages_screenshot|1100x800|yes|-|light dark|home settings about debug|{args} {file}.png {theme}|page-{case}-{theme}"
  "scripts|bin/lumora-script-preview|1280x1000|no|-|light dark high-contrast|list pane empty narrow dialog workshop store inspect|{args} {file}.png {theme}|scripts-{case}-{theme}"
  "sign-in|tests/account_screenshot|800x700|yes|-|light dark|sign-in sign-in-phone sign-in-wait notices notices-empty|{args} {file}.png {theme}|{case}-{theme}"
  "steam-guard|tests/steam_guard_screenshot|1280x1000|yes|-|light dark|trade trade-signin join-signin join-code join-save qr|{file}.png {theme} {args}|steam-guard-{case}-{theme}"
  "vuz|tests/vuz_pages_screenshot|1280x900|no|-|light dark|all|{out} {theme}|"
  "web-acceleration|tests/web_acceleration_screenshot|1280x1000|no|-|light dark|stopped starting running narrow scripts game log network speed settings classic unverified|{file}.png {theme} {args}|web-acceleration-{case}-{theme}"
  "window-tool|tests/game_window_page_screenshot|1280x1100|yes|game-window|light dark high-contrast|window|{file}.png {theme} {window}|window-tool-{theme}"
)

# The fields of a view by name.
row() {
  local name="$1" entry
  for entry in "${views[@]}"; do
    if [ "${entry%%|*}" = "$name" ]; then
      printf '%s\n' "$entry"
      return
    fi
  done
  echo "no view named $name; the views: $(for entry in "${views[@]}"; do printf '%s ' "${entry%%|*}"; done)" >&2
  exit 2
}

# {placeholders} of a template filled in; the case's arguments split at "_".
fill() {
  local text="$1"
  text="${text//\{file\}/$file}"
  text="${text//\{out\}/$out}"
  text="${text//\{theme\}/$theme}"
  text="${text//\{case\}/$case_name}"
  text="${text//\{args\}/${case_args//_/ }}"
  text="${text//\{window\}/${window:-}}"
  printf '%s' "$text"
}

# Inside Xvfb: the window manager and the companion the view asks for, then its tool. A tool that
# fails prints why; the picture is then missing and the run goes on.
inner() {
  local build="$1" name="$2" case_name="$3" case_args="$4" theme="$5" out="$6" file="$7"
  local program screen wm companion themes cases arguments pattern window="" pids=()
  IFS='|' read -r _ program screen wm companion themes cases arguments pattern < <(row "$name")
  if [ "$wm" = yes ]; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
  fi
  case "$companion" in
    cpu-child)
      coproc child { exec "$build/tests/cpu_scheduling_threaded_child"; }
      read -r _ <&"${child[0]}"
      pids+=("$child_PID")
      export LUMORA_SCREENSHOT_PROCESS=cpu_scheduling_threaded_child
      ;;
    game-window)
      coproc child { exec "$build/tests/window_tool_test_app" window "SuperTuxKart" 300 200 640 400; }
      read -r _ window <&"${child[0]}"
      pids+=("$child_PID")
      ;;
  esac
  local args
  read -r -a args <<<"$(fill "$arguments")"
  QT_QPA_PLATFORM=xcb "$build/$program" "${args[@]}" || echo "$name $case_name $theme: the picture tool failed" >&2
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}

if [ "${1:-}" = "--inner" ]; then
  shift
  inner "$@"
  exit
fi

build="$(cd "${1:-build/dev}" && pwd)"
out="${2:-screenshots}"
shift $(( $# < 2 ? $# : 2 ))
mkdir -p "$out"
out="$(cd "$out" && pwd)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for entry in "${views[@]}"; do names+=("${entry%%|*}"); done
fi

for name in "${names[@]}"; do
  IFS='|' read -r _ program screen wm companion themes cases arguments pattern < <(row "$name")
  [ -x "$build/$program" ] || { echo "$name: no $program in $build (build it first)" >&2; exit 1; }
  for theme in $themes; do
    for case_spec in $cases; do
      case_name="${case_spec%%=*}"
      case_args="${case_spec#*=}"
      file=""
      [ -n "$pattern" ] && file="$out/$(fill "$pattern")"
      xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --inner "$build" "$name" "$case_name" "$case_args" "$theme" "$out" "$file"
      [ -n "$file" ] && echo "$file.png"
    done
  done
  [ -z "$pattern" ] && ls "$out"/"$name"-*.png 2>/dev/null
done
exit 0
