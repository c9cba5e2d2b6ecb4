# SPDX-License-Identifier: GPL-3.0-or-later
"""The host as a person meets it: a proxy request from the command line reaches the running
program, which still ends cleanly; a mistyped setting is named on the first page; a Steam account
switch that cannot write Steam's files changes neither of them and says so, on the command line
(in the language the user chose) and in the window; and the hosts file is reset only after a
question, with the file as it was kept beside it."""

import os

import pytest

import world
from harness import wait_until
from shell import card_menu_button, click_tab, routing_settings_entry, started, steady


def stdout(run):
    return run.stdout_path.read_text(errors="replace")


def confirm(run, window):
    """Clicks the dialog's confirming button (the task dialog words it "OK" or "Yes")."""
    button = wait_until(lambda: next((i for i in run.find(window) if i["text"] in ("OK", "Yes")), None),
                        what="the dialog's confirming button")
    run.click(button)


def test_a_proxy_request_from_the_command_line_reaches_the_running_program(lumora, session):
    window = started(lumora)
    request = session.start("-clt", "proxy", "-on", automation=False, name="proxy-on")
    assert request.wait() == 0, request.stderr()
    # The running program took the request and handed it to the network routing plugin.
    wait_until(lambda: "Proxy request On: handed to the network routing plugin" in stdout(lumora),
               what="the running program to get the proxy request")
    assert lumora.running()
    lumora.picture(window, "after-proxy-request")

    # A word that names no command says so, and nothing is started.
    stray = session.start("proxy", automation=False, name="stray")
    stray.expect_failure()
    code = stray.wait()
    assert 0 < code < 126, code
    assert "unknown command 'proxy'" in stray.stderr()

    # The program that took the request ends as a session's end asks it to, and cleanly.
    assert lumora.terminate() == 0, lumora.stderr()[-3000:]
    assert "QSocketNotifier" not in lumora.stderr(), lumora.stderr()[-3000:]


def test_a_mistyped_setting_is_named_on_the_first_page(session):
    # A person typed "no" where the file wants true or false.
    session.settings("GeneralSettings", TrayIcon="no")
    run = session.start()
    window = started(run)
    notice = run.item(text="GeneralSettings.json.load.bak", contains=True,
                      what="the notice of the settings that were reset")
    assert "GeneralSettings.json (reset to the defaults" in notice["text"], notice
    shown = next(w for w in run.windows() if w["id"] == notice["window"])
    run.picture(shown, "settings-reset-notice")
    kept = session.profile.app_data / "Settings" / "GeneralSettings.json.load.bak"
    assert '"TrayIcon": "no"' in kept.read_text(), "the mistyped file is not kept as it was"
    # The log names the file, the member and what it must hold, at the level it keeps by default.
    log = "".join(p.read_text(errors="replace") for p in session.profile.logs.glob("trail-all-*.log"))
    assert "|Error|ISettings|" in log and "the member 'TrayIcon' must hold true or false" in log, log[-2000:]
    confirm(run, shown)
    run.gone(text=notice["text"], what="the notice to close")
    assert run.running()
    run.picture(window, "after-the-notice")


