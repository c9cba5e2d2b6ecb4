# SPDX-License-Identifier: GPL-3.0-or-later
"""The pages of the host and of the library, card idling, bot, account-switching, web and game
acceleration, user scripts, authenticator and game tools plugins share one page template: each
shows its header (title, and every one of the actions beside or below it) inside the frame, at the
default and at the smallest window, and the library's floating section strip lies
over none of it. In Chinese every one of them reads in Chinese, its header above all. With the
partner's library installed the game accelerator's page shows the partner client's buttons in its
header: they too stay inside the frame, clear of the title and of each other."""

import pytest

import world
from harness import wait_until
from shell import PLUGIN_NAMES, english_words, host_page_texts, started
from test_tool_pages_in_chinese import NAMES as TOOL_NAMES

MINIMUM = {"X": 40, "Y": 40, "Width": 528, "Height": 508}

# The tabs whose pages are built on the template, by the start of their object names.
TABS = ("tab:Zentra Dadodev-Welcome", "tab:GameList-", "tab:SteamIdleCard-", "tab:DozevAvevuViveZizi-",
        "tab:GameAccount-", "tab:Accelerator-CommunityFix", "tab:Accelerator-GameAccelerator",
        "tab:Authenticator-", "tab:GameTools-", "tab:Zentra Dadodev-Settings", "tab:Zentra Dadodev-About")
# Names that read the same in every language: the host's and the tool pages' (user scripts
# markets, file kinds, systems).
NAMES = PLUGIN_NAMES | TOOL_NAMES
# The library's other sections (the first is the tab's own page), by their strip's segments.
SECTIONS = ("segment1", "segment2", "segment3", "segment4")
# Items of the pages' own content that must stay inside the frame at every size.
CONTENT_ROWS = ("loginNew", "familySharing", "refresh", "emptyText")
# The bot program's pages, opened from its console's buttons.
BOT_PAGES = ("openBots", "openSettings")


