# SPDX-License-Identifier: GPL-3.0-or-later
"""A game service's list of sites longer than routing can serve at once: every routed site is
named in our root, and a root of more names than browsers accept is never made. "Start routing"
then says so in the window, in the person's words: how many sites are switched on, how many can be
routed at once and what to do. Routing stays off, and nothing of the person's is changed: not the
hosts file, not the desktop's proxy settings, not their browser's certificate store."""

import contextlib
import re
import shutil
import subprocess

import pytest

import world
from world.service import default_scenario
from harness import START_TIMEOUT, STEP_TIMEOUT, wait_until
from shell import (agree_to_trust_our_root, chinese, click_tab, gsettings, needs_gnome_proxy_settings,
                   new_nss_database, persons_own_gnome_proxy, press_routing_switch, started)
from test_routing_thousands_of_sites import ORIGIN, _free_ports

# Names of 250 characters (labels of 60): 34,000 of them take more than the 8 MiB of names that
# one root may hold; about 32,500 fit.
SITES = 34_000
GROUPS = 100


def _long_name(index):
    head = f"s{index:05}."
    labels = list("a" * (250 - len(head) - len(".world.test")))
    for dot in range(60, len(labels) - 1, 61):
        labels[dot] = "."
    return head + "".join(labels) + ".world.test"


def _catalogue(origin_port):
    """The origin's project first, then SITES - 1 others of long names, in GROUPS groups."""
    per_group = SITES // GROUPS
    groups, ids = [], []
    for g in range(GROUPS):
        items = []
        for s in range(per_group):
            index = g * per_group + s
            project = f"00000000-0000-4000-8000-{index:012}" if index else ORIGIN
            name = _long_name(index) if index else "origin.world.test"
            items.append({"Name": f"Site {index}", "Id": project, "Port": origin_port if not index else 443,
                          "Order": s, "MatchDomainNames": name, "ForwardDomainNames": name,
                          "ListenDomainNames": name, "IgnoreSSLCertVerification": False, "ProxyType": 0,
                          "Checked": True, "Items": None, "Version": "1"})
            ids.append(project)
        groups.append({"Name": f"Group {g:04}", "IconUrl": None, "Checked": True, "Order": g, "Items": items})
    return {"projectgroups": groups}, ids


def agree_in_chinese(run):
    """Answers routing's question about our root, asked in Chinese, with its confirming button."""
    question = run.item(text=chinese("L10nAccel_TrustTitle"), what="the question about our root", timeout=60)
    shown = next(w for w in run.windows() if w["id"] == question["window"])
    button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in (chinese("OK"), chinese("Confirm"))),
                                     None), what="the dialog's confirming button")
    run.click(button)


@contextlib.contextmanager
def world_of_too_many_sites(session, mode, **proxy_settings):
    """The game service serving the catalogue above, its origin and DNS, a stand-in hosts file and
    the ports of the hosts mode, and routing set to `mode`: the hosts file."""
    https_port, http_port = _free_ports(2)
    with world.HttpsOrigin() as origin, world.StubDns({"origin.world.test": "127.0.0.1"}) as dns:
        catalogue, ids = _catalogue(origin.port)
        with world.GameService(dict(default_scenario(), **catalogue)) as service:
            session.use(service=service)
            hosts = session.root / "etc-hosts"
            hosts.write_text("127.0.0.1 localhost\n")
            session.extra_env.update({
                "LUMORA_AUTOMATION_HOSTS_FILE": str(hosts),
                "LUMORA_AUTOMATION_HOSTS_PORTS": f"{https_port},{http_port}",
                "LUMORA_TEST_UNELEVATED_SERVICE": "1",
            })
            world.write_settings(session.profile, "ProxySettings", {
                "ProxyMode": mode, "ProxyMasterDns": dns.server, "ProxyBeforeDNSCheck": False,
                "SupportProxyServicesStatus": ids, **proxy_settings}, plugin="Accelerator")
            yield hosts


