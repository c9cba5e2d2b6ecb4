# SPDX-License-Identifier: GPL-3.0-or-later
"""The library's sections as a person reads them: in English at the default size, the type filter
names the chosen types whole beside its arrow, on the search box's centre line, the installed-only
and cloud-only filters show whether they are on, and a download's size badge reads as a size beside
a watch button clear of the title; in Chinese at the smallest window, the idle page's automatic
start reads whole, its header holds still when "Launch all" turns into "Pause all", a long game name
wraps on its tile beside a button that stands where every tile's does, and an edited game's row
keeps its name. A download without artwork shows the library's default picture."""

import json
import os
import shutil
import subprocess

import world
from harness import wait_until
from shell import chinese, started, steady
from test_game_library import open_library
from test_page_template import open_tab

STRIKE = 10  # World Strike, installed in the Steam folder's own library
# A waitlisted game the library does not hold, by the long name it was added with.
LONG_ID = 1245620
LONG_NAME = "ELDEN RING Shadow of the Erdtree Deluxe Edition"


def shown_in_section(run, window, **query):
    """The shown items of the query, the section's own (the frame keeps the others, hidden)."""
    return [item for item in run.find(window, **query) if "shown" not in item or item["shown"]["width"] > 0]


def test_the_filters_and_a_downloads_size_read_whole(session):
    steam = world.SteamFolder()
    run, window = open_library(session, steam)

    # The chosen types whole, as the language writes a list.
    types = run.item(window, objectName="typeFilterText", what="the type filter")
    assert types["text"] == "Games, Software, Demo, Playtests", types["text"]
    assert run.property(types, "truncated") is False, "the chosen types are cut"

    # The search box, the sort box and the type filter stand on one centre line, the first two
    # alike high, and the type filter shows its drop-down arrow clear of its text.
    search = run.item(window, objectName="searchBox", what="the search box")
    sort = run.item(window, objectName="sortBox", what="the sort box")
    button = run.item(window, objectName="typeFilter", what="the type filter button")
    assert search["height"] == sort["height"], (search, sort)
    for control in (sort, button):
        if control["y"] < search["y"] + search["height"] and search["y"] < control["y"] + control["height"]:
            assert abs((control["y"] + control["height"] / 2) - (search["y"] + search["height"] / 2)) <= 1, \
                (search, control)
    arrow = run.item(window, objectName="typeFilterArrow", what="the type filter's arrow")
    assert button["x"] <= arrow["x"] and arrow["x"] + arrow["width"] <= button["x"] + button["width"], (button, arrow)
    assert types["x"] + run.property(types, "contentWidth") < arrow["x"], (types, arrow)

    # Each filter shows whether it is on: a check mark (and the accent) while on, none while off.
    for name in ("installedFilter", "cloudFilter"):
        toggle = run.item(window, objectName=name, what=name)
        assert toggle["checked"] is False and run.property(toggle, "glyph") != "check", toggle
        run.click(toggle)
        wait_until(lambda: run.item(window, objectName=name)["checked"], what=f"{name} to be on")
        assert run.property(run.item(window, objectName=name), "glyph") == "check"
    run.item(window, text="World Strike", what="an installed game with cloud saves still listed")
    run.picture(window, "filters-on")
    for name in ("installedFilter", "cloudFilter"):
        run.click(run.item(window, objectName=name))
        wait_until(lambda: not run.item(window, objectName=name)["checked"], what=f"{name} to be off")
        assert run.property(run.item(window, objectName=name), "glyph") != "check"

    # World Strike downloads an update: its row's badge shows the size, not "/ 1.15 GB".
    manifest = steam.path / "steamapps" / f"appmanifest_{STRIKE}.acf"
    text = manifest.read_text().replace('"StateFlags"\t\t"4"', '"StateFlags"\t\t"1030"')
    text = text.replace('"BytesToDownload"\t\t"0"', '"BytesToDownload"\t\t"4831838208"')
    assert '"1030"' in text and '"4831838208"' in text, text
    manifest.write_text(text)
    run.click(run.item(window, objectName="segment1", what="the Download section"))
    size = run.item(window, objectName="installedSize", what="the size badge of the download")
    assert size["text"] in ("1.15 GB", "1.1 GB"), size["text"]
    row = steady(run, "the download row", objectName="App")
    badge_texts = [t["text"] for t in run.find(window) if row["y"] <= t["y"] < row["y"] + row["height"]]
    assert not [t for t in badge_texts if t.startswith("/ ") or t == "/"], badge_texts
    # The game has no artwork in the Steam folder: the library's default picture takes its place.
    placeholder = run.item(window, objectName="defaultHeader", what="the default picture of the download")
    assert run.property(placeholder, "status") in (1, "Ready"), "the default picture is not drawn"
    assert row["y"] <= placeholder["y"] < row["y"] + row["height"], (row, placeholder)
    # Beside the title, the watch button keeps a gap from the title's texts.
    button = steady(run, "the watch button", objectName="watchButton")
    details = [d for d in shown_in_section(run, window, objectName="pageDetails")
               if d["y"] < button["y"] + button["height"] and button["y"] < d["y"] + d["height"]]
    assert details, "no title beside the watch button"
    assert button["x"] - (details[0]["x"] + details[0]["width"]) >= 12, (button, details[0])
    run.picture(window, "download-size")


