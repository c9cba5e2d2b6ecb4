#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds every target and every fuzzer in one clang build with the
# sanitizers on, and runs every test and the journeys, with each fuzzer running for a short while
# beside them. Fails first when a source file is not formatted as .clang-format says.
#
# The build compiles what the default configuration compiles (`cmake -S . -B build`: sources in
# unity batches of eight) and optimises the program a person runs, lumora and the accelerator,
# with every library they link: the journeys drive that optimised program with the sanitizers
# watching it, and the unit tests run on the same libraries (their own sources unoptimised).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each phase's wall time and the CPU time of the processes it ran, in the log.
clock_ticks="$(getconf CLK_TCK)"
# The CPU time of the given shell's ended children (a command substitution runs in a shell of
# its own, so the caller names itself).
children_cpu() { awk -v ticks="$clock_ticks" '{ sub(/^.*\) /, ""); printf "%.1f", ($14 + $15) / ticks }' "/proc/$1/stat"; }
phase() {
  local name="$1" self="$BASHPID" started cpu status=0
  shift
  started="$(date +%s.%N)"
  cpu="$(children_cpu "$self")"
  "$@" || status=$?
  awk -v name="$name" -v started="$started" -v now="$(date +%s.%N)" -v cpu="$cpu" -v cpu_now="$(children_cpu "$self")" \
    'BEGIN { printf "phase %s: %.0f s, %.0f s of CPU\n", name, now - started, cpu_now - cpu }' >&2
  return "$status"
}

phase install-deps "$root/scripts/install-deps.sh"
# One job a core, but no more than one per 2 GB of memory: the sanitizer build's larger units
# take that much each.
jobs="$(nproc)"
memory_jobs="$(( $(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 2097152 ))"
if [ "$memory_jobs" -lt 1 ]; then memory_jobs=1; fi
if [ "$memory_jobs" -lt "$jobs" ]; then jobs="$memory_jobs"; fi
export QT_QPA_PLATFORM=offscreen
# Leaks inside Qt itself are not ours to mend (cmake/lsan-suppressions.txt says which).
export LSAN_OPTIONS="suppressions=$root/cmake/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

phase format "$root/scripts/format.sh" --check

build="$root/build/test"
# The fuzzers share the test build: one compile of the tree serves the tests and the fuzzers, its
# libraries carrying the fuzzers' coverage instrumentation beside the sanitizers.
phase configure cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DLUMORA_SANITIZE=ON -DLUMORA_FUZZ=ON -DLUMORA_UNITY=ON >/dev/null
phase build cmake --build "$build" --target all lumora_fuzzers -j "$jobs"
# The fuzzers run beside the unit tests and the journeys (the program a person runs, driven
# under Xvfb: README, "Journeys"), one a core but at a lower priority, so they take only the
# cores that the tests leave idle: none of them depends on timing. Their report follows.
fuzz_log="$build/fuzzers.log"
( phase fuzzers nice -n 10 "$root/scripts/fuzz.sh" 30 "$build" ) > "$fuzz_log" 2>&1 &
fuzzing=$!
# The journeys wait for the unit tests to pass; the fuzzers' findings are reported either way.
# One journey a core: a journey keeps well under a core busy, waiting on the program and its
# display most of the time.
tested=0
journeyed=0
phase tests ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || tested=$?
if [ "$tested" -eq 0 ]; then
  phase journeys env LUMORA_JOURNEY_WORKERS="$jobs" "$root/scripts/journeys.sh" "$build" \
    || journeyed=$?
fi
fuzzed=0
wait "$fuzzing" || fuzzed=$?
cat "$fuzz_log"
[ "$tested" -eq 0 ] || { echo "the unit tests failed (exit $tested)" >&2; exit "$tested"; }
[ "$journeyed" -eq 0 ] || { echo "the journeys failed (exit $journeyed)" >&2; exit "$journeyed"; }
[ "$fuzzed" -eq 0 ] || { echo "a fuzzer failed (exit $fuzzed)" >&2; exit "$fuzzed"; }
