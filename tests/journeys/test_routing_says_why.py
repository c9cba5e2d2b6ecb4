# SPDX-License-Identifier: GPL-3.0-or-later
""""Start routing" where something it needs is missing says what is missing, in the person's
language: on a fresh install with no game service address, that the list of sites comes from the
game service and in which file its ApiBaseUrl goes (nothing is asked about the certificate); on an
account without a browser certificate store, that none was found and where stores are looked for;
where GNOME's proxy settings keep nothing (no settings service such as dconf), a KDE session
routes through KDE's own settings, and a GNOME session says that GNOME's could not be set. A game
service that does not answer, with no list kept from before, is said as such, and nothing starts.
"Stop routing" while the accelerator cannot answer ends that accelerator, says so and shows
routing off."""

import os
import shutil
import signal

import pytest

import world
from harness import CLOSED_PORT, END_TIMEOUT, START_TIMEOUT, wait_until
from shell import agree_to_trust_our_root, chinese, click_tab, kde_proxy_group, new_nss_database, start_routing, started
from test_user_scripts import free_port

PROJECT = "5b0e2d9c-7a41-4c3e-8f16-2d9b0c4e7a83"
TRUST_QUESTION = "Trust the acceleration certificate?"


def said(run, window, part, what):
    """The text shown in the window that holds `part`, once it shows: after the accelerator's start
    (a program's start) and its work on the certificate, which a busy machine stretches as it does
    the program's own start."""
    return wait_until(lambda: next((t for t in run.texts(window) if part in t), None), timeout=START_TIMEOUT,
                      what=what)


def routing_settings(session, mode, **values):
    world.write_settings(session.profile, "ProxySettings", {
        "ProxyMode": mode, "SystemProxyPortId": free_port(), "ProxyBeforeDNSCheck": False,
        "SupportProxyServicesStatus": [PROJECT], **values}, plugin="Accelerator")


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_a_fresh_install_says_the_site_list_needs_the_game_service_and_where_its_address_goes(session, language):
    # As the README's run command leaves it: no game service address, no list of sites yet.
    session.settings("UISettings", Language=language)
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    routing_settings(session, "PAC")
    run = session.start()
    window = started(run)
    file = session.profile.app_data / "Settings" / "WebServiceSettings.json"
    if language == "en":
        start_routing(run, window)
        text = f"no game service address is set: set it as ApiBaseUrl in {file}, then start routing again."
    else:
        start_routing(run, window, chinese("CommunityFix"))
        text = chinese("L10nAccel_SitesNeedService_").replace("{0}", str(file))
    shown = said(run, window, text, "the word that the site list needs the game service")
    run.picture(window, f"no-game-service-{language}")
    # Said instead of the empty selection, and nothing was asked or started.
    assert not [t for t in run.texts(window) if "No acceleration is enabled" in t or
                t == chinese("CommunityFix_AccEmpty")], shown
    assert not run.find(text=TRUST_QUESTION)
    assert run.property(run.item(window, objectName="ToggleAccelerationButton"), "enabled") is True
    assert not any("Stop routing" in t for t in run.texts(window))
    assert run.terminate() == 0, run.stderr()


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is needed")
def test_without_a_browser_certificate_store_routing_says_so_and_where_stores_are_looked_for(session):
    with world.HttpsOrigin() as origin, world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        session.use(service=service)
        session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        routing_settings(session, "PAC")
        # A new account: no browser ever ran, so no ~/.pki/nssdb and no Firefox profile.
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        home = session.profile.home
        text = said(run, None, "No browser certificate store was found", "the word that there is no store")
        assert f"{home}/.pki/nssdb" in text and f"{home}/.mozilla/firefox" in text, text
        assert "Check system certificate permissions" not in text
        dialog = next(w for w in run.windows() if any("No browser certificate store" in t for t in run.texts(w)))
        run.picture(dialog, "no-browser-store")
        run.click(wait_until(lambda: next((i for i in run.find(dialog) if i["text"] in ("OK", "Yes")), None),
                             what="the dialog's button"))
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)), what="routing to stay off")
        assert run.terminate() == 0, run.stderr()


@pytest.mark.skipif(shutil.which("gsettings") is None or shutil.which("certutil") is None,
                    reason="gsettings and certutil are needed")
