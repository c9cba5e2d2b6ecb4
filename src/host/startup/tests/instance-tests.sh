#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built lumora started from a shell, as a user would: however many starts race there is one
# instance and the others hand over; no start kills a process, an instance that does not answer
# included; idle connections to the socket hold up no hand-over; SIGTERM, SIGINT
# and SIGHUP end a process in order (exit 0, its socket and the channel's removed, also right
# after the start); a runtime folder of another user is left alone for one in the home (refused
# without a home) and kills nothing.
#
# Each case runs its own copy of the program (its own socket name) with private home, runtime,
# data, cache, config and temporary folders. Nothing here sleeps to prove that nothing happened:
# the script waits, with bounded polling, for events (a socket appears, a process ends, a line is
# written) and checks that the other processes are still alive after the later event.
#
# usage: instance-tests.sh LUMORA IDLE_CLIENT WORK_DIR
set -uo pipefail
set -m # job control: background jobs of a script would otherwise ignore SIGINT

if [[ $# -ne 3 ]]; then
    echo "usage: $0 LUMORA IDLE_CLIENT WORK_DIR" >&2
    exit 2
fi
lumora_source=$1
idle_client=$2
mkdir -p "$3"
root=$(mktemp -d "$(cd "$3" && pwd)/lumora-instance-XXXXXX")

passed=0
failed=0
started=() # every process id this script started, for the clean-up
declare -A pid code input

cleanup()
{
    local p
    for p in "${started[@]}"; do
        kill -KILL "$p" 2>/dev/null
    done
    rm -rf "$root" "${short_home:-}"
}
trap cleanup EXIT

check()
{
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok   $case: $what"
    else
        failed=$((failed + 1))
        echo "FAIL $case: $what"
    fi
}

# A fresh layout for one case; the environment of the processes it starts.
fresh()
{
    case=$1
    dir=$root/$case
    mkdir -p "$dir"/{app,home,run,tmp}
    chmod 700 "$dir/run"
    ln "$lumora_source" "$dir/app/lumora" 2>/dev/null || cp "$lumora_source" "$dir/app/lumora"
    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run TMPDIR=$dir/tmp
    export XDG_DATA_HOME=$dir/home/.local/share XDG_CACHE_HOME=$dir/home/.cache XDG_CONFIG_HOME=$dir/home/.config
    # The UI main process runs its (headless) UI loop only where it could show a window.
    export DISPLAY=:0 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
}

# start NAME ARGS...: lumora in the background, output in NAME.out and NAME.err.
start()
{
    local name=$1
    shift
    "$dir/app/lumora" "$@" >"$dir/$name.out" 2>"$dir/$name.err" </dev/null &
    pid[$name]=$!
    started+=($!)
}

# Whether the process runs (exists and is no zombie).
running()
{
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z && ${stat%% *} != X ]]
}
alive() { running "${pid[$1]}"; }

# wait_until SECONDS COMMAND...: polls for the event; false when it did not come in time.
wait_until()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# ended NAME SECONDS: waits for the process to end and records its exit code (timeout: killed).
ended()
{
    if ! wait_until "$2" eval "! running ${pid[$1]}"; then
        kill -KILL "${pid[$1]}" 2>/dev/null
        wait "${pid[$1]}" 2>/dev/null
        code[$1]=timeout
        echo "     $1 did not end within $2 s" >&2
        return 1
    fi
    wait "${pid[$1]}"
    code[$1]=$?
}

# run NAME SECONDS ARGS...: a start in the foreground, bounded.
run()
{
    local name=$1 seconds=$2
    shift 2
    start "$name" "$@"
    ended "$name" "$seconds"
}

is() { [[ $1 == "$2" ]]; }

# start_show NAME: `-clt show`, a process of another role that keeps running, waiting for a line.
start_show()
{
    local name=$1 fd
    mkfifo "$dir/$name.in"
    exec {fd}<>"$dir/$name.in"
    input[$name]=$fd
    "$dir/app/lumora" -clt show >"$dir/$name.out" 2>"$dir/$name.err" <"$dir/$name.in" &
    pid[$name]=$!
    started+=($!)
    check "-clt show waits for input" wait_until 30 says "$name" "Press any key" out
}