def start_routing_over_the_catalogue(run, window, language):
    """The routing page once the catalogue shows, its start switch pressed and the question about
    our root answered yes, in the person's language."""
    click_tab(run, window, "Network routing" if language == "en" else chinese("CommunityFix"))
    wait_until(lambda: run.find(window, objectName="groupCheck", text="Group 0000"), 4 * STEP_TIMEOUT,
               "the catalogue to show")
    press_routing_switch(run, window)
    if language == "en":
        agree_to_trust_our_root(run)
    else:
        agree_in_chinese(run)


def _count(text):
    """A count as the window words it, with or without a separator of thousands."""
    return int(re.sub(r"[^0-9]", "", text))


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
@pytest.mark.parametrize("mode, language", [
    pytest.param("Hosts", "en", id="hosts-file"),
    pytest.param("System", "zh-Hans", id="desktop-proxy-in-chinese", marks=needs_gnome_proxy_settings)])
def test_a_list_of_sites_past_what_routing_can_serve_says_so_and_changes_nothing(session, mode, language):
    if mode == "System" and subprocess.run(["gsettings", "get", "org.gnome.system.proxy", "mode"],
                                           capture_output=True).returncode:
        pytest.skip("GNOME's proxy settings schema is not installed")
    session.settings("UISettings", Language=language)
    keys = ("org.gnome.system.proxy mode", "org.gnome.system.proxy.http host",
            "org.gnome.system.proxy.http port", "org.gnome.system.proxy autoconfig-url")
    if mode == "System":
        persons_own_gnome_proxy(session)
    before = {key: gsettings(session, "get", *key.split(" ")) for key in keys} if mode == "System" else {}
    with world_of_too_many_sites(session, mode, SystemProxyPortId=_free_ports(1)[0]) as hosts:
        nssdb = new_nss_database(session.profile)

        run = session.start()
        window = started(run)
        start_routing_over_the_catalogue(run, window, language)

        if language == "en":
            pattern = re.compile(r"Routing was not started: ([0-9][0-9,.\u00a0 ]*) sites are switched on, and at "
                                 r"most ([0-9][0-9,.\u00a0 ]*) of them can be routed at once .*Switch some "
                                 r"projects off, then start routing again\. Nothing was changed\.")
        else:
            pattern = re.compile(re.escape(chinese("L10nAccel_TooManySites_"))
                                 .replace(re.escape("{0}"), r"([0-9][0-9,.\u00a0 ]*)")
                                 .replace(re.escape("{1}"), r"([0-9][0-9,.\u00a0 ]*)"))
        shown = wait_until(lambda: next((m for m in map(pattern.search, run.texts(window)) if m), None),
                           START_TIMEOUT, "the word that the list is more than routing can serve at once")
        run.picture(window, f"too-many-sites-{mode}")
        sites, at_once = _count(shown.group(1)), _count(shown.group(2))
        assert sites == SITES, shown.group(0)
        assert 30_000 < at_once < SITES, shown.group(0)

        # Routing shown off, ready for another start; nothing of the person's changed.
        switch = run.item(window, objectName="ToggleAccelerationButton")
        wait_until(lambda: run.property(run.item(window, objectName="ToggleAccelerationButton"), "enabled"),
                   STEP_TIMEOUT, "the start switch to be offered again")
        assert not any("Stop routing" in t or t == chinese("CommunityFix_StopProxy") for t in run.texts(window)), \
            switch
        assert hosts.read_text() == "127.0.0.1 localhost\n"
        if mode == "System":
            assert {key: gsettings(session, "get", *key.split(" ")) for key in keys} == before
        assert not (session.profile.app_data / "Plugins" / "Accelerator" / "SteeringJournal.json").exists()
        listed = subprocess.run(["certutil", "-L", "-d", f"sql:{nssdb}"], capture_output=True, text=True,
                                timeout=60, check=True).stdout
        assert not [line for line in listed.splitlines()[4:] if line.strip()], listed
        assert run.terminate() == 0, run.stderr()
