# SPDX-License-Identifier: GPL-3.0-or-later
"""The developer's console (the Debug page, reached through LUMORA_SHOW_PAGE): its "window"
command opens the settings page in a window of its own, and the program ends in order with 0
afterwards, with that window open and once it was closed."""

import pytest

from harness import PRODUCT, wait_until
from shell import open_page, started


def run_command(run, window, command):
    line = run.item(window, objectName="commandLine", what="the console's command line")
    run.click(line)
    run.type(command)
    wait_until(lambda: run.property(line, "text") == command, what="the command to be typed")
    run.key("Return")


@pytest.mark.parametrize("close_first", [False, True], ids=["window-open", "window-closed"])
def test_the_window_command_opens_the_settings_and_the_program_ends_in_order(session, close_first):
    run = session.start(env={"LUMORA_SHOW_PAGE": "DebugPage"})
    window = started(run)
    open_page(run, window, page="DebugPage")
    run_command(run, window, "window")
    opened = wait_until(lambda: next((w for w in run.windows() if w["title"] != PRODUCT and w["visible"]
                                      and run.find(w, objectName="TitleBarHost", hidden=True)), None),
                        what="the settings window")
    run.picture(opened, "settings-window")
    if close_first:
        run.key("Escape", opened)
        wait_until(lambda: all(w["id"] != opened["id"] or not w["visible"] for w in run.windows()),
                   what="the settings window to close")
        # The console still answers after the window went.
        run_command(run, window, "window")
        wait_until(lambda: any(w["title"] != PRODUCT and w["visible"] for w in run.windows()),
                   what="the settings window to open again")
    assert run.terminate() == 0
