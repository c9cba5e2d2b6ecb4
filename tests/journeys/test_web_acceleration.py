# SPDX-License-Identifier: GPL-3.0-or-later
"""Web acceleration as a person uses it: in hosts mode (the default) a normal user's page loads
through the accelerator, whose ports the elevated helper opened and handed over, with our root
trusted in the person's own NSS database only after they agreed. Switched off, the ports are
free at once; at the next start of the program routing starts without asking about the root
again."""

import errno
import os
import pwd
import shutil
import socket
import subprocess

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from harness import free_ports as _free_ports
from shell import (agree_to_trust_our_root, click_tab, gsettings, needs_gnome_proxy_settings, new_nss_database,
                   routing_through_gnomes_proxy_settings)

PROJECT = "5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a01"
USER = "nobody"


def _as_user(command, **kw):
    entry = pwd.getpwnam(USER)
    return subprocess.run(command, user=entry.pw_uid, group=entry.pw_gid, extra_groups=[], check=True,
                          capture_output=True, timeout=60, **kw)


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
@pytest.mark.parametrize("switch", ["page", "command line"])
def test_hosts_mode_for_a_normal_user_loads_the_page_through_the_accelerator(session, switch):
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    https_port, http_port = _free_ports(2)
    with world.HttpsOrigin() as origin, world.StubDns({"origin.world.test": "127.0.0.1"}) as dns, \
            world.GameService(world.origin_catalogue(PROJECT, origin.port)) as service:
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
            "SupportProxyServicesStatus": [PROJECT]}, plugin="Accelerator")
        # The person's own browser certificate database, empty.
        nssdb = session.profile.home / ".pki" / "nssdb"
        nssdb.mkdir(parents=True)
        session.run_as(USER)
        session.hand_over_folders()
        _as_user(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"])

        if switch == "page":
            run = session.start()
            window = run.main_window()
            click_tab(run, window, "Network routing")
            run.click(run.item(window, objectName="ToggleAccelerationButton"))
        else:
            # The first instance, started to switch routing on: it runs without its window until
            # there is something to ask.
            run = session.start("-clt", "proxy", "-on")
        # Routing asks before our root goes into the person's stores, in the main window.
        question = run.item(text="Trust the acceleration certificate?", what="the question about our root",
                            timeout=60)
        shown = next(w for w in run.windows() if w["id"] == question["window"])
        assert shown["visible"], shown
        run.picture(shown, "trust-question")
        button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("OK", "Yes")), None),
                            what="the dialog's confirming button")
        run.click(button)
        wait_until(lambda: "origin.world.test" in hosts.read_text(), 2 * STEP_TIMEOUT, "the hosts file to steer the origin")
        assert "127.0.0.1 origin.world.test" in hosts.read_text(), hosts.read_text()

        # The program and its accelerator run as the person, the ports came from the helper.
        with open(f"/proc/{run.pid}/task/{run.pid}/children") as children:
            accelerator = [p for p in children.read().split() if _comm(p) == "Lumora.Accelera"]
        assert len(accelerator) == 1, "no accelerator process"
        assert os.stat(f"/proc/{run.pid}").st_uid == os.stat(f"/proc/{accelerator[0]}").st_uid == \
            pwd.getpwnam(USER).pw_uid

        # Our root as the person's database holds it, trusted for servers.
        listed = _as_user(["certutil", "-L", "-d", f"sql:{nssdb}"]).stdout.decode()
        rows = [line for line in listed.splitlines()[4:] if line.strip()]
        assert len(rows) == 1, listed
        name, trust = rows[0].rsplit(None, 1)
        name = name.strip()
        assert "C" in trust.split(",")[0], listed
        root = session.root / "root.pem"
        root.write_bytes(_as_user(["certutil", "-L", "-d", f"sql:{nssdb}", "-n", name, "-a"]).stdout)

        # The page, as a browser would load it with that hosts file: through the accelerator.
        page = subprocess.run(["curl", "-sS", "--noproxy", "*", "--max-time", "20", "--cacert", str(root),
                               "--resolve", f"origin.world.test:{https_port}:127.0.0.1",
                               f"https://origin.world.test:{https_port}/hello"],
                              capture_output=True, timeout=60)
        assert page.returncode == 0, page.stderr.decode()
        assert b"World origin" in page.stdout and b"/hello" in page.stdout, page.stdout
        assert [r.path for r in origin.requests()] == ["/hello"]
        assert any(r.read.get("name") == "origin.world.test" for r in dns.requests())
        # And in a real browser of the person's: headless Chromium, which trusts what their NSS
        # database holds, with the name sent where that hosts file sends it, and straight there,
        # past the journey's closed proxy, as the curl check above goes.
        if world.chromium_path():
            shown_page = world.dump_dom(
                f"https://origin.world.test:{https_port}/chromium", session.profile.home, user=USER,
                env=session.environment(),
                extra=["--no-proxy-server",
                       f"--host-resolver-rules=MAP origin.world.test:{https_port} 127.0.0.1:{https_port}"])
            assert "World origin" in shown_page and "/chromium" in shown_page, shown_page
            assert "/chromium" in [r.path for r in origin.requests()]

        # Off again from the command line (a second instance hands it over): the hosts file is as
        # it was.
        off = session.start("-clt", "proxy", "-off", automation=False, name="off")
        assert off.wait() == 0, off.stderr()
        wait_until(lambda: "origin.world.test" not in hosts.read_text(), STEP_TIMEOUT, "the hosts block to go")
        assert hosts.read_text() == "127.0.0.1 localhost\n"
        # The ports are given back: a connection is refused rather than left waiting, and another
        # program may bind them while the program runs on. Like any server it binds with
        # SO_REUSEADDR: the connections the accelerator closed at its stop linger in TIME_WAIT.
        for port in (https_port, http_port):
            wait_until(lambda: _refused(port), STEP_TIMEOUT, f"port {port} to be given back")
            with socket.socket() as other:
                other.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                other.bind(("127.0.0.1", port))
                other.listen()
        assert run.running()

        # The end of the session, after requests went through the accelerator: a clean exit.
        assert run.terminate() == 0, run.stderr()
        assert "QSocketNotifier" not in run.stderr(), run.stderr()

        if switch == "page":
            # The next start of the program: routing starts at once, our root is not asked about
            # again (the question comes before the hosts file is written), and the ports are
            # asked for anew.
            again = session.start(name="again")
            window = again.main_window()
            click_tab(again, window, "Network routing")
            again.click(again.item(window, objectName="ToggleAccelerationButton"))
            wait_until(lambda: "origin.world.test" in hosts.read_text(), 2 * STEP_TIMEOUT,
                       "the hosts file to steer the origin again")
            assert not again.find(text="Trust the acceleration certificate?")
            page = subprocess.run(["curl", "-sS", "--noproxy", "*", "--max-time", "20", "--cacert", str(root),
                                   "--resolve", f"origin.world.test:{https_port}:127.0.0.1",
                                   f"https://origin.world.test:{https_port}/again"],
                                  capture_output=True, timeout=60)
            assert page.returncode == 0 and b"/again" in page.stdout, page.stderr.decode()
            assert again.terminate() == 0, again.stderr()
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the page was loaded with curl only")


