# SPDX-License-Identifier: GPL-3.0-or-later
"""Routing on a KDE desktop whose person goes out through a proxy of their own: KDE's settings
(kioslaverc) point at us while routing is on, what goes through ours leaves through their proxy,
and their settings come back exactly as they were, when routing is switched off or, after the
program was killed, at its next start. The program's own requests follow those settings too, as
KDE's programs do."""

import os
import shutil
import signal
import subprocess
import urllib.request

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from harness import free_port as _free_port
from world.parent_proxy import ParentProxy, SocksProxy
from shell import agree_to_trust_our_root, click_tab, kde_proxy_group, new_nss_database, press_routing_switch, started

PROJECT = "5b0e2d9c-7a41-4c3e-8f16-2d9b0c4e7a15"

pytestmark = pytest.mark.skipif(shutil.which("certutil") is None or shutil.which("curl") is None,
                                reason="certutil and curl are needed")


def _kde_session(session, service, mode, ours, kioslaverc_text, **settings):
    """A KDE session with the person's kioslaverc, routing set to `mode` on port `ours`, and an
    empty browser certificate database for our root."""
    session.use(service=service)
    session.extra_env["XDG_CURRENT_DESKTOP"] = "KDE"
    # GNOME's keys, where their schemas are, stay in a private key file.
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    kioslaverc = session.profile.config / "kioslaverc"
    kioslaverc.write_text(kioslaverc_text)
    world.write_settings(session.profile, "ProxySettings", {
        "ProxyMode": mode, "SystemProxyPortId": ours, "ProxyBeforeDNSCheck": False,
        "SupportProxyServicesStatus": [PROJECT], **settings}, plugin="Accelerator")
    nssdb = new_nss_database(session.profile)
    return kioslaverc, nssdb


def _pac_answer(script, host):
    """What FindProxyForURL of `script` answers for an https page of `host`, run as a browser runs
    it (node, with the helper our scripts use). A name lookup fails: the script must answer from
    the name alone. None without node."""
    if shutil.which("node") is None:
        return None
    program = (script + "\n"
               "function dnsDomainIs(h, d) { return h.length >= d.length && h.substring(h.length - d.length) === d; }\n"
               "function dnsResolve(h) { throw new Error('looked up ' + h); }\n"
               "function isInNet(h) { throw new Error('looked up ' + h); }\n"
               "const host = process.argv[1];\n"
               "process.stdout.write(FindProxyForURL('https://' + host + '/', host));\n")
    answered = subprocess.run(["node", "-e", program, host], capture_output=True, timeout=60)
    assert answered.returncode == 0, answered.stderr.decode()
    return answered.stdout.decode()


def _switch_on(run):
    window = run.main_window()
    click_tab(run, window, "Network routing")
    run.click(run.item(window, objectName="ToggleAccelerationButton"))
    agree_to_trust_our_root(run)


def _our_root(session, nssdb):
    """Our root as the person's certificate database holds it, in PEM."""
    listed = subprocess.run(["certutil", "-L", "-d", f"sql:{nssdb}"], capture_output=True, check=True,
                            timeout=60).stdout.decode()
    rows = [line for line in listed.splitlines()[4:] if line.strip()]
    assert len(rows) == 1, listed
    name = rows[0].rsplit(None, 1)[0].strip()
    root = session.root / "root.pem"
    root.write_bytes(subprocess.run(["certutil", "-L", "-d", f"sql:{nssdb}", "-n", name, "-a"],
                                    capture_output=True, check=True, timeout=60).stdout)
    return root


