# SPDX-License-Identifier: GPL-3.0-or-later
"""The game library on a fake Steam folder: an installed game shows its size, last update and
install folder; a stored edit survives Steam's rewrite of its cache without a click (waiting, and
saying so, while Steam runs), and an undo reaches the cache too. A kill -9 in the middle of "Save &
Apply" leaves Steam's cache whole, and the next start clears what the write left behind. A damaged
edits store is kept aside, said on the page (in Chinese, at the smallest window), and editing goes
on."""

import json
import re
from pathlib import Path
import shutil
import subprocess
import time

import world
from harness import wait_until
from shell import chinese, started, steady
from test_page_template import open_tab

STRIKE = 10  # World Strike, installed in the Steam folder's own library


def open_library(session, steam, shown="World Strike"):
    session.use(steam=steam)
    run = session.start()
    window = started(run)
    tab = next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                and t["text"] in ("Game list", "Library", "Games")), None)
    assert tab, [t["text"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    run.item(window, text=shown, what=f"{shown} in the library")
    return run, window


def cached_name(steam, appid):
    return next((a["name"] for a in steam.read_appinfo() if a["appid"] == appid), None)


def test_an_installed_game_shows_its_size_date_and_folder(session):
    steam = world.SteamFolder()
    run, window = open_library(session, steam)
    run.click(run.item(window, text="World Strike"))
    scroller = run.item(window, objectName="detailScroller", what="the details of World Strike")
    folder = str(steam.path / "steamapps/common/World Strike")
    # Down to the storage card at the end of the details.
    for _ in range(10):
        if [item for item in run.find(window, objectName="installPathLink") if "shown" not in item]:
            break
        run.wheel(run.item(window, objectName="basicInfoCard"), 10)
    path = run.item(window, objectName="installPathLink", what="the install folder")
    assert path["text"] == folder, path["text"]
    texts = run.texts(window)
    assert any(t.startswith("1.15 GB") or t.startswith("1.1 GB") for t in texts), [t for t in texts if "B" in t]
    assert any("2023" in t for t in texts), "no last-updated date (1_700_000_000 is in November 2023)"
    run.picture(window, "installed-details")


def test_an_edit_survives_a_steam_rewrite_and_an_undo_reaches_the_cache(session):
    steam = world.SteamFolder()
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    edits.write_text(json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}}))
    run, window = open_library(session, steam, "World Strike Remastered")

    # Steam (closed) writes its cache afresh: the edit is put back without a click, and said so.
    steam.write_appinfo()
    wait_until(lambda: cached_name(steam, STRIKE) == "World Strike Remastered",
               what="the edit to be written back into the cache")
    run.item(text="Steam rewrote its game data: your game edits were applied again.", what="the notice of it")
    assert cached_name(steam, 20) == "World Fortress", "every other app as Steam wrote it"

    # The edited apps: undo asks, naming the game; once undone, "Save & Apply" writes it back.
    run.click(run.item(window, objectName="segment3", what="the Edit section"))
    # The section lays itself out as it opens: the row and its buttons are read once they stand still.
    row = steady(run, "the edited row", objectName=f"editedRow-{STRIKE}")
    # The world's Steam has no picture of the game: its row shows the default one, not an empty box.
    wait_until(lambda: any(row["y"] <= t["y"] < row["y"] + row["height"]
                           for t in run.find(window, objectName="defaultThumbnail")),
               what="the default picture in the edited row")
    run.picture(window, "edited-row")
    undo = wait_until(lambda: next((b for b in run.find(window, objectName="undoButton")
                                    if row["y"] <= b["y"] < row["y"] + row["height"]), None),
                      what="the edited row's undo button")
    run.click(undo)
    run.item(text="Undo the local game info edits for “World Strike Remastered”?", what="the question")
    run.click(steady(run, what="the question's Yes", text="Yes"))
    run.gone(window, objectName=f"editedRow-{STRIKE}", what="the row to go")
    apply = run.item(window, objectName="applyButton")
    wait_until(lambda: run.property(apply, "enabled"), what="Save & Apply to stay available for the undo")
    run.click(apply)
    wait_until(lambda: cached_name(steam, STRIKE) == "World Strike", what="the undo to reach the cache")
    run.picture(window, "undone")