def _refused(port):
    with socket.socket() as probe:
        probe.settimeout(STEP_TIMEOUT)
        return probe.connect_ex(("127.0.0.1", port)) == errno.ECONNREFUSED


def _comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


@needs_gnome_proxy_settings
def test_a_killed_run_in_system_mode_is_undone_at_the_next_start_without_the_accelerator(session):
    with routing_through_gnomes_proxy_settings(session, PROJECT, "System"):
        before = {key: gsettings(session, "get", *key.split(" ")) for key in (
            "org.gnome.system.proxy mode", "org.gnome.system.proxy ignore-hosts",
            "org.gnome.system.proxy.http host", "org.gnome.system.proxy.http port")}
        nssdb = new_nss_database(session.profile)

        run = session.start()
        window = run.main_window()
        click_tab(run, window, "Network routing")
        run.click(run.item(window, objectName="ToggleAccelerationButton"))
        agree_to_trust_our_root(run)
        # The person's bypass entries stay while routing runs, with the loopback ones added (the
        # bypass list is written after the address).
        wait_until(lambda: gsettings(session, "get", "org.gnome.system.proxy.http", "host") == "'127.0.0.1'" and
                   "'localhost'" in gsettings(session, "get", "org.gnome.system.proxy", "ignore-hosts"), 2 * STEP_TIMEOUT,
                   "the desktop proxy to point at the accelerator")
        ignored = gsettings(session, "get", "org.gnome.system.proxy", "ignore-hosts")
        assert ignored.startswith("['intranet.corp', '*.local', 'localhost', '127.0.0.0/8', '::1', '10.*', "), \
            ignored

        # Killed with its accelerator: the desktop proxy points at a dead proxy.
        run.kill(group=True)
        assert gsettings(session, "get", "org.gnome.system.proxy.http", "host") == "'127.0.0.1'"

        # The next start, from a copy of the program without its accelerator, puts them back.
        session.program = session.copy_program(modules=False)
        again = session.start(name="again")
        again.main_window()
        wait_until(lambda: all(gsettings(session, "get", *key.split(" ")) == value
                               for key, value in before.items()), 2 * STEP_TIMEOUT, "the person's proxy settings back")
        # The journal goes once what it names is put back, a moment after.
        journal = session.profile.app_data / "Plugins" / "Accelerator" / "SteeringJournal.json"
        wait_until(lambda: not journal.exists(), what="the steering journal to be removed")
