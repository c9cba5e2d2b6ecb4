#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats the C++ sources with the committed .clang-format (clang-format 14).
#   scripts/format.sh          rewrites every file that is not formatted
#   scripts/format.sh --check  changes nothing; prints the diff and fails when a file is not formatted
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
  echo "format: clang-format 14 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.inl' ':!:cmake/tests/include-check/*')
if [ "${1:-}" != "--check" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 "$formatter" -i
  exit 0
fi
# Files are checked in batches, several batches at once; only a file that differs is formatted
# again to print its diff.
status=0
check="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 "$formatter" --dry-run -Werror 2>&1)" || status=$?
mapfile -t differing < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*$/\1/p' <<<"$check" | sort -u)
if [ "$status" -ne 0 ] && [ ${#differing[@]} -eq 0 ]; then
    printf '%s\n' "$check" >&2
    echo "format: $formatter failed" >&2
    exit 1
fi
if [ ${#differing[@]} -gt 0 ]; then
    for file in "${differing[@]}"; do
        "$formatter" "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - || true
        echo "format: $file differs" >&2
    done
    echo "format: ${#differing[@]} file(s) differ from .clang-format; run scripts/format.sh" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted"