@pytest.mark.parametrize("desktop", ["KDE", "GNOME"])
def test_where_gnomes_proxy_settings_keep_nothing_the_desktops_own_route_or_the_message_says_whose(session,
                                                                                                   desktop):
    with world.HttpsOrigin() as origin, world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        session.use(service=service)
        session.extra_env["XDG_CURRENT_DESKTOP"] = desktop
        # GNOME's keys without a settings service: each gsettings run keeps what it wrote to itself.
        session.extra_env["GSETTINGS_BACKEND"] = "memory"
        kioslaverc = session.profile.config / "kioslaverc"
        theirs = "[Proxy Settings]\nProxyType=0\n"
        kioslaverc.write_text(theirs)
        port = free_port()
        routing_settings(session, "System", SystemProxyPortId=port)
        new_nss_database(session.profile)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        if desktop == "KDE":
            # KDE's programs follow KDE's settings, which point at us.
            wait_until(lambda: any("Stop routing" in t for t in run.texts(window)),
                       timeout=END_TIMEOUT, what="routing to run")
            assert kde_proxy_group(kioslaverc.read_text()).get("httpProxy") == f"http://127.0.0.1 {port}"
            run.picture(window, "kde-without-gnome-store")
            run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
            wait_until(lambda: kioslaverc.read_text() == theirs,
                       timeout=END_TIMEOUT, what="KDE's settings back as they were")
        else:
            text = said(run, window, "Failed to enable system proxy: GNOME's proxy settings", "the word whose failed")
            assert text == ("Failed to enable system proxy: GNOME's proxy settings (gsettings org.gnome.system.proxy) "
                            "could not be set: the value written was not kept (no settings service, such as dconf, "
                            "stores it)"), text
            run.picture(window, "gnome-without-store")
            assert kioslaverc.read_text() == theirs
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)),
                   timeout=END_TIMEOUT, what="routing off")
        assert run.terminate() == 0, run.stderr()


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_a_game_service_that_does_not_answer_says_the_site_list_needs_it_and_nothing_starts(session, language):
    # An address is set, nothing answers there, and no list of sites was ever kept.
    address = f"http://127.0.0.1:{CLOSED_PORT}/"
    session.settings("WebServiceSettings", ApiBaseUrl=address)
    session.settings("UISettings", Language=language)
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    routing_settings(session, "PAC")
    run = session.start()
    window = started(run)
    tab = "Network routing" if language == "en" else chinese("CommunityFix")
    click_tab(run, window, tab)
    # The list's load is over: the page says it has none.
    run.item(window, objectName="catalogueEmpty", what="the word that there is no list of sites", timeout=END_TIMEOUT)
    start_routing(run, window, tab)
    if language == "en":
        text = (f"the game service at {address} could not give it (no list was kept from an earlier time either): "
                "check the connection, refresh the list, then start routing again.")
    else:
        text = chinese("L10nAccel_SitesNeedServiceAnswer_").replace("{0}", address)
    shown = said(run, window, text, "the word that the site list needs the game service")
    run.picture(window, f"game-service-silent-{language}")
    assert not run.find(text=TRUST_QUESTION), shown
    assert not [t for t in run.texts(window) if "No acceleration is enabled" in t or
                t == chinese("CommunityFix_AccEmpty")], shown
    assert run.property(run.item(window, objectName="ToggleAccelerationButton"), "enabled") is True
    stop = "Stop routing" if language == "en" else chinese("CommunityFix_StopProxy")
    assert not any(stop in t for t in run.texts(window))
    assert run.terminate() == 0, run.stderr()


def _accelerator_of(run, session):
    """The pid of the accelerator the program started: its child running the accelerator's
    executable."""
    executable = (session.program.parent / "modules" / "Accelerator" / "Lumora.Accelerator").resolve()

    def child():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == run.pid and fields[0] != "Z" and \
                        os.path.realpath(f"/proc/{entry}/exe") == str(executable):
                    return int(entry)
            except (OSError, IndexError, ValueError):
                continue
        return None
    return wait_until(child, what="the accelerator's process")


def _ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is needed")
def test_stop_routing_while_the_accelerator_cannot_answer_ends_it_and_shows_routing_off(session):
    with world.HttpsOrigin() as origin, world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        session.use(service=service)
        session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        routing_settings(session, "PAC")
        new_nss_database(session.profile)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)),
                   timeout=END_TIMEOUT, what="routing to run")
        accelerator = _accelerator_of(run, session)
        # The accelerator stops answering (it is stopped, as a hung one would be).
        os.kill(accelerator, signal.SIGSTOP)
        try:
            run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
            text = said(run, window, "did not answer when asked to stop, so it was ended",
                        "the word that the accelerator was ended")
            assert text == ("The acceleration service did not answer when asked to stop, so it was ended. Routing is "
                            "off and your connections go direct again."), text
            wait_until(lambda: any("Start routing" in t for t in run.texts(window)), what="routing shown off")
            run.picture(window, "stop-without-an-answer")
            shown = run.texts(window)
            assert not any("Stop routing" in t or "IReverseProxyService" in t for t in shown), shown
            assert run.property(run.item(window, objectName="ToggleAccelerationButton"), "enabled") is True
            # The accelerator we started was ended, that one by its pid.
            wait_until(lambda: _ended(accelerator), what="the accelerator that did not answer to end")
        finally:
            try:
                os.kill(accelerator, signal.SIGCONT)
            except ProcessLookupError:
                pass
        assert run.terminate() == 0, run.stderr()
