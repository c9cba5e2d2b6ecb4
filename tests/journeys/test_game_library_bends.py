# SPDX-License-Identifier: GPL-3.0-or-later
"""The game library where a person's path bends: two damaged edits stores in a row leave two kept
copies, each named on the page; a change of two cache shards cut midway and first met while Steam
runs stays whole until a start with Steam closed rolls it back; a kill -9 in the middle of an
edits save from the editor leaves a whole store and, after the restart, no temporary file; a
save that cannot write is said in the window and changes nothing; a DLC whose parent Steam
stores as text shows under its game."""

import json
import os
import pwd
import shutil
import subprocess
import time
from contextlib import contextmanager

import pytest

import world
from harness import wait_until
from shell import chinese, inside, started, steady
from test_game_library import STRIKE, open_library
from test_page_template import open_tab

HEX_A = "0123456789abcdef0123456789abcdef"
HEX_B = "fedcba9876543210fedcba9876543210"


def edits_store(session):
    store = session.profile.app_data / "steam-app-edits.json"
    store.parent.mkdir(parents=True, exist_ok=True)
    return store


def edits_notice(run, window):
    """The notice of the damaged edits store, read once the page laid it out."""
    return steady(run, "the notice of the damaged edits", objectName="editsStoreNotice")["text"]


@contextmanager
def steam_running(steam):
    """A Steam program of the Steam folder runs (any program named "steam" that lives there)."""
    fake = steam.path / "ubuntu12_32" / "steam"
    fake.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy("/bin/sleep", fake)
    running = subprocess.Popen([str(fake), "600"])
    try:
        yield running
    finally:
        running.terminate()
        running.wait()


def shard_bytes(steam, apps):
    """A shard file of these apps, as lumora_world_steam writes it."""
    description = {"format": "shard", "universe": 1,
                   "apps": [{"appid": a.appid, "changeNumber": 1, "table": a.appinfo_table()} for a in apps]}
    return steam.write_appinfo(description).read_bytes()


def test_two_damaged_edits_stores_in_a_row_leave_two_kept_copies(session):
    steam = world.SteamFolder()
    store = edits_store(session)
    first = b'{"10": {"Name": "World Strike Remas'
    store.write_bytes(first)
    run, window = open_library(session, steam)
    kept = store.with_name(store.name + ".load.bak")
    assert str(kept) in edits_notice(run, window)
    assert kept.read_bytes() == first
    assert run.terminate() == 0

    # The next store is damaged too: kept beside the first, which stays as it was.
    second = b'{"20": {"Name": "World Fortress Gold'
    store.write_bytes(second)
    run, window = open_library(session, steam)
    again = store.with_name(store.name + ".load.2.bak")
    notice = edits_notice(run, window)
    assert str(again) in notice, notice
    assert kept.read_bytes() == first, "the first kept copy was overwritten"
    assert again.read_bytes() == second
    assert not store.exists()
    # One notice says what happened: no green "Library refreshed" beside it.
    assert not run.find(text="Library refreshed")
    run.picture(window, "second-damaged-store")
    assert run.terminate() == 0


def test_a_two_shard_change_cut_midway_is_rolled_back_once_steam_is_closed(session):
    racer = world.App(50, "World Racer", installed=False)
    apps = world.steam.default_apps()
    steam = world.SteamFolder(apps=apps, appinfo_format="shard")
    session.use(steam=steam)
    # Steam's two shards, and the change of both that a kill cut between them: the first shard
    # already replaced (its backup beside it), the second still Steam's with its stage.
    folder = steam.path / "appcache/appinfo"
    first, second = folder / "appinfo_00.vdf", folder / "appinfo_01.vdf"
    steams_second = shard_bytes(steam, [racer])
    second.write_bytes(steams_second)
    ours_second = shard_bytes(steam, [world.App(50, "World Racer Turbo", installed=False)])
    remastered = [world.App(a.appid, a.name + " Remastered", installed=a.installed, library=a.library)
                  for a in apps]
    ours_first = shard_bytes(steam, remastered)
    steams_first = shard_bytes(steam, apps)
    first.write_bytes(ours_first)
    backup = folder / f"appinfo_00.vdf.{HEX_A}.bak"
    stage = folder / f"appinfo_01.vdf.{HEX_B}.tmp"
    backup.write_bytes(steams_first)
    stage.write_bytes(ours_second)

    # Met first while Steam runs: nothing may be put back, and the whole set stays for later.
    with steam_running(steam):
        run = session.start()
        window = started(run)
        open_tab(run, window, "tab:GameList-")
        run.item(window, text="World Strike Remastered", what="the library read from the shards")
        assert backup.read_bytes() == steams_first, "the backup of the replaced shard is gone"
        assert stage.read_bytes() == ours_second, "the stage that tells the change was cut is gone"
        assert run.terminate() == 0

    # The first start with Steam closed rolls the change back: both shards are Steam's again.
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")
    run.item(window, text="World Strike", what="World Strike as Steam wrote it")
    assert first.read_bytes() == steams_first, "the first shard stays at the cut change"
    assert second.read_bytes() == steams_second
    assert sorted(p.name for p in folder.iterdir()) == ["appinfo_00.vdf", "appinfo_01.vdf"]
    assert not run.find(window, text="World Strike Remastered")
    run.picture(window, "shards-rolled-back")
    assert run.terminate() == 0


