#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built lumora speaks the UI language stored in its UI settings from the command-line help on:
# English with "en", Simplified Chinese with "zh-Hans", Traditional Chinese with "zh-TW"; the
# system's language (English under the C locale) when nothing usable is stored, including a
# settings file that is no JSON or a FIFO in its place (which must not hang the start).
#
# Usage: language-tests.sh <lumora executable>
set -uo pipefail

lumora="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-language.XXXXXX")"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

# case <name> <settings content or @fifo or @none> <expected text> [<text that must be absent>]
case_() {
    local name="$1" content="$2" expected="$3" absent="${4:-}"
    local root="$work/$name"
    mkdir -p "$root/home" "$root/data/Lumora/Settings" "$root/cache" "$root/tmp"
    local file="$root/data/Lumora/Settings/UISettings.json"
    case "$content" in
    @none) ;;
    @fifo) mkfifo "$file" ;;
    *) printf '%s' "$content" >"$file" ;;
    esac
    env -i PATH="$PATH" LANG=C LC_ALL=C HOME="$root/home" XDG_DATA_HOME="$root/data" \
        XDG_CACHE_HOME="$root/cache" XDG_CONFIG_HOME="$root/home/.config" TMPDIR="$root/tmp" \
        QT_QPA_PLATFORM=offscreen timeout 60 "$lumora" --help >"$root/out" 2>"$root/err"
    local code=$?
    if [ "$code" -eq 0 ] && grep -qF -- "$expected" "$root/out" &&
        { [ -z "$absent" ] || ! grep -qF -- "$absent" "$root/out"; }; then
        passed=$((passed + 1))
        echo "ok - $name"
    else
        failed=$((failed + 1))
        echo "not ok - $name (exit $code)"
        echo "  stdout: $(head -c 1500 "$root/out")"
        echo "  stderr: $(head -c 1500 "$root/err")"
    fi
}

case_ english '{"UISettings":{"Language":"en"}}' 'Command Line Tools (CLT)' '命令行工具'
case_ english-other-case '{"UISettings":{"Language":"EN"}}' 'Safely shut down the running application'
case_ english-region '{"UISettings":{"Language":"en-GB"}}' 'Start the IPC service process with administrator privileges'
case_ simplified '{"UISettings":{"Language":"zh-Hans"}}' '命令行工具（CLT）' 'Command Line Tools'
case_ simplified-help-lines '{"UISettings":{"Language":"zh-Hans"}}' '安全关闭正在运行的程序'
case_ traditional '{"UISettings":{"Language":"zh-TW"}}' 'Steam 相關操作'
case_ auto '{"UISettings":{"Language":""}}' 'Command Line Tools (CLT)'
case_ no-settings @none 'Command Line Tools (CLT)'
case_ not-a-culture '{"UISettings":{"Language":"not a culture!"}}' 'Command Line Tools (CLT)'
case_ damaged-json '{"UISettings":{"Language":' 'Command Line Tools (CLT)'
case_ flat-member '{"Language":"zh-Hans"}' 'Command Line Tools (CLT)'
case_ written-by-the-store "$(printf '{\n  "UISettings": {\n    "Theme": "Dark",\n    "Language": "zh-Hans"\n  }\n}\n')" '命令行工具（CLT）'
case_ fifo @fifo 'Command Line Tools (CLT)'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