def test_the_idle_page_and_an_edited_row_read_whole_in_chinese_at_the_smallest_window(session, tmp_path):
    steam = world.SteamFolder()
    session.use(steam=steam)
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    edits.write_text(json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}}))
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    world.write_settings(session.profile, "GameLibrarySettings",
                         {"AFKAppList": {"10": "World Strike Remastered", "20": "World Fortress",
                                         str(LONG_ID): LONG_NAME},
                          "IsAutoAFKApps": False}, plugin="GameList")
    # Steam runs (a process named steam from inside the Steam folder), and idle children that
    # wait to be ended stand in for the program's own.
    child = tmp_path / "idle-child"
    child.write_text("#!/bin/sh\nexec sleep 600\n")
    child.chmod(0o755)
    session.extra_env["LUMORA_TEST_IDLE_CHILD"] = str(child)
    run = session.start()
    fake_steam = steam.path / "ubuntu12_32/steam"
    fake_steam.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy2(shutil.which("sleep"), fake_steam)
    running = subprocess.Popen([str(fake_steam), "600"], start_new_session=True)
    try:
        window = started(run)
        open_tab(run, window, "tab:GameList-")
        run.click(run.item(window, objectName="segment2", what="the idle play section"))

        # The automatic start reads whole, on a line of its own.
        switch = steady(run, "the automatic start switch", objectName="autoStartSwitch")
        assert run.property(switch, "text") == chinese("GameList_AutoAFK")
        assert run.property(switch, "contentItem.truncated") is False, "the switch's text is cut"
        assert switch["x"] >= window["x"] and switch["x"] + switch["width"] <= window["x"] + window["width"]

        # "Launch all" turns into "Pause all" and back; the header stays where it was.
        title = steady(run, "the idle page's title", objectName="pageTitle", text=chinese("L10nGames_IdleTitle"))
        launch, pause = chinese("GameList_RuningBtn"), chinese("GameList_StopBtn")
        run.click(run.item(window, text=launch, what="Launch all"))
        run.item(window, text=pause, what="the button to read Pause all")
        run.picture(window, "idle-running")
        again = steady(run, "the idle page's title", objectName="pageTitle", text=title["text"])
        assert (again["x"], again["y"], again["height"]) == (title["x"], title["y"], title["height"]), (title, again)
        run.click(run.item(window, text=pause))
        run.item(window, text=launch, what="the button to read Launch all again")
        again = steady(run, "the idle page's title", objectName="pageTitle", text=title["text"])
        assert (again["x"], again["y"], again["height"]) == (title["x"], title["y"], title["height"]), (title, again)

        # A long game name takes a second line on its tile rather than being cut.
        name = run.item(window, objectName="idleName", text=LONG_NAME, what="the long name's tile")
        assert run.property(name, "truncated") is False, f"the long name is cut at {name['width']}"
        assert run.property(name, "lineCount") == 2, run.property(name, "lineCount")
        # Every tile's button stands in one column, and the long id keeps clear of it.
        buttons = shown_in_section(run, window, objectName="idleRunStop")
        assert len({b["x"] for b in buttons}) == 1, buttons
        for status in shown_in_section(run, window, objectName="idleStatus"):
            assert status["x"] + run.property(status, "contentWidth") < buttons[0]["x"], (status, buttons[0])
        run.picture(window, "idle-long-name")

        # The edited game's row keeps its name whole; its badges and buttons go below it.
        run.click(run.item(window, objectName="segment3", what="the Edit section"))
        steady(run, "the edited row", objectName=f"editedRow-{STRIKE}")
        name = run.item(window, objectName="editedName", what="the edited game's name")
        assert name["text"] == "World Strike Remastered", name["text"]
        assert run.property(name, "truncated") is False, f"the name is cut at {name['width']}"
        run.picture(window, "edited-row")
    finally:
        os.killpg(running.pid, 9)
        running.wait()
