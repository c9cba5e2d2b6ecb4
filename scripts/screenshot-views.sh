#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the pages, dialogs and windows of the host and the plugins, each drawn by its own
# picture tool (a test-only program of the build) under Xvfb, so that anyone can look at them.
# The main window as a whole has scripts/screenshot.sh.
#
#   scripts/screenshot-views.sh [--language <language>] [build folder] [output folder] [view...]
#
# With no view named, every view of the table below is taken. Each picture is written as
# <output folder>/<file>.png and its path printed. The views show their texts in the language
# given as the settings page names it (en, zh-Hans, zh-Hant, ...; English when none is given),
# whatever the machine's language: the tools take it from the environment, as the program does
# when no language is chosen in it. A tool that fails, or that the sanitizers of a sanitizer
# build find at fault (a leak included), is named at the end and the script exits non-zero.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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
  "game-accelerator|tests/game_accelerator_screenshot|1280x1000|no|-|light dark|games connecting empty nomatch library picker install unavailable games-narrow=games_700 picker-default=picker_960_680|{file}.png {theme} {args}|game-accelerator-{case}-{theme}"
  "game-account|tests/game_account_page_screenshot|1280x1100|yes|-|light dark|steam table unsaved settings sharing menu|{file}.png {theme} {args}|game-account-{case}-{theme}"
  "game-library|tests/game_library_screenshot|1280x1000|yes|-|light dark|all|{out} {theme}|"
  "game-tools|tests/game_tools_page_screenshot|1280x1100|yes|cpu-child|light dark|landing cleaner cpu cpu-picker cpu-rules|{args} {file}.png {theme}|game-tools-{case}-{theme}"
  "idle-card|tests/idle_card_page_screenshot|1280x900|no|-|light dark|run signin qr saved|{file}.png {theme} {args}|idle-card-{case}-{theme}"
  "pages|tests/host_pages_screenshot|1100x800|yes|-|light dark high-contrast|home home-empty home-error settings about debug home-min=home@456x460 settings-min=settings@456x460 about-min=about@456x460 debug-min=debug@456x460|{args} {file}.png {theme}|page-{case}-{theme}"
  "scripts|bin/lumora-script-preview|1280x1000|no|-|light dark high-contrast|list pane empty narrow dialog workshop store inspect broad|{args} {file}.png {theme}|scripts-{case}-{theme}"
  "sign-in|tests/account_screenshot|800x700|yes|-|light dark|sign-in sign-in-phone sign-in-wait notices notices-empty|{args} {file}.png {theme}|{case}-{theme}"
  "steam-guard|tests/steam_guard_screenshot|1280x1000|yes|-|light dark|trade trade-signin join-signin join-code join-save qr|{file}.png {theme} {args}|steam-guard-{case}-{theme}"
  "vuz|tests/vuz_pages_screenshot|1280x900|no|-|light dark|all|{out} {theme}|"
  "web-acceleration|tests/web_acceleration_screenshot|1280x1000|no|-|light dark|stopped starting running narrow scripts game log network speed settings classic unverified network-default=network_888_600 speed-default=speed_888_600 classic-default=classic_888_600 network-min=network_456_430 speed-min=speed_456_430|{file}.png {theme} {args}|web-acceleration-{case}-{theme}"
  "window-tool|tests/game_window_page_screenshot|1280x1100|yes|game-window|light dark high-contrast|window held held-min=held_456_402|{file}.png {theme} {window} {args}|window-tool-{case}-{theme}"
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

# The software GL driver that Xvfb's GLX uses, when it is installed where Debian puts it.
gl_driver() {
  local driver="/usr/lib/$(uname -m)-linux-gnu/dri/swrast_dri.so"
  [ -e "$driver" ] && printf '%s' "$driver"
  return 0
}

# Inside Xvfb: the window manager and the companion the view asks for, then its tool. A tool that
# fails prints why; the picture is then missing and the run goes on.
inner() {
  local build="$1" name="$2" case_name="$3" case_args="$4" theme="$5" out="$6" file="$7" language="$8"
  local program screen wm companion themes cases arguments pattern window="" pids=()
  IFS='|' read -r _ program screen wm companion themes cases arguments pattern < <(row "$name")
  if [ "$wm" = yes ]; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
    # openbox names itself on the root window once it runs; a window mapped before then may be
    # left unmanaged.
    local tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #"; do
      tries=$((tries + 1))
      if [ "$tries" -gt 100 ] || ! kill -0 "${pids[-1]}" 2>/dev/null; then
        echo "$name $case_name $theme: openbox did not start" >&2
        kill "${pids[@]}" 2>/dev/null || true
        return 1
      fi
      sleep 0.1
    done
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
      pids+=("$child_PID")
      # The stand-in gives up by itself after 20 s; the bound here covers a stand-in that hangs.
      if ! read -r -t 30 _ window <&"${child[0]}" || [ -z "$window" ]; then
        echo "$name $case_name $theme: the stand-in game window did not become ready" >&2
        kill "${pids[@]}" 2>/dev/null || true
        return 1
      fi
      ;;
  esac
  local args
  read -r -a args <<<"$(fill "$arguments")"
  local status=0
  # The tool has a session bus of its own (nothing of it reaches the desktop's), and the software
  # GL driver stays loaded until it ends: a driver unloaded at exit leaves what it still holds
  # unreachable, which a sanitizer build's leak check would report. Leaks inside Qt itself are not
  # ours to mend (cmake/lsan-suppressions.txt says which). Qt's cache of compiled views is kept
  # per program name below the cache folder, which the builds of other worktrees would share: a
  # picture would show the views of whichever build filled it, so each build has a cache folder
  # of its own.
  XDG_CACHE_HOME="$build/picture-tools-cache" \
  LC_ALL=C.UTF-8 LANGUAGE="${language//-/_}" QT_QPA_PLATFORM=xcb LD_PRELOAD="$(gl_driver)" \
    LSAN_OPTIONS="suppressions=$root/cmake/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    dbus-run-session -- "$build/$program" "${args[@]}" || status=$?
  [ "$status" -eq 0 ] || echo "$name $case_name $theme: the picture tool failed (exit $status)" >&2
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  return "$status"
}

if [ "${1:-}" = "--inner" ]; then
  shift
  inner "$@"
  exit
fi

language=en
if [ "${1:-}" = "--language" ]; then
  [ -n "${2:-}" ] || { echo "--language needs a language (en, zh-Hans, zh-Hant, ...)" >&2; exit 2; }
  language="$2"
  shift 2
fi
build="$(cd "${1:-build/dev}" && pwd)"
out="${2:-screenshots}"
shift $(( $# < 2 ? $# : 2 ))
mkdir -p "$out"
out="$(cd "$out" && pwd)"
names=("$@")
failed=()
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
      if xvfb-run -a -s "-screen 0 ${screen}x24" "$0" --inner "$build" "$name" "$case_name" "$case_args" "$theme" \
        "$out" "$file" "$language"; then
        [ -n "$file" ] && echo "$file.png"
      else
        failed+=("$name $case_name $theme")
      fi
    done
  done
  [ -z "$pattern" ] && ls "$out"/"$name"-*.png 2>/dev/null
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "the picture tools failed for: ${failed[*]}" >&2
  exit 1
fi
exit 0