def test_saved_edits_wait_for_a_running_steam_and_the_library_says_so(session):
    steam = world.SteamFolder()
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    edits.write_text(json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}}))
    run, window = open_library(session, steam, "World Strike Remastered")

    # A Steam program of the Steam folder runs (any program named "steam" that lives there).
    fake = steam.path / "ubuntu12_32" / "steam"
    fake.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy("/bin/sleep", fake)
    running = subprocess.Popen([str(fake), "600"])
    try:
        steam.write_appinfo()
        notice = run.item(window, objectName="steamWaitNotice", what="the notice that the edits wait for Steam")
        assert "applied again once Steam is closed" in notice["text"], notice
        assert cached_name(steam, STRIKE) == "World Strike", "written into the cache of a running Steam"
        run.picture(window, "edits-wait-for-steam")
    finally:
        running.terminate()
        running.wait()
    # Steam closed: the edits go back in without a click and the notice goes.
    wait_until(lambda: cached_name(steam, STRIKE) == "World Strike Remastered",
               what="the edit to be written back once Steam is closed")
    run.gone(window, objectName="steamWaitNotice", what="the notice to go")
    run.item(text="Steam rewrote its game data: your game edits were applied again.", what="the notice of it")


WORK_FILE = re.compile(r"^appinfo(_[0-9a-fA-F]{2})?\.vdf\.[0-9a-f]{32}\.(tmp|bak)(\.tmp)?$")


def work_files(steam):
    return sorted(p.name for p in (steam.path / "appcache").iterdir() if WORK_FILE.match(p.name))


def test_a_kill_during_save_and_apply_leaves_steams_cache_whole(session):
    # A cache of about 120 MB, so that its write takes a while.
    steam = world.SteamFolder(fillers={"from": 900000, "count": 2000, "tailBytes": 60000})
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    edits.write_text(json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}}))
    run, window = open_library(session, steam, "World Strike Remastered")
    cache = steam.path / "appcache/appinfo.vdf"
    original = cache.read_bytes()
    apps = len(steam.read_appinfo())

    # Killed while the edited cache is being written.
    run.click(run.item(window, objectName="segment3", what="the Edit section"))
    apply = steady(run, "Save & Apply", objectName="applyButton")
    wait_until(lambda: run.property(apply, "enabled"), what="Save & Apply to be available")
    run.click(apply)
    deadline = time.monotonic() + 60
    while not work_files(steam):
        assert time.monotonic() < deadline, "no write of the cache began"
        time.sleep(0.002)
    run.kill()
    assert cache.exists(), "Steam was left without its cache"
    assert cache.read_bytes() == original or len(steam.read_appinfo()) == apps, "the cache is not whole"

    # What an older build could leave: the cache moved to its backup, the new one not yet in place.
    (steam.path / "appcache/appinfo.vdf.0123456789abcdef0123456789abcdef.bak").write_bytes(original)
    cache.unlink()

    # The next start clears the rest of the write and puts the cache back before reading it.
    again = session.start()
    window = started(again)
    wait_until(lambda: cache.exists(), what="the cache to be put back")
    assert work_files(steam) == [], work_files(steam)
    assert cache.read_bytes() == original
    tab = next(t for t in again.find(window, hidden=True) if t["objectName"].startswith("tab:")
               and t["text"] in ("Game list", "Library", "Games"))
    again.click(again.scroll_to(window, again.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    again.item(window, text="World Strike Remastered", what="the edited game in the library")
    assert not again.find(window, objectName="readFailureNotice")


def test_a_damaged_edits_store_is_kept_aside_and_said_on_the_page(session):
    steam = world.SteamFolder()
    edits = session.profile.app_data / "steam-app-edits.json"
    edits.parent.mkdir(parents=True, exist_ok=True)
    damaged = b'{"10": {"Name": "World Strike Remas'
    edits.write_bytes(damaged)
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    session.use(steam=steam)
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")
    # Read once the page has laid it out (it wraps to the window's width).
    notice = steady(run, "the notice of the damaged edits", objectName="editsStoreNotice")
    aside = f"{edits}.load.bak"
    assert notice["text"] == chinese("GameList_EditsStoreDamaged").replace("{0}", aside), notice["text"]
    assert notice["x"] >= window["x"] and notice["x"] + notice["width"] <= window["x"] + window["width"], notice
    # Listed under its own name (below the fold of the smallest window).
    wait_until(lambda: run.find(window, hidden=True, text="World Strike"), what="the game under its own name")
    assert Path(aside).read_bytes() == damaged, "the damaged file was not kept whole"
    assert not edits.exists()
    run.picture(window, "damaged-edits-store")

    # Editing goes on: Steam rewrites its cache, and a new store takes the next edit.
    edits.write_text(json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}}))
    steam.write_appinfo()
    wait_until(lambda: cached_name(steam, STRIKE) == "World Strike Remastered",
               what="a new store's edit to be written into the cache")
