# SPDX-License-Identifier: GPL-3.0-or-later
"""The network routing page comes up with its acceleration helper: the program's channel hub starts
the helper as the program's own child with only its channel and parent on its command line, and
the helper ends with the program."""

import os
from pathlib import Path

from harness import wait_until
from shell import click_tab, started

HELPER = "Lumora.Accelerator"


def helpers_of(pid):
    """The acceleration helpers that process `pid` started, by process id."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            command = (entry / "cmdline").read_bytes().split(b"\0")
        except (OSError, IndexError, ValueError):
            continue
        if ppid == pid and os.path.basename(command[0].decode(errors="replace")) == HELPER:
            found.append((int(entry.name), [part.decode(errors="replace") for part in command if part]))
    return found


def ended(pid):
    try:
        return (Path(f"/proc/{pid}") / "stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def test_the_routing_page_comes_up_with_its_helper_and_the_helper_ends_with_the_program(lumora):
    window = started(lumora)
    click_tab(lumora, window, "Network routing")
    # The page's own controls, not the waiting face or its "cannot connect" text.
    lumora.item(window, objectName="ToggleAccelerationButton", what="the start switch of the page")
    assert not lumora.find(window, objectName="ServiceErrorText"), "the page could not reach its helper"
    lumora.picture(window, "routing-page")

    helpers = wait_until(lambda: helpers_of(lumora.pid), what="the acceleration helper")
    assert len(helpers) == 1, helpers
    helper, arguments = helpers[0]
    # Its channel and its parent, never more than that on its command line.
    assert arguments[1:] == ["--channel", arguments[2], "--parent", str(lumora.pid)], arguments
    lumora.terminate()
    wait_until(lambda: ended(helper), what="the helper to end with the program")
