# SPDX-License-Identifier: GPL-3.0-or-later
"""More pages after a change of language to Chinese, each with content to show: the user scripts'
workshop (its sign-in word when signed out, then the catalogue of the game service), the
authenticator's cloud recovery (the cloud password's question, the deleted tokens, their
recovery) and the Steam Cloud files window of a game. None shows an English word besides the
names that read the same in every language."""

from pathlib import Path

import world
from world.service import default_scenario
from harness import wait_until
from shell import (PLUGIN_NAMES, chinese, english_words as words_besides, finish_phone_sign_in, inside, open_page,
                   started)
from test_tool_pages_in_chinese import open_tab


SCRIPTS = [
    {"Id": "7d0c3f52-1b6e-4a55-9a0e-3c7b2f4a0001", "Name": "Steam 商店助手", "AuthorName": "World",
     "Version": "1.2.0", "Describe": "在商店页显示史低价格", "MatchDomainNames": "store.steampowered.com",
     "SourceLink": "https://scripts.world.test/store-helper", "DownloadLink": "https://scripts.world.test/a.user.js",
     "UpdateLink": "https://scripts.world.test/a.user.js"},
    {"Id": "7d0c3f52-1b6e-4a55-9a0e-3c7b2f4a0002", "Name": "社区翻译", "AuthorName": "World",
     "Version": "0.9", "Describe": "把社区页面译成中文", "MatchDomainNames": "steamcommunity.com",
     "SourceLink": "", "DownloadLink": "https://scripts.world.test/b.user.js",
     "UpdateLink": "https://scripts.world.test/b.user.js"},
]
QUESTION = "第一只猫的名字"
ANSWER = "咪咪"
DELETED = [
    {"Id": "a1b2c3d4-0000-4000-8000-000000000001", "Name": "Alice", "Remarks": "工作邮箱", "TokenType": 1,
     "CreationTime": "2026-01-02T03:04:05+00:00", "LastSyncTime": "2026-01-03T03:04:05+00:00", "IsRecovered": False},
    {"Id": "a1b2c3d4-0000-4000-8000-000000000002", "Name": "Bob", "Remarks": "", "TokenType": 1,
     "CreationTime": "2026-01-02T03:04:05+00:00", "LastSyncTime": "2026-01-03T03:04:05+00:00", "IsRecovered": False},
    # Recovered before: not offered again.
    {"Id": "a1b2c3d4-0000-4000-8000-000000000003", "Name": "Carol", "Remarks": "", "TokenType": 1,
     "CreationTime": "2026-01-02T03:04:05+00:00", "LastSyncTime": "2026-01-03T03:04:05+00:00", "IsRecovered": True},
]

# Names that read the same in every language: products, hosts, the world's scripts and tokens.
NAMES = PLUGIN_NAMES | {"Steam", "World", "ScriptCat", "Greasy Fork", ".user.js", "store.steampowered.com",
                        "steamcommunity.com", "Alice", "Bob", "settings.cfg", "Cloud",
                        # The language Steam reports for a game, by Steam's own name for it.
                        "english"}


def english_words(texts):
    return words_besides(texts, NAMES)


def texts_in(run, window, area):
    return {i["text"] for i in run.find(window) if i["text"].strip() and "shown" not in i and inside(i, area)}


def no_english(run, window, what, area=None):
    """Waits until the texts shown (in the area, else anywhere in the window) have settled without
    English; a picture either way."""
    shown = (lambda: texts_in(run, window, area)) if area else (lambda: {t for t in run.texts(window) if t.strip()})
    try:
        wait_until(lambda: not english_words(shown()), what=f"{what} without English")
    except Exception:
        run.picture(window, f"chinese-{what}-english")
        raise AssertionError(f"{what} shows English: {sorted(english_words(shown()))[:20]}")
    run.picture(window, f"chinese-{what}")


def in_sight(run, window, what, area=None, **query):
    """The first item that matches and is wholly shown (in the area)."""
    return wait_until(lambda: next((i for i in run.find(window, **query) if "shown" not in i
                                    and (area is None or inside(i, area))), None), what=what)


def messages(run, window):
    return [i["text"] for i in run.find(window, objectName="snackbarMessage")]