# end_show NAME: gives it its line; it ends with 0.
end_show()
{
    local name=$1 fd=${input[$1]}
    echo >&"$fd"
    ended "$name" 30
    check "-clt show ends with 0 on its input (got ${code[$name]})" is "${code[$name]}" 0
    exec {fd}>&-
}
socket_path()
{
    local f
    for f in "$dir"/run/net.lumora.app_????????; do
        [[ -S $f ]] && echo "$f" && return 0
    done
    return 1
}
has_socket() { socket_path >/dev/null; }
no_socket() { ! has_socket; }
# The inter-process channel's socket ("ipc_…") and its lock file.
has_channel_files() { compgen -G "$dir/run/ipc_*" >/dev/null; }
no_channel_files() { ! has_channel_files; }
# has_child NAME COMM: the process NAME has a child whose command name is COMM.
has_child()
{
    local child
    for child in $(cat "/proc/${pid[$1]}/task/${pid[$1]}/children" 2>/dev/null); do
        [[ $(cat "/proc/$child/comm" 2>/dev/null) == "$2" ]] && return 0
    done
    return 1
}
says() { grep -q -- "$2" "$dir/$1.$3"; }
restores() { grep -c RestoreMainWindow "$dir/$1.out"; }
restored_more_than() { (($(restores "$1") > $2)); }

# A later start hands "show" to the instance NAME: it ends with 0 and NAME restores its window.
hands_over()
{
    local instance=$1 name=$2 before
    before=$(restores "$instance")
    run "$name" 30
    check "$name hands over and ends with 0 (got ${code[$name]})" is "${code[$name]}" 0
    check "$instance restores its window for $name" wait_until 10 restored_more_than "$instance" "$before"
}

# The instance NAME ends on "-clt shutdown" with 0 and removes its socket.
shut_down()
{
    run "shutdown-$1" 30 -clt shutdown
    check "-clt shutdown ends with 0" is "${code[shutdown-$1]}" 0
    ended "$1" 30
    check "$1 ends with 0 on shutdown (got ${code[$1]})" is "${code[$1]}" 0
    check "the socket is removed" no_socket
}

# ---- simultaneous starts: one instance, the others hand over, nothing killed ----
for n in 2 3; do
    fresh "race$n"
    names=()
    for i in $(seq "$n"); do
        names+=("s$i")
    done
    for name in "${names[@]}"; do
        start "$name"
    done
    one_left()
    {
        local left=0 name
        for name in "${names[@]}"; do
            alive "$name" && left=$((left + 1))
        done
        ((left == 1))
    }
    check "all but one of $n simultaneous starts end" wait_until 60 one_left
    survivor=
    for name in "${names[@]}"; do
        if alive "$name"; then
            survivor=$name
        else
            ended "$name" 1
            check "$name handed over and ended with 0 (got ${code[$name]})" is "${code[$name]}" 0
        fi
    done
    check "one instance serves the socket" wait_until 30 has_socket
    check "the lock file names the instance" is "$(tr -d '\n' <"$(socket_path).lock")" "${pid[$survivor]:-none}"
    hands_over "$survivor" later
    check "the instance is still alive after the hand-over" alive "$survivor"
    shut_down "$survivor"
done

# ---- two copies of the program on one data folder: one instance ----
fresh copies
mkdir -p "$dir/app2"
ln "$lumora_source" "$dir/app2/lumora" 2>/dev/null || cp "$lumora_source" "$dir/app2/lumora"
start main
check "the first copy becomes the instance" wait_until 30 has_socket
before=$(restores main)
"$dir/app2/lumora" >"$dir/copy.out" 2>"$dir/copy.err" </dev/null &
pid[copy]=$!
started+=($!)
ended copy 30
check "the other copy hands over and ends with 0 (got ${code[copy]})" is "${code[copy]}" 0
check "the instance restores its window for the other copy" wait_until 10 restored_more_than main "$before"
check "the instance is still alive" alive main
shut_down main

# ---- "-clt proxy" reaches the instance, or becomes it ----
fresh proxy
start main
check "the instance serves its socket" wait_until 30 has_socket
# (Off: switching routing on is the network routing plugin's own journey.)
run proxy-off 30 -clt proxy -off
check "-clt proxy -off hands over and ends with 0 (got ${code[proxy-off]})" is "${code[proxy-off]}" 0
check "the instance gets the proxy request" wait_until 10 says main "Proxy request Off" out
check "the instance is still alive after the proxy request" alive main
# How the instance ends once the routing plugin has taken a request is the plugin's to test.
end_hard() { kill -KILL "${pid[$1]}"; ended "$1" 30; rm -f "$dir"/run/net.lumora.app_????????*; }
end_hard main
start alone -clt proxy -off
check "-clt proxy with no instance becomes the instance" wait_until 30 has_socket
check "and carries its request out itself" wait_until 30 says alone "Proxy request Off" out
end_hard alone

# ---- processes of other roles survive a new start ----
# The per-app window child (the game library's achievements window) and a waiting `-clt show`
# keep running beside the instance.
fresh roles
start app -clt app -id 440 -achievement
start_show show
start main
check "the UI main process becomes the instance beside it" wait_until 30 has_socket
hands_over main second
for name in app show main; do
    check "$name is still alive after the hand-over" alive "$name"
