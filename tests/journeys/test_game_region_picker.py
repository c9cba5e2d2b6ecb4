# SPDX-License-Identifier: GPL-3.0-or-later
"""The game accelerator's region picker as a person meets it: a game added from the partner's game
library, its "Change region" opens the picker over the window, at the window's default size and at
its smallest. The picker lies wholly inside the window with its areas and the chosen area's
servers listed, each list with room for several rows; the area and server picked and saved show on
the game's card, are written to the accelerator's settings and are chosen again when the picker
reopens. Saved with "Save & Accelerate" by a signed-in person, the choice is what the partner's
library is asked to accelerate."""

import json

import pytest

import world
from harness import wait_until
from shell import finish_phone_sign_in, open_page, started, steady

GAME = {"game_id": 7, "game_name": "World Raiders"}
OTHER = {"game_id": 8, "game_name": "Harbor Racing"}
AREAS = [
    ("Asia", 1, [("Tokyo", 11), ("Singapore", 12), ("Hong Kong", 13), ("Seoul", 14)]),
    ("Europe", 2, [("Frankfurt", 21), ("London", 22), ("Paris", 23), ("Stockholm", 24), ("Madrid", 25)]),
    ("North America", 3, [("Virginia", 31), ("Oregon", 32)]),
    ("South America", 4, [("São Paulo", 41)]),
    ("Oceania", 5, [("Sydney", 51), ("Auckland", 52)]),
]
SCENARIO = {
    "installed": True,
    "running": False,
    "all_games": {"data": {"gamelist": [GAME, OTHER]}},
    "hot_games": {"data": {"gamelist": [GAME, OTHER]}},
    "gameinfo": {"7": {"gameinfo": {"game_id": 7, "game_area": [
        {"area_id": area_id, "area_name": name,
         "game_server": [{"server_id": server_id, "server_name": server} for server, server_id in servers]}
        for name, area_id, servers in AREAS]}}},
}
SIZES = {"default": None, "smallest": {"X": 40, "Y": 40, "Width": 528, "Height": 508}}
EXPECTED = {"default": (960, 680), "smallest": (528, 508)}

# The parts of the picker a person needs whole: its header line, filter, panes and buttons.
PARTS = ("pickerGameName", "selectionSummary", "pickerSearch", "AreasPane", "ServersPane", "areaList", "serverList",
         "pickerSaveOnly", "pickerAccelerate", "pickerCancel")


def open_game_acceleration(run, window):
    """Clicks the "Game Acceleration" tab, with the navigation's arrows when it is out of sight."""
    for direction in ("navScrollDown", "navScrollUp"):
        for _ in range(20):
            tab = next((t for t in run.find(window, text="Game Acceleration")
                        if t["objectName"].startswith("tab:") and "shown" not in t), None)
            if tab:
                run.click(tab)
                return open_page(run, window, title="Game Acceleration")
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
    raise AssertionError("no Game Acceleration tab in sight")


def within(item, area):
    return (area["x"] - 0.5 <= item["x"] and item["x"] + item["width"] <= area["x"] + area["width"] + 0.5
            and area["y"] - 0.5 <= item["y"] and item["y"] + item["height"] <= area["y"] + area["height"] + 0.5)


def add_from_library(run, window, name):
    """Adds the game from the library dialog, as a person does, and closes the dialog."""
    run.click(run.item(window, objectName="addFromLibrary", what="Add from Game Library"))
    # The name shows on the page behind too (a quick pick): the card is the one that holds it.
    steady(run, "the library's first card", objectName="libraryCard")
    card = wait_until(lambda: next((c for c in run.find(window, objectName="libraryCard")
                                    for t in run.find(window, text=name) if within(t, c)), None),
                      what=f"{name}'s card in the library")
    add = next(b for b in run.find(window, objectName="libraryAdd") if within(b, card))
    run.click(add)
    wait_until(lambda: [b for b in run.find(window, objectName="libraryAddedBadge") if within(b, card)],
               what=f"{name} to read as added")
    run.click(run.item(window, objectName="libraryClose", what="the library's Close"))
    run.gone(window, objectName="libraryClose", what="the library to close")


def tiles(run, window, pane, names):
    """The texts of `names` that the pane shows whole (scrolled into sight where needed)."""
    found = {}
    box = run.item(window, objectName=pane)
    for name in names:
        item = run.scroll_to(window, box, what=f"{name} in {pane}", steps=1, text=name)
        assert within(item, box), f"{name} lies outside {pane}: {item} {box}"
        found[name] = item
    return found


