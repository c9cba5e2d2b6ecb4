# SPDX-License-Identifier: GPL-3.0-or-later
"""The program starts as itself wherever a person starts it: every process of ours (the program,
an idle child of a game, the elevated helper) is named after the program, as ps, top and pgrep
list it; a library the person preloads that leaves a function to be bound lazily (as overlays
and game helpers do) does not keep it from starting; and started through the dynamic loader, as
a program on a disk mounted noexec is run, it shows its window, answers --version with its own
version and runs its commands, as a direct start does."""

import contextlib
import os
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

import world
from harness import wait_until
from shell import started
from test_game_library_bends import steam_running
from test_idle_children_left_behind import APPS, end_idle_children, idle_children, launch_all, two_games_to_idle

NAME = "lumora"


def comm(pid):
    return Path(f"/proc/{pid}/comm").read_text().strip()


def running(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def pgrep_finds(pid):
    found = subprocess.run(["pgrep", "-x", NAME], capture_output=True, text=True, timeout=30).stdout.split()
    return str(pid) in found


def loader_of(program):
    """The dynamic loader the program names (its PT_INTERP), read from its ELF headers."""
    with open(program, "rb") as elf:
        header = elf.read(64)
        assert header[:4] == b"\x7fELF" and header[4] == 2, "a 64-bit ELF file"
        phoff, = struct.unpack_from("<Q", header, 32)
        phentsize, phnum = struct.unpack_from("<HH", header, 54)
        for index in range(phnum):
            elf.seek(phoff + index * phentsize)
            kind, _, offset, _, _, size = struct.unpack("<IIQQQQ", elf.read(40))
            if kind == 3:  # PT_INTERP
                elf.seek(offset)
                return elf.read(size).rstrip(b"\0").decode()
    pytest.skip("the program names no dynamic loader")


def test_every_process_of_ours_is_named_after_the_program(session):
    """The program and the idle children it starts for two games: each is "lumora" in
    /proc/<pid>/comm, and pgrep -x lumora finds it."""
    steam, client = two_games_to_idle(session)
    with steam_running(steam), contextlib.ExitStack() as cleanup:
        cleanup.callback(end_idle_children, session)
        run = session.start()
        launch_all(run)
        def both_idle():
            found = idle_children(session)
            return found if sorted(found.values()) == sorted(APPS) else None

        children = wait_until(both_idle, what="both games to idle")
        assert comm(run.pid) == NAME
        assert pgrep_finds(run.pid), "pgrep -x lumora does not find the program"
        for child in children:
            assert comm(child) == NAME, (child, children[child])
            assert pgrep_finds(child)
        assert run.terminate() == 0, run.stderr()[-3000:]
        wait_until(lambda: not idle_children(session), what="the idle children to end with the program")


@pytest.mark.skipif(os.geteuid() != 0, reason="the hosts service starts without a password prompt only as root")
@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
def test_the_elevated_helper_is_named_after_the_program(session):
    """Routing in hosts mode starts the elevated helper ("-clt sudo ..."): it too is "lumora"."""
    from test_hosts_and_helper import routing_in_hosts_mode
    home = f"HOME={session.profile.home}".encode()

    def helpers():
        found = []
        for entry in Path("/proc").iterdir():
            try:
                arguments = (entry / "cmdline").read_bytes().split(b"\0")
                if arguments[1:3] == [b"-clt", b"sudo"] and home in (entry / "environ").read_bytes().split(b"\0"):
                    found.append(int(entry.name))
            except (OSError, ValueError):
                continue
        return found

    with routing_in_hosts_mode(session) as (run, window, hosts):
        wait_until(lambda: "# Lumora Start" in hosts.read_text(), what="routing to write the hosts file")
        helper = wait_until(helpers, what="the elevated helper")
        assert [comm(pid) for pid in helper] == [NAME] * len(helper), helper
        assert comm(run.pid) == NAME
        assert run.terminate() == 0, run.stderr()[-3000:]


def lazily_bound_preload(session):
    """A library as overlays and game helpers are: it calls a function it expects the program it
    is preloaded into to have, bound lazily, at its first call."""
    compiler = shutil.which("gcc") or shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler to build the preloaded library with")
    source = session.root / "overlay.c"
    source.write_text("extern void f(void);\nvoid g(void) { f(); }\n")
    library = session.root / "liboverlay.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-Wl,-z,lazy", "-o", str(library), str(source)], check=True,
                   timeout=120)
    # As the person's other programs run with it.
    assert subprocess.run(["/bin/true"], env={**os.environ, "LD_PRELOAD": str(library)}, timeout=30).returncode == 0
    return library


