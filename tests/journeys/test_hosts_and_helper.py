# SPDX-License-Identifier: GPL-3.0-or-later
"""The hosts file and the elevated helper as a person meets them: a line of their own that names a
routed name among others keeps that name from being routed, and the window says which line; a
helper that cannot be had (no pkexec on the system, the question dismissed) is told as that, in
the person's language, with no exit code and no advice that does not apply; another program that
keeps rewriting the hosts file wins after a bounded fight, which the window tells as well; the
person's lines after a marker whose end their editor dropped stay theirs when routing stops; a
marker of ours deleted (while routing runs, or after a kill) leaves no line of ours behind and
loses none of the person's; a Steam account switch whose accounts file is a FIFO says that it is
no regular file; and the helper, started as root with root's own home, touches neither root's data
folder nor the older copy's database beside the program."""

import os
import pwd
import shutil
import stat
from contextlib import contextmanager

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import (agree_to_trust_our_root, chinese, new_nss_database, press_routing_switch, routing_settings_entry,
                   start_routing, started, started_in_the_tray, steady)
from test_host_and_desktop_bends import ROWS, digests, older_copy_database, rows_in
from test_web_acceleration import _free_ports

# Routing in hosts mode: the hosts service, and the accelerator's root in the NSS database.
needs_root = pytest.mark.skipif(os.geteuid() != 0,
                                reason="the hosts service starts without a password prompt only as root")
needs_certutil = pytest.mark.skipif(shutil.which("certutil") is None,
                                    reason="certutil (libnss3-tools) is not installed")

PROJECT = "5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a01"
NAME = "origin.world.test"
USER = "nobody"

ENGLISH = {
    "CommunityFix": "Network routing",
    "CommunityFix_ResetHostsFile": "Reset the Hosts file",
    "L10nAccel_HostsPortsNoPkexec_": "The acceleration service could not get ports {0}: this system has no pkexec to "
                                     "ask for administrator rights. Install polkit's pkexec, or use system proxy or "
                                     "PAC mode.",
    "L10nAccel_HostsPortsRefused_": "The acceleration service could not get ports {0}: administrator rights were "
                                    "refused or the request was cancelled. Allow the administrator service when asked, "
                                    "or use system proxy or PAC mode.",
    "CommunityFix_ResetHostsFileCatchTip_": "Reset Hosts file failed with Error: {0}",
    "Elevation_NoPkexec": "this system has no pkexec to ask for administrator rights",
}


def text(language, key):
    return chinese(key) if language == "zh-Hans" else ENGLISH[key]


def stand_in_hosts(session, content):
    """The stand-in of /etc/hosts, in a folder of its own: the watcher's settling is not to be
    held up by the program's output files beside it."""
    folder = session.root / "etc"
    folder.mkdir(exist_ok=True)
    hosts = folder / "hosts"
    hosts.write_text(content)
    return hosts


def snackbars(run, window, part):
    return [item["text"] for item in run.find(window, objectName="snackbarMessage") if part in item.get("text", "")]


def hosts_mode(session, hosts, ports, dns=None):
    """Routing in hosts mode with the world's catalogue, on a stand-in hosts file and free ports."""
    session.extra_env.update({
        "LUMORA_AUTOMATION_HOSTS_FILE": str(hosts),
        "LUMORA_AUTOMATION_HOSTS_PORTS": f"{ports[0]},{ports[1]}",
    })
    settings = {"ProxyMode": "Hosts", "ProxyBeforeDNSCheck": False, "SupportProxyServicesStatus": [PROJECT]}
    if dns is not None:
        settings["ProxyMasterDns"] = dns.server
    world.write_settings(session.profile, "ProxySettings", settings, plugin="Accelerator")


@contextmanager
def routing_in_hosts_mode(session, content="127.0.0.1 localhost\n"):
    """Routing switched on in hosts mode with the world's origin, DNS and catalogue, on a stand-in
    hosts file that holds `content` first: the run, its window and the hosts file, while the
    stand-ins serve."""
    ports = _free_ports(2)
    with world.HttpsOrigin() as origin, world.StubDns({NAME: "127.0.0.1"}) as dns, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        session.use(service=service)
        hosts = stand_in_hosts(session, content)
        hosts_mode(session, hosts, ports, dns)
        new_nss_database(session.profile)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        yield run, window, hosts


