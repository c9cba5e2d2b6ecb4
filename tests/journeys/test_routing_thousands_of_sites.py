# SPDX-License-Identifier: GPL-3.0-or-later
"""Routing a game service's whole list of sites, thousands of long names: after "Start routing"
a routed site opens through the accelerator, in curl and in headless Chromium that trusts what
the person's NSS database holds. Our root permits each listed name itself (no parent of theirs
is let in), and the handshake carries the server's certificate alone, whatever the list's
length."""

import os
import pwd
import shutil
import socket
import ssl
import subprocess

import pytest

import world
from world.service import default_scenario
from harness import STEP_TIMEOUT, wait_until
from harness import free_ports as _free_ports
from shell import agree_to_trust_our_root, click_tab

ORIGIN = "5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a01"
USER = "nobody"


def _as_user(command, **kw):
    entry = pwd.getpwnam(USER)
    return subprocess.run(command, user=entry.pw_uid, group=entry.pw_gid, extra_groups=[], check=True,
                          capture_output=True, timeout=120, **kw)


def _long_name(index, group):
    return f"cdn-{index:05}-assets-and-downloads-of-a-long-game-service.g{group:04}.world.test"


def _catalogue(origin_port, sites, groups):
    """The origin's project first, then `sites` - 1 others of long names, in `groups` groups."""
    per_group = sites // groups
    catalogue = {"projectgroups": []}
    for g in range(groups):
        items = []
        for s in range(per_group):
            index = g * per_group + s
            if index == 0:
                items.append({"Name": "World origin", "Id": ORIGIN, "Port": origin_port, "Order": 0,
                              "MatchDomainNames": "origin.world.test", "ForwardDomainNames": "origin.world.test",
                              "ListenDomainNames": "origin.world.test", "IgnoreSSLCertVerification": False,
                              "ProxyType": 0, "Checked": True, "Items": None, "Version": "1"})
                continue
            name = _long_name(index, g)
            items.append({"Name": f"Site {index}", "Id": f"00000000-0000-4000-8000-{index:012}", "Port": 443,
                          "Order": s, "MatchDomainNames": name, "ForwardDomainNames": name,
                          "ListenDomainNames": name, "IgnoreSSLCertVerification": False, "ProxyType": 0,
                          "Checked": True, "Items": None, "Version": "1"})
        catalogue["projectgroups"].append({"Name": f"Group {g:04}", "IconUrl": None, "Checked": True, "Order": g,
                                           "Items": items})
    ids = [ORIGIN] + [f"00000000-0000-4000-8000-{i:012}" for i in range(1, per_group * groups)]
    return catalogue, ids


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
@pytest.mark.parametrize("sites,groups", [(5_000, 1), (50_000, 1_000)])
def test_every_site_of_a_list_of_thousands_of_long_names_is_routed(session, sites, groups):
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    https_port, http_port = _free_ports(2)
    with world.HttpsOrigin() as origin, world.StubDns({"origin.world.test": "127.0.0.1"}) as dns:
        catalogue, ids = _catalogue(origin.port, sites, groups)
        with world.GameService(dict(default_scenario(), **catalogue)) as service:
            session.use(service=service)
            hosts = session.root / "etc-hosts"
            hosts.write_text("127.0.0.1 localhost\n")
            upstream_ca = session.root / "origin-ca.pem"
            shutil.copy(origin.ca_pem, upstream_ca)
            session.extra_env.update({
                "LUMORA_AUTOMATION_HOSTS_FILE": str(hosts),
                "LUMORA_AUTOMATION_HOSTS_PORTS": f"{https_port},{http_port}",
                "LUMORA_AUTOMATION_UPSTREAM_CA": str(upstream_ca),
                "LUMORA_TEST_UNELEVATED_SERVICE": "1",
            })
            world.write_settings(session.profile, "ProxySettings", {
                "ProxyMode": "Hosts", "ProxyMasterDns": dns.server, "ProxyBeforeDNSCheck": False,
                "SupportProxyServicesStatus": ids}, plugin="Accelerator")
            nssdb = session.profile.home / ".pki" / "nssdb"
            nssdb.mkdir(parents=True)
            session.run_as(USER)
            session.hand_over_folders()
            _as_user(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"])

            run = session.start()
            window = run.main_window()
            click_tab(run, window, "Network routing")
            wait_until(lambda: run.find(window, objectName="groupCheck", text="Group 0000"), 4 * STEP_TIMEOUT,
                       "the catalogue to show")
            run.click(run.item(window, objectName="ToggleAccelerationButton"))
            agree_to_trust_our_root(run)
            wait_until(lambda: "origin.world.test" in hosts.read_text(), 4 * STEP_TIMEOUT,
                       "the hosts file to steer the origin")
            wait_until(lambda: "Stop routing" in run.item(window, objectName="ToggleAccelerationButton")["text"],
                       STEP_TIMEOUT, "routing shown on")

            # Our root as the person's database holds it: each listed name permitted by itself.
            listed = _as_user(["certutil", "-L", "-d", f"sql:{nssdb}"]).stdout.decode()
            name = next(line for line in listed.splitlines()[4:] if line.strip()).rsplit(None, 1)[0].strip()
            root = session.root / "root.pem"
            root.write_bytes(_as_user(["certutil", "-L", "-d", f"sql:{nssdb}", "-n", name, "-a"]).stdout)
            text = subprocess.run(["openssl", "x509", "-noout", "-ext", "nameConstraints", "-in", str(root)],
                                  capture_output=True, text=True, timeout=120, check=True).stdout
            permitted = {line.strip().removeprefix("DNS:") for line in text.splitlines()
                         if line.strip().startswith("DNS:")}
            assert "origin.world.test" in permitted
            assert _long_name(sites - 1, groups - 1) in permitted
            assert "world.test" not in permitted and "g0000.world.test" not in permitted

            # The handshake: the server's certificate alone, verified by the root in the store.
            context = ssl.create_default_context(cafile=str(root))
            with socket.create_connection(("127.0.0.1", https_port), timeout=STEP_TIMEOUT) as raw, \
                    context.wrap_socket(raw, server_hostname="origin.world.test") as tls:
                assert tls.getpeercert()["subjectAltName"] == (("DNS", "origin.world.test"),)

            page = subprocess.run(["curl", "-sS", "--noproxy", "*", "--max-time", "30", "--cacert", str(root),
                                   "--resolve", f"origin.world.test:{https_port}:127.0.0.1",
                                   f"https://origin.world.test:{https_port}/hello"],
                                  capture_output=True, timeout=90)
            assert page.returncode == 0, page.stderr.decode()
            assert b"World origin" in page.stdout and b"/hello" in page.stdout, page.stdout
            if world.chromium_path():
                shown_page = world.dump_dom(
                    f"https://origin.world.test:{https_port}/chromium", session.profile.home, user=USER,
                    env=session.environment(),
                    extra=["--no-proxy-server",
                           f"--host-resolver-rules=MAP origin.world.test:{https_port} 127.0.0.1:{https_port}"])
                assert "World origin" in shown_page and "/chromium" in shown_page, shown_page
            assert run.terminate() == 0, run.stderr()
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the page was loaded with curl only")
