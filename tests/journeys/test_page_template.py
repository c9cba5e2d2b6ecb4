# SPDX-License-Identifier: GPL-3.0-or-later
"""The pages of the host and of the library, card idling, bot and account-switching plugins share
one page template: each shows its header (title, and the actions beside or below it) inside the
frame, at the default and at the smallest window, and the library's floating section strip lies
over none of it. In Chinese every one of them reads in Chinese, its header above all."""

import pytest

import world
from harness import wait_until
from shell import english_words, host_page_texts, started

MINIMUM = {"X": 40, "Y": 40, "Width": 528, "Height": 508}

# The tabs whose pages are built on the template, by the start of their object names.
TABS = ("tab:Zentra Dadodev-Welcome", "tab:GameList-", "tab:SteamIdleCard-", "tab:DozevAvevuViveZizi-",
        "tab:GameAccount-", "tab:Zentra Dadodev-Settings", "tab:Zentra Dadodev-About")
# The library's other sections (the first is the tab's own page), by their strip's segments.
SECTIONS = ("segment1", "segment2", "segment3", "segment4")
# The bot program's pages, opened from its console's buttons.
BOT_PAGES = ("openBots", "openSettings")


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
                return found[0]["text"]
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    raise AssertionError(f"no tab {prefix!r} in sight: {names}")


def visit_pages(run, window):
    """Opens every page built on the template in turn; yields a name for each once it is shown."""
    for prefix in TABS:
        name = open_tab(run, window, prefix)
        yield name
        if prefix == "tab:GameList-":
            for segment in SECTIONS:
                run.click(run.item(window, objectName=segment, what=f"the library's {segment}"))
                yield f"{name}-{segment}"
        if prefix == "tab:DozevAvevuViveZizi-":
            for button in BOT_PAGES:
                run.click(run.item(window, objectName=button, what=f"the console's {button}"))
                yield f"{name}-{button}"
                run.click(run.item(window, objectName="backButton", what="the back button"))


@pytest.mark.parametrize("size,language", [("default", None), ("smallest", None), ("default", "zh-Hans")])
def test_every_page_on_the_template_shows_its_header_inside_the_frame(session, size, language):
    # With a Steam folder the library and the account list have content to show; with the bot's
    # executable set its console opens on the console itself.
    session.use(steam=world.SteamFolder(), bot=world.FakeBot())
    if size == "smallest":
        session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM})
    if language:
        session.settings("UISettings", Language=language)
    run = session.start()
    window = started(run)
    titles = set()
    for name in visit_pages(run, window):
        frame = run.item(window, objectName="frame")
        # A page just left may still be in the frame while the new one comes in.
        title = wait_until(lambda: next((t for t in shown_in(run, window, frame, objectName="pageTitle")
                                         if t["text"].strip() and t["text"] not in titles), None),
                           what=f"the header title of {name}")
        titles.add(title["text"])
        # A page coming in slides into place.
        wait_until(lambda: shown_in(run, window, frame, objectName="pageHeader"), what=f"the template header of {name}")
        title = next(t for t in shown_in(run, window, frame, objectName="pageTitle") if t["text"] == title["text"])
        picture = f"{size}-{language or 'en'}-{name}".replace(" ", "_").replace(":", "-")
        run.picture(window, picture)
        right = frame["x"] + frame["width"] + 1
        assert title["x"] + title["width"] <= right, f"{name}: the title runs past the frame: {title}"
        options = shown_in(run, window, frame, objectName="optionsRegion")
        for region in options:
            assert region["x"] >= frame["x"] - 1 and region["x"] + region["width"] <= right, \
                f"{name}: the actions run past the frame: {region}"
        # The library's section strip floats over the page's top right corner, never over its
        # title's text or its actions.
        painted = {**title, "width": run.property(title, "contentWidth")}
        for strip in shown_in(run, window, frame, objectName="sectionTabs"):
            for item in [painted] + options:
                assert not overlap(strip, item), f"the section strip {strip} lies over {item}"
        if language:
            assert not english_words([title["text"]]), f"{name}: the title reads {title['text']!r}"
            # The page's texts settle with its view model's first answers.
            try:
                wait_until(lambda: not english_words(host_page_texts(run, window)), what=f"{name} without English")
            except Exception:
                run.picture(window, f"{picture}-english")
                raise AssertionError(f"{name} shows English: {sorted(english_words(host_page_texts(run, window)))[:20]}")
