# SPDX-License-Identifier: GPL-3.0-or-later
"""The idle card page in Chinese: before signing in, its sign-in methods sit two a row in line with
the fields; once signed in, the badges load, the private game is left out with a note, and the
page shows no English word besides names."""

import pytest

import world
from world.steamweb import default_scenario
from harness import wait_until
from shell import english_words, host_page_texts, open_page, started
from test_steam_guard import type_into

STEAM_ID = "76561198000000042"


def badge_row(app_id, name, cards):
    return (f'<div class="badge_row is_link"><a class="badge_row_overlay" '
            f'href="https://steamcommunity.com/profiles/{STEAM_ID}/gamecards/{app_id}/"></a>'
            f'<div class="badge_title">{name}</div>'
            f'<div class="badge_title_stats_playtime">1.5</div>'
            f'<span class="progress_info_bold">{cards}</span></div>')


BADGES = ('<html><body><span class="whiteLink persona_name_text_content">Alice</span>'
          '<div class="friendPlayerLevelNum">12</div>'
          + badge_row(10, "World Strike", 3) + badge_row(20, "World Fortress", 2) + '</body></html>')
# World Fortress is private: the games page marks it so.
GAMES = ('<html><script>var rgGames = [{"appid": 10, "is_private": false}, '
         '{"appid": 20, "is_private": true}];</script></html>')



def on_the_idle_card_page(run):
    """Opens the idle card page from its tab; the main window."""
    window = started(run)
    tab = wait_until(lambda: next((t for t in run.find(window, hidden=True)
                                   if t["objectName"].startswith("tab:SteamIdleCard-")), None),
                     what="the idle card tab")
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    open_page(run, window, page="IdleCardPage")
    return window


def signed_in_on_the_idle_card_page(run, scenario):
    """Opens the idle card page from its tab and signs in with the scenario's Steam account; the
    main window."""
    window = on_the_idle_card_page(run)
    type_into(run, window, "userName", scenario["account"])
    type_into(run, window, "password", scenario["password"])
    run.click(run.item(window, objectName="signIn"))
    return window

def test_the_signed_in_idle_card_page_reads_in_chinese(session):
    scenario = dict(default_scenario(), guard="none", answers={
        f"/profiles/{STEAM_ID}/badges/": {"status": 200, "body": BADGES},
        f"/profiles/{STEAM_ID}/games/": {"status": 200, "body": GAMES}})
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam=world.SteamFolder(), steam_web=steam_web)
        session.settings("UISettings", Language="zh-Hans")
        run = session.start()
        window = signed_in_on_the_idle_card_page(run, scenario)
        wait_until(lambda: run.find(window, text="检测到 1 个私密游戏，挂卡时将自动跳过。"),
                   what="the note on the private game")
        run.item(window, text="快速掉卡模式", what="the rule's name")
        try:
            wait_until(lambda: not english_words(host_page_texts(run, window)), what="the page without English")
        except Exception:
            run.picture(window, "idle-card-chinese-english")
            raise AssertionError(f"the page shows English: {sorted(english_words(host_page_texts(run, window)))[:20]}")
        run.picture(window, "idle-card-chinese")



@pytest.mark.parametrize("size", ["default", "smallest"])
def test_the_sign_in_methods_sit_two_a_row_in_chinese(session, size):
    """No method alone on a row, and the circles start where the fields do."""
    session.use(steam=world.SteamFolder())
    if size == "smallest":
        session.settings("UISettings", Language="zh-Hans",
                         WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    else:
        session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = on_the_idle_card_page(run)
    names = ("passwordMethod", "qrMethod", "savedMethod", "cookieMethod")

    def placed():
        field = run.item(window, objectName="userName", what="the account name field")
        methods = [run.item(window, objectName=name, what=name) for name in names]
        rows = sorted({m["y"] for m in methods})
        return (len(rows) == 2 and all(sum(m["y"] == row for m in methods) == 2 for row in rows)
                and methods[0]["x"] == field["x"] == methods[2]["x"])

    try:
        wait_until(placed, what=f"the methods two a row at the {size} size")
    except Exception:
        run.picture(window, f"idle-card-sign-in-methods-{size}-misplaced")
        raise
    run.picture(window, f"idle-card-sign-in-methods-{size}")