def test_pac_mode_on_kde_sends_accelerated_names_out_through_their_http_proxy_and_switches_back(session):
    ours = _free_port()
    with world.HttpsOrigin(names=("origin.world.test", "other.world.test", "localhost")) as origin, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service, ParentProxy() as parent:
        theirs = ("[Cache]\nMaximumCacheSize=51200\n\n"
                  "[Proxy Settings]\nNoProxyFor=intranet.corp\nProxyType=1\n"
                  f"httpProxy=http://127.0.0.1 {parent.port}\nhttpsProxy=http://127.0.0.1 {parent.port}\n\n"
                  "[Notification Messages]\nWarnOnLeaveSSLMode=false\n")
        kioslaverc, nssdb = _kde_session(session, service, "PAC", ours, theirs)
        session.extra_env["LUMORA_AUTOMATION_UPSTREAM_CA"] = str(origin.ca_pem)

        run = session.start()
        _switch_on(run)
        pac = f"http://127.0.0.1:{ours}/pac"
        wait_until(lambda: kde_proxy_group(kioslaverc.read_text()).get("Proxy Config Script") == pac, 2 * STEP_TIMEOUT,
                   "KDE's proxy settings to name our PAC address")
        assert kde_proxy_group(kioslaverc.read_text())["ProxyType"] == "2"
        run.picture(run.main_window(), "kde-pac-mode-chained")

        # As KDE's browser does: the script sends the accelerated name to us ...
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(pac, timeout=20) as answer:
            script = answer.read().decode()
        assert f'host == "origin.world.test") return "PROXY 127.0.0.1:{ours}"' in script, script
        # ... and we reach it through their proxy, which alone knows that name.
        page = subprocess.run(["curl", "-sS", "--max-time", "20", "--proxy", f"http://127.0.0.1:{ours}",
                               "--cacert", str(_our_root(session, nssdb)),
                               f"https://origin.world.test:{origin.port}/accelerated"],
                              capture_output=True, timeout=60)
        assert page.returncode == 0, page.stderr.decode()
        assert b"/accelerated" in page.stdout, page.stdout
        assert [r.path for r in origin.requests()] == ["/accelerated"]
        # (The program's own requests to the service go their way too, as their settings say.)
        asked = [head.split("\r\n", 1)[0] for head in parent.heads()]
        asked = [line for line in asked if "world.test" in line]
        assert asked == [f"CONNECT origin.world.test:{origin.port} HTTP/1.1"], asked
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium:
            # A browser of the desktop finds the script in kioslaverc by itself (the proxy of the
            # environment, a closed port, is what it would use otherwise).
            shown = subprocess.run([chromium, "--headless=new", "--no-sandbox", "--dump-dom",
                                    f"https://origin.world.test:{origin.port}/chromium"],
                                   env={**session.environment(), "KDE_SESSION_VERSION": "5"},
                                   capture_output=True, timeout=120)
            assert b"/chromium" in shown.stdout, shown.stderr.decode()[-2000:]
            assert "/chromium" in [r.path for r in origin.requests()]
            # The accelerated name reached their proxy only through ours; the browser's own
            # background names go to their proxy too, as the script sends what we do not
            # accelerate there.
            asked = {head.split("\r\n", 1)[0] for head in parent.heads()}
            assert {line for line in asked if "origin.world.test" in line} == {
                f"CONNECT origin.world.test:{origin.port} HTTP/1.1"}, asked

        # A name we do not accelerate, which only their proxy reaches, goes to their proxy as
        # their own settings sent it; their exception and loopback stay direct.
        their_answer = f"PROXY 127.0.0.1:{parent.port}"
        answered = _pac_answer(script, "other.world.test")
        if answered is None:
            assert script.rstrip().endswith(f'return "{their_answer}";\n}}'), script
        else:
            assert answered == their_answer, script
            assert _pac_answer(script, "intranet.corp") == "DIRECT", script
            assert _pac_answer(script, "www.intranet.corp") == their_answer, script
            assert _pac_answer(script, "localhost") == "DIRECT", script
            assert _pac_answer(script, "origin.world.test") == f"PROXY 127.0.0.1:{ours}", script
        page = subprocess.run(["curl", "-sS", "--max-time", "20", "--proxy", f"http://127.0.0.1:{parent.port}",
                               "--cacert", str(origin.ca_pem), f"https://other.world.test:{origin.port}/theirs"],
                              capture_output=True, timeout=60)
        assert page.returncode == 0, page.stderr.decode()
        assert b"/theirs" in page.stdout, page.stdout
        assert f"CONNECT other.world.test:{origin.port} HTTP/1.1" in [head.split("\r\n", 1)[0]
                                                                      for head in parent.heads()]
        if chromium:
            # The desktop's browser, with the same script, reaches it the same way (the page's
            # certificate is the origin's own: this is about the way there, not trust).
            shown = subprocess.run([chromium, "--headless=new", "--no-sandbox", "--ignore-certificate-errors",
                                    "--dump-dom", f"https://other.world.test:{origin.port}/chromium-theirs"],
                                   env={**session.environment(), "KDE_SESSION_VERSION": "5"},
                                   capture_output=True, timeout=120)
            assert b"/chromium-theirs" in shown.stdout, shown.stderr.decode()[-2000:]
            assert "/chromium-theirs" in [r.path for r in origin.requests()]

        # Off again: kioslaverc is theirs to the byte.
        run.click(run.item(run.main_window(), objectName="ToggleAccelerationButton"))
        wait_until(lambda: kioslaverc.read_text() == theirs, 2 * STEP_TIMEOUT, "the person's kioslaverc back as it was")


