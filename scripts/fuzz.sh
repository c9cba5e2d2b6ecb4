#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each libFuzzer target for the given number of seconds (default 60), several
# at once, starting from its seed corpus where it has one. Fails when any fuzzer
# finds a crash, a leak or a time-out.
#
#   scripts/fuzz.sh [seconds] [build folder]
#
# LUMORA_FUZZ_JOBS fuzzers run at once (default: one a core), so that they can share the machine
# with other work.
#
# Without a build folder it configures and builds the fuzzers alone in build/fuzz
# with clang; a build folder given must be configured with LUMORA_FUZZ (the test
# command's build/test is) and have its lumora_fuzzers target built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
if [ $# -ge 2 ]; then
  build="$(cd "$2" && pwd)"
  grep -q '^LUMORA_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null \
    || { echo "$build is not configured with LUMORA_FUZZ" >&2; exit 1; }
else
  build="$root/build/fuzz"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DLUMORA_FUZZ=ON -DLUMORA_TESTS=OFF >/dev/null
  cmake --build "$build" --target lumora_fuzzers -j "$(nproc)"
fi

run_one() {
  local fuzzer="$1" seconds="$2" build="$3"
  local name corpus seed_dir
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  if [ -f "$fuzzer.seeds" ]; then
    seed_dir="$(cat "$fuzzer.seeds")"
    [ -d "$seed_dir" ] && seeds=("$seed_dir")
  fi
  # A finding's input goes to the build folder (its path ends the report), not to the current one.
  if "$fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=25 \
      -artifact_prefix="$build/$name-" -print_final_stats=0 "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1; then
    echo "fuzzed $name for ${seconds}s: no finding"
  else
    echo "fuzzer $name failed:"
    tail -n 60 "$build/$name.log"
    return 1
  fi
}
export -f run_one

shopt -s nullglob
fuzzers=("$build"/fuzz/*_fuzzer)
[ ${#fuzzers[@]} -gt 0 ] || exit 0
# Each fuzzer is a single process with its own memory limit: one a core.
parallel="${LUMORA_FUZZ_JOBS:-$(nproc)}"
printf '%s\n' "${fuzzers[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$1" "$2" "$3"' _ {} "$seconds" "$build"
