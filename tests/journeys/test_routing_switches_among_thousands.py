# SPDX-License-Identifier: GPL-3.0-or-later
"""Switches on the routing page among 50,000 sites in 1,000 groups: each click changes the rows
it changes, the window keeps answering through every one (each automation call within half a
second, on the harness's time-out scale), and the choice is what the settings keep."""

import json

import world
from world.service import default_scenario
from harness import SCALE, STEP_TIMEOUT, wait_until
from shell import TimedCalls, click_tab, started
from test_network_routing_page import many_sites


def _saved_sites(session):
    path = world.app_data(session.profile) / "Plugins" / "Accelerator" / "Settings" / "ProxySettings.json"
    try:
        saved = json.loads(path.read_text(encoding="utf-8")).get("ProxySettings", {})
    except (OSError, ValueError):
        return set()  # not written yet, or caught mid-write: asked again
    return set(saved.get("SupportProxyServicesStatus") or [])


def test_switches_among_fifty_thousand_sites_keep_the_window_answering(session):
    scenario = dict(default_scenario(), **many_sites(1_000, 50))
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        site = wait_until(lambda: next(iter(run.find(window, objectName="projectCheck", text="Site 000-00")), None),
                          timeout=4 * STEP_TIMEOUT, what="the first site of the catalogue")
        group = run.item(window, objectName="groupCheck", text="Group 000", what="the first group")
        calls = TimedCalls(run)

        # A site on: it and its group change, the window answers all along.
        run.click(site)
        wait_until(lambda: run.property(site, "state3") == 2, what="the site to show on")
        wait_until(lambda: run.property(group, "state3") == 1, what="its group to show some on")
        wait_until(lambda: "00000000-0000-4000-8000-000000000000" in _saved_sites(session), STEP_TIMEOUT * SCALE,
                   "the site to be kept on")
        # The whole group on, then off again, and the site alone off.
        run.click(group)
        wait_until(lambda: run.property(group, "state3") == 2, what="the group to show on")
        second = run.item(window, objectName="projectCheck", text="Site 000-01", what="the group's second site")
        assert run.property(second, "state3") == 2
        wait_until(lambda: len(_saved_sites(session)) == 50, STEP_TIMEOUT * SCALE, "the group's 50 sites kept on")
        run.click(group)
        wait_until(lambda: run.property(group, "state3") == 0, what="the group to show off")
        assert run.property(site, "state3") == 0
        wait_until(lambda: not _saved_sites(session), STEP_TIMEOUT * SCALE, "no site kept on")
        calls.check()
        assert run.terminate() == 0, run.stderr()