def test_a_steam_account_switch_that_cannot_write_steams_files_changes_neither(session):
    steam = world.SteamFolder(crlf=True)
    session.use(steam=steam)
    users = steam.path / "config" / "loginusers.vdf"
    registry = session.profile.home / ".steam" / "registry.vdf"
    good_registry = registry.read_bytes()
    users_before = users.read_bytes()

    # Steam's registry.vdf is damaged (cut off): the switch must not touch the account list.
    registry.write_bytes(good_registry[: len(good_registry) // 2])
    damaged = registry.read_bytes()
    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch-fails")
    switch.expect_failure()
    code = switch.wait()
    assert 0 < code < 126, (code, switch.stderr())
    assert "registry.vdf" in switch.stderr() and "not switched" in switch.stderr(), switch.stderr()
    assert users.read_bytes() == users_before, "loginusers.vdf changed although the switch failed"
    assert registry.read_bytes() == damaged

    # With Steam's files in order the switch writes both, in place: CR LF line ends stay.
    registry.write_bytes(good_registry)
    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch")
    assert switch.wait() == 0, switch.stderr()
    text = users.read_bytes()
    assert text.count(b"\n") == text.count(b"\r\n"), "loginusers.vdf lost its CR LF line ends"
    bob = text[text.index(b'"bob"'):]
    assert b'"MostRecent"\t\t"1"' in bob[: bob.index(b"}")], text.decode()
    assert b'"AutoLoginUser"\t\t"bob"' in registry.read_bytes()


def test_a_steam_account_switch_says_why_it_failed_in_the_chosen_language(session):
    steam = world.SteamFolder()
    session.use(steam=steam)
    session.settings("UISettings", Language="zh-Hans")
    users = steam.path / "config" / "loginusers.vdf"
    users_before = users.read_bytes()
    switch = session.start("-clt", "steam", "-account", "carol", automation=False, name="switch-unknown")
    switch.expect_failure()
    code = switch.wait()
    assert 0 < code < 126, (code, switch.stderr())
    assert "Steam 没有记住名为“carol”的账号" in switch.stderr(), switch.stderr()
    assert users.read_bytes() == users_before


def test_a_switch_from_the_account_page_that_cannot_write_steams_files_says_so_in_the_window(session):
    steam = world.SteamFolder(crlf=True)
    session.use(steam=steam)
    users = steam.path / "config" / "loginusers.vdf"
    registry = session.profile.home / ".steam" / "registry.vdf"
    good = registry.read_bytes()
    registry.write_bytes(good[: len(good) // 2])  # cut off: Steam's own file is damaged
    users_before, registry_before = users.read_bytes(), registry.read_bytes()
    run = session.start()
    window = started(run)
    click_tab(run, window, "Account switching")
    bob = run.item(window, objectName="accountDisplayName", text="Bob", what="Bob's card")
    menu = card_menu_button(run, window, bob)
    run.click(menu)
    run.click(steady(run, what="the switch entry", text="Switch to this account"))
    told = run.item(window, objectName="snackbarMessage", text="registry.vdf", contains=True,
                    what="the message that the switch failed")
    run.picture(window, "switch-failed")
    assert users.read_bytes() == users_before, "loginusers.vdf changed although the switch failed"
    assert registry.read_bytes() == registry_before
    assert len([m for m in run.find(window, objectName="snackbarMessage") if "registry.vdf" in m["text"]]) == 1, told


@pytest.mark.skipif(os.geteuid() != 0, reason="the hosts service starts without a password prompt only as root")
def test_the_hosts_file_is_reset_only_after_a_question_and_kept_beside_it(session):
    hosts = session.root / "etc-hosts"
    mine = "127.0.0.1 localhost\n10.1.2.3 nas.home  # my own line\n"
    hosts.write_text(mine)
    session.extra_env["LUMORA_AUTOMATION_HOSTS_FILE"] = str(hosts)
    backup = hosts.with_name(hosts.name + ".lmr.bak")
    run = session.start()
    window = started(run)
    click_tab(run, window, "Network routing")
    reset = routing_settings_entry(run, window, "the reset button", "Reset the Hosts file")

    # Cancel: nothing happens.
    run.click(reset)
    question = run.item(text=".lmr.bak", contains=True, what="the question before the reset")
    shown = next(w for w in run.windows() if w["id"] == question["window"])
    run.picture(shown, "reset-question")
    run.click_text("Cancel", window=shown)
    run.gone(text=question["text"], what="the question to close")
    assert hosts.read_text() == mine
    assert not backup.exists()

    # OK: the default content, the file as it was beside it, and a word about both.
    run.click(reset)
    question = run.item(text=".lmr.bak", contains=True, what="the question before the reset")
    confirm(run, next(w for w in run.windows() if w["id"] == question["window"]))
    told = run.item(text="the previous file is kept as", contains=True, what="the word that the reset was done")
    assert str(backup) in told["text"], told
    run.picture(window, "reset-done")
    assert backup.read_text() == mine
    now = hosts.read_text()
    assert "nas.home" not in now and "localhost" in now


# The accelerator's process name (as /proc cuts it, to 15 characters).
ACCELERATOR = "Lumora.Accelera"


def _children(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as comm:
                command = comm.read().strip()
        except OSError:
            continue
        if int(fields[1]) == pid and command == name:
            found.append(int(entry))
    return found


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def test_a_killed_program_leaves_no_child_behind(lumora):
    window = started(lumora)
    # At rest the accelerator does not run: it starts when the routing page first needs it.
    assert not _children(lumora.pid, ACCELERATOR), "the accelerator runs before anything needs it"
    click_tab(lumora, window, "Network routing")
    children = wait_until(lambda: _children(lumora.pid, ACCELERATOR), what="the accelerator for the routing page")
    lumora.kill()
    wait_until(lambda: not any(_alive(pid) for pid in children), what="the accelerator to end with the program")
