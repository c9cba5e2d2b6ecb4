# SPDX-License-Identifier: GPL-3.0-or-later
"""The shell among the desktop's own things: a named pipe where the background picture should be
(the program says so and still ends at once on SIGTERM), the desktop's dark mode through its
portal (at the start and while running), a launcher the person edited (kept at the next start),
the platform tabs' scroll buttons at the smallest window in Chinese, and Enter on a focused
navigation item."""

import os
import time

import pytest

import world
from harness import SCALE, wait_until
from shell import chinese, click_tab, open_page, shell, started
from world._process import StandInProgram, program


class Portal(StandInProgram):
    """lumora_world_portal on the journey's session bus: the desktop portal's colour scheme (0 no
    preference, 1 dark, 2 light)."""

    def __init__(self, bus, scheme):
        super().__init__([program("lumora_world_portal"), str(scheme)], env={"DBUS_SESSION_BUS_ADDRESS": bus})

    def set_scheme(self, scheme):
        self.command(f"SCHEME {scheme}", "SCHEME")

    def stray(self):
        self.command("STRAY", "STRAY")


def lightness(colour):
    """The lightness (0-255) of a colour the automation gives ("#RRGGBB" or "#AARRGGBB")."""
    digits = colour.lstrip("#")
    red, green, blue = (int(digits[i:i + 2], 16) for i in range(len(digits) - 6, len(digits), 2))
    return (max(red, green, blue) + min(red, green, blue)) / 2


def frame_is_dark(run, window):
    return lightness(run.property(run.item(window, objectName="frame"), "color")) < 100


def test_a_named_pipe_as_the_background_picture_is_said_and_the_quit_takes_no_wait(session):
    # A sync tool or a half-finished download can leave a pipe under a picture's name.
    pipe = session.profile.home / "wallpaper.png"
    os.mkfifo(pipe)
    session.settings("UISettings", WindowBackgroundCustomImage=True, WindowBackgroundCustomImagePath=str(pipe))
    run = session.start()
    window = started(run)
    run.main_window()
    run.item(window, text=f"The background picture cannot be read: {pipe}", what="the note that the picture is unreadable")
    assert not run.find(window, objectName="windowBackgroundImage")
    # The settings page's preview gets no pipe either.
    click_tab(run, window, "Settings")
    run.picture(window, "settings-with-a-pipe-as-the-picture")
    began = time.monotonic()
    assert run.terminate(timeout=5 * SCALE) == 0, run.stderr()[-3000:]
    assert time.monotonic() - began < 5 * SCALE
    # A second start becomes the program itself: nothing hung is left to hand over to.
    again = session.start(name="again")
    started(again)
    assert again.terminate(timeout=5 * SCALE) == 0


def test_a_desktop_dark_through_its_portal_darkens_the_window_at_start_and_while_running(session):
    with Portal(session.desktop.bus, 1) as portal:
        run = session.start()
        window = started(run)
        run.main_window()
        wait_until(lambda: frame_is_dark(run, window), what="the window to follow the dark desktop at start")
        assert [r.method for r in portal.requests()] == ["Read"]
        run.picture(window, "dark-at-start")
        # Light while running, then dark again; signals of other settings change nothing.
        portal.set_scheme(2)
        wait_until(lambda: not frame_is_dark(run, window), what="the window to turn light with the desktop")
        portal.stray()
        portal.set_scheme(1)
        wait_until(lambda: frame_is_dark(run, window), what="the window to turn dark with the desktop")
        portal.stray()
        run.picture(window, "dark-while-running")
        assert frame_is_dark(run, window)
        assert run.terminate() == 0


def test_a_launcher_the_person_edited_survives_a_start(session):
    run = session.start()
    started(run)
    assert run.terminate() == 0
    launcher = session.profile.data / "applications" / "lumora.desktop"
    written = launcher.read_text()
    assert f"Exec={session.program}\n" in written
    # As desktop-entry guides show: the program started through env with a scale factor.
    edited = written.replace(f"Exec={session.program}\n", f"Exec=env QT_SCALE_FACTOR=1.25 {session.program}\n")
    launcher.write_text(edited)
    again = session.start(name="again")
    started(again)
    assert again.terminate() == 0
    assert launcher.read_text() == edited


