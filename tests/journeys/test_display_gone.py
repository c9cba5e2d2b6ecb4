# SPDX-License-Identifier: GPL-3.0-or-later
"""The end of the desktop session: the X server ends while the card-farming bot runs, a game
idles (the program's own child, posing as the game in the fake Steam client) and routing runs in
hosts mode, with the bot's page on screen (its console bound to the bot) and the card idling page
seen on the way. The program ends without a crash, and leaves nothing behind: no bot, no idle
child, no accelerator or helper, and the hosts file without its block. So it does where the person
has quieted Qt's warnings (QT_LOGGING_RULES), under GLib's main loop and under Qt's own
(QT_NO_GLIB=1)."""

import contextlib
import re
import shutil
import signal
from pathlib import Path

import pytest

import world
from harness import STEP_TIMEOUT, group_members, wait_until
from shell import (agree_to_trust_our_root, click_tab, gsettings, kde_proxy_group, needs_gnome_proxy_settings,
                   new_nss_database, notices, open_page, press_routing_switch, routing_through_gnomes_proxy_settings)
from test_card_farming_bot import free_port
from test_card_farming_bot_stops import bot_processes, start_button, wait_offered
from test_game_library_bends import steam_running
from test_hosts_and_helper import NAME, routing_in_hosts_mode
from test_idle_card_page import on_the_idle_card_page
from test_idle_children_left_behind import end_idle_children, idle_children, launch_all

PROJECT = "5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a01"


def command(pid):
    """The command line of process `pid` (empty once it is gone)."""
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


# Qt's warnings as the person left them: shown, or quieted by logging rules; Qt's main loop on
# GLib (its default) or its own.
QUIETED = [pytest.param("", "", id="warnings-shown"),
           pytest.param("*.warning=false", "", id="all-warnings-off"),
           pytest.param("default.warning=false", "", id="default-warnings-off"),
           pytest.param("*.warning=false", "1", id="all-warnings-off-without-glib")]


def set_warnings_and_loop(session, rules, no_glib):
    if rules:
        session.extra_env["QT_LOGGING_RULES"] = rules
    if no_glib:
        session.extra_env["QT_NO_GLIB"] = no_glib


def end_the_display(session, run):
    """Ends the session's X server; the run must end with the program's own 1, not a crash."""
    xvfb = session.desktop.processes[0]
    assert "Xvfb" in xvfb.args[0], xvfb.args
    xvfb.send_signal(signal.SIGTERM)
    xvfb.wait(timeout=STEP_TIMEOUT)
    run.expect_end(1)
    # Ended by the program, not by a signal, and without a crash or sanitizer report.
    assert run.wait() == 1, run.stderr()
    assert not re.search(r"Segmentation fault|AddressSanitizer|runtime error:", run.stderr()), run.stderr()


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
@pytest.mark.parametrize("rules, no_glib", QUIETED)
def test_the_end_of_the_display_ends_the_program_and_what_it_started(session, rules, no_glib):
    set_warnings_and_loop(session, rules, no_glib)
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    bot = world.FakeBot()
    session.use(steam=steam, steamclient=client, bot=bot)
    world.write_settings(session.profile, "VUZSettings", {"IPCPortId": free_port()}, plugin=world.service.BOT_PLUGIN)
    world.write_settings(session.profile, "GameLibrarySettings",
                         {"AFKAppList": {"80": "World Strike"}, "IsAutoAFKApps": False}, plugin="GameList")
    with steam_running(steam), contextlib.ExitStack() as cleanup, \
            routing_in_hosts_mode(session) as (run, window, hosts):
        cleanup.callback(end_idle_children, session)
        wait_until(lambda: NAME in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        # A game idling.
        launch_all(run)
        wait_until(lambda: list(idle_children(session).values()) == ["80"]
                   and "ConnectToGlobalUser 1 SteamAppId=80" in client.requests(), what="the game to idle")
        # The card idling page seen on the way: its view model stays bound to its view.
        on_the_idle_card_page(run)
        # The bot, started from its page, which stays on screen with the bot's console.
        tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                            objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
        run.click(tab)
        open_page(run, window, title=tab["text"])
        run.click(start_button(run, window))
        wait_offered(run, window, "Stop")
        assert len(bot_processes(bot)) == 1

        # Beside the program: its accelerator and its elevated helper.
        started_by_it = [command(pid) for pid in group_members(run.pid)]
        assert any("Lumora.Accelerator" in c for c in started_by_it) and \
            any(" -clt sudo " in c for c in started_by_it), started_by_it

        # The desktop session ends: its X server goes.
        end_the_display(session, run)

        wait_until(lambda: not bot_processes(bot), what="the bot to end")
        wait_until(lambda: not idle_children(session), what="the idle child to end")
        assert "ReleaseUser 1 1" in client.requests(), "the idle child gave the Steam user back"
        wait_until(lambda: not group_members(run.pid), what="the accelerator and the helper to end")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), what="the hosts file without our block")
        assert hosts.read_text() == "127.0.0.1 localhost\n", hosts.read_text()
        assert "display has gone" in run.stderr(), run.stderr()


