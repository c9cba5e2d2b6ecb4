# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle play: "Launch all" starts one child per waitlisted game while Steam runs, and "Pause all"
ends them with SIGTERM first (stand-in children record the signal they got)."""

import os
import shutil
import subprocess
import sys

import world
from harness import wait_until
from shell import started

CHILD = """import os, signal, sys, time
folder = os.path.dirname(os.path.abspath(__file__))
app = sys.argv[sys.argv.index("-id") + 1] if "-id" in sys.argv else "?"
def ended(number, frame):
    with open(os.path.join(folder, "signal-" + app), "w") as record:
        record.write(signal.Signals(number).name)
    sys.exit(0)
signal.signal(signal.SIGTERM, ended)
with open(os.path.join(folder, "started-" + app), "w") as record:
    record.write(" ".join(sys.argv[1:]))
while True:
    time.sleep(0.1)
"""


def test_pause_all_ends_the_children_with_sigterm_first(session, tmp_path):
    steam = world.SteamFolder()
    session.use(steam=steam)
    # Steam runs: a process named steam from inside the Steam folder.
    fake_steam = steam.path / "ubuntu12_32/steam"
    fake_steam.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy2(shutil.which("sleep"), fake_steam)
    running = subprocess.Popen([str(fake_steam), "600"], start_new_session=True)
    child = tmp_path / "idle-child.py"
    child.write_text(CHILD)
    launcher = tmp_path / "idle-child"
    launcher.write_text(f"#!/bin/sh\nexec {sys.executable} {child} \"$@\"\n")
    launcher.chmod(0o755)
    session.extra_env["LUMORA_TEST_IDLE_CHILD"] = str(launcher)
    world.write_settings(session.profile, "GameLibrarySettings",
                         {"AFKAppList": {"10": "World Strike", "20": "World Fortress"}, "IsAutoAFKApps": False},
                         plugin="GameList")
    try:
        run = session.start()
        window = started(run)
        tab = next(t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                   and t["text"] in ("Game list", "Library", "Games"))
        run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
        run.click(run.item(window, objectName="segment2", what="the idle play section"))
        run.click(run.item(window, text="Launch all", what="Launch all"))
        wait_until(lambda: sorted(p.name for p in tmp_path.glob("started-*")) == ["started-10", "started-20"],
                   what="one child per game")
        run.item(window, text="Pause all", what="the button to read Pause all")
        run.picture(window, "idling")
        run.click(run.item(window, text="Pause all"))
        wait_until(lambda: sorted(p.name for p in tmp_path.glob("signal-*")) == ["signal-10", "signal-20"],
                   what="both children to be asked to end")
        assert {p.read_text() for p in tmp_path.glob("signal-*")} == {"SIGTERM"}
        run.item(window, text="Launch all", what="the button to read Launch all again")
    finally:
        os.killpg(running.pid, 9)
        running.wait()
