# SPDX-License-Identifier: GPL-3.0-or-later
"""The pages of the host and of the library, card idling, bot and account-switching plugins share
one page template: each shows its header (title, and the actions beside or below it) inside the
frame, at the default and at the smallest window, and the library's floating section strip lies
over none of it."""

import pytest

import world
from harness import wait_until
from shell import started

MINIMUM = {"X": 40, "Y": 40, "Width": 528, "Height": 508}

# The tabs whose pages are built on the template, by the start of their object names.
TABS = ("tab:Zentra Dadodev-Welcome", "tab:GameList-", "tab:SteamIdleCard-", "tab:DozevAvevuViveZizi-",
        "tab:GameAccount-", "tab:Zentra Dadodev-About")


def overlap(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def shown_in(run, window, frame, **query):
    return [i for i in run.find(window, **query) if "shown" not in i and i["width"] > 0
            and frame["x"] <= i["x"] < frame["x"] + frame["width"]]


def open_tab(run, window, prefix):
    for direction in ("navScrollDown", "navScrollUp"):
        for _ in range(20):
            found = [t for t in run.find(window) if t["objectName"].startswith(prefix) and "shown" not in t]
            if found:
                run.click(found[0])
                return found[0]
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    raise AssertionError(f"no tab {prefix!r} in sight: {names}")


@pytest.mark.parametrize("size", ["default", "smallest"])
def test_every_converted_page_shows_the_template_header_inside_the_frame(session, size):
    session.use(steam=world.SteamFolder())
    if size == "smallest":
        session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM})
    run = session.start()
    window = started(run)
    for prefix in TABS:
        tab = open_tab(run, window, prefix)
        frame = run.item(window, objectName="frame")
        title = wait_until(lambda: next((t for t in shown_in(run, window, frame, objectName="pageTitle")
                                         if t["text"].strip()), None), what=f"the header title of {tab['text']}")
        run.picture(window, f"{size}-{prefix.strip('-:').replace(' ', '_').replace(':', '-')}")
        right = frame["x"] + frame["width"] + 1
        assert title["x"] + title["width"] <= right, f"{tab['text']}: the title runs past the frame: {title}"
        header = shown_in(run, window, frame, objectName="pageHeader")
        assert header, f"{tab['text']} has no template header"
        options = shown_in(run, window, frame, objectName="optionsRegion")
        for region in options:
            assert region["x"] >= frame["x"] - 1 and region["x"] + region["width"] <= right, \
                f"{tab['text']}: the actions run past the frame: {region}"
        # The library's section strip floats over the page's top right corner, never over its
        # title or actions.
        for strip in shown_in(run, window, frame, objectName="sectionTabs"):
            for item in [title] + options:
                assert not overlap(strip, item), f"the section strip {strip} lies over {item}"
