#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built lumora as a user meets it from a shell: --help and --version, the failures that must
# say what went wrong and end with a non-zero exit code (never with a type name or an abort), the
# temporary-folder refusal (for an unpacked archive, not for a build tree), a start without a
# display, an installed copy in a read-only folder that keeps its data under the XDG folders, and
# FIFOs where the settings files should be.
#
# Usage: conventions-tests.sh <lumora executable> <expected version> <build folder>
# Every run gets a private HOME, XDG folders and TMPDIR under one temporary folder.
set -uo pipefail

lumora="$(realpath "$1")"
version="$2"
build_tree="$(realpath "$3")"

work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-conventions.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1

# The sanitizer build's program is large: a hard link where the folders share a file system, a
# copy elsewhere.
place() { ln -f "$lumora" "$1" 2>/dev/null || cp "$lumora" "$1"; }

passed=0
failed=0
check() { # name, then a command that must succeed
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok - $name"
    else
        failed=$((failed + 1))
        echo "not ok - $name"
        echo "  stdout: $(head -c 2000 "$work/out")"
        echo "  stderr: $(head -c 2000 "$work/err")"
    fi
}

# A fresh private environment under $work/<name>; prints nothing. Sets env_args.
new_env() {
    local root="$work/$1"
    mkdir -p "$root/home" "$root/run" "$root/tmp"
    chmod 700 "$root/run"
    env_root="$root"
    env_args=(env -i PATH=/usr/bin:/bin HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
        XDG_DATA_HOME="$root/home/data" XDG_CACHE_HOME="$root/home/cache" XDG_CONFIG_HOME="$root/home/config"
        TMPDIR="$root/tmp" ASAN_OPTIONS=detect_leaks=0)
}

# Runs the program (bounded in time) with no input; its exit code in rc, output in $work/out, err.
run() {
    timeout 120 "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
}

