# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle play of a game another program idles already: another program holds the game's per-app
idle lock, so the program starts no child for it. The row's own Play says that the game is idled
elsewhere (never "Action completed"), the row stays "Paused", and no child of ours idles it;
"Launch all" says how many of the games started."""

import contextlib
import subprocess
import sys

import world
from harness import wait_until
from shell import started
from test_game_library_bends import steam_running
from test_idle_children_left_behind import APPS, end_idle_children, idle_children, idle_section, two_games_to_idle

# Another program idling app 80: it holds the game's lock as an idle worker does (flock, for
# writing) until its standard input closes.
HOLDER = """import fcntl, sys
with open(sys.argv[1], "a") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)
    print("held", flush=True)
    sys.stdin.read()
"""


@contextlib.contextmanager
def lock_held_elsewhere(session, app):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(session.profile.runtime / f"lumora-idle-app-{app}.lock")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)


def test_play_on_a_game_idled_elsewhere_says_so(session):
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    world.write_settings(session.profile, "GameLibrarySettings", {"AFKAppList": {"80": APPS["80"]},
                                                                   "IsAutoAFKApps": False}, plugin="GameList")
    with steam_running(steam), lock_held_elsewhere(session, 80), contextlib.ExitStack() as cleanup:
        cleanup.callback(end_idle_children, session)
        run = session.start()
        window = idle_section(run)
        run.item(window, objectName="idleStatus", text="Paused · 80", what="the game's row")
        run.click(run.item(window, objectName="idleRunStop", text="Launch game", what="the game's Launch game button"))
        said = "World Strike is already idled elsewhere, by another program"
        wait_until(lambda: run.find(text=said), what=f"the program to say {said!r}")
        run.picture(window, "idled-elsewhere")
        assert not run.find(text="Action completed"), "a start that started nothing said it was done"
        run.item(window, objectName="idleStatus", text="Paused · 80", what="the row to stay paused")
        assert not idle_children(session), "a child of ours idles the game"
        assert run.terminate() == 0


def test_launch_all_with_one_game_idled_elsewhere_says_how_many_started(session):
    steam, client = two_games_to_idle(session)
    with steam_running(steam), lock_held_elsewhere(session, 80), contextlib.ExitStack() as cleanup:
        cleanup.callback(end_idle_children, session)
        run = session.start()
        window = idle_section(run)
        run.click(run.item(window, text="Launch all", what="Launch all"))
        wait_until(lambda: run.find(text="1 of 2 started"), what="the program to say 1 of 2 started")
        wait_until(lambda: sorted(idle_children(session).values()) == ["180"], what="the other game to idle")
        run.item(window, objectName="idleStatus", text="Paused · 80", what="the game idled elsewhere to stay paused")
        assert run.terminate() == 0
        assert not idle_children(session), "the program's end left idle children"