done
kill -TERM "${pid[app]}"
check "the -clt app window child ends on SIGTERM" ended app 30
end_show show
shut_down main

# ---- an instance that does not answer is left as it is; a later start says so and ends ----
fresh hung
start_show child
start main
check "the instance serves its socket" wait_until 30 has_socket
kill -STOP "${pid[main]}"
run next 60
check "a later start ends with 1 when the instance does not answer (got ${code[next]})" is "${code[next]}" 1
check "it names the instance that does not answer" says next "process ${pid[main]}" err
check "the instance that does not answer is left running" alive main
check "the -clt show child is left running" alive child
kill -CONT "${pid[main]}"
hands_over main third
end_show child
shut_down main

# ---- idle connections hold up no hand-over ----
fresh idle
start main
check "the instance serves its socket" wait_until 30 has_socket
coproc IDLE { "$idle_client" "$(socket_path)" 8; }
idle_pid=$IDLE_PID
idle_out=${IDLE[0]}
idle_in=${IDLE[1]}
started+=("$idle_pid")
line=
read -r -t 30 line <&"$idle_out"
check "eight idle connections are open" is "$line" "connected 8"
hands_over main second
check "the instance is still alive after the hand-over" alive main
exec {idle_in}>&-
wait "$idle_pid"
shut_down main

# ---- shutdown signals end the instance in order ----
for signal in TERM INT HUP; do
    fresh "sig$signal"
    start main
    check "the instance serves its socket" wait_until 30 has_socket
    kill -s "$signal" "${pid[main]}"
    ended main 30
    check "SIG$signal ends it with 0 (got ${code[main]})" is "${code[main]}" 0
    check "SIG$signal removes the socket" no_socket
    check "SIG$signal removes the channel's socket and lock" no_channel_files
done

# ---- SIGTERM while the channel's first helper is still connecting: its socket and lock go ----
fresh early
# This case's copy starts its accelerator helper: the build's modules beside it (linked, as the
# program is, so that the helper finds this copy as its parent).
cp -al "$(dirname "$lumora_source")/modules" "$dir/app/modules" 2>/dev/null ||
    cp -a "$(dirname "$lumora_source")/modules" "$dir/app/modules"
# The accelerator starts when routing is first asked for: here by the command line.
start main -clt proxy -on
check "the instance starts its accelerator" wait_until 60 has_child main Lumora.Accelera
kill -s TERM "${pid[main]}"
ended main 30
check "SIGTERM right after the start ends it with 0 (got ${code[main]})" is "${code[main]}" 0
check "SIGTERM right after the start leaves no channel socket or lock" no_channel_files

# ---- a runtime folder of another user: the start goes to the home, nothing is killed ----
fresh foreign
if [[ $(id -u) -eq 0 ]]; then
    start_show child
    # Both the runtime folder and the fallback in the temporary folder belong to someone else
    # (who made the fallback first): without a home to go to, the start is refused and says why.
    mkdir -p "$dir/tmp/lumora-runtime-0"
    chmod 700 "$dir/tmp/lumora-runtime-0"
    chown 65534 "$dir/run" "$dir/tmp/lumora-runtime-0"
    home=$HOME
    unset HOME
    for command in main shutdown; do
        if [[ $command == main ]]; then run "$command" 30; else run "$command" 30 -clt shutdown; fi
        check "$command without a home ends with 1 (got ${code[$command]})" is "${code[$command]}" 1
        check "$command without a home says why on standard error" says "$command" "belongs to another user" err
    done
    # With one, the instance runs from the person's own folder there and ends in order. The home
    # is a short one: in a deep build folder (a clone in a private folder) the sockets' names
    # would not fit below it, and they would rightly go to the short fallback instead.
    short_home=$(mktemp -d /tmp/lumora-instance-home-XXXXXX)
    export HOME=$short_home
    start main
    home_socket()
    {
        local f
        for f in "$HOME"/.lumora-runtime/*; do
            [[ -S $f ]] && return 0
        done
        return 1
    }
    check "the instance keeps its sockets in the home" wait_until 30 home_socket
    run shutdown 30 -clt shutdown
    check "-clt shutdown ends with 0 (got ${code[shutdown]})" is "${code[shutdown]}" 0
    ended main 30
    check "main ends with 0 on shutdown (got ${code[main]})" is "${code[main]}" 0
    check "the other user's folder is not touched" is "$(ls -A "$dir/tmp/lumora-runtime-0")" ""
    check "the -clt show child is still alive after all of them" alive child
    end_show child
else
    echo "skip $case: needs root to give the runtime folder to another user"
fi

echo "$passed passed, $failed failed"
((failed == 0))
