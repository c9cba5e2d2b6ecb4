# SPDX-License-Identifier: GPL-3.0-or-later
"""Steam's files as Steam writes them: the game library of a cache whose apps hold 64-bit depot
sizes, the notice of a cache cut short, and the per-app windows of the Steam client bridge (the
achievements of an app shown at once, a Steam Cloud file downloaded)."""

import struct
from pathlib import Path

import pytest

import world
from harness import wait_until
from shell import open_page, shell, started

APP = 10
# The library page is looked at in both themes (UISettings.Theme: 1 light, 2 dark).
THEMES = pytest.mark.parametrize("theme", [1, 2], ids=["light", "dark"])


def with_int64_sizes(app):
    """The app's record with its depot and manifest sizes as signed 64-bit values (type 10), as
    Steam's caches hold them, one of them above 2^32."""
    table = app.appinfo_table()
    depot = table["appinfo"]["depots"][str(app.appid + 1)]
    depot["maxsize"] = world.int64(app.size_on_disk)
    depot["manifests"]["public"]["size"] = world.int64(app.size_on_disk + 2**33)
    depot["manifests"]["public"]["download"] = world.int64(app.size_on_disk // 2)
    app.table = table
    return app


def open_library(run):
    window = started(run)
    run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome"))
    open_page(run, window, page="HomePage")
    run.click(run.item(window, objectName="featureButton", text="Game list"))
    wait_until(lambda: shell(run, window, "currentPage") != "HomePage", what="the game library to open")
    open_page(run, window)
    return window


def test_the_library_lists_every_app_of_a_cache_with_int64_values(session):
    # Games all (the library's default filter), installed or not, in either library folder.
    apps = [world.App(10, "World Strike"), world.App(20, "World Fortress", library=1),
            world.App(30, "World Siege"), world.App(40, "World Racer", installed=False)]
    steam = world.SteamFolder(apps=[with_int64_sizes(app) for app in apps])
    session.use(steam=steam)
    # The program's own reader finds every app of the file.
    assert [a["appid"] for a in steam.read_appinfo()] == [10, 20, 30, 40]
    run = session.start()
    window = open_library(run)
    for app in apps:
        run.item(window, text=app.name, what=f"{app.name} in the library")
    run.item(window, text="4 applications found")
    assert not run.find(window, objectName="readFailureNotice")
    run.picture(window, "library-int64")


@THEMES
def test_a_cache_cut_short_shows_its_notice_and_the_apps_before_the_cut(session, theme):
    session.settings("UISettings", Theme=theme)
    apps = [world.App(100 + i, f"World Game {i}") for i in range(9)]
    steam = world.SteamFolder(apps=apps)
    session.use(steam=steam)
    # Keys inline (0x07564428), so that the records before the cut can still be read.
    description = steam.appinfo_description()
    description["magic"] = 0x07564428
    cache = steam.write_appinfo(description)
    data = cache.read_bytes()
    cache.write_bytes(data[:len(data) * 2 // 3])
    run = session.start()
    window = open_library(run)
    notice = run.item(window, objectName="readFailureNotice", what="the notice of the damaged cache")
    assert str(cache) in notice["text"], notice["text"]
    assert "applications were read" in notice["text"], notice["text"]
    run.item(window, text="World Game 0", what="the first app, before the cut")
    assert not run.find(window, text="World Game 8"), "the last app lies past the cut"
    run.picture(window, "library-damaged-cache")


def kv_table(entries):
    """Binary KeyValues with inline keys (the stats schema's form): entries of (key, value) with
    texts, integers and nested lists; the table's end byte closes it."""
    out = b""
    for key, value in entries:
        name = key.encode() + b"\0"
        if isinstance(value, list):
            out += b"\x00" + name + kv_table(value)
        elif isinstance(value, int):
            out += b"\x02" + name + struct.pack("<i", value)
        else:
            out += b"\x01" + name + value.encode() + b"\0"
    return out + b"\x08"


def write_stats_schema(steam, appid):
    bits = [("0", [("name", "ACH_WIN"), ("display", [("name", [("english", "Winner")]),
                                                     ("desc", "Win a round"), ("icon", "win.jpg")])]),
            ("1", [("name", "ACH_LOSE"), ("display", [("name", "Loser"), ("desc", "Lose a round")])])]
    stats = [("1", [("type_int", 4), ("bits", bits)]),
             ("2", [("type", "int"), ("name", "kills"), ("display", [("name", "Kills")])])]
    path = steam.path / "appcache/stats" / f"UserGameStatsSchema_{appid}.bin"
    path.parent.mkdir(parents=True, exist_ok=True)
    # One table named by the app id, then the file's own end byte.
    path.write_bytes(kv_table([(str(appid), [("stats", stats)])]))


def app_window(run, title):
    return wait_until(lambda: next((w for w in run.windows() if w["title"] == title and w["visible"]), None),
                      what=f"the window {title!r}")


def test_the_achievement_window_shows_the_achievements_at_once(session):
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    client.write_script(dict(client.script, intStats={"kills": 17},
                             achievements={"ACH_WIN": {"achieved": True, "unlockTime": 1600000000}}))
    write_stats_schema(steam, APP)
    run = session.start("-clt", "app", "-achievement", "-id", str(APP))
    window = app_window(run, f"Achievements · {APP}")
    # No "Reload": what the window opened with is the app's achievements and their state.
    run.item(window, text="Winner", what="the unlocked achievement")
    run.item(window, text="Loser", what="the locked achievement")
    run.item(window, text="Win a round")
    run.item(window, text="1 of 2 achievements unlocked")
    run.item(window, text="Unlocked", contains=True, what="the unlock time of the achievement")
    run.item(window, text="Locked")
    run.item(window, text="Kills")
    run.item(window, text="17")
    assert "RequestCurrentStats" in client.requests()
    run.picture(window, "achievements")


def test_a_cloud_file_is_downloaded(session):
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    client.write_script(dict(client.script, files=[
        {"name": "saves/slot1.sav", "data": "the first slot", "timestamp": 1600000000},
        {"name": "settings.cfg", "data": "volume=3", "timestamp": 1700000000}]))
    run = session.start("-clt", "app", "-cloudmanager", "-id", str(APP))
    window = app_window(run, f"Steam Cloud files · {APP}")
    run.item(window, text="saves/slot1.sav", what="the first cloud file")
    run.item(window, text="settings.cfg")
    run.picture(window, "cloud-files")
    buttons = wait_until(lambda: run.find(window, objectName="downloadButton"), what="the download buttons")
    run.click(buttons[0])
    target = Path(session.profile.home) / "Downloads/Steam Cloud" / str(APP) / "saves/slot1.sav"
    wait_until(lambda: target.exists(), what="the downloaded file")
    assert target.read_bytes() == b"the first slot"
    run.item(window, text=f"Saved to {target}", what="where the file went")
    run.picture(window, "cloud-file-downloaded")