def large_edits_store(store):
    """A store of many edited apps, some 20 MB (World Strike's edit among them); its text."""
    edits = {str(900000 + i): {"Name": f"Filler game {i} " + "n" * 300} for i in range(60000)}
    edits[str(STRIKE)] = {"Name": "World Strike Remastered"}
    text = json.dumps(edits, separators=(",", ":"))
    store.write_text(text)
    return text


def edit_name(run, window, shown, name, entry="Edit game information"):
    """Opens World Strike's editor from its card's menu and types a new name (not yet saved)."""
    run.click(run.item(window, text=shown, what=f"{shown} in the library"), button="right")
    run.click(steady(run, "the menu's edit entry", text=entry))
    names = steady(run, "the editor's name field", objectName="nameField")
    field = next(t for t in run.find(window, text=shown) if inside(t, names))
    run.click(field)
    run.key("Ctrl+A")
    run.type(name)
    wait_until(lambda: run.property(field, "text") == name, what="the new name in the field")


def test_a_kill_during_an_edits_save_leaves_the_store_whole_and_nothing_behind(session):
    steam = world.SteamFolder()
    store = edits_store(session)
    old = large_edits_store(store)
    run, window = open_library(session, steam, "World Strike Remastered")
    edit_name(run, window, "World Strike Remastered", "World Strike Gold")
    run.picture(window, "editor-before-save")
    run.click(steady(run, "the editor's Save", text="Save"))

    # This journey means to kill: the program (its whole process group) gets SIGKILL while the
    # store's hidden temporary file is being written.
    deadline = time.monotonic() + 240
    while not temporaries(store):
        assert time.monotonic() < deadline, "no write of the edits store began"
        time.sleep(0.001)
    run.kill(group=True)
    # Whole: the old store or the new one, never a part of either.
    text = store.read_text()
    stored = json.loads(text)
    assert text == old or stored[str(STRIKE)] == {"Name": "World Strike Gold"}, "the store is neither old nor new"
    assert len(stored) == 60001
    shown = "World Strike Remastered" if text == old else "World Strike Gold"

    # The restart clears what the cut save left and shows the stored edit.
    run, window = open_library(session, steam, shown)
    wait_until(lambda: not temporaries(store), what="the temporary file to be removed")
    assert len(json.loads(store.read_text())) == 60001
    run.picture(window, "after-the-kill")

    # And a save that runs to its end writes the new name into the store.
    edit_name(run, window, shown, "World Strike Platinum")
    run.click(steady(run, "the editor's Save", text="Save"))
    wait_until(lambda: json.loads(store.read_text())[str(STRIKE)] == {"Name": "World Strike Platinum"},
               timeout=240, what="the save to reach the store")
    run.item(window, text="World Strike Platinum", what="the new name in the library")
    assert not temporaries(store)
    assert run.terminate() == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_an_edits_save_that_cannot_write_is_said_in_the_window_and_loses_nothing(session):
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("no user nobody to run the program as")
    steam = world.SteamFolder()
    store = edits_store(session)
    text = json.dumps({str(STRIKE): {"Name": "World Strike Remastered"}})
    store.write_text(text)
    session.settings("UISettings", Language="zh-Hans")
    session.run_as("nobody")
    session.use(steam=steam)
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")
    # The store's folder can no longer be written (a full or read-only disk says the same).
    store.parent.chmod(0o555)
    try:
        edit_name(run, window, "World Strike Remastered", "World Strike Gold", chinese("GameList_EditAppInfo"))
        run.click(steady(run, "the editor's Save", text=chinese("Save")))
        run.item(text=chinese("SaveEditedAppInfo_SaveFailed"), what="the failed save said")
        run.picture(window, "save-refused")
        assert not run.find(text=chinese("L10nGames_SaveEditNotice"))
        # Nothing lost or half-done: the store as it was, the library showing what it holds.
        assert store.read_text() == text
        assert not temporaries(store)
        run.item(window, text="World Strike Remastered", what="the stored name still in the library")
        assert not run.find(window, text="World Strike Gold")
    finally:
        store.parent.chmod(0o755)
    assert run.terminate() == 0


def temporaries(store):
    return [p.name for p in store.parent.iterdir() if p.name.startswith(f".{store.name}.tmp-")]


def test_a_dlc_whose_parent_is_text_shows_under_its_game(session):
    soundtrack = world.App(11, "World Strike Soundtrack", type="DLC", installed=False,
                           extra_common={"parent": str(STRIKE)})
    steam = world.SteamFolder(apps=world.steam.default_apps() + [soundtrack])
    run, window = open_library(session, steam)
    run.click(run.item(window, objectName="typeFilter", what="the type filter"))
    run.click(run.item(window, text="DLC  (1)", what="the DLC type in the filter"))
    run.key("Escape")
    run.click(run.item(window, text="World Strike Soundtrack", what="the DLC in the library"))
    # Down the details to the parent's row.
    label = run.scroll_to(window, run.item(window, objectName="basicInfoCard"), what="the DLC's parent in its details",
                          text="Parent App ID")
    row = [t for t in run.find(window) if abs(t["y"] - label["y"]) < 8 and t is not label]
    assert any(t.get("text") == str(STRIKE) for t in row), [t.get("text") for t in row]
    run.picture(window, "dlc-under-its-game")
    assert run.terminate() == 0
