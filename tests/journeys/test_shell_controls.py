# SPDX-License-Identifier: GPL-3.0-or-later
"""The shared controls where a person meets them: the library's segmented section strip marks the
chosen section with its pill, an empty library says so with its empty-state picture, and a task
dialog keeps its details behind "More information" until they are asked for. The host's pages come back
whole after they were left (their view models are let go and rebuilt)."""

import world
from harness import wait_until
from shell import click_tab, open_page, started


def open_library(session, steam):
    session.use(steam=steam)
    run = session.start()
    window = started(run)
    tab = next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                and t["text"] in ("Game list", "Library", "Games")), None)
    assert tab, [t["text"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    return run, window


def pill_opacities(run, window):
    strip = run.item(window, objectName="sectionTabs", what="the section strip")
    pills = [p for p in run.find(window, objectName="segmentPill", hidden=True)
             if strip["x"] <= p["x"] <= strip["x"] + strip["width"] and strip["y"] <= p["y"] <= strip["y"] + strip["height"]]
    return [round(run.property(p, "opacity")) for p in sorted(pills, key=lambda p: p["x"])]


def test_the_section_strip_marks_the_chosen_section(session):
    run, window = open_library(session, world.SteamFolder())
    run.item(window, text="World Strike", what="World Strike in the library")
    wait_until(lambda: pill_opacities(run, window)[:2] == [1, 0], what="the pill under the library section")
    run.picture(window, "library-section")
    run.click(run.item(window, objectName="segment1", what="the Download section"))
    wait_until(lambda: pill_opacities(run, window)[:2] == [0, 1], what="the pill under the download section")
    assert sum(pill_opacities(run, window)) == 1, "one section is marked"
    run.picture(window, "download-section")


def test_an_empty_library_shows_its_empty_state(session):
    run, window = open_library(session, world.SteamFolder(apps=[]))
    run.item(window, objectName="contentNoResult", what="the empty state of the library")
    run.item(window, text="No game data retrieved", what="the empty-state message")
    assert not [i for i in run.find(window, objectName="contentLoading")], "no ring once the list is read"
    run.picture(window, "empty-library")


def test_a_task_dialog_keeps_its_details_behind_more_information(session):
    run = session.start(env={"LUMORA_SAMPLE_DIALOG": "hosts"})
    window = started(run)
    run.item(window, objectName="taskDialog", what="the hosts-file reset question")
    button = run.item(window, objectName="dialogMoreDetailsButton", what="the more-details button")
    assert button["text"] == "More information", button
    assert not run.find(window, objectName="dialogFooterText"), "the details wait behind the button"
    run.picture(window, "details-closed")
    run.click(button)
    footer = run.item(window, objectName="dialogFooterText", what="the details")
    assert "/etc/hosts.lmr.bak" in footer["text"], footer["text"]
    assert run.item(window, objectName="dialogMoreDetailsButton")["text"] == "Retract"
    run.picture(window, "details-open")
    run.click(run.item(window, objectName="dialogMoreDetailsButton"))
    run.gone(window, objectName="dialogFooterText", what="the details closed again")
    assert run.item(window, objectName="dialogMoreDetailsButton")["text"] == "More information"


def test_host_pages_left_and_shown_again_come_back_whole(session):
    run = session.start()
    window = started(run)
    for _ in range(2):
        for title in ("Settings", "About"):
            click_tab(run, window, title)
            run.item(window, text=title, what=f"the {title} page's title")
        click_tab(run, window, "Settings")
        switch = run.scroll_to(window, run.item(window, objectName="pluginPage"), "the tray icon switch",
                               objectName="switch:TrayIcon")
        assert switch["checked"], switch
        run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome", what="the home tab"))
        open_page(run, window, page="HomePage")
    assert run.running(), "the program still runs"
    run.picture(window, "home-after-the-round")