ALL_PLATFORMS = ["Epic Games", "Epic Games (New)", "Ubisoft", "EA Desktop", "Riot Games", "Rockstar", "BattleNet",
                 "GOG Galaxy", "Discord"]


def test_every_platform_tab_is_reached_with_the_scroll_buttons_at_the_smallest_window_in_chinese(session):
    session.settings("UISettings", Language="zh-Hans", WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    world.write_settings(session.profile, "GameAccountSettings", {"EnablePlatforms": ALL_PLATFORMS},
                         plugin="GameAccount")
    run = session.start()
    window = started(run)
    run.main_window()
    click_tab(run, window, chinese("UserFastChange"))
    strip = run.item(window, objectName="documentTabs", what="the platform tabs")
    forward = run.item(window, objectName="ScrollIncreaseButton", what="the forward scroll button")
    back = run.item(window, objectName="ScrollDecreaseButton", what="the back scroll button")
    assert not run.property(back, "enabled")

    def wholly_inside(tab):
        shown = run.item(window, objectName="documentTabs")
        return tab["x"] >= shown["x"] - 1 and tab["x"] + tab["width"] <= shown["x"] + shown["width"] + 1

    def press_until_off(button, tab_name):
        # One press at a time: each scrolls the strip (eased) before the next.
        for _ in range(30):
            if not run.property(button, "enabled"):
                break
            before = run.property(strip, "contentX")
            run.click(button)
            wait_until(lambda: run.property(strip, "contentX") != before or not run.property(button, "enabled"),
                       what="the tabs to scroll")
        wait_until(lambda: not run.property(button, "enabled"), what="the scroll button to switch off at the end")
        tab = run.item(window, objectName=tab_name, what=f"the tab {tab_name}")
        assert wholly_inside(tab), f"{tab_name} is cut at the end the button reached"

    last = f"documentTab{len(ALL_PLATFORMS)}"  # Steam's tab comes first
    press_until_off(forward, last)
    run.picture(window, "platform-tabs-at-the-end")
    assert run.property(back, "enabled")
    press_until_off(back, "documentTab0")
    run.picture(window, "platform-tabs-at-the-start")
    assert run.property(forward, "enabled")
    assert run.terminate() == 0


def test_enter_opens_a_focused_navigation_item(session):
    run = session.start()
    window = started(run)
    run.main_window()
    settings = run.item(window, objectName="tab:", prefix=True, text="Settings", what="the Settings item")
    # Tab moves the focus along the pane as a person does; Enter then opens the focused item.
    for _ in range(80):
        if run.property(settings, "activeFocus"):
            break
        run.key("Tab", window)
    assert run.property(settings, "activeFocus"), "Tab never reaches the Settings item"
    run.key("Return", window)
    open_page(run, window, title="Settings")
    assert shell(run, window, "currentTitle") == "Settings"
    assert run.terminate() == 0


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_navigation_labels_read_whole_at_the_default_size(session, language):
    session.settings("UISettings", Language=language)
    run = session.start()
    window = started(run)
    run.main_window()
    # Home first, then another page (the back button shows in the title bar): the labels in
    # sight read whole, and those wholly in sight at home stay so.
    whole_at_home = None
    for round_ in ("home", "after-another-page"):
        labels = [i for i in run.find(window, objectName="navLabel") if i.get("text")]
        assert labels, "the pane shows no labels"
        cut = [i["text"] for i in labels if run.property(i, "truncated")]
        assert not cut, f"cut navigation labels ({round_}): {cut}"
        # The labels join a Han word's characters (U+2060) so that a line breaks between words.
        whole = {i["text"].replace("\u2060", "") for i in labels if "shown" not in i}
        if whole_at_home is None:
            whole_at_home = whole
        else:
            assert whole_at_home - whole <= {tabs[2].get("text")}, f"labels pushed out of sight: {whole_at_home - whole}"
        run.picture(window, f"navigation-{language}-{round_}")
        if round_ == "home":
            tabs = [t for t in run.find(window, objectName="tab:", prefix=True) if "shown" not in t]
            run.click(tabs[2])
            wait_until(lambda: shell(run, window, "canGoBack"), what="another page with the back button")
    assert run.terminate() == 0
