#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of a start, side by side: the time of "lumora --version" and the time from exec of
# lumora to its main window's map (as the window manager sees it, on a new Xvfb each time; see
# scripts/bench-ui-start.sh), for this build and for a baseline build (a build of an earlier
# commit), the two taken in turns within one run so that the machine's load falls on both alike.
# Prints the median of each, and the median time the program reports for binding its lazily
# bound library functions at the start.
# A benchmark, not a test.
#
#   scripts/bench-start-cost.sh <build folder> <baseline build folder> [starts]
#
# 20 starts of each kind by default.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 <build folder> <baseline build folder> [starts]" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
starts="${3:-20}"
programs=()
for build in "$1" "$2"; do
  program="$(cd "$build" && pwd)/bin/lumora"
  [ -x "$program" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
  programs+=("$program")
done

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
now_us() { date +%s%6N; }
version_ms() {
  local from to
  from=$(now_us)
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" "$1" --version >/dev/null
  to=$(now_us)
  awk -v us="$((to - from))" 'BEGIN {printf "%.1f", us / 1000}'
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

declare -a version_0 version_1 map_0 map_1 binding_0 binding_1
for run in $(seq 1 "$starts"); do
  for which in 0 1; do
    program="${programs[$which]}"
    v="$(version_ms "$program")"
    read -r frame gap _ binding < <(BENCH_START_ONLY=1 xvfb-run -a -s "-screen 0 1280x800x24" \
      "$here/bench-ui-start.sh" --inner "$program")
    map=$((frame - gap))
    eval "version_$which+=(\"$v\"); map_$which+=(\"$map\")"
    [ "$binding" != "-" ] && eval "binding_$which+=(\"$binding\")"
    echo "start $run of $([ "$which" = 0 ] && echo "this build" || echo "the baseline"):" \
      "--version $v ms, window mapped at $map ms, binding ${binding} ms"
  done
done
for which in 0 1; do
  name="$([ "$which" = 0 ] && echo "this build  " || echo "the baseline")"
  eval "v=(\"\${version_$which[@]}\"); m=(\"\${map_$which[@]}\"); b=(\"\${binding_$which[@]:-}\")"
  line="$name: --version median $(median "${v[@]}") ms, window mapped at median $(median "${m[@]}") ms"
  if [ -n "${b[0]:-}" ]; then
    line="$line, binding median $(median "${b[@]}") ms"
  fi
  echo "$line ($starts starts each)"
done
