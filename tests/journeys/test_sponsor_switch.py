# SPDX-License-Identifier: GPL-3.0-or-later
"""The Settings page's "Turn off all ads within the program": switched off and out of reach with
its reason ("Only sponsored users can set it") while nobody is signed in; a sponsor who signs in
may turn the ads off, and the setting is stored the other way round (no ads shown)."""

import world
from harness import wait_until
from shell import click_tab, sign_in_by_phone, started
from test_settings import scroll_page_to

SPONSOR = 2


def shows_ads(session):
    return session.read_settings("UISettings").get("UISettings", {}).get("IsShowAdvertisement", True)


def test_only_a_sponsor_turns_the_ads_off(session):
    scenario = world.service.default_scenario()
    scenario["user"]["UserType"] = SPONSOR
    scenario["login"]["User"]["UserType"] = SPONSOR
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Settings")
        scroll_page_to(run, window, "the switch of the ads", objectName="switch:IsShowAdvertisement")
        switch = run.item(window, objectName="switch:IsShowAdvertisement")
        assert not switch["enabled"] and not switch["checked"], switch
        run.item(window, text="Turn off all ads within the program", what="the switch's label")
        reason = run.item(window, objectName="setting:IsShowAdvertisement:description")
        assert reason["text"] == "Only sponsored users can set it", reason
        run.click(switch)
        assert shows_ads(session), "a click on the switched-off switch changes nothing"
        run.picture(window, "ads-switch-signed-out")

        sign_in_by_phone(run, window, service)
        # The sign-in page came and went: the Settings page is shown anew, from its top.
        click_tab(run, window, "Settings")
        scroll_page_to(run, window, "the switch of the ads", objectName="switch:IsShowAdvertisement")
        switch = wait_until(lambda: next((s for s in run.find(window, objectName="switch:IsShowAdvertisement")
                                          if s["enabled"]), None), what="the switch within the sponsor's reach")
        run.click(switch)
        wait_until(lambda: shows_ads(session) is False, what="the ads to be turned off in the settings")
        wait_until(lambda: run.item(window, objectName="switch:IsShowAdvertisement")["checked"],
                   what="the switch to show the ads turned off")
        run.picture(window, "ads-turned-off-by-a-sponsor")
