# SPDX-License-Identifier: GPL-3.0-or-later
"""System mode on a network whose proxy is mandatory: routing puts our proxy in the desktop's
settings, and what goes through it leaves through the person's own proxy, until routing is off
and their proxy is theirs again."""

import shutil
import subprocess

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from harness import free_port as _free_port
from world.parent_proxy import ParentProxy
from shell import agree_to_trust_our_root, click_tab, gsettings, new_nss_database

PROJECT = "0c7d1a52-3e0b-4f61-9a8e-52d1f0a3b7c4"


@pytest.mark.skipif(shutil.which("gsettings") is None or shutil.which("certutil") is None
                    or shutil.which("curl") is None, reason="gsettings, certutil and curl are needed")
def test_system_mode_sends_traffic_out_through_the_persons_own_proxy(session):
    if subprocess.run(["gsettings", "get", "org.gnome.system.proxy", "mode"], capture_output=True).returncode:
        pytest.skip("GNOME's proxy settings schema is not installed")
    ours = _free_port()
    with world.HttpsOrigin(names=("origin.world.test", "other.world.test", "localhost")) as origin, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service, ParentProxy() as parent:
        session.use(service=service)
        session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        # The person's own proxy and a host they reach directly.
        gsettings(session, "set", "org.gnome.system.proxy", "mode", "manual")
        gsettings(session, "set", "org.gnome.system.proxy.http", "host", "127.0.0.1")
        gsettings(session, "set", "org.gnome.system.proxy.http", "port", str(parent.port))
        gsettings(session, "set", "org.gnome.system.proxy", "ignore-hosts", "['intranet.corp']")
        world.write_settings(session.profile, "ProxySettings", {
            "ProxyMode": "System", "SystemProxyPortId": ours, "ProxyBeforeDNSCheck": False, "SupportProxyServicesStatus": [PROJECT]}, plugin="Accelerator")
        nssdb = new_nss_database(session.profile)

        run = session.start()
        window = run.main_window()
        click_tab(run, window, "Network routing")
        run.click(run.item(window, objectName="ToggleAccelerationButton"))
        agree_to_trust_our_root(run)
        wait_until(lambda: gsettings(session, "get", "org.gnome.system.proxy.http", "port") == str(ours), 2 * STEP_TIMEOUT,
                   "the desktop proxy to point at the accelerator")
        run.picture(run.main_window(), "system-mode-chained")

        # As a browser that obeys the desktop proxy loads a page of a name no project steers: it
        # is tunnelled untouched, out through the person's proxy, which alone knows that name.
        page = subprocess.run(["curl", "-sS", "--max-time", "20", "--proxy", f"http://127.0.0.1:{ours}",
                               "--cacert", str(origin.ca_pem), f"https://other.world.test:{origin.port}/tunnelled"],
                              capture_output=True, timeout=60)
        assert page.returncode == 0, page.stderr.decode()
        assert b"/tunnelled" in page.stdout, page.stdout
        assert [r.path for r in origin.requests()] == ["/tunnelled"]
        asked = [head.split("\r\n", 1)[0] for head in parent.heads()]
        assert asked == [f"CONNECT other.world.test:{origin.port} HTTP/1.1"], asked

        # Off again: their proxy is theirs.
        run.click(run.item(run.main_window(), objectName="ToggleAccelerationButton"))
        wait_until(lambda: gsettings(session, "get", "org.gnome.system.proxy.http", "port") == str(parent.port),
                   60, "the person's proxy back")
        assert gsettings(session, "get", "org.gnome.system.proxy", "ignore-hosts") == "['intranet.corp']"
