# SPDX-License-Identifier: GPL-3.0-or-later
"""The game tools as a person uses them: the pages' headers name the plugin's author and version;
a damaged CPU rules file is kept aside and named on the page, and left as it was; the cache
cleaner's thresholds are shown and taken, and a cache's path opens its folder in the file
manager (xdg-open, run as the person)."""

import json
import os
import stat

import pytest

from harness import wait_until
from shell import open_page, shell, started

# UISettings.Theme: 1 light, 2 dark.
THEMES = pytest.mark.parametrize("theme", [1, 2], ids=["light", "dark"])


def rules_file(session):
    return session.profile.app_data / "Plugins" / "GameTools" / "CpuSchedulingRules.json"


def open_tools(run, window):
    """The game tools landing page, from its navigation tab."""
    tab = next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                and t["text"] == "Gaming tools"), None)
    assert tab, [t["text"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    return open_page(run, window, page="GameToolsPage")


def open_tool(run, window, entry, page):
    open_tools(run, window)
    run.click(run.item(window, objectName=entry, what=f"the tool entry {entry}"))
    wait_until(lambda: shell(run, window, "currentPage") == page, what=f"the page {page}")
    return open_page(run, window, page=page)


def version_of(run, window):
    """What the header's More menu says of the version."""
    run.click(run.item(window, objectName="moreButton", what="the header's More button"))
    item = run.item(objectName="versionItem", what="the version in the More menu")
    run.key("Escape", window)
    return item["text"]


@THEMES
def test_a_damaged_cpu_rules_file_is_kept_named_and_left_alone(session, theme):
    session.settings("UISettings", Theme=theme)
    damaged = b'{"Rules": [{"ExeName": "game.exe", "Enabled": true, '
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_bytes(damaged)
    run = session.start()
    window = started(run)
    open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
    kept = f"{rules}.load.bak"
    notice = run.item(window, objectName="rulesFileKeptAs", what="the notice of the kept file")
    texts = run.texts(window)
    message = next((t for t in texts if kept in t), None)
    assert message and message.startswith("The rules file could not be read, so no rule is in use."), texts
    assert notice
    run.picture(window, f"rules-file-kept-{'dark' if theme == 2 else 'light'}")
    # Kept aside byte for byte, and the damaged file itself untouched until the person changes a rule.
    with open(kept, "rb") as aside:
        assert aside.read() == damaged
    assert rules.read_bytes() == damaged


def test_the_tool_pages_show_the_author_and_version(session):
    run = session.start()
    window = started(run)
    pages = [("GameToolsPage", None), ("BorderlessGamePage", "toolEntry0"), ("ShaderCachePage", "toolEntry3")]
    for page, entry in pages:
        if entry is None:
            open_tools(run, window)
        else:
            open_tool(run, window, entry, page)
        author = run.item(window, objectName="pageSubtitle", what=f"the author line of {page}")
        assert author["text"].startswith("Author: ") and len(author["text"]) > len("Author: "), author
        version = version_of(run, window)
        assert version.startswith("Version Number:") and len(version) > len("Version Number:"), version
    run.picture(window, "cleaner-header")


def test_the_cleaner_thresholds_and_a_cache_folder_opened_from_its_row(session):
    cache = session.profile.cache / "mesa_shader_cache"
    cache.mkdir(parents=True)
    (cache / "index").write_bytes(b"x" * 4096)
    # The file manager: a stand-in xdg-open that notes what it was asked to open, and by whom.
    tools = session.root / "desktop-bin"
    tools.mkdir()
    opened = session.root / "opened.txt"
    opener = tools / "xdg-open"
    opener.write_text(f'#!/bin/sh\necho "$(id -u) $*" >> "{opened}"\n')
    opener.chmod(opener.stat().st_mode | stat.S_IXUSR)
    run = session.start(env={"PATH": f"{tools}:{os.environ.get('PATH', '/usr/bin:/bin')}"})
    window = started(run)
    open_tool(run, window, "toolEntry3", "ShaderCachePage")
    path = run.item(window, objectName="cachePath0", what="the Mesa cache's row")
    assert path["text"] == str(cache), path["text"]
    age = run.item(window, objectName="minimumAgeDays", what="the age threshold")
    size = run.item(window, objectName="minimumSizeMb", what="the size threshold")
    assert (run.property(age, "value"), run.property(size, "value")) == (30, 100)

    # New thresholds: 9 MB, above the row's size (the program's own drawing adds to Mesa's cache).
    def enter(field, text):
        run.click(field)
        wait_until(lambda: run.property(field, "activeFocus"), what=f"{field['objectName']} to take the keys")
        run.key("Ctrl+A", window)
        run.type(text, window)
        run.key("Tab", window)
    enter(size, "9")
    wait_until(lambda: run.property(size, "value") == 9, what="the size threshold to be taken")
    enter(age, "7")
    wait_until(lambda: run.property(age, "value") == 7, what="the age threshold to be taken")
    run.click(run.item(window, objectName="selectLarge"))
    clean = run.item(window, objectName="clean")
    assert run.property(clean, "enabled") is False, "nothing larger than 9 MB"
    run.click(run.item(window, objectName="selectAll"))
    wait_until(lambda: run.property(clean, "enabled") is True, what="Clean selected to be offered")

    run.click(path)
    wait_until(lambda: opened.exists() and opened.read_text().strip(), what="the file manager to be asked")
    assert opened.read_text().split() == [str(os.getuid()), str(cache)]
    run.picture(window, "cleaner-thresholds")
