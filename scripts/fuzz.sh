#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60), starting from its seed corpus where it has one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DLUMORA_FUZZ=ON -DLUMORA_TESTS=OFF >/dev/null
cmake --build "$build" --target lumora_fuzzers -j "$(nproc)"
shopt -s nullglob
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name="$(basename "$fuzzer")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  if [ -f "$fuzzer.seeds" ]; then
    seed_dir="$(cat "$fuzzer.seeds")"
    [ -d "$seed_dir" ] && seeds=("$seed_dir")
  fi
  echo "fuzzing $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -print_final_stats=0 "$corpus" "${seeds[@]}" 2> "$build/$name.log" \
    || { tail -n 60 "$build/$name.log"; exit 1; }
done