def test_a_start_with_a_lazily_bound_preload_shows_the_window(session):
    library = lazily_bound_preload(session)
    run = session.start(env={"LD_PRELOAD": str(library)})
    window = started(run)
    assert window["visible"], window
    maps = Path(f"/proc/{run.pid}/maps").read_text()
    assert str(library) in maps, "the program runs without the person's preload"
    assert comm(run.pid) == NAME
    run.picture(window, "with-a-lazily-bound-preload")
    assert run.terminate() == 0, run.stderr()[-3000:]


def test_a_start_through_the_loader_answers_shows_its_window_and_runs_its_commands(session):
    loader = loader_of(session.program)
    # The version: the program's own, as a direct start gives it.
    direct = session.start("--version", automation=False, name="version")
    assert direct.wait() == 0, direct.stderr()
    version = direct.stdout_path.read_text().strip()
    assert version.startswith("3."), version
    through = session.start("--version", automation=False, name="version-through-the-loader", wrapper=[loader])
    assert through.wait() == 0, through.stderr()
    assert through.stdout_path.read_text().strip() == version

    # A command: a Steam account switch writes Steam's files as a direct start does.
    steam = world.SteamFolder()
    session.use(steam=steam)
    registry = session.profile.home / ".steam" / "registry.vdf"
    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch", wrapper=[loader])
    assert switch.wait() == 0, switch.stderr()
    assert b'"AutoLoginUser"\t\t"bob"' in registry.read_bytes()

    # The window, the program named as itself, and an end in order.
    run = session.start(wrapper=[loader])
    window = started(run)
    assert window["visible"], window
    assert comm(run.pid) == NAME
    assert pgrep_finds(run.pid)
    run.picture(window, "through-the-loader")
    assert run.terminate() == 0, run.stderr()[-3000:]


def test_started_through_the_loader_its_idle_children_start_through_it_too(session):
    """The idle children of two games, started by a program that was started through the loader:
    they run the program through the same loader, are named after it, and bind to their games."""
    loader = loader_of(session.program)
    steam, client = two_games_to_idle(session)
    home = f"HOME={session.profile.home}".encode()
    program = os.path.realpath(session.program)

    def children():
        found = {}
        for entry in Path("/proc").iterdir():
            try:
                arguments = (entry / "cmdline").read_bytes().split(b"\0")[:-1]
                if b"-silence" in arguments and home in (entry / "environ").read_bytes().split(b"\0"):
                    found[int(entry.name)] = [a.decode() for a in arguments]
            except (OSError, ValueError):
                continue
        return found if len(found) == len(APPS) else None

    with steam_running(steam):
        run = session.start(wrapper=[loader])
        launch_all(run)
        idle = wait_until(children, what="both games to idle")
        wait_until(lambda: all(f"ConnectToGlobalUser 1 SteamAppId={app}" in client.requests() for app in APPS),
                   what="the children to bind to their games")
        for pid, arguments in idle.items():
            assert os.path.realpath(arguments[0]) == os.path.realpath(loader), arguments
            assert os.path.realpath(arguments[1]) == program, arguments
            assert comm(pid) == NAME, arguments
        assert run.terminate() == 0, run.stderr()[-3000:]
        wait_until(lambda: not any(running(pid) for pid in idle), what="the idle children to end with the program")


