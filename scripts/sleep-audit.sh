#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every test binary in build/<dir>/tests with the sleep-audit module preloaded and prints the
# time each one asked to sleep for (nanosleep, clock_nanosleep, usleep, sleep), its own and that of
# the child processes it started, which inherit the module (a child killed while it sleeps counts
# with the whole time it asked for). Fails when a binary sleeps more than the limit in total, or
# when a binary fails.
#
#   scripts/sleep-audit.sh [dir] [limit-ms]      dir defaults to dev, the limit to 100 ms
#
# Build the tree first (the module is build/<dir>/lib/sleep-audit.so). Set SLEEP_AUDIT_JOBS to run
# that many binaries at once (default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-dev}"
limitMs="${2:-100}"
build="$root/build/$dir"
module="$build/lib/sleep-audit.so"
jobs="${SLEEP_AUDIT_JOBS:-4}"

if [[ ! -f "$module" ]]; then
    echo "sleep-audit: $module is missing; build $build first" >&2
    exit 2
fi
mapfile -t binaries < <(find "$build/tests" -maxdepth 1 -type f -executable | sort)
if [[ ${#binaries[@]} -eq 0 ]]; then
    echo "sleep-audit: no test binary in $build/tests" >&2
    exit 2
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen

run_one() {
    local binary="$1" name
    name="$(basename "$binary")"
    # A sanitizer build wants its runtime first among the loaded libraries, also in the children
    # that a test starts with options of its own; so the runtime is preloaded before the module.
    local preload="$module" asan
    asan="$(ldd "$binary" | awk '$1 ~ /^libasan\.so/ {print $3; exit}')"
    if [[ -n "$asan" ]]; then
        preload="$asan:$module"
    fi
    (
        cd "$out"
        LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}" LUMORA_SLEEP_AUDIT_FILE="$out/$name.sleeps" \
            "$binary" --gtest_brief=1 >"$out/$name.log" 2>&1
        echo $? >"$out/$name.rc"
    ) || true
}

running=0
for binary in "${binaries[@]}"; do
    run_one "$binary" &
    running=$((running + 1))
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
# processes: those that slept or ended normally (a child killed without sleeping writes nothing).
printf '%-40s %12s %10s %8s  %s\n' binary "slept (ms)" processes calls result
for binary in "${binaries[@]}"; do
    name="$(basename "$binary")"
    rc="$(cat "$out/$name.rc" 2>/dev/null || echo '?')"
    # Each sleep call is a line "S pid us exe", each process's exit a line "E pid us calls exe".
    read -r totalUs processes calls < <(awk '$1 == "S" {us += $3; calls += 1} {seen[$2] = 1}
        END {n = 0; for (p in seen) n += 1; printf "%d %d %d\n", us, n, calls}' "$out/$name.sleeps" 2>/dev/null ||
        echo "0 0 0")
    result=ok
    if [[ "$rc" != 0 ]]; then
        result="tests failed (exit $rc)"
        failed=1
        tail -n 20 "$out/$name.log" | sed "s/^/  $name: /"
    elif ((processes == 0)); then
        result="no total written"
        failed=1
    elif ((totalUs > limitMs * 1000)); then
        result="over ${limitMs} ms"
        failed=1
    fi
    printf '%-40s %12s %10d %8d  %s\n' "$name" "$(awk -v us="$totalUs" 'BEGIN {printf "%.1f", us / 1000}')" \
        "$processes" "$calls" "$result"
    if ((totalUs > limitMs * 1000)); then
        # Where the time went: each program that slept, with its calls.
        awk '$1 == "S" {us[$4] += $3; n[$4] += 1}
            END {for (e in us) printf "    %-60s %10.1f ms %6d calls\n", e, us[e] / 1000, n[e]}' "$out/$name.sleeps"
    fi
done
exit "$failed"