failed_clearly() { # the last run failed, said so on stderr, and showed no type name
    [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && [ "$rc" -lt 126 ] && [ -s "$work/err" ] &&
        ! grep -q 'System\.' "$work/err" && ! grep -q 'terminate' "$work/err" &&
        ! grep -qE 'Sanitizer|runtime error' "$work/err"
}
err_has() { grep -qF -- "$1" "$work/err"; }
out_has() { grep -qF -- "$1" "$work/out"; }
log_has() { cat "$env_root"/home/cache/Lumora/Logs/trail-all-*.log 2>/dev/null | grep -qF -- "$1"; }
exit_was() { [ "$rc" -eq "$1" ]; }

# Waits (at most 60 s) until the UI main process serves its single-instance socket in $1.
wait_for_instance() {
    local i
    for ((i = 0; i < 600; i++)); do
        if compgen -G "$1/net.lumora.app_????????" >/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# --- help and version -------------------------------------------------------------------------
new_env help
for request in --help -h; do
    run "${env_args[@]}" "$lumora" "$request"
    check "$request exits 0" exit_was 0
    check "$request shows the usage with -clt" out_has "lumora -clt [command] [options]"
    for command in main steam app show proxy shutdown sudo plugins; do
        check "$request names the $command command" out_has "  $command"
    done
done
run "${env_args[@]}" "$lumora" --version
check "--version exits 0" exit_was 0
check "--version prints $version" [ "$(cat "$work/out")" = "$version" ]

# --- failures that used to be reported as success or end in an abort ---------------------------
new_env unknown
for request in bogus shutdown "lmr://args/-clt%20proxy%20-on"; do
    run "${env_args[@]}" "$lumora" "$request"
    check "'lumora $request' fails clearly" failed_clearly
done
run "${env_args[@]}" "$lumora" bogus
check "an unknown command is named" err_has "unknown command 'bogus'"

new_env steam
run "${env_args[@]}" "$lumora" -clt steam -account someone
check "steam switch without Steam fails clearly" failed_clearly
# With the Steam integration in place and no Steam in the test's HOME, the accounts cannot be read.
check "steam switch says that Steam's accounts cannot be read" err_has "remembered accounts cannot be read"
check "steam switch failure is logged" log_has "remembered accounts cannot be read"

new_env cert
run "${env_args[@]}" "$lumora" -clt show -cert
check "show -cert without a certificate fails clearly" failed_clearly
check "show -cert names the missing file" err_has "Lumorakit.Certificate.pfx"
check "show -cert failure is logged with its type" log_has "System.IO.FileNotFoundException"

new_env idle
run "${env_args[@]}" "$lumora" -clt app -id 730
# The idle worker is installed; with no Steam in the test's HOME it cannot bind.
check "headless idle without Steam fails clearly" failed_clearly
check "headless idle tells why" err_has "The Steam client library directory could not be found."

new_env window
# The game library's per-app window (achievements, cloud files) stays open until it is ended: the
# bounded run is ended by its time limit (124), having failed nothing on the way.
for request in "-clt app -id 730 -achievement" "lmr://steam/achievement/730" "-clt app -id 730 -cloudmanager"; do
    # shellcheck disable=SC2086 # the request is a list of words
    timeout 5 "${env_args[@]}" QT_QPA_PLATFORM=offscreen "$lumora" $request </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    check "$request keeps its window open" exit_was 124
    check "$request reports no failure" eval '! err_has "is not available" && ! err_has "could not be created"'
done

new_env nodisplay
run "${env_args[@]}" "$lumora"
check "a start without a display fails clearly" failed_clearly
check "a start without a display says so" err_has "No display is available"
check "a start without a display is logged" log_has "No display is available"

# --- the temporary-folder refusal ----------------------------------------------------------------
new_env archive
mkdir -p "$env_root/tmp/unpacked"
place "$env_root/tmp/unpacked/lumora"
run "${env_args[@]}" QT_QPA_PLATFORM=offscreen "$env_root/tmp/unpacked/lumora"
check "a copy unpacked into the temporary folder is refused" failed_clearly
check "the refusal says why" err_has "cannot be run in a temporary folder"

# A clone (and so its build tree) inside the temporary folder starts: its build is not an archive.
new_env buildtree
"${env_args[@]}" TMPDIR="$(dirname "$build_tree")" QT_QPA_PLATFORM=offscreen timeout 120 "$lumora" \
    </dev/null >"$work/out" 2>"$work/err" &
ui=$!
check "the build tree in the temporary folder starts the UI" wait_for_instance "$env_root/run"
run "${env_args[@]}" "$lumora" -clt shutdown
wait "$ui"
rc=$?
check "the build tree's UI ends normally on shutdown" exit_was 0

# --- an installed copy in a read-only folder -------------------------------------------------------
# The copy lies in a folder its user cannot write (mode 0555, owned by root). As root the program
# runs as the unprivileged user "nobody", for whom the mode holds.
new_env readonly
install_dir="$env_root/usr/bin"
mkdir -p "$install_dir"
place "$install_dir/lumora"
chmod 755 "$install_dir/lumora" "$env_root" "$env_root/usr"
chmod 555 "$install_dir"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null; then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        as_user=(runuser -u nobody --)
    fi
    chown -R nobody:nogroup "$env_root/home" "$env_root/run" "$env_root/tmp"
fi
"${as_user[@]}" "${env_args[@]}" QT_QPA_PLATFORM=offscreen timeout 120 "$install_dir/lumora" \
    </dev/null >"$work/out" 2>"$work/err" &
ui=$!
check "an installed copy in a read-only folder starts" wait_for_instance "$env_root/run"
run "${as_user[@]}" "${env_args[@]}" "$install_dir/lumora" -clt shutdown
wait "$ui"
rc=$?
check "the installed copy's UI ends normally on shutdown" exit_was 0
check "its settings are under XDG_DATA_HOME" [ -d "$env_root/home/data/Lumora/Settings" ]
check "its logs are under XDG_CACHE_HOME" [ -d "$env_root/home/cache/Lumora/Logs" ]
check "nothing is written beside the executable" [ "$(ls -A "$install_dir")" = "lumora" ]

# A portable copy keeps its data beside the executable, and only when it says so.
new_env portable
mkdir -p "$env_root/app"
place "$env_root/app/lumora"
: >"$env_root/app/portable"
run "${env_args[@]}" "$env_root/app/lumora" -clt show
check "a portable copy runs" exit_was 0
portable_layout() { [ -d "$env_root/app/AppData" ] && [ -d "$env_root/app/Cache/Logs" ]; }
check "a portable copy keeps its data beside it" portable_layout
check "a portable copy leaves the XDG folders alone" [ ! -e "$env_root/home/data/Lumora" ]

# A start step that fails (a file where the data folder should be) ends with its message too.
new_env blocked
mkdir -p "$env_root/app"
place "$env_root/app/lumora"
: >"$env_root/app/portable"
: >"$env_root/app/AppData"
run "${env_args[@]}" "$env_root/app/lumora" -clt show
check "a root that cannot be made fails clearly" failed_clearly
check "a root that cannot be made is named" err_has "$env_root/app/AppData"

# --- a FIFO where a file is expected hangs nothing ------------------------------------------------
# Every settings file is a FIFO that nothing writes to (and so is Steam's registry.vdf, which the
# registry tests read directly): the start goes on with defaults and ends normally.
new_env fifo
settings_dir="$env_root/home/data/Lumora/Settings"
mkdir -p "$settings_dir" "$env_root/home/.steam"
for name in GeneralSettings UISettings SteamSettings; do
    mkfifo "$settings_dir/$name.json"
done
mkfifo "$env_root/home/.steam/registry.vdf"
"${env_args[@]}" QT_QPA_PLATFORM=offscreen timeout 120 "$lumora" </dev/null >"$work/out" 2>"$work/err" &
ui=$!
check "a start with FIFOs for its settings files serves its socket" wait_for_instance "$env_root/run"
run "${env_args[@]}" "$lumora" -clt shutdown
wait "$ui"
rc=$?
check "the start with FIFOs for its settings files ends normally on shutdown" exit_was 0

echo "conventions: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
