# SPDX-License-Identifier: GPL-3.0-or-later
"""Starting and ending the program: the start at logon (to the tray, no window), the start with
its window, a second start that brings the first window back, and the end by SIGTERM; and a start
that cannot come up (an older copy's database left root's by a run with sudo, a full data disk),
which says why and what to do in a window, or as a desktop notification where no window can show,
and ends non-zero."""

import os
import pwd
import signal
from pathlib import Path

import pytest

import world
from harness import PRODUCT, START_TIMEOUT, group_members, wait_until
from shell import chinese, started, started_in_the_tray
from test_authenticator_disk_and_steam_bends import FullDisk
from test_host_and_desktop_bends import digests, older_copy_database

USER = "nobody"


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


def _the_word(run, part):
    """The message box (or any window) that holds `part`: the item and its window."""
    said = run.item(text=part, contains=True, timeout=START_TIMEOUT, what=f"the word {part!r}")
    return said, next(w for w in run.windows() if w["id"] == said["window"])


def _close_the_box(run, box):
    run.click(run.item(box, objectName="startFailureOk", what="the message box's OK button"))


@pytest.mark.skipif(os.geteuid() != 0, reason="a file left root's needs a root journey to run as a normal user")
@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_an_older_database_left_roots_by_sudo_is_said_in_a_window_with_what_to_do(session, language):
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    if language != "en":
        session.settings("UISettings", Language=language)
    session.run_as(USER)
    # The older copy's files beside the program, root's and 0600, as an earlier run with sudo
    # leaves them.
    old = session.program.parent / "AppData"
    older_copy_database(old, payload=1024, journal_payload=64 * 1024)
    for each in old.iterdir():
        each.chmod(0o600)
    before = digests(old)
    run = session.start()
    run.expect_failure()
    said, box = _the_word(run, str(old / "application2.dbf"))
    expected = chinese("Startup_CannotStartCaption") if language == "zh-Hans" else "The program cannot start"
    assert box["title"] == expected, box
    assert "sudo chown" in said["text"], said["text"]
    if language == "zh-Hans":
        assert said["text"].startswith(chinese("Startup_DataNoAccess__").split("{0}")[0]), said["text"]
    run.picture(box, f"root-owned-database-{language}")
    _close_the_box(run, box)
    code = run.wait()
    assert 0 < code < 126, (code, run.stderr())
    assert "Permission denied" in run.stderr(), run.stderr()
    assert digests(old) == before
    assert not (session.profile.app_data / "application2.dbf").exists()


@pytest.mark.skipif(os.geteuid() != 0, reason="a file left root's needs a root journey to run as a normal user")
def test_without_a_window_a_start_that_cannot_come_up_is_a_desktop_notification(session):
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    with world.Notifications() as notifications:
        session.use(notifications=notifications)
        session.run_as(USER)
        old = session.program.parent / "AppData"
        older_copy_database(old, payload=1024, journal_payload=64 * 1024)
        for each in old.iterdir():
            each.chmod(0o600)
        # The start at logon where no display is to be had.
        run = session.start("-clt", "c", "-silence", automation=False, name="logon",
                            env={"DISPLAY": "", "QT_QPA_PLATFORM": ""})
        run.expect_failure()
        code = run.wait()
        assert 0 < code < 126, (code, run.stderr())
        shown = notifications.shown()
        assert [n for n in shown if n["summary"] == "The program cannot start"
                and str(old / "application2.dbf") in n["body"] and "sudo chown" in n["body"]], shown


@pytest.mark.skipif(os.geteuid() != 0, reason="a full disk of its own is a tmpfs, which only root mounts")
def test_a_start_on_a_full_data_disk_says_why_in_a_window(session):
    disk = FullDisk(session)
    try:
        disk.fill()
        run = session.start()
        run.expect_failure()
        said, box = _the_word(run, "is full")
        assert str(session.profile.app_data) in said["text"], said["text"]
        assert "Free some space" in said["text"], said["text"]
        run.picture(box, "full-data-disk")
        _close_the_box(run, box)
        code = run.wait()
        assert 0 < code < 126, (code, run.stderr())
    finally:
        disk.close()
