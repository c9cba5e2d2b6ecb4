#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the journeys: the real lumora of a build, started as a person starts it on an X display
# of its own (Xvfb with openbox) in a private home, and driven through its automation channel.
# Pictures of what a person sees go to <build folder>/journeys-pictures/<journey>/, with the
# program's stderr and log beside them when a journey fails.
#
#   scripts/journeys.sh [build folder] [pytest arguments...]
#
# The journeys run side by side in LUMORA_JOURNEY_WORKERS workers (default: half the cores) when
# pytest-xdist is installed, then those marked `alone` one at a time (tests/journeys/conftest.py).
# A failing journey's report names it and shows the program's output and log.
#
# The build folder (default build/test) needs the lumora and Lumora.Accelerator targets, built
# with LUMORA_AUTOMATION (on wherever LUMORA_TESTS is).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
[ $# -gt 0 ] && shift
build="$(cd "$build" && pwd)"
[ -x "$build/bin/lumora" ] || { echo "no lumora in $build/bin (build the lumora target first)" >&2; exit 1; }
if ! grep -q '^LUMORA_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is built without LUMORA_AUTOMATION: its lumora has no automation channel" >&2
  exit 1
fi
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pytest' 2>/dev/null; then
    python="$candidate"
    break
  fi
done
[ -n "$python" ] || { echo "pytest is missing (scripts/install-deps.sh installs python3-pytest)" >&2; exit 1; }
export LUMORA_BUILD="$build"
# The sanitizers slow the program down several times: the time-outs stretch with them.
if grep -q '^LUMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  export LUMORA_JOURNEY_TIMEOUT_SCALE="${LUMORA_JOURNEY_TIMEOUT_SCALE:-4}"
fi
cd "$root/tests/journeys"
cores="$(nproc)"
workers="${LUMORA_JOURNEY_WORKERS:-$(( (cores + 1) / 2 ))}"
# The world's own test (world/) runs with ctest.
if [ "$workers" -le 1 ] || ! "$python" -c 'import xdist' 2>/dev/null; then
  exec "$python" -m pytest --ignore=world "$@"
fi
# pytest's 5 says that a run had no journey to run: fine for one of the two groups, not for both.
together=0
LUMORA_JOURNEY_GROUP=together "$python" -m pytest --ignore=world -n "$workers" --dist load "$@" || together=$?
alone=0
LUMORA_JOURNEY_GROUP=alone "$python" -m pytest --ignore=world "$@" || alone=$?
if [ "$together" -eq 5 ] && [ "$alone" -eq 5 ]; then
  exit 5
fi
for status in "$together" "$alone"; do
  if [ "$status" -ne 0 ] && [ "$status" -ne 5 ]; then
    exit "$status"
  fi
done
