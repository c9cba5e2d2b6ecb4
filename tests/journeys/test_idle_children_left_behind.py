# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle children a killed run left behind: two games idle (the program's own children, `lumora
-clt app -silence -id N`, posing as the games in the fake Steam client), the program is killed
with SIGKILL, and the children go on idling. The next start finds them by their per-app locks and
ends them in order (each gives the Steam user back); "Launch all" then starts both games again,
and the program's end leaves none running."""

import contextlib
import os
import signal
from pathlib import Path

import world
from harness import wait_until
from shell import started
from test_game_library_bends import steam_running

APPS = {"80": "World Strike", "180": "World Fortress"}


def two_games_to_idle(session):
    """The world's Steam and its client for the session, with the two games of APPS set to be
    idled (none at the start): (the Steam folder, the client)."""
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    world.write_settings(session.profile, "GameLibrarySettings", {"AFKAppList": APPS, "IsAutoAFKApps": False},
                         plugin="GameList")
    return steam, client


def idle_children(session):
    """The running idle children of the session's program, in its profile: {pid: app id}."""
    real = os.path.realpath(session.program)
    home = f"HOME={session.profile.home}".encode()
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            arguments = (entry / "cmdline").read_bytes().split(b"\0")[:-1]
            if os.readlink(entry / "exe") != real or home not in (entry / "environ").read_bytes().split(b"\0"):
                continue
        except OSError:
            continue
        if [a.decode() for a in arguments[1:5]] == ["-clt", "app", "-silence", "-id"] and len(arguments) == 6:
            found[int(entry.name)] = arguments[5].decode()
    return found


def end_idle_children(session):
    """Ends the session's idle children that are still running (a failing journey leaves none)."""
    for pid in idle_children(session):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def idle_section(run):
    """Opens the library's idle play section; the main window."""
    window = started(run)
    tab = next(t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
               and t["text"] in ("Game list", "Library", "Games"))
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    run.click(run.item(window, objectName="segment2", what="the idle play section"))
    return window


def launch_all(run):
    """Opens the library's idle play section and presses "Launch all"; the main window."""
    window = idle_section(run)
    run.click(run.item(window, text="Launch all", what="Launch all"))
    return window


def test_idle_children_a_kill_left_are_ended_by_the_next_start(session):
    steam, client = two_games_to_idle(session)
    with steam_running(steam), contextlib.ExitStack() as cleanup:
        cleanup.callback(end_idle_children, session)
        run = session.start()
        launch_all(run)
        wait_until(lambda: sorted(idle_children(session).values()) == ["180", "80"]
                   and all(f"ConnectToGlobalUser 1 SteamAppId={app}" in client.requests() for app in APPS),
                   what="both games to idle")
        left = idle_children(session)
        run.kill()
        assert idle_children(session) == left, "the children outlive the program's kill"

        again = session.start(name="again")
        window = started(again)
        wait_until(lambda: not idle_children(session), what="the children the kill left to be ended")
        assert client.requests().count("ReleaseUser 1 1") >= 2, "each gave the Steam user back"
        launch_all(again)
        wait_until(lambda: sorted(idle_children(session).values()) == ["180", "80"]
                   and not set(idle_children(session)) & set(left), what="both games to idle again")
        assert again.terminate() == 0
        assert not idle_children(session), "the program's end left idle children"
