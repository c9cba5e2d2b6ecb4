# SPDX-License-Identifier: GPL-3.0-or-later
"""The host's pages read as the person's language has it: a game service whose address is set but
that cannot be reached is said once; the settings page's lists read in the UI language; the cache
cleaner's dates follow the UI language, also on a desktop whose formats are C's."""

import re

import pytest

import world
from harness import wait_until
from shell import click_tab, open_page, started
from test_shell_pages import bring_into_sight


@pytest.mark.parametrize("language,needle", [("en", "cannot be reached"), ("zh-Hans", "无法连接到服务")])
def test_home_says_once_that_the_set_service_cannot_be_reached(session, language, needle):
    # The address and key of a real stand-in, which is gone before the program starts: nothing
    # listens on its port any more.
    with world.GameService() as service:
        session.use(service=service)
    session.settings("UISettings", Language=language)
    run = session.start()
    window = started(run)
    run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome"))
    open_page(run, window, page="HomePage")
    message = wait_until(lambda: next((m for m in run.find(window, objectName="articlesMessage")
                                       if needle in m["text"]), None), what="the articles' failure state")
    assert run.find(window, objectName="articlesRetry"), "no retry next to the failure"
    # The page's own texts: the toast of the network routing's site list, loaded at start, is
    # another feature's.
    texts = [item["text"] for item in run.find(window) if item["objectName"] != "snackbarMessage"]
    run.picture(window, f"home-unreachable-{language}")
    assert sum(text.count(needle) for text in texts) == 1, [t for t in texts if needle in t]
    if language == "zh-Hans":
        assert " (" not in message["text"], message
    assert run.terminate() == 0


def test_the_settings_lists_read_in_chinese(session):
    session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = started(run)
    click_tab(run, window, "设置")
    open_page(run, window, page="SettingsPage")
    choice = run.item(window, objectName="choice:UpdateChannel", what="the update channel choice")
    assert run.property(choice, "displayText") == "自动", choice
    run.click(choice)
    wait_until(lambda: run.find(text="官方"), what="the channels in Chinese")
    run.picture(window, "settings-update-channels-chinese")
    run.key("Escape", window)
    assert run.terminate() == 0


# A Chinese desktop that starts programs under LC_ALL=C.UTF-8, with the language chosen in the
# program and without.
@pytest.mark.parametrize("chosen", ["zh-Hans", None], ids=["chosen", "from-the-desktop"])
def test_the_cleaner_dates_follow_the_ui_language(session, chosen):
    cache = session.profile.cache / "mesa_shader_cache"
    cache.mkdir(parents=True)
    (cache / "index").write_bytes(b"x" * 4096)
    if chosen:
        session.settings("UISettings", Language=chosen)
    run = session.start(env={"LC_ALL": "C.UTF-8", "LANGUAGE": "zh_Hans", "LANG": "C.UTF-8"})
    window = started(run)
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:GameTools-")]
    assert names, "no game tools tab"
    run.click(bring_into_sight(run, window, names[0]))
    open_page(run, window, page="GameToolsPage")
    run.click(run.item(window, objectName="toolEntry3", what="the cache cleaner's entry"))
    open_page(run, window, page="ShaderCachePage")
    run.item(window, objectName="cachePath0", what="the Mesa cache's row")
    dates = wait_until(lambda: [t["text"] for t in run.find(window) if t["text"].startswith("最后修改")],
                       what="the rows' dates")
    run.picture(window, f"cleaner-dates-{chosen or 'desktop'}")
    assert not [d for d in dates if re.search(r"[A-Za-z]", d)], dates
    assert run.terminate() == 0


NOTICES = [
    {"Title": "计划维护：12 月 30 日", "Content": "02:00 至 04:00 无法登录。",
     "MessageLink": "http://127.0.0.1:9/notice/1", "PushTime": "2026-12-22T09:00:00+00:00"},
    {"Title": "欢迎使用", "Content": "感谢试用。", "MessageLink": "http://127.0.0.1:9/notice/2",
     "PushTime": "2026-12-03T09:00:00+00:00"},
]


def within(item, window):
    return (item["x"] >= window["x"] - 1 and item["y"] >= window["y"] - 1
            and item["x"] + item["width"] <= window["x"] + window["width"] + 1
            and item["y"] + item["height"] <= window["y"] + window["height"] + 1)


def test_the_bell_flyout_and_the_account_menu_fit_the_smallest_window_in_chinese(session):
    scenario = world.service.default_scenario()
    scenario["notices"] = NOTICES
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("GeneralSettings", MessagePopupNotification=False)
        session.settings("UISettings", Language="zh-Hans",
                         WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
        run = session.start()
        window = started(run)
        run.click(run.item(window, objectName="noticesButton"))
        run.item(window, text=NOTICES[0]["Title"], what="the notice in the flyout")
        flyout = run.item(window, objectName="noticesFlyoutContent", what="the notices flyout")
        run.picture(window, "notices-flyout-smallest-chinese")
        root = {"x": 0, "y": 0, "width": window["width"], "height": window["height"]}
        assert within(flyout, root), (flyout, window)
        run.key("Escape", window)
        run.gone(window, objectName="noticesFlyoutContent", what="the flyout to close")

        run.click(run.item(window, objectName="accountButton"))
        entry = run.item(window, objectName="accountEntry:signIn", what="the sign-in entry")
        entries = [i for i in run.find(window) if i["objectName"].startswith("accountEntry:")]
        run.picture(window, "account-menu-smallest-chinese")
        assert entries and all(within(e, root) for e in entries), (entries, window)
        assert entry["text"].strip() and not any("a" <= c.lower() <= "z" for c in entry["text"]), entry
        run.key("Escape", window)
        assert run.terminate() == 0


def test_the_settings_rows_read_whole_and_apart_at_the_smallest_window_in_chinese(session):
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    run = session.start()
    window = started(run)
    click_tab(run, window, "设置")
    open_page(run, window, page="SettingsPage")
    language = run.item(window, objectName="language", what="the language list")
    run.picture(window, "settings-smallest-chinese")
    # The chosen language reads whole in the closed list.
    assert run.property(language, "displayText") == "Chinese (Simplified)", language
    assert run.property(language, "contentItem.truncated") is False, f"the language is cut at {language['width']}"
    # A row with a description under its label keeps a gap to the next row's label.
    items = [i for i in run.find(window) if "shown" not in i and i["text"]]
    descriptions = [i for i in items if i["objectName"].startswith("setting:") and i["objectName"].endswith(":description")]
    assert descriptions, "no row with a description in sight"
    for description in descriptions:
        bottom = description["y"] + max(description["height"], run.property(description, "contentHeight"))
        below = sorted((i for i in items if abs(i["x"] - description["x"]) <= 1 and i["y"] > description["y"]),
                       key=lambda i: i["y"])
        if below:
            assert below[0]["y"] - bottom >= 10, \
                f"{description['text']!r} ends {below[0]['y'] - bottom} px above {below[0]['text']!r}"
    assert run.terminate() == 0
