#!/bin/sh
# The text-table generator refuses damaged tables: each case must fail and name the fault.
# usage: textgen-tests.sh <lumora_textgen>
set -u
gen=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# case <name> <expected message part> <keys> <neutral> [<en>]
check() {
    name=$1 expect=$2
    printf '%b' "$3" >"$dir/k"
    printf '%b' "$4" >"$dir/n"
    printf '%b' "${5:-}" >"$dir/e"
    if "$gen" --family T --function F --keys "$dir/k" --neutral "$dir/n" --table "en=$dir/e" \
        --cpp "$dir/out.cpp" --inc "$dir/out.inc" 2>"$dir/err"; then
        echo "FAIL $name: accepted"; failures=$((failures + 1)); return
    fi
    if ! grep -q -- "$expect" "$dir/err"; then
        echo "FAIL $name: message was: $(cat "$dir/err")"; failures=$((failures + 1))
    fi
}

check "missing neutral" "no neutral text for B" '[accessor]\nA\nB\n' 'A\ta\n'
check "empty neutral" "empty text for A" '[accessor]\nA\n' 'A\t\n'
check "duplicate" "duplicate key A" '[accessor]\nA\n' 'A\ta\nA\tb\n'
check "placeholders" "placeholders of A differ" '[accessor]\nA\n' 'A\t{0} 个\n' 'A\t{1} items\n'
check "format string" "placeholders of A differ" '[accessor]\nA\n' 'A\t{0:N0}\n' 'A\t{0}\n'
check "malformed" "malformed composite format" '[accessor]\nA\n' 'A\t{0\n'
check "stray key" "B is not in the key list" '[accessor]\nA\n' 'A\ta\n' 'B\tb\n'
check "bad utf-8" "not valid UTF-8" '[accessor]\nA\n' 'A\t\377\n'
check "bad escape" "unknown escape" '[accessor]\nA\n' 'A\ta\\q\n'
check "no tab" "expected <key><TAB><text>" '[accessor]\nA\n' 'A a\n'
check "identifier" "is not an identifier" '[accessor]\nA-B\n' 'A-B\ta\n'
check "no section" "before the first" 'A\n' 'A\ta\n'
check "form alone" "count form A_One without the text of A" '[runtime]\nA\nA_One\n' 'A\t{0} 个\n' 'A_One\t{0} item\n'
check "form placeholders" "placeholders of the count form A_One differ" '[runtime]\nA\nA_One\n' 'A\t{0} 个\n' 'A\t{0} items\nA_One\tone item\n'
check "no base for form" "no neutral text for B_One" '[runtime]\nA\nB_One\n' 'A\ta\n'

# A sound table passes, and escapes become the characters they stand for.
printf '[accessor]\nA\n[runtime]\n在线\n' >"$dir/k"
printf 'A\t一\\r\\n二 {0:N0}\n在线\t在线\n' >"$dir/n"
printf 'A\tone\\ntwo {0:N0}\n' >"$dir/e"
if ! "$gen" --family T --function F --keys "$dir/k" --neutral "$dir/n" --table "en=$dir/e" \
    --cpp "$dir/out.cpp" --inc "$dir/out.inc"; then
    echo "FAIL sound table refused"; failures=$((failures + 1))
elif ! grep -q 'LUMORA_TEXT(A, 0)' "$dir/out.inc" || grep -q '在线' "$dir/out.inc" ||
    ! grep -q '"one\\ntwo {0:N0}"' "$dir/out.cpp"; then
    echo "FAIL generated files"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "all generator cases passed"
exit "$failures"
