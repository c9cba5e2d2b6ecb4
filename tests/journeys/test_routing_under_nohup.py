# SPDX-License-Identifier: GPL-3.0-or-later
"""Routing in a program started under nohup outlives the terminal it was started from: when the
terminal closes, its shell hangs up the job (SIGHUP to the program's whole process group, its
accelerator included); the program keeps running as nohup asks, and so does its accelerator:
pages still load through it, routing stays on and can be switched off and on again, and no word
says that the acceleration service ended."""

import os
import signal

import world
from harness import wait_until
from shell import click_tab, new_nss_database, started
from test_user_scripts import ORIGIN, fetch_through, free_port, routed_with_scripts, start_routing
from world.service import default_scenario

ENDED = "The acceleration service ended"


def accelerator_of(run):
    """The pid of the program's accelerator process, once there is one."""
    def find():
        with open(f"/proc/{run.pid}/task/{run.pid}/children") as children:
            for pid in children.read().split():
                try:
                    with open(f"/proc/{pid}/comm") as comm:
                        if comm.read().strip() == "Lumora.Accelera":
                            return int(pid)
                except OSError:
                    pass
        return None
    return wait_until(find, what="the accelerator process")


def signal_mask(pid, line):
    """One signal set of a process's status ("SigIgn", "SigBlk") as a number."""
    with open(f"/proc/{pid}/status") as status:
        for entry in status:
            if entry.startswith(line + ":"):
                return int(entry.split(":", 1)[1], 16)
    return 0


def test_closing_the_terminal_of_a_run_under_nohup_leaves_routing_on(session):
    origin = world.HttpsOrigin(names=(ORIGIN,))
    origin.start()
    service = None
    proxy_port = free_port()
    try:
        service = routed_with_scripts(session, origin, dict(default_scenario()), proxy_port)
        new_nss_database(session.profile)
        run = session.start(wrapper=["nohup"])
        window = started(run)
        click_tab(run, window, "Network routing")
        start_routing(run, window)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        accelerator = accelerator_of(run)

        # The terminal closes: its shell hangs up the job's process group.
        os.killpg(run.pid, signal.SIGHUP)
        # A hang-up cannot reach the accelerator: ignored, as its parent's, and not held back
        # for it (a blocked signal is kept even while it is ignored).
        hang_up = 1 << (signal.SIGHUP - 1)
        assert signal_mask(accelerator, "SigIgn") & hang_up, "the accelerator does not ignore the hang-up"
        assert not signal_mask(accelerator, "SigBlk") & hang_up, "the hang-up is held for the accelerator"

        # Pages load through it, and routing can be switched off and on again, by the same process.
        root = next(p for p in (session.profile.app_data / "Plugins" / "Accelerator").rglob("*.pem")
                    if "Root" in p.name)
        head, body = fetch_through(proxy_port, root)
        assert head.startswith("HTTP/1.1 200") and b"World origin" in body, head
        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)), timeout=60, what="routing to stop")
        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the start button"))
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing again")
        assert accelerator_of(run) == accelerator
        assert not [t for t in run.texts(window) if ENDED in t]
        run.picture(window, "routing-after-the-hang-up")

        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)), timeout=60, what="routing to stop")
        assert run.terminate() == 0, run.stderr()
        assert ENDED not in run.stderr()
    finally:
        if service:
            service.stop()
        origin.stop()
