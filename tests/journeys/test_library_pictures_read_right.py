# SPDX-License-Identifier: GPL-3.0-or-later
"""The library as a person sees it on a short window and in Chinese: an empty library at the
smallest window shows its empty state below the filters and the layout switch, reached by
scrolling, never drawn over them; a grid cover's long name takes a second line instead of being
cut; and the edited games' search box shows its whole hint, with the page's summary broken only
between its parts."""

import json

import world
from shell import chinese, started, steady
from test_page_template import open_tab

STRIKE = 10  # World Strike, installed in the Steam folder's own library
RENAMED = "World Strike Remastered Edition"
SMALLEST = {"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}}


def overlaps(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def test_an_empty_library_at_the_smallest_window_shows_its_empty_state_below_the_filters(session):
    session.use(steam=world.SteamFolder(apps=[]))
    session.settings("UISettings", WindowSizePositions=SMALLEST)
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")
    switch = steady(run, "the layout switch", objectName="layoutSwitch")
    scroller = run.item(window, objectName="pageScroller", what="the library's page")
    empty = run.scroll_to(window, scroller, what="the empty state", objectName="contentNoResult")
    switch = steady(run, "the layout switch", objectName="layoutSwitch")
    assert not overlaps(empty, switch), (empty, switch)
    assert empty["y"] >= switch["y"] + switch["height"], (empty, switch)
    message = run.item(window, objectName="contentNoResultMessage", what="the empty state's message")
    assert message["text"] == "No game data retrieved", message["text"]
    run.picture(window, "empty-library-smallest")


def test_a_long_grid_name_wraps_and_the_edited_games_read_whole_in_chinese(session):
    steam = world.SteamFolder()
    session.use(steam=steam)
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    edits.write_text(json.dumps({str(STRIKE): {"Name": RENAMED}}))
    session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")

    # The renamed game's cover: its name on two lines, whole, with no tip needed.
    name = steady(run, "the renamed game's cover", objectName="gridName", text=RENAMED)
    assert run.property(name, "truncated") is False, f"the name is cut at {name['width']}"
    assert run.property(name, "lineCount") == 2, run.property(name, "lineCount")
    run.picture(window, "grid-long-name")

    # The edited games: the search box's whole hint, and a summary that wraps between its parts.
    run.click(run.item(window, objectName="segment3", what="the Edit section"))
    steady(run, "the edited row", objectName=f"editedRow-{STRIKE}")
    search = run.item(window, objectName="editedSearch", what="the edited games' search box")
    assert run.property(search, "placeholderText") == chinese("L10nGames_EditSearch")
    hint = [item for item in run.find(window, text=chinese("L10nGames_EditSearch"))
            if item["objectName"] != "editedSearch"]
    assert hint, "the search box shows no hint"
    assert run.property(hint[0], "truncated") is False, f"the hint is cut at {hint[0]['width']}"
    description = [item for item in run.find(window, objectName="pageDescription")
                   if chinese("L10nGames_EditLaunchCount").replace("{0}", "").strip()
                   in item["text"].replace("\u2060", "")]
    assert description, [item["text"] for item in run.find(window, objectName="pageDescription")]
    assert "启\u2060动\u2060项" in description[0]["text"], description[0]["text"]
    run.picture(window, "edited-games-chinese")