def test_the_workshop_and_the_cloud_recovery_show_no_english_in_chinese(session):
    scenario = dict(default_scenario(), scripts=SCRIPTS, question=QUESTION, answer=ANSWER, deletebackups=DELETED)
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("UISettings", Language="zh-Hans")
        run = session.start()
        window = started(run)

        # Signed out, the workshop asks for a sign-in, in Chinese, and the sign-in opens.
        open_tab(run, window, "tab:Accelerator-CommunityFix")
        run.click(run.item(window, objectName="frameTab1", what="the user scripts tab"))
        run.item(window, objectName="addScript", what="the user scripts page")
        run.click(in_sight(run, window, "the workshop button", text=chinese("ScriptStore")))
        wait_until(lambda: chinese("L10nAccel_146") in messages(run, window), what="the word to sign in first")
        assert not english_words(messages(run, window)), messages(run, window)
        run.picture(window, "chinese-workshop-signed-out")
        finish_phone_sign_in(run, service)

        # Signed in, the workshop lists the service's catalogue.
        run.click(in_sight(run, window, "the workshop button", text=chinese("ScriptStore")))
        store = run.item(window, objectName="storeDialog", what="the workshop")
        for script in SCRIPTS:
            run.item(window, text=script["Name"], what=f"the workshop's {script['Name']}")
        run.item(window, text=chinese("Script_Store_CountFormat").replace("{0}", "2").replace("{1}", "0"),
                 what="the workshop's counts")
        no_english(run, window, "workshop", store)
        run.click(in_sight(run, window, "the workshop's close button", store, text=chinese("Close")))
        run.gone(window, objectName="storeDialog", what="the workshop to close")

        # The authenticator's cloud recovery: the cloud password's question first.
        open_tab(run, window, "tab:Authenticator-")
        open_page(run, window, page="AuthenticatorHomePage")
        run.click(run.item(window, text=chinese("Auth_Sync_Recover"), what="the cloud recovery button"))
        header = wait_until(lambda: next((i for i in run.find(objectName="dialogHeader")
                                          if i["text"] == chinese("Title_PleaseEnterTheAnswer")), None),
                            what="the question of the cloud password")
        asked = next(w for w in run.windows() if w["id"] == header["window"])
        run.item(asked, text=QUESTION, contains=True, what="the question itself")
        no_english(run, asked, "cloud-password-question")
        field = run.item(objectName="dialogInput", what="the answer's field")
        run.click(field)
        run.type(ANSWER)
        wait_until(lambda: run.property(field, "text") == ANSWER, what="the answer to be typed")
        run.click(run.item(objectName="dialogButton:1", what="the dialog's OK button"))

        # The deleted tokens, the recovered one left out; one of them recovered.
        alice = run.item(window, text="Alice · 工作邮箱", what="the deleted token Alice")
        run.item(window, text="Bob", what="the deleted token Bob")
        assert not run.find(window, text="Carol"), "a token recovered before is not offered"
        frame = run.item(window, objectName="frame")
        no_english(run, window, "cloud-recovery", frame)
        run.click(alice)
        # The list is made again with each change: the ticked box is looked up anew.
        wait_until(lambda: any(run.property(i, "checked") for i in run.find(window, text=alice["text"])),
                   what="Alice to be ticked")
        run.click(run.item(window, text=chinese("LocalAuth_Recover"), what="the recover button"))
        wait_until(lambda: chinese("Auth_Sync_RecoverSuccess") in messages(run, window), what="the recovery's word")
        run.gone(window, text="Alice · 工作邮箱", what="Alice to leave the list")
        run.item(window, text="Bob")
        recovered = [r for r in service.requests() if r.route == "/authenticator/deletebackups/recover"]
        assert [r.read["record"]["Id"] for r in recovered] == [[DELETED[0]["Id"]]], recovered
        assert recovered[0].read["record"]["Answer"] == ANSWER
        no_english(run, window, "cloud-recovery-done", frame)


def test_the_steam_cloud_files_of_a_game_show_no_english_in_chinese(session):
    app = 10
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    session.settings("UISettings", Language="zh-Hans")
    client.write_script(dict(client.script, files=[
        {"name": "saves/slot1.sav", "data": "the first slot", "timestamp": 1600000000},
        {"name": "settings.cfg", "data": "volume=3", "timestamp": 1700000000}]))
    # What the game's "Steam Cloud" button in its details starts: the app's own window.
    run = session.start("-clt", "app", "-cloudmanager", "-id", str(app))
    window = wait_until(lambda: next((w for w in run.windows() if w["visible"] and str(app) in w["title"]), None),
                        what="the cloud files window")
    assert not english_words([window["title"]]), window["title"]
    run.item(window, text="saves/slot1.sav", what="the first cloud file")
    run.item(window, text="settings.cfg")
    no_english(run, window, "cloud-files")
    run.click(wait_until(lambda: run.find(window, objectName="downloadButton"), what="the download buttons")[0])
    target = Path(session.profile.home) / "Downloads/Steam Cloud" / str(app) / "saves/slot1.sav"
    status = run.item(window, objectName="downloadStatus", what="the download's word")
    assert target.read_text() == "the first slot"
    assert status["text"] == chinese("L10nGames_CloudDownloaded").replace("{0}", str(target)), status["text"]
    no_english(run, window, "cloud-files-downloaded")
