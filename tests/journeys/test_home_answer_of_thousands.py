# SPDX-License-Identifier: GPL-3.0-or-later
"""The Home page when the game service answers its banners with 100,000 of them: the row shows
the first few cards, in the service's order, and the window keeps answering all the while (every
automation call within half a second, on the harness's time-out scale)."""

import world
from harness import wait_until
from shell import TimedCalls, open_page, started

BANNER = {"Id": "c0000000-0000-4000-8000-000000000001", "Name": "World banner", "Type": 16, "Order": 1}


def test_100000_banners_show_as_a_few_cards_and_the_window_keeps_answering(session):
    scenario = world.service.default_scenario()
    scenario["advertisements"] = [BANNER]
    scenario["copies"] = {"advertisements": 100_000}
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        calls = TimedCalls(run)
        run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome"))
        open_page(run, window, page="HomePage")
        wait_until(lambda: [r for r in service.requests() if r.route == "/accelerator/projectgroups"],
                   what="the banners to be asked for")
        cards = wait_until(lambda: run.find(window, objectName="banner", hidden=True), what="the banner cards")
        # The page answers on: the articles beside the banners are there and read.
        run.item(window, text="World article", what="the article beside the banners")
        calls.check()
        assert len(cards) == 6, len(cards)
        wait_until(lambda: run.find(window, text="World banner"), what="the banners' names")
        run.picture(window, "home-of-100000-banners")
        assert run.terminate() == 0, run.stderr()