def overlap(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def within(item, area):
    return (area["x"] - 0.5 <= item["x"] and item["x"] + item["width"] <= area["x"] + area["width"] + 0.5
            and area["y"] - 0.5 <= item["y"] and item["y"] + item["height"] <= area["y"] + area["height"] + 0.5)


def shown_in(run, window, frame, **query):
    return [i for i in run.find(window, **query) if "shown" not in i and i["width"] > 0
            and frame["x"] <= i["x"] < frame["x"] + frame["width"]]


def drawn_in(run, window, frame, **query):
    """The items drawn for the page in the frame, whether in sight or cut off by the frame's edge:
    those that start inside it (a page just left may still slide out beside it)."""
    return [i for i in run.find(window, drawn=True, **query)
            if frame["x"] - 1 <= i["x"] < frame["x"] + frame["width"]]


def open_tab(run, window, prefix, text=None):
    for direction in ("navScrollDown", "navScrollUp"):
        for _ in range(20):
            found = [t for t in run.find(window) if t["objectName"].startswith(prefix) and "shown" not in t
                     and (text is None or t["text"] == text)]
            if found:
                run.click(found[0])
                return found[0]["text"]
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    raise AssertionError(f"no tab {text or prefix!r} in sight: {names}")


def visit_pages(run, window):
    """Opens every page built on the template in turn; yields a name for each once it is shown."""
    for prefix in TABS:
        name = open_tab(run, window, prefix)
        yield name
        if prefix == "tab:GameList-":
            for segment in SECTIONS:
                run.click(run.item(window, objectName=segment, what=f"the library's {segment}"))
                yield f"{name}-{segment}"
        if prefix == "tab:Accelerator-CommunityFix":
            # The frame's second tab: the user scripts.
            run.click(run.item(window, objectName="frameTab1", what="the user scripts tab"))
            yield f"{name}-userscripts"
        if prefix == "tab:DozevAvevuViveZizi-":
            for button in BOT_PAGES:
                run.click(run.item(window, objectName=button, what=f"the console's {button}"))
                yield f"{name}-{button}"
                run.click(run.item(window, objectName="backButton", what="the back button"))


def settled(run, window, frame):
    """The page's action regions (a page may have none) once they stand still: two looks alike;
    else None."""
    def look():
        regions = drawn_in(run, window, frame, objectName="optionsRegion")
        return regions, [(r["x"], r["y"], r["width"], r["height"]) for r in regions]
    first, second = look(), look()
    return (first[0],) if first[1] == second[1] else None


@pytest.mark.parametrize("size,language", [("default", None), ("smallest", None), ("default", "zh-Hans"),
                                           ("smallest", "zh-Hans")])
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
        title = wait_until(lambda: next((t for t in drawn_in(run, window, frame, objectName="pageTitle")
                                         if t["text"].strip() and t["text"] not in titles), None),
                           what=f"the header title of {name}")
        titles.add(title["text"])
        # A page coming in slides into place, and its actions fade in where the layout puts them.
        wait_until(lambda: shown_in(run, window, frame, objectName="pageHeader"), what=f"the template header of {name}")
        options, = wait_until(lambda: settled(run, window, frame), what=f"the header of {name} at rest")
        title = next(t for t in drawn_in(run, window, frame, objectName="pageTitle") if t["text"] == title["text"])
        picture = f"{size}-{language or 'en'}-{name}".replace(" ", "_").replace(":", "-")
        run.picture(window, picture)
        left, right = frame["x"] - 1, frame["x"] + frame["width"] + 1
        assert left <= title["x"] and title["x"] + title["width"] <= right, f"{name}: the title runs past the frame: {title}"
        for region in options:
            assert region["x"] >= left and region["x"] + region["width"] <= right, \
                f"{name}: the actions run past the frame: {region}"
            # A row that cannot shrink to the room it is given runs out of it: each of its
            # parts, drawn whether the frame cuts it off or not, lies inside the frame.
            for part in run.find(window, within=region["id"], drawn=True):
                assert part["x"] >= left and part["x"] + part["width"] <= right, \
                    f"{name}: an action runs past the frame: {part} (of {region})"
        # The page's own rows of buttons and its words take more lines rather than run past the
        # frame (the account switching page's action bar and its empty list).
        for part in (i for object_name in CONTENT_ROWS for i in drawn_in(run, window, frame, objectName=object_name)
                     if i["width"] > 0):
            assert part["x"] >= left and part["x"] + part["width"] <= right, \
                f"{name}: {part['objectName']} runs past the frame: {part}"
        # The library's section strip floats over the page's top right corner, never over its
        # title's text or its actions.
        painted = {**title, "width": run.property(title, "contentWidth")}
        for strip in shown_in(run, window, frame, objectName="sectionTabs"):
            for item in [painted] + options:
                assert not overlap(strip, item), f"the section strip {strip} lies over {item}"
        if language:
            assert not english_words([title["text"]], NAMES), f"{name}: the title reads {title['text']!r}"
            # The page's texts settle with its view model's first answers.
            try:
                wait_until(lambda: not english_words(host_page_texts(run, window), NAMES), what=f"{name} without English")
            except Exception:
                run.picture(window, f"{picture}-english")
                raise AssertionError(f"{name} shows English: {sorted(english_words(host_page_texts(run, window), NAMES))[:20]}")


# The game accelerator page's header with the partner's library: the partner client's buttons,
# by their object names and captions.
PARTNER_ACTIONS = {"showPartnerClient": "Show Zentra Accelerator",
                   "installPartnerClient": "Install the Zentra Accelerator plugin"}
# The template keeps its details and its actions this far from the frame's edges.
MARGIN = 20


def painted(run, text):
    """The part of a text item its letters take, as laid out by its alignment."""
    width = run.property(text, "contentWidth")
    alignment = run.property(text, "effectiveHorizontalAlignment")
    left = text["x"] + {2: text["width"] - width, 4: (text["width"] - width) / 2}.get(alignment, 0)
    return {**text, "x": left, "width": width}


@pytest.mark.alone  # the fake partner library is linked into the build's own folder
@pytest.mark.parametrize("size,expected", [("default", (960, 680)), ("smallest", (528, 508))])
def test_the_game_page_header_with_the_partner_client_buttons_fits_the_frame(session, size, expected):
    partner = world.FakePartner().start()
    try:
        session.use(partner=partner)
        if size == "smallest":
            session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM})
        run = session.start()
        window = started(run)
        window = wait_until(lambda: next((w for w in run.windows() if w["id"] == window["id"]
                                          and (w["width"], w["height"]) == expected), None),
                            what=f"the main window at {expected}")
        open_tab(run, window, "tab:", text="Game Acceleration")
        frame = run.item(window, objectName="frame")

        def header():
            title = [t for t in shown_in(run, window, frame, objectName="pageTitle") if t["text"] == "Game Acceleration"]
            # Wherever they are: one run past the frame is cut by it.
            actions = {name: [a for a in run.find(window, objectName=name) if a["width"] > 0] for name in PARTNER_ACTIONS}
            if len(title) != 1 or not all(len(found) == 1 for found in actions.values()):
                return None
            return title[0], {name: found[0] for name, found in actions.items()}

        # The page slides in, and the actions fade in where the layout puts them: the header once
        # it stands still.
        seen = []

        def settled():
            found = header()
            seen.append(found and [(i["x"], i["y"], i["width"], i["height"]) for i in [found[0], *found[1].values()]])
            return found if found and len(seen) > 2 and seen[-1] == seen[-2] == seen[-3] else None

        title, actions = wait_until(settled, what="the game page's header with the partner client's buttons")
        run.picture(window, f"{size}-game-page-header")
        left, right = frame["x"], frame["x"] + frame["width"]
        title = painted(run, title)
        assert left + MARGIN - 1 <= title["x"] and title["x"] + title["width"] <= right - MARGIN + 1, \
            f"{size}: the title {title} is not inside the frame {frame} with its margin"
        for name, action in actions.items():
            assert left + MARGIN - 1 <= action["x"] and action["x"] + action["width"] <= right - MARGIN + 1, \
                f"{size}: {name} is not inside the frame {frame} with its margin: {action}"
            assert not overlap(title, action), f"{size}: {name} {action} lies over the title {title}"
            caption = [c for c in run.find(window, text=PARTNER_ACTIONS[name])
                       if c["className"] == "QQuickText" and within(c, action)]
            assert len(caption) == 1, f"{size}: {name} does not show its caption whole or cut: {caption}"
            letters = painted(run, caption[0])
            assert within(letters, action), f"{size}: {name}'s caption {letters} runs out of it {action}"
        first, second = actions.values()
        assert not overlap(first, second), f"{size}: the partner client's buttons overlap: {first} {second}"
    finally:
        partner.stop()