@needs_gnome_proxy_settings
@pytest.mark.parametrize("desktop, mode, rules, no_glib",
                         [pytest.param("GNOME", "System", "", "", id="GNOME-System"),
                          pytest.param("GNOME", "PAC", "", "", id="GNOME-PAC"),
                          pytest.param("KDE", "System", "", "", id="KDE-System"),
                          pytest.param("GNOME", "System", "*.warning=false", "", id="GNOME-System-all-warnings-off"),
                          pytest.param("GNOME", "PAC", "default.warning=false", "1",
                                       id="GNOME-PAC-default-warnings-off-without-glib")])
def test_the_end_of_the_display_puts_the_desktops_proxy_settings_back(session, desktop, mode, rules, no_glib):
    """Routing through the desktop's proxy settings (a proxy or a PAC address in their place):
    when the display goes, the person's own settings are back as the program ends, not at its
    next start; on KDE its kioslaverc too, byte for byte. Qt's warnings quieted or not."""
    set_warnings_and_loop(session, rules, no_glib)
    with routing_through_gnomes_proxy_settings(session, PROJECT, mode):
        keys = ("org.gnome.system.proxy mode", "org.gnome.system.proxy ignore-hosts",
                "org.gnome.system.proxy autoconfig-url", "org.gnome.system.proxy.http host",
                "org.gnome.system.proxy.http port", "org.gnome.system.proxy.https host")
        before = {key: gsettings(session, "get", *key.split(" ")) for key in keys}
        kioslaverc = session.profile.config / "kioslaverc"
        # KDE's: no proxy in use, one of theirs kept for another day.
        theirs = ("[Cache]\nMaximumCacheSize=51200\n\n"
                  "[Proxy Settings]\nNoProxyFor=intranet.corp\nProxyType=0\nhttpProxy=http://corp-proxy.example 3128\n")
        if desktop == "KDE":
            session.extra_env["XDG_CURRENT_DESKTOP"] = "KDE"
            kioslaverc.write_text(theirs)
        new_nss_database(session.profile)

        run = session.start()
        window = run.main_window()
        click_tab(run, window, "Network routing")
        press_routing_switch(run, window)
        agree_to_trust_our_root(run)
        ours = "'auto'" if mode == "PAC" else "'manual'"
        key = ("org.gnome.system.proxy", "autoconfig-url") if mode == "PAC" else ("org.gnome.system.proxy.http", "host")

        def pointed_at_us():
            return gsettings(session, "get", "org.gnome.system.proxy", "mode") == ours and \
                "127.0.0.1" in gsettings(session, "get", *key)

        def start_ended_without():
            switch = run.item(window, objectName="ToggleAccelerationButton")
            return bool(notices(run, window)) and "Start routing" in switch["text"] and \
                run.property(switch, "enabled") is True

        # Until the desktop points at us, or the start ended without (the switch offered again
        # beside a notice): then what the window said is the failure, not a wait to its end.
        wait_until(lambda: pointed_at_us() or start_ended_without(), 2 * STEP_TIMEOUT,
                   "the desktop's proxy settings to point at the accelerator")
        assert pointed_at_us(), f"routing did not start: {notices(run, window)}"
        if desktop == "KDE":
            wait_until(lambda: kde_proxy_group(kioslaverc.read_text()).get("httpProxy", "").startswith(
                "http://127.0.0.1 "), 2 * STEP_TIMEOUT, "KDE's proxy settings to point at the accelerator")

        end_the_display(session, run)
        # Put back before the program ended, and nothing is left for the next start to undo.
        after = {key: gsettings(session, "get", *key.split(" ")) for key in keys}
        assert after == before
        if desktop == "KDE":
            assert kioslaverc.read_text() == theirs
        assert not (session.profile.app_data / "Plugins" / "Accelerator" / "SteeringJournal.json").exists()
        wait_until(lambda: not group_members(run.pid), what="the accelerator to end")


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
def test_a_run_killed_while_routing_in_hosts_mode_leaves_the_hosts_file_without_its_block(session):
    """The elevated helper outlives a killed main process: it takes the block out itself, rather
    than leave the sites steered to an accelerator that is gone until the next start."""
    with routing_in_hosts_mode(session) as (run, window, hosts):
        wait_until(lambda: NAME in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        run.kill()
        wait_until(lambda: "# Lumora" not in hosts.read_text(), what="the hosts file without our block")
        assert hosts.read_text() == "127.0.0.1 localhost\n", hosts.read_text()
        wait_until(lambda: not group_members(run.pid), what="the accelerator and the helper to end")
