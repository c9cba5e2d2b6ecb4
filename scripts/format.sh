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
# Each file is compared with its formatted form, several at once; a differing file prints its diff.
check_one() {
    "$1" "$2" | diff -u --label "$2" --label "$2 (formatted)" "$2" - || echo "format: $2 differs" >&2
}
export -f check_one
report="$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 1 bash -c 'check_one "$0" "$1"' "$formatter" 2>&1)"
if [ -n "$report" ]; then
    printf '%s\n' "$report"
    echo "format: $(grep -c '^format: .* differs$' <<<"$report") file(s) differ from .clang-format; run scripts/format.sh" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted"
