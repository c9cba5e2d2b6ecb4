# SPDX-License-Identifier: GPL-3.0-or-later
"""The idle card page at its default size when Steam's badge page fails (503): every figure of the
stats card is shown whole, the toast reads as words, and the page keeps saying that the badges
were not read, in place of figures it does not know."""

import world
from world.steamweb import default_scenario
from harness import wait_until
from test_idle_card_page import GAMES, STEAM_ID, signed_in_on_the_idle_card_page


def test_a_failed_badge_read_is_said_on_the_page_and_the_stats_fit(session):
    scenario = dict(default_scenario(), guard="none", answers={
        f"/profiles/{STEAM_ID}/badges/": {"status": 503, "body": "Service Unavailable"},
        f"/profiles/{STEAM_ID}/games/": {"status": 200, "body": GAMES}})
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam=world.SteamFolder(), steam_web=steam_web)
        session.settings("UISettings",
                         WindowSizePositions={"MainWindow": {"X": 20, "Y": 20, "Width": 960, "Height": 680}})
        run = session.start()
        window = signed_in_on_the_idle_card_page(run, scenario)

        failure = run.item(window, objectName="badgesFailure", what="the word that the badges were not read")
        assert "The badges could not be read" in failure["text"] and "503" in failure["text"], failure["text"]
        toast = wait_until(lambda: next((i for i in run.find(window, objectName="snackbarMessage")
                                         if "503" in i.get("text", "")), None), what="the toast")
        assert "LoadBadges" not in toast["text"], toast["text"]
        assert toast["text"].startswith("The badges could not be read"), toast["text"]
        run.picture(window, "badges-not-read")

        # Every figure of the stats card inside the card, the rule's name whole.
        card = run.item(window, objectName="stats")
        texts = [t for t in run.find(window) if t.get("text") and "shown" not in t
                 and card["y"] <= t["y"] < card["y"] + card["height"]]
        rule = next(t for t in texts if t["text"] == "Fast card drop mode")
        for text in texts:
            assert text["x"] + text["width"] <= card["x"] + card["width"] + 1, text
        assert rule["x"] + rule["width"] <= window["x"] + window["width"], rule
        # Not known: no "0" cards left and no price of nothing under their labels.
        for label in ("Cards left", "Value of the drops"):
            head = next(t for t in texts if t["text"] == label)
            under = [t["text"] for t in texts if abs(t["x"] - head["x"]) < 4 and 0 < t["y"] - head["y"] < 60]
            assert under == ["–"], (label, under)

        # The toast fades; the word on the page stays.
        wait_until(lambda: not any("503" in i.get("text", "") for i in run.find(window, objectName="snackbarMessage")),
                   timeout=90, what="the toast to fade")
        assert run.item(window, objectName="badgesFailure")["text"] == failure["text"]
        assert run.terminate() == 0