def idle_children_through(session, loader):
    """The session's idle children that run the program through the loader: {pid: app id}."""
    program = os.path.realpath(session.program)
    home = f"HOME={session.profile.home}".encode()
    found = {}
    for entry in Path("/proc").iterdir():
        try:
            arguments = [a.decode() for a in (entry / "cmdline").read_bytes().split(b"\0")[:-1]]
            if home not in (entry / "environ").read_bytes().split(b"\0") or not running(int(entry.name)):
                continue
        except (OSError, ValueError):
            continue
        if (len(arguments) == 7 and os.path.realpath(arguments[0]) == os.path.realpath(loader)
                and os.path.realpath(arguments[1]) == program
                and arguments[2:6] == ["-clt", "app", "-silence", "-id"]):
            found[int(entry.name)] = arguments[6]
    return found


def test_a_killed_run_through_the_loader_leaves_no_idle_children_after_the_next_start(session):
    """Two games idle under a run started through the loader; the run is killed and its children
    go on idling; the next start (through the loader as well) finds them by their per-app locks
    and ends them, each giving the Steam user back."""
    loader = loader_of(session.program)
    steam, client = two_games_to_idle(session)

    def end_left():
        for pid in idle_children_through(session, loader):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, 9)

    with steam_running(steam), contextlib.ExitStack() as cleanup:
        cleanup.callback(end_left)
        run = session.start(wrapper=[loader])
        launch_all(run)
        wait_until(lambda: sorted(idle_children_through(session, loader).values()) == sorted(APPS)
                   and all(f"ConnectToGlobalUser 1 SteamAppId={app}" in client.requests() for app in APPS),
                   what="both games to idle")
        left = idle_children_through(session, loader)
        run.kill()
        assert idle_children_through(session, loader) == left, "the children outlive the program's kill"

        again = session.start(name="again", wrapper=[loader])
        window = started(again)
        wait_until(lambda: not idle_children_through(session, loader), what="the children the kill left to be ended")
        assert client.requests().count("ReleaseUser 1 1") >= 2, "each gave the Steam user back"
        again.picture(window, "through-the-loader-after-a-kill")
        assert again.terminate() == 0, again.stderr()[-3000:]


def exec_words(entry):
    """The Exec command of a desktop entry's main group, as its words."""
    import shlex
    group = None
    for line in entry.read_text().splitlines():
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and line.startswith("Exec="):
            return shlex.split(line[len("Exec="):])
    raise AssertionError(f"{entry} has no Exec line")


def test_the_entries_a_start_through_the_loader_writes_start_the_program_through_it(session):
    """A copy of the program without the permission to run it by itself (as on a disk that gives
    none, or one mounted noexec), started through the loader: the launcher, the lmr: link handler
    and the start-at-logon entry it writes start it the same way, and the start-at-logon command,
    run as the desktop runs it, hands over to the running program."""
    loader = loader_of(session.program)
    session.program = session.copy_program(modules=False)
    os.chmod(session.program, 0o644)
    program = os.path.realpath(session.program)
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    launcher = session.profile.data / "applications" / "lumora.desktop"
    handler = session.profile.data / "applications" / "lumora-url-handler.desktop"
    logon = session.profile.config / "autostart" / "Lumora.desktop"
    run = session.start(wrapper=[loader])
    window = started(run)
    wait_until(lambda: launcher.is_file() and handler.is_file() and logon.is_file(), what="the three entries")
    through = [os.path.realpath(loader), program]
    for entry, arguments in ((launcher, []), (handler, ["%u"]), (logon, ["-clt", "c", "-silence"])):
        words = exec_words(entry)
        assert [os.path.realpath(w) for w in words[:2]] == through and words[2:] == arguments, (entry, words)

    # The start at logon, as the desktop runs it: it hands over to the running program.
    logon_start = subprocess.run(exec_words(logon), env=session.environment(), cwd=session.profile.home,
                                 capture_output=True, text=True, timeout=120)
    assert logon_start.returncode == 0, logon_start.stderr[-3000:]
    run.picture(window, "entries-through-the-loader")
    assert run.terminate() == 0, run.stderr()[-3000:]
