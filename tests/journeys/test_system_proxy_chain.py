# SPDX-License-Identifier: GPL-3.0-or-later
"""System mode on a network whose proxy is mandatory: routing puts our proxy in the desktop's
settings, and what goes through it leaves through the person's own proxy (for the steered name
and for any other), until routing is off and their proxy is theirs again."""

import shutil
import socket
import subprocess

import pytest

import world
from harness import wait_until
from shell import click_tab

PROJECT = "0c7d1a52-3e0b-4f61-9a8e-52d1f0a3b7c4"


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _gsettings(session, *arguments):
    env = {**session.environment(), "GSETTINGS_BACKEND": "keyfile"}
    done = subprocess.run(["gsettings", *arguments], env=env, capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode().strip()


def _catalogue(origin_port):
    return {"projectgroups": [{
        "Name": "World", "Items": [{
            "Name": "World origin", "Id": PROJECT, "Port": origin_port, "Order": 1,
            "MatchDomainNames": "origin.world.test", "ForwardDomainNames": "origin.world.test",
            "ListenDomainNames": "origin.world.test", "IgnoreSSLCertVerification": False,
            "ProxyType": 0, "Checked": True, "Items": None, "Version": "1"}],
        "IconUrl": None, "Checked": True, "Order": 1}]}


@pytest.mark.skipif(shutil.which("gsettings") is None or shutil.which("certutil") is None
                    or shutil.which("curl") is None, reason="gsettings, certutil and curl are needed")
def test_system_mode_sends_traffic_out_through_the_persons_own_proxy(session):
    if subprocess.run(["gsettings", "get", "org.gnome.system.proxy", "mode"], capture_output=True).returncode:
        pytest.skip("GNOME's proxy settings schema is not installed")
    ours = _free_port()
    with world.HttpsOrigin(names=("origin.world.test", "other.world.test", "localhost")) as origin, \
            world.StubDns({"origin.world.test": "127.0.0.1", "proxy.world.test": "127.0.0.1"}) as dns, \
            world.GameService(_catalogue(origin.port)) as service, world.ParentProxy() as parent:
        session.use(service=service)
        session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
        upstream_ca = session.root / "origin-ca.pem"
        shutil.copy(origin.ca_pem, upstream_ca)
        session.extra_env["LUMORA_AUTOMATION_UPSTREAM_CA"] = str(upstream_ca)
        # The person's own proxy, by name, and a host they reach directly.
        _gsettings(session, "set", "org.gnome.system.proxy", "mode", "manual")
        _gsettings(session, "set", "org.gnome.system.proxy.http", "host", "proxy.world.test")
        _gsettings(session, "set", "org.gnome.system.proxy.http", "port", str(parent.port))
        _gsettings(session, "set", "org.gnome.system.proxy", "ignore-hosts", "['intranet.corp']")
        world.write_settings(session.profile, "ProxySettings", {
            "ProxyMode": "System", "SystemProxyPortId": ours, "ProxyMasterDns": dns.server,
            "ProxyBeforeDNSCheck": False, "SupportProxyServicesStatus": [PROJECT]}, plugin="Accelerator")
        nssdb = session.profile.home / ".pki" / "nssdb"
        nssdb.mkdir(parents=True)
        subprocess.run(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"], check=True, timeout=60)

        run = session.start()
        window = run.main_window()
        click_tab(run, window, "Network routing")
        run.click(run.item(window, objectName="ToggleAccelerationButton"))
        question = run.item(text="Trust the acceleration certificate?", what="the question about our root",
                            timeout=60)
        shown = next(w for w in run.windows() if w["id"] == question["window"])
        button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("OK", "Yes")), None),
                            what="the dialog's confirming button")
        run.click(button)
        wait_until(lambda: _gsettings(session, "get", "org.gnome.system.proxy.http", "port") == str(ours), 60,
                   "the desktop proxy to point at the accelerator")
        run.picture(run.main_window(), "system-mode-chained")

        listed = subprocess.run(["certutil", "-L", "-d", f"sql:{nssdb}"], capture_output=True, check=True,
                                timeout=60).stdout.decode()
        name = [line for line in listed.splitlines()[4:] if line.strip()][0].rsplit(None, 1)[0].strip()
        root = session.root / "root.pem"
        root.write_bytes(subprocess.run(["certutil", "-L", "-d", f"sql:{nssdb}", "-n", name, "-a"],
                                        capture_output=True, check=True, timeout=60).stdout)

        # As a browser that obeys the desktop proxy loads pages: the steered name, answered with
        # our root, and another name, tunnelled untouched.
        for host, authority, path in (("origin.world.test", root, "/steered"),
                                      ("other.world.test", origin.ca_pem, "/tunnelled")):
            page = subprocess.run(["curl", "-sS", "--max-time", "20", "--proxy", f"http://127.0.0.1:{ours}",
                                   "--cacert", str(authority), f"https://{host}:{origin.port}{path}"],
                                  capture_output=True, timeout=60)
            assert page.returncode == 0, page.stderr.decode()
            assert path.encode() in page.stdout, page.stdout
        assert [r.path for r in origin.requests()] == ["/steered", "/tunnelled"]
        # Both left through the person's proxy.
        asked = [head.split("\r\n", 1)[0] for head in parent.heads()]
        assert asked == [f"CONNECT origin.world.test:{origin.port} HTTP/1.1",
                         f"CONNECT other.world.test:{origin.port} HTTP/1.1"], asked

        # Off again: their proxy is theirs.
        run.click(run.item(run.main_window(), objectName="ToggleAccelerationButton"))
        wait_until(lambda: _gsettings(session, "get", "org.gnome.system.proxy.http", "host") ==
                   "'proxy.world.test'", 60, "the person's proxy back")
        assert _gsettings(session, "get", "org.gnome.system.proxy.http", "port") == str(parent.port)
