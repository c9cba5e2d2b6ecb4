#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the release configuration and starts lumora.
# Arguments are passed on to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
# One job a core, but no more than one per 2 GB of memory: a larger unit takes that much, and a
# build with a job a core on a machine with many cores and less memory is ended by the kernel.
jobs="$(nproc)"
memory_jobs="$(( $(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 2097152 ))"
if [ "$memory_jobs" -lt 1 ]; then memory_jobs=1; fi
if [ "$memory_jobs" -lt "$jobs" ]; then jobs="$memory_jobs"; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_TESTS=OFF >/dev/null
# The lumora target builds every program it starts (the accelerator process among them).
cmake --build "$build" --target lumora -j "$jobs"
exec "$build/bin/lumora" "$@"