def test_system_mode_on_kde_chains_to_their_socks_proxy_and_a_start_after_a_kill_restores_it(session):
    ours = _free_port()
    with world.HttpsOrigin(names=("origin.world.test", "other.world.test", "localhost")) as origin, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service, SocksProxy() as socks:
        theirs = ("[Cache]\nMaximumCacheSize=51200\n\n"
                  "[Proxy Settings]\nNoProxyFor=intranet.corp\nProxyType=1\n"
                  f"socksProxy=socks://127.0.0.1 {socks.port}\n")
        kioslaverc, _ = _kde_session(session, service, "System", ours, theirs)

        run = session.start()
        _switch_on(run)
        wait_until(lambda: kde_proxy_group(kioslaverc.read_text()).get("httpProxy") == f"http://127.0.0.1 {ours}", 2 * STEP_TIMEOUT,
                   "KDE's proxy settings to point at the accelerator")
        running = kde_proxy_group(kioslaverc.read_text())
        assert running["ProxyType"] == "1", running
        assert running["httpsProxy"] == f"http://127.0.0.1 {ours}", running
        # Their SOCKS proxy would take what ours does not; their own exceptions stay, with ours.
        assert running["socksProxy"] == "", running
        assert running["NoProxyFor"].startswith("intranet.corp,localhost,127.0.0.0/8,::1,"), running
        assert kioslaverc.read_text().startswith("[Cache]\nMaximumCacheSize=51200\n")

        # As a KDE browser loads a page of a name no project steers: it is tunnelled untouched,
        # out through the person's SOCKS proxy, which is asked for the name itself.
        page = subprocess.run(["curl", "-sS", "--max-time", "20", "--proxy", f"http://127.0.0.1:{ours}",
                               "--cacert", str(origin.ca_pem), f"https://other.world.test:{origin.port}/socks"],
                              capture_output=True, timeout=60)
        assert page.returncode == 0, page.stderr.decode()
        assert b"/socks" in page.stdout, page.stdout
        assert socks.asked() == [("other.world.test", origin.port)]

        # Killed with its accelerator: KDE points at a dead proxy until the next start.
        run.kill(group=True)
        assert kde_proxy_group(kioslaverc.read_text()).get("httpProxy") == f"http://127.0.0.1 {ours}"
        again = session.start(name="again")
        again.main_window()
        wait_until(lambda: kioslaverc.read_text() == theirs, 2 * STEP_TIMEOUT, "the person's kioslaverc back as it was")
        # The journal goes once what it names is put back, a moment after.
        journal = session.profile.app_data / "Plugins" / "Accelerator" / "SteeringJournal.json"
        wait_until(lambda: not journal.exists(), what="the steering journal to be removed")


def test_the_programs_own_requests_follow_kdes_proxy_settings_as_they_change(session):
    with world.GameService() as service, ParentProxy() as parent:
        session.use(service=service)
        session.extra_env["XDG_CURRENT_DESKTOP"] = "KDE"
        session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        # The environment names a closed port and leaves out 127.0.0.1 (the harness's own); KDE's
        # settings, which a KDE person sets, name their proxy for everything.
        kioslaverc = session.profile.config / "kioslaverc"
        kioslaverc.write_text("[Proxy Settings]\nProxyType=1\n"
                              f"httpProxy=http://127.0.0.1 {parent.port}\nhttpsProxy=http://127.0.0.1 {parent.port}\n")
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")

        def check():
            asked = len([r for r in service.requests() if r.route.startswith("/basic/versions/")])
            run.click_text("Check for updates", window)
            wait_until(lambda: len([r for r in service.requests() if r.route.startswith("/basic/versions/")]) > asked,
                       STEP_TIMEOUT, "the update check to reach the service")

        check()
        through = [head.split("\r\n", 1)[0] for head in parent.heads()]
        assert any(line.startswith(f"GET {service.url}/basic/versions/") for line in through), through

        # The person switches KDE's proxy off; KDE writes the file anew (a new file renamed into
        # place), and the next request goes straight to the service.
        changed = kioslaverc.with_name("kioslaverc.new")
        changed.write_text("[Proxy Settings]\nProxyType=0\n")
        os.rename(changed, kioslaverc)

        def direct():
            heads = len(parent.heads())
            check()
            return len(parent.heads()) == heads

        wait_until(direct, 2 * STEP_TIMEOUT, "a check that does not go through their proxy")
        assert run.terminate() == 0


@pytest.mark.long
def test_the_end_of_the_session_while_routing_runs_is_a_clean_exit_every_time(session):
    # A desktop session's end (or systemd stopping its scope) sends SIGTERM to the whole process
    # group at once: the program and its accelerator end together, in the middle of their calls.
    ours = _free_port()
    with world.HttpsOrigin(names=("origin.world.test", "localhost")) as origin, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
        theirs = "[Proxy Settings]\nProxyType=0\n"
        kioslaverc, _ = _kde_session(session, service, "System", ours, theirs)
        for attempt in range(20):
            run = session.start(name=f"attempt{attempt + 1}")
            if attempt == 0:
                _switch_on(run)
            else:
                window = run.main_window()
                click_tab(run, window, "Network routing")
                press_routing_switch(run, window)
            wait_until(lambda: kde_proxy_group(kioslaverc.read_text()).get("httpProxy") == f"http://127.0.0.1 {ours}",
                       2 * STEP_TIMEOUT, f"KDE's proxy settings to point at the accelerator ({attempt + 1})")
            os.killpg(run.pid, signal.SIGTERM)
            code = run.wait()
            assert code == 0, f"attempt {attempt + 1}: exit {code}; {run.stderr()[-3000:]}"
            run.close()
            assert not run.end_faults, run.end_faults
            wait_until(lambda: kioslaverc.read_text() == theirs, 2 * STEP_TIMEOUT,
                       f"the person's kioslaverc back as it was ({attempt + 1})")