def accelerator_settings(session):
    files = list(session.profile.app_data.rglob("GameAcceleratorSettings.json"))
    assert len(files) == 1, files
    return json.loads(files[0].read_text(encoding="utf-8"))["GameAcceleratorSettings"]


def check_picker(run, window, size, area, servers):
    """The open picker: whole inside the window, both lists tall enough for a few rows, the
    scenario's areas and the servers of `area` listed."""
    steady(run, "the region picker's server list", objectName="serverList")
    bounds = {"x": 0, "y": 0, "width": window["width"], "height": window["height"]}
    for name in PARTS:
        part = run.item(window, objectName=name, what=f"the picker's {name}")
        assert "shown" not in part and within(part, bounds), f"{size}: {name} is cut: {part} in {bounds}"
    name = run.item(window, objectName="pickerGameName")["text"]
    assert name == GAME["game_name"], f"{size}: the picker's header names {name!r}"

    areas = tiles(run, window, "areaList", [name for name, _, _ in AREAS])
    shown = tiles(run, window, "serverList", [name for name, _ in servers])
    # A tile is its text and 9 above and below it, 6 to the next row.
    pitch = max(item["height"] for item in [*areas.values(), *shown.values()]) + 18 + 6
    for name in ("areaList", "serverList"):
        height = run.item(window, objectName=name)["height"]
        assert height >= 3 * pitch, f"{size}: {name} is {height} high, room for less than three rows of {pitch}"
    header = f"{area} · Nodes ({len(servers)})"
    assert run.find(window, text=header), f"{size}: no servers header {header!r}: {run.texts(window)}"
    others = {server for name, _, list_ in AREAS if name != area for server, _ in list_}
    assert not others & set(run.texts(window)), f"{size}: servers of other areas listed"


@pytest.mark.alone  # the fake partner library is linked into the build's own folder
@pytest.mark.parametrize("size", SIZES)
def test_a_region_picked_for_a_game_shows_on_its_card_and_is_kept(session, size):
    partner = world.FakePartner(SCENARIO).start()
    try:
        session.use(partner=partner)
        if SIZES[size]:
            session.settings("UISettings", WindowSizePositions={"MainWindow": SIZES[size]})
        run = session.start()
        window = started(run)
        window = wait_until(lambda: next((w for w in run.windows() if w["id"] == window["id"]
                                          and (w["width"], w["height"]) == EXPECTED[size]), None),
                            what=f"the main window at {EXPECTED[size]}")
        open_game_acceleration(run, window)
        add_from_library(run, window, GAME["game_name"])
        run.item(window, objectName="gameName", text=GAME["game_name"], what="the game's card")
        run.item(window, text="No region selected · Click to set", what="the card without a region")

        # The picker opens on the first area and its first server.
        run.click(steady(run, "Change region", objectName="regionButton"))
        asia, europe = AREAS[0], AREAS[1]
        check_picker(run, window, size, asia[0], asia[2])
        run.item(window, objectName="selectionSummary", text="Selected: Asia · Tokyo")
        run.picture(window, f"{size}-picker-opened")

        # Another area: its servers replace the first area's; a server of it is picked.
        areas = tiles(run, window, "areaList", [europe[0]])
        run.click(areas[europe[0]])
        run.item(window, objectName="selectionSummary", text="Selected: Europe · Frankfurt",
                 what="Europe and its first server chosen")
        check_picker(run, window, size, europe[0], europe[2])
        run.click(tiles(run, window, "serverList", ["London"])["London"])
        run.item(window, objectName="selectionSummary", text="Selected: Europe · London", what="London chosen")
        run.picture(window, f"{size}-picker-chosen")

        run.click(run.item(window, objectName="pickerSaveOnly", what="Save Region Only"))
        run.gone(window, objectName="pickerCancel", what="the picker to close")
        # The card shows the game and its region whole, at the smallest size too.
        for name, text in (("gameName", GAME["game_name"]), ("gameRegion", "Europe · London")):
            shown = run.item(window, objectName=name, text=text, what=f"{text} on the game's card")
            assert not run.property(shown, "truncated"), f"{size}: the card cuts {text!r}: {shown}"
        run.item(window, text="Acceleration region saved", what="the notice that the region was saved")
        stored = wait_until(lambda: accelerator_settings(session).get("MyGames", {}).get("7"),
                            what="the game to be stored")
        assert (stored["SelectedArea"]["area_id"], stored["SelectedServer"]["server_id"]) == (2, 22), stored
        run.picture(window, f"{size}-region-saved")

        # Opened again, the picker chooses what was saved; a cancel changes nothing.
        run.click(steady(run, "Change region", objectName="regionButton"))
        run.item(window, objectName="selectionSummary", text="Selected: Europe · London",
                 what="the saved region chosen again")
        run.click(run.item(window, objectName="pickerCancel"))
        run.gone(window, objectName="pickerCancel", what="the picker to close")
        run.item(window, text="Europe · London")
        assert not [line for line in partner.requests() if line.startswith(("start_ex2", "start_accel"))], \
            "saving a region only must not start the acceleration"
    finally:
        partner.stop()


