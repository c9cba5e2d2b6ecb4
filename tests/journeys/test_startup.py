# SPDX-License-Identifier: GPL-3.0-or-later
"""Starting and ending the program: the start at logon (to the tray, no window), the start with
its window, a second start that brings the first window back, and the end by SIGTERM."""

import signal
from pathlib import Path

import pytest

from harness import PRODUCT, group_members, wait_until
from shell import started, started_in_the_tray


def product_icon(session):
    """The program's icon in the tray, once it is there."""
    return wait_until(lambda: next((icon for icon in session.tray_icons() if icon["name"] == PRODUCT), None),
                      what="the program's icon in the tray")


def test_the_autostart_command_starts_without_a_window_and_a_second_start_shows_it(session):
    session.tray()
    # The command the start-at-logon entry runs: to the tray, with no window.
    first = session.start("-clt", "c", "-silence", name="logon")
    window = started(first)
    icon = product_icon(session)
    assert first.running()
    assert not window["visible"], "the start at logon shows the main window"
    assert not [w for w in first.windows() if w["visible"]], "the start at logon shows a window"
    assert len([i for i in session.tray_icons() if i["name"] == PRODUCT]) == 1, session.tray_icons()

    # A person starts the program again: the running one shows its window, the second ends.
    second = session.start(automation=False, name="second")
    assert second.wait() == 0, second.stderr()
    shown = first.main_window()
    first.item(shown, objectName="windowTitle", text=PRODUCT)
    first.picture(shown, "window-after-second-start")
    assert first.running()
    assert len([w for w in first.windows() if w["title"] == PRODUCT]) == 1
    assert icon in session.tray_icons(), "the tray icon went away when the window came back"


def test_a_runtime_folder_too_deep_for_a_socket_keeps_one_instance(session):
    # XDG_RUNTIME_DIR 150 characters long: the instance's socket cannot lie in it (at most 107).
    base = str(session.root / "r") + "/"
    deep = Path(base + "d" * (150 - len(base)))
    assert len(str(deep)) == 150
    deep.mkdir(mode=0o700, parents=True)
    session.profile.runtime = deep
    first = started_in_the_tray(session)

    # A second start hands over to the first, which shows its window, and ends.
    second = session.start(automation=False, name="second")
    assert second.wait() == 0, second.stderr()
    first.main_window()
    assert first.running()
    assert len([w for w in first.windows() if w["title"] == PRODUCT]) == 1
    for run in (first, second):
        assert "too long" not in run.stderr(), run.stderr()


@pytest.mark.parametrize("command", ["c", "devtools"])
def test_the_common_and_devtools_commands_start_with_the_window(session, command):
    # On a desktop with a tray too, these starts show the window, not only the icon.
    session.tray()
    run = session.start("-clt", command, name=command)
    window = started(run)
    product_icon(session)
    assert window["visible"]
    run.item(window, objectName="windowTitle", text=PRODUCT)
    run.picture(window, "window")


def test_sigterm_ends_the_program_in_order(lumora):
    window = lumora.main_window()
    started(lumora)
    lumora.picture(window, "before-sigterm")
    group = lumora.pid
    code = lumora.terminate()
    # An end asked for by the session is a normal end.
    assert code == 0, f"exit code {code} ({signal.Signals(-code).name if code < 0 else code}); {lumora.stderr()}"
    # Nothing it started lives on.
    wait_until(lambda: not group_members(group), what="the program's processes to end")
    assert not lumora.socket_path.exists(), "the automation socket is left behind"