def path_with_pkexec(session, script):
    """A PATH whose programs are the system's, with pkexec replaced by `script` (None: no pkexec)."""
    folder = session.root / "bin"
    folder.mkdir(exist_ok=True)
    for directory in os.environ.get("PATH", "/usr/bin:/bin").split(":"):
        if not os.path.isdir(directory):
            continue
        for entry in os.scandir(directory):
            target = folder / entry.name
            if entry.name != "pkexec" and not target.exists() and not target.is_symlink():
                target.symlink_to(entry.path)
    if script is not None:
        (folder / "pkexec").write_text(script)
        (folder / "pkexec").chmod(0o755)
    return str(folder)


def as_a_normal_user_in_hosts_mode(session, pkexec, content="127.0.0.1 localhost\n"):
    """The next runs are a normal user's in hosts mode, with `pkexec` as their PATH's pkexec
    (None: none); the ports and the stand-in hosts file."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    ports = _free_ports(2)
    hosts = stand_in_hosts(session, content)
    hosts_mode(session, hosts, ports)
    session.extra_env["PATH"] = path_with_pkexec(session, pkexec)
    return ports, hosts


@needs_root
@needs_certutil
def test_a_hosts_update_shadowed_by_a_line_with_several_names_says_so(session):
    mine = f"127.0.0.1 localhost\n9.9.9.9 {NAME} www.{NAME}\n"
    with routing_in_hosts_mode(session, mine) as (run, window, hosts):
        # The name is in our block, but the person's line comes first for the resolver: the window
        # names that line, and routing runs all the same.
        told = wait_until(lambda: snackbars(run, window, f"9.9.9.9 {NAME} www.{NAME}"), 2 * STEP_TIMEOUT,
                          "the word about the line that stands in the way")
        assert told[0].startswith(f"{NAME} cannot take effect: line 2 of the hosts file"), told
        run.picture(window, "shadowed-line")
        now = hosts.read_text()
        assert now.startswith(mine), now
        assert f"127.0.0.1 {NAME}" in now.split("# Lumora Start", 1)[1], now

        # Stopping puts the file back as the person wrote it.
        run.click(steady(run, "the stop switch", window=window, objectName="ToggleAccelerationButton"))
        wait_until(lambda: "# Lumora Start" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == mine
        assert run.terminate() == 0, run.stderr()


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_routing_without_pkexec_says_so_and_a_reset_says_why_it_failed(session, language):
    mine = "127.0.0.1 localhost\n10.1.2.3 nas.home\n"
    ports, hosts = as_a_normal_user_in_hosts_mode(session, None, mine)
    if language != "en":
        session.settings("UISettings", Language=language)
    with world.GameService(world.origin_catalogue(PROJECT, ports[0])) as service:
        session.use(service=service)
        session.run_as(USER)
        run = session.start()
        window = started(run)
        start_routing(run, window, text(language, "CommunityFix"))

        # One message, which says what is missing and only the advice that fits it.
        expected = text(language, "L10nAccel_HostsPortsNoPkexec_").replace("{0}", f"{ports[0]}, {ports[1]}")
        wait_until(lambda: snackbars(run, window, expected), 2 * STEP_TIMEOUT, "the word that pkexec is missing")
        run.picture(window, f"no-pkexec-{language}")
        about = snackbars(run, window, f"{ports[0]}, {ports[1]}")
        assert about == [expected], about
        assert hosts.read_text() == mine
        if language != "en":
            return

        # The reset asks first, then says why it could not be done.
        reset = routing_settings_entry(run, window, "the reset button", text(language, "CommunityFix_ResetHostsFile"))
        run.click(reset)
        question = run.item(text=".lmr.bak", contains=True, what="the question before the reset")
        dialog = next(w for w in run.windows() if w["id"] == question["window"])
        run.click(wait_until(lambda: next((i for i in run.find(dialog) if i["text"] in ("OK", "Yes")), None),
                             what="the dialog's confirming button"))
        reason = text(language, "CommunityFix_ResetHostsFileCatchTip_").replace(
            "{0}", text(language, "Elevation_NoPkexec"))
        wait_until(lambda: snackbars(run, window, reason), STEP_TIMEOUT, "the word why the reset failed")
        assert not snackbars(run, window, "IPC fail")
        run.picture(window, "reset-without-pkexec")
        assert hosts.read_text() == mine


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_a_dismissed_administrator_question_is_told_as_such(session):
    # pkexec's own answer when the person closes its question: exit status 126.
    asked = session.root / "pkexec-asked"
    ports, hosts = as_a_normal_user_in_hosts_mode(session, f"#!/bin/sh\necho \"$@\" >> {asked}\nexit 126\n")
    with world.GameService(world.origin_catalogue(PROJECT, ports[0])) as service:
        session.use(service=service)
        session.run_as(USER)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        expected = ENGLISH["L10nAccel_HostsPortsRefused_"].replace("{0}", f"{ports[0]}, {ports[1]}")
        wait_until(lambda: snackbars(run, window, expected), 2 * STEP_TIMEOUT,
                   "the word that the elevation was refused")
        run.picture(window, "elevation-dismissed")
        # pkexec was asked to run this program's helper.
        assert " -clt sudo -n " in asked.read_text(), asked.read_text()
        assert snackbars(run, window, f"{ports[0]}, {ports[1]}") == [expected]


@needs_root
@needs_certutil
def test_a_program_that_keeps_rewriting_the_hosts_file_wins_and_the_window_says_so(session):
    theirs = "127.0.0.1 localhost\n10.0.0.1 router\n"
    with routing_in_hosts_mode(session) as (run, window, hosts):
        wait_until(lambda: NAME in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")

        # Another program puts its own file in place whenever ours is back, as a fighting
        # "hosts manager" does; ours comes back each time until the helper gives up.
        told = []
        for round in range(1, 8):
            replacement = hosts.with_name("hosts.theirs")
            replacement.write_text(theirs)
            os.replace(replacement, hosts)
            came_back = wait_until(lambda: NAME in hosts.read_text() or snackbars(run, window, str(hosts)),
                                   STEP_TIMEOUT, f"our block back or the give-up, round {round}")
            told = snackbars(run, window, str(hosts))
            if told:
                break
            assert came_back
        assert told, "the give-up was not told in the window"
        assert round <= 6, round
        assert len(told) == 1, told
        run.picture(window, "watch-given-up")
        assert run.terminate() == 0, run.stderr()


@needs_root
@needs_certutil
def test_lines_after_a_marker_whose_end_is_gone_stay_the_persons(session):
    with routing_in_hosts_mode(session) as (run, window, hosts):
        wait_until(lambda: NAME in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")

        # While routing runs, the person's editor saves the file as it read it before our lines and
        # end marker came, with a line of their own added; the helper puts our block back.
        hosts.write_text("127.0.0.1 localhost\n\n# Lumora Start\n10.0.0.5 nas.local\n")
        wait_until(lambda: NAME in hosts.read_text(), STEP_TIMEOUT, "our block back in the hosts file")
        mine, ours = hosts.read_text().split("# Lumora Start", 1)
        assert "10.0.0.5 nas.local" in mine and "nas.local" not in ours, hosts.read_text()
        assert "# Lumora End" in ours, hosts.read_text()

        # Stopping takes our block out, and the person's line stays.
        def toggle(what):
            press_routing_switch(run, window, what)

        toggle("the stop switch")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == "127.0.0.1 localhost\n10.0.0.5 nas.local\n"

        # A backup section's start whose end is gone: the lines after it are not backups, and stay.
        theirs = "127.0.0.1 localhost\n# Lumora Backup Start\n::1 localhost ip6-localhost\n10.0.0.5 nas.local\n"
        hosts.write_text(theirs)
        toggle("the start switch")
        wait_until(lambda: NAME in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file again")
        assert hosts.read_text().startswith("127.0.0.1 localhost\n::1 localhost ip6-localhost\n10.0.0.5 nas.local\n"), \
            hosts.read_text()
        run.picture(window, "routing-beside-the-persons-lines")
        toggle("the stop switch")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == "127.0.0.1 localhost\n::1 localhost ip6-localhost\n10.0.0.5 nas.local\n"
        assert run.terminate() == 0, run.stderr()


# The person's own line for the routed name, at line 2: routing keeps it aside, the stop puts it back.
PERSONS = f"127.0.0.1 localhost\n1.2.3.4 {NAME}\n"


def toggle(run, window, what):
    press_routing_switch(run, window, what)


@needs_root
@needs_certutil
def test_our_start_marker_deleted_while_routing_runs_leaves_no_line_of_ours_at_the_stop(session):
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        routed = hosts.read_text()
        assert f"#2 1.2.3.4 {NAME}" in routed, routed

        # The person deletes our start marker: the helper puts the block back as it was, our
        # line ours and their own line kept aside, not our line taken for theirs.
        hosts.write_text(routed.replace("# Lumora Start\n", ""))
        wait_until(lambda: "# Lumora Start" in hosts.read_text(), STEP_TIMEOUT, "our block back in the hosts file")
        assert hosts.read_text() == routed

        toggle(run, window, "the stop switch")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == PERSONS
        assert run.terminate() == 0, run.stderr()


@needs_root
@needs_certutil
def test_our_backup_start_marker_deleted_while_routing_runs_still_puts_the_persons_line_back(session):
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        routed = hosts.read_text()

        # Without its start marker, the backup of the person's line is still ours to keep.
        hosts.write_text(routed.replace("# Lumora Backup Start\n", ""))
        wait_until(lambda: "# Lumora Backup Start" in hosts.read_text(), STEP_TIMEOUT,
                   "the backup section back in the hosts file")
        assert hosts.read_text() == routed

        toggle(run, window, "the stop switch")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == PERSONS, "the person's line stayed a comment"
        assert run.terminate() == 0, run.stderr()


@needs_root
@needs_certutil
def test_a_killed_run_whose_end_marker_was_deleted_is_undone_at_the_next_start(session):
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        run.kill(group=True)
        routed = hosts.read_text()
        assert f"127.0.0.1 {NAME}" in routed, routed

        # After the kill the person deletes our end marker and adds a line of theirs right under
        # ours: a lone start marker over our line and theirs.
        hosts.write_text(routed.replace("# Lumora End\n", "10.0.0.5 nas.local\n"))

        # The next start finds what the killed run left and takes out only what it wrote.
        again = session.start(name="again")
        started(again)
        wait_until(lambda: "# Lumora" not in hosts.read_text(), 2 * STEP_TIMEOUT, "the earlier run's block to go")
        assert hosts.read_text() == PERSONS + "10.0.0.5 nas.local\n"
        assert again.terminate() == 0, again.stderr()


def test_a_switch_whose_steam_accounts_file_is_a_fifo_says_it_is_no_regular_file(session):
    steam = world.SteamFolder()
    session.use(steam=steam)
    users = steam.path / "config" / "loginusers.vdf"
    users.unlink()
    os.mkfifo(users)
    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch-fifo")
    switch.expect_failure()
    code = switch.wait()
    assert 0 < code < 126, (code, switch.stderr())
    told = switch.stderr()
    assert "loginusers.vdf is not a regular file" in told, told
    assert "is Steam installed" not in told, told
    assert stat.S_ISFIFO(os.lstat(users).st_mode)


def notes(run):
    return run.stdout_path.read_text(errors="replace")


def hidden(run):
    return not any(window["visible"] for window in run.windows())


@needs_root
@needs_certutil
def test_a_proxy_request_to_a_windowless_instance_leaves_it_windowless_when_it_works(session):
    ports = _free_ports(2)
    with world.HttpsOrigin() as origin, world.StubDns({NAME: "127.0.0.1"}) as dns, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        session.use(service=service)
        hosts = stand_in_hosts(session, "127.0.0.1 localhost\n")
        hosts_mode(session, hosts, ports, dns)
        new_nss_database(session.profile)
        first = started_in_the_tray(session)
        # The first routing of the run asks about our root, in the window; then it is hidden again.
        on = session.start("-clt", "proxy", "-on", automation=False, name="on")
        assert on.wait() == 0, on.stderr()
        agree_to_trust_our_root(first)
        wait_until(lambda: "Proxy request On: done." in notes(first), 2 * STEP_TIMEOUT, "routing to be on")
        first.click(first.item(first.main_window(), text="Close"))
        wait_until(lambda: hidden(first), STEP_TIMEOUT, "the window to go to the tray")

        for word, state in (("-off", "Off"), ("-on", "On")):
            before = notes(first).count(f"Proxy request {state}: done.")
            request = session.start("-clt", "proxy", word, automation=False, name=f"proxy{word}")
            assert request.wait() == 0, request.stderr()
            wait_until(lambda: notes(first).count(f"Proxy request {state}: done.") > before, 2 * STEP_TIMEOUT,
                       f"the request {state} to be done")
            assert hidden(first), f"the request {state} showed the window"
        assert NAME in hosts.read_text()
        assert first.terminate() == 0, first.stderr()


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_a_proxy_request_to_a_windowless_instance_shows_the_window_to_say_what_failed(session):
    ports, hosts = as_a_normal_user_in_hosts_mode(session, None)
    with world.GameService(world.origin_catalogue(PROJECT, ports[0])) as service:
        session.use(service=service)
        session.run_as(USER)
        # A start to the tray, on a desktop that has one: no window until there is something to say.
        first = started_in_the_tray(session)
        request = session.start("-clt", "proxy", "-on", automation=False, name="on")
        assert request.wait() == 0, request.stderr()
        expected = ENGLISH["L10nAccel_HostsPortsNoPkexec_"].replace("{0}", f"{ports[0]}, {ports[1]}")
        shown = first.main_window()
        wait_until(lambda: snackbars(first, shown, expected), STEP_TIMEOUT, "the word what failed, in the window")
        wait_until(lambda: f"Proxy request On: not done: {expected}" in notes(first), STEP_TIMEOUT,
                   "the note that says what failed")
        first.picture(shown, "proxy-request-failed")
        assert hosts.read_text() == "127.0.0.1 localhost\n"


@pytest.mark.skipif(os.geteuid() != 0, reason="the helper runs as root beside a person who is a normal user")
def test_the_elevated_helper_touches_no_data_folder(session):
    """The person (a normal user) starts a copy with an older copy's database beside it: their own
    start carries every row into their data folder and leaves the old files. Then the helper, as
    pkexec starts it for a hosts update (root, root's own home), neither copies that database into
    root's data folder nor deletes it beside the program, nor makes a data folder of root's."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    session.run_as(USER)
    old = session.program.parent / "AppData"
    older_copy_database(old, payload=1024, journal_payload=64 * 1024)
    before = digests(old)
    person = session.start()
    started(person)
    assert rows_in(session.profile.app_data / "application2.dbf") == ROWS

    home = session.root / "root-home"
    home.mkdir()
    roots = {"HOME": str(home), "XDG_DATA_HOME": str(home / ".local" / "share"),
             "XDG_CACHE_HOME": str(home / ".cache"), "XDG_CONFIG_HOME": str(home / ".config")}
    person_user, session.user = session.user, None
    try:
        helper = session.start("-clt", "sudo", "-n", "lumora-journey", "-p", str(person.pid), automation=False,
                               name="helper", env=roots)
    finally:
        session.user = person_user
    # With no main process to talk to on its standard input, the helper ends at once.
    helper.expect_end(*range(0, 126))
    helper.wait()
    assert not (home / ".local" / "share" / "Lumora").exists(), \
        sorted(str(p) for p in (home / ".local" / "share").rglob("*"))
    assert digests(old) == before, "the older copy's files changed"
    assert person.terminate() == 0, person.stderr()
    assert rows_in(session.profile.app_data / "application2.dbf") == ROWS