def pick_europe_london(run, window):
    run.click(steady(run, "Change region", objectName="regionButton"))
    run.click(tiles(run, window, "areaList", ["Europe"])["Europe"])
    run.item(window, objectName="selectionSummary", text="Selected: Europe · Frankfurt",
             what="Europe and its first server chosen")
    run.click(tiles(run, window, "serverList", ["London"])["London"])
    run.item(window, objectName="selectionSummary", text="Selected: Europe · London", what="London chosen")


@pytest.mark.alone  # the fake partner library is linked into the build's own folder
def test_save_and_accelerate_asks_the_partner_for_the_picked_area_and_server(session):
    scenario = world.service.default_scenario()
    for user in (scenario["user"], scenario["login"]["User"]):
        user["ZentraOpenId"] = "world-open-id"
    partner = world.FakePartner(SCENARIO).start()
    try:
        with world.GameService(scenario) as service:
            session.use(service=service, partner=partner)
            run = session.start()
            window = started(run)
            open_game_acceleration(run, window)
            add_from_library(run, window, GAME["game_name"])
            pick_europe_london(run, window)
            # Signed out: the person is told to sign in and the sign-in window opens for it; the
            # partner is not asked.
            run.click(run.item(window, objectName="pickerAccelerate", what="Save & Accelerate"))
            run.gone(window, objectName="pickerCancel", what="the picker to close")
            run.item(text="Sign in to use game acceleration!", what="the notice to sign in")
            finish_phone_sign_in(run, service)
            assert not [line for line in partner.requests() if line.startswith("start_ex2 ")]
            run.click(steady(run, "Accelerate", objectName="accelerateButton"))

            starts = wait_until(lambda: [line for line in partner.requests() if line.startswith("start_ex2 ")],
                                what="the partner to be asked to accelerate")
            assert len(starts) == 1, starts
            # start_ex2 partner open-id number channel nickname show game area server folder area server
            assert " world-open-id/13 " in starts[0] and " 7 2 22 " in starts[0], starts[0]
            assert starts[0].endswith(" Europe/6 London/6"), starts[0]
            run.item(window, objectName="stopButton", what="the game's card to show it accelerated")
            run.item(window, text="Europe · London", what="the chosen region on the game's card")
            stored = accelerator_settings(session)["MyGames"]["7"]
            assert (stored["SelectedArea"]["area_id"], stored["SelectedServer"]["server_id"]) == (2, 22), stored
            run.picture(window, "accelerated-with-the-picked-region")
    finally:
        partner.stop()


@pytest.mark.alone  # the fake partner library is linked into the build's own folder
def test_the_library_shows_a_long_game_name_whole_beside_its_add_buttons(session):
    long_name = {"game_id": 9, "game_name": "PUBG: BATTLEGROUNDS"}
    games = {"data": {"gamelist": [long_name, GAME]}}
    partner = world.FakePartner({**SCENARIO, "all_games": games, "hot_games": games}).start()
    try:
        session.use(partner=partner)
        run = session.start()
        window = started(run)
        open_game_acceleration(run, window)
        run.click(run.item(window, objectName="addFromLibrary", what="Add from Game Library"))
        steady(run, "the library's first card", objectName="libraryCard")
        card = wait_until(lambda: next((c for c in run.find(window, objectName="libraryCard")
                                        for t in run.find(window, text=long_name["game_name"]) if within(t, c)), None),
                          what="the long name's card in the library")
        name = next(t for t in run.find(window, text=long_name["game_name"]) if within(t, card))
        assert [b for b in run.find(window, objectName="libraryAdd") if within(b, card)], "no Add button on the card"
        assert not run.property(name, "truncated"), f"the library cuts {long_name['game_name']!r}: {name} in {card}"
        run.picture(window, "library-long-name")
        run.click(run.item(window, objectName="libraryClose", what="the library's Close"))
        run.gone(window, objectName="libraryClose", what="the library to close")
    finally:
        partner.stop()
