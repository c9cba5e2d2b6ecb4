# SPDX-License-Identifier: GPL-3.0-or-later
"""Counts read as a person words them: on the idle card page a game with one card left says
"1 card left" and one private game is "1 private game" in English, and Chinese words the same
counts in its own way, without a plural and without English."""

import pytest

import world
from world.steamweb import default_scenario
from harness import wait_until
from test_idle_card_page import GAMES, STEAM_ID, badge_row, signed_in_on_the_idle_card_page

# World Strike has one card left, World Fortress (private on the games page) three.
BADGES = ('<html><body><span class="whiteLink persona_name_text_content">Alice</span>'
          '<div class="friendPlayerLevelNum">12</div>'
          + badge_row(10, "World Strike", 1) + badge_row(20, "World Fortress", 3) + '</body></html>')

WORDS = {
    "en": {"one card": "1 card left",
           "private": "Detected 1 private game. It will be excluded from idling automatically.",
           "never": ("1 cards left", "1 private games")},
    "zh-Hans": {"one card": "剩余 1 张卡牌",
                "private": "检测到 1 个私密游戏，挂卡时将自动跳过。",
                "never": ("1 card left", "1 cards left")},
}


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_one_card_left_is_worded_for_one(session, language):
    words = WORDS[language]
    scenario = dict(default_scenario(), guard="none", answers={
        f"/profiles/{STEAM_ID}/badges/": {"status": 200, "body": BADGES},
        f"/profiles/{STEAM_ID}/games/": {"status": 200, "body": GAMES}})
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam=world.SteamFolder(), steam_web=steam_web)
        session.settings("UISettings", Language=language,
                         WindowSizePositions={"MainWindow": {"X": 20, "Y": 20, "Width": 960, "Height": 680}})
        run = session.start()
        window = signed_in_on_the_idle_card_page(run, scenario)
        wait_until(lambda: run.find(window, text=words["private"]), what="the note on the one private game")
        one = wait_until(lambda: next(iter(run.find(window, text=words["one card"])), None),
                         what="the game with one card left")
        # Shown whole where it stands.
        assert one["width"] > 0 and one["x"] + one["width"] <= window["x"] + window["width"], one
        shown = [t.get("text", "") for t in run.find(window)]
        for wrong in words["never"]:
            assert not any(wrong in text for text in shown), (wrong, [t for t in shown if wrong in t])
        run.picture(window, f"one-card-left-{language}")
        assert run.terminate() == 0
