# SPDX-License-Identifier: GPL-3.0-or-later
"""The text boxes where a person meets them: the text menu of the Settings page's colour box,
in English and in Chinese, copies the colour it holds and pastes it back after another swatch
was chosen, and the pasted colour becomes the accent; the library's search box finds a game by a
word of its name and its clear button brings every game back."""

import pytest

import world
from harness import wait_until
from shell import chinese, click_tab, started, steady
from test_game_library import open_library
from test_settings import scroll_page_to

MENU = {"textMenuUndo": ("Undo", "Undo"), "textMenuCut": ("Cut", "Cut"), "textMenuCopy": ("Copy", "Copy"),
        "textMenuPaste": ("Paste", "Paste"), "textMenuSelectAll": ("SelectAll", "Select all")}


def stored_accent(session):
    return session.read_settings("UISettings").get("UISettings", {}).get("ThemeAccent")


def pick_swatch(run, window, colour):
    scroll_page_to(run, window, f"the swatch {colour}", objectName=f"swatch:{colour}")
    run.click(run.item(window, objectName=f"swatch:{colour}"))
    scroll_page_to(run, window, "the colour box", objectName="customAccentText")
    box = run.item(window, objectName="customAccentText")
    wait_until(lambda: run.property(box, "text") == colour, what=f"{colour} in the colour box")
    return box


def menu_entry(run, window, name):
    """The text menu's entry once the menu has opened and stands still."""
    return steady(run, f"the text menu's {name}", window=window, objectName=name)


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_the_text_menu_copies_a_colour_and_pastes_it_back(session, language):
    chinese_ui = language == "zh-Hans"
    if chinese_ui:
        session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = started(run)
    click_tab(run, window, chinese("Settings") if chinese_ui else "Settings")
    box = pick_swatch(run, window, "#FFE74856")

    # Nothing selected yet: the menu offers to select all, not to cut or copy.
    run.click(box, button="right")
    select_all = menu_entry(run, window, "textMenuSelectAll")
    for name, (key, english) in MENU.items():
        entry = run.item(window, objectName=name)
        assert entry["text"] == (chinese(key) if chinese_ui else english), entry
    assert not run.item(window, objectName="textMenuCopy")["enabled"]
    assert not run.item(window, objectName="textMenuCut")["enabled"]
    run.picture(window, f"text-menu-{language}")
    run.click(select_all)
    run.gone(window, objectName="textMenuSelectAll", what="the menu to close")
    wait_until(lambda: run.property(box, "selectedText") == "#FFE74856", what="the colour selected")
    run.click(box, button="right")
    copy = menu_entry(run, window, "textMenuCopy")
    assert copy["enabled"], copy
    run.click(copy)
    run.gone(window, objectName="textMenuCopy", what="the menu to close")

    # Another swatch, then the copied colour pasted over it and applied.
    box = pick_swatch(run, window, "#FF10893E")
    wait_until(lambda: stored_accent(session) == "#FF10893E", what="the second swatch stored")
    run.click(box, button="right")
    run.click(menu_entry(run, window, "textMenuSelectAll"))
    run.gone(window, objectName="textMenuSelectAll", what="the menu to close")
    run.click(box, button="right")
    paste = menu_entry(run, window, "textMenuPaste")
    assert paste["enabled"], paste
    run.click(paste)
    wait_until(lambda: run.property(box, "text") == "#FFE74856", what="the copied colour pasted")
    run.click(run.item(window, objectName="applyCustomAccent"))
    wait_until(lambda: stored_accent(session) == "#FFE74856", what="the pasted colour stored as the accent")
    run.picture(window, f"pasted-accent-{language}")


def test_the_library_search_box_finds_a_game_and_clears(session):
    run, window = open_library(session, world.SteamFolder())

    search = run.item(window, objectName="searchBox", what="the library's search box")
    assert run.property(search, "placeholderText"), "the box says what it searches"
    assert not run.find(window, objectName="searchClear"), "nothing to clear yet"
    run.click(search)
    run.type("Fortress")
    run.item(window, text="World Fortress", what="the game found")
    run.gone(window, text="World Strike", what="the other games to leave the list")
    run.picture(window, "search-found")

    run.click(run.item(window, objectName="searchClear", what="the clear button"))
    run.item(window, text="World Strike", what="every game back")
    run.item(window, text="World Fortress")
    assert run.property(search, "text") == ""
    assert not run.find(window, objectName="searchClear"), "the clear button goes with the text"
    run.picture(window, "search-cleared")
