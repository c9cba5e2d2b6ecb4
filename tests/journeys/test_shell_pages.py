# SPDX-License-Identifier: GPL-3.0-or-later
"""What a person sees of the shell and the host's own pages: every tab reachable at the smallest
window, a general setting saved and taking effect, a language change leaving no English on the
host's pages, the Home page's empty and failure states, and what the update check of the About
page says."""

import world
from harness import STEP_TIMEOUT, wait_until
from shell import (NAMES, click_tab, english_words, host_page_texts, open_home, open_page, shell, started,
                   started_in_the_tray)

MINIMUM = {"X": 40, "Y": 40, "Width": 528, "Height": 508}


ROWS = {"languageRow", "fontRow", "customAccent"}


def overlap(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def visible_in(item, area):
    centre = item["y"] + item["height"] / 2
    return area["y"] <= centre <= area["y"] + area["height"]


def bring_into_sight(run, window, name, limit=20):
    """Scrolls the tab pane with its arrows (down first, then up) until the tab is wholly shown."""
    for direction in ("navScrollDown", "navScrollUp"):
        for _ in range(limit):
            scroller = run.item(window, objectName="menuTabScroller")
            # A footer tab lies below the scrolling pane and is always in sight.
            found = [t for t in run.find(window, objectName=name) if "shown" not in t
                     and (visible_in(t, scroller) or t["y"] >= scroller["y"] + scroller["height"])]
            if found:
                return found[0]
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
    raise AssertionError(f"the tab {name} never came into sight")


def clipped(item, area):
    """The part of the item that the area shows (none when nothing of it is in the area)."""
    left, top = max(item["x"], area["x"]), max(item["y"], area["y"])
    right = min(item["x"] + item["width"], area["x"] + area["width"])
    bottom = min(item["y"] + item["height"], area["y"] + area["height"])
    if right <= left or bottom <= top:
        return None
    return {**item, "x": left, "y": top, "width": right - left, "height": bottom - top}


def check_navigation_fits(run, window, picture):
    """The tabs in sight, those of the footer among them, lie each on its own place inside the
    navigation pane: none lies on another, and the scrolling tabs end above the footer."""
    scroller = run.item(window, objectName="menuTabScroller")
    footer = run.item(window, objectName="footerTabs")
    tabs = [t for t in run.find(window) if t["objectName"].startswith("tab:") and "shown" not in t]
    footer_tabs = [t for t in tabs if t["y"] >= scroller["y"] + scroller["height"]]
    menu_tabs = [c for c in (clipped(t, scroller) for t in tabs if t not in footer_tabs) if c]
    problems = []
    if footer_tabs and scroller["y"] + scroller["height"] > footer["y"]:
        problems.append(f"the scrolling tabs reach into the footer: {scroller} {footer}")
    # A scrolling tab shows whole or not at all: never the top of its icon under the arrow.
    whole = {t["id"]: t["height"] for t in tabs}
    problems += [f"{c['text']!r} shows {c['height']} of {whole[c['id']]} px" for c in menu_tabs
                 if c["height"] < whole[c["id"]] - 1]
    placed = menu_tabs + footer_tabs
    for i, a in enumerate(placed):
        if a["x"] < scroller["x"] - 1 or a["x"] + a["width"] > scroller["x"] + scroller["width"] + 1:
            problems.append(f"{a['text']!r} lies outside the navigation pane: {a}")
        problems += [f"{a['text']!r} lies on {b['text']!r}: {a} {b}" for b in placed[i + 1:] if overlap(a, b)]
    if problems:
        run.picture(window, picture)
        raise AssertionError("\n".join(problems))
    return menu_tabs, footer_tabs


def open_every_tab(run, window, tabs):
    """Brings each tab into sight, clicks it and waits for its page; the navigation fits at each
    step of the scrolling."""
    for tab in tabs:
        tab = bring_into_sight(run, window, tab["objectName"])
        check_navigation_fits(run, window, f"navigation-overlap-{tab['objectName'][4:]}")
        run.click(tab)
        open_page(run, window, title=tab["text"])


def test_every_tab_is_reachable_at_the_default_window(session):
    run = session.start()
    window = started(run)
    tabs = [t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    menu_tabs, footer_tabs = check_navigation_fits(run, window, "default-window-overlap")
    assert footer_tabs and menu_tabs, tabs
    run.picture(window, "default-window")
    open_every_tab(run, window, tabs)


def test_every_tab_is_reachable_at_the_smallest_window(session):
    session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM})
    run = session.start()
    window = started(run)
    assert window["width"] <= MINIMUM["Width"] + 2 and window["height"] <= MINIMUM["Height"] + 2, window
    scroller = run.item(window, objectName="menuTabScroller", what="the menu tabs")
    tabs = [t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    hidden = [t for t in tabs if "shown" in t or not visible_in(t, scroller)]
    run.picture(window, "smallest-window")
    if hidden:
        # Some tabs lie beyond the pane: an arrow says so, and a click on it brings them in.
        hint = run.item(window, objectName="navScrollDown", what="the hint that more tabs lie below")
        run.click(hint)
        run.picture(window, "smallest-window-scrolled")
        wait_until(lambda: run.find(window, objectName="navScrollUp"), what="the hint that tabs lie above")
    open_every_tab(run, window, tabs)
    # The two Steam tabs read differently where a person reads them.
    names = [t["text"] for t in tabs]
    steam = [n for n in names if n.startswith("Steam")]
    assert len(set(steam)) == len(steam), names
    # Settings and About fit the smallest window: nothing of them runs past the page frame's width.
    frame = run.item(window, objectName="frame")
    for title in ("Settings", "About"):
        footer = next(t for t in run.find(window) if t["objectName"].startswith("tab:") and t["text"] == title)
        run.click(footer)
        open_page(run, window, title=title)
        run.picture(window, f"smallest-{title.lower()}")
        wide = [i for i in run.find(window) if i["text"] and "shown" not in i and i["x"] >= frame["x"]
                and i["x"] + i["width"] > frame["x"] + frame["width"] + 1]
        assert not wide, f"{title} runs past the window: {[(i['text'], i['x'], i['width']) for i in wide[:5]]}"
    # On the narrow Settings page a wrapped description stays inside its own row.
    click_tab(run, window, "Settings")
    page = run.item(window, objectName="settingsPage")
    # One notch at a time (a notch of three would pass it): the font row lies below the language row.
    for _ in range(6):
        if [i for i in run.find(window, objectName="fontRow") if "shown" not in i]:
            break
        run.wheel(page, 1)
    else:
        raise AssertionError("the font row never came into sight")
    items = [i for i in run.find(window) if "shown" not in i]
    rows = {i["objectName"]: i for i in items if (i["objectName"] in ROWS or i["objectName"].startswith("setting:"))
            and not i["objectName"].endswith(":description")}
    for description in (i for i in items if i["objectName"].endswith(":description") and i["text"]):
        own = description["objectName"][:-len(":description")]
        # What the text paints, which a layout may have given too little height.
        description = {**description, "height": max(description["height"], run.property(description, "contentHeight"))}
        for name, row in rows.items():
            if name != own and overlap(description, row):
                run.picture(window, "smallest-settings-overlap")
                raise AssertionError(f"the description of {own} runs into {name}: {description} {row}")


def test_a_general_setting_is_saved_and_the_tray_icon_follows_it(session):
    session.tray()
    run = session.start()
    window = started(run)
    wait_until(lambda: session.tray_icons(), what="the tray icon")
    click_tab(run, window, "Settings")
    page = run.item(window, objectName="pluginPage")
    switch = run.scroll_to(window, page, "the tray icon switch", objectName="switch:TrayIcon")
    assert switch["checked"], switch
    run.click(switch)
    wait_until(lambda: session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("TrayIcon") is False,
               what="the tray icon switch to be stored")
    wait_until(lambda: not session.tray_icons(), what="the tray icon to go at once")
    run.picture(window, "tray-icon-off")
    # A choice that applies only at the next start says so.
    statistics = run.item(window, objectName="setting:SendUsageStatistics:description", hidden=True)
    assert statistics["text"] == "Takes effect at the next start.", statistics


def english_leftovers(texts):
    """Texts of Latin letters only that are not names or addresses."""
    left = []
    for text in texts:
        if text in NAMES or "://" in text or text.startswith("#") or any(ord(c) > 0x2e7f for c in text):
            continue
        if any(c.isalpha() for c in text) and not any(n in text for n in NAMES | {"Linux", "Qt"}):
            left.append(text)
    return left


def test_after_a_language_change_the_host_pages_show_no_english(session):
    session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = started(run)
    for title in ("设置", "关于"):
        click_tab(run, window, title)
        texts = host_page_texts(run, window)
        run.picture(window, f"chinese-{title}")
        left = english_leftovers(texts)
        assert not left, f"{title} shows English: {sorted(left)[:20]}"


def test_after_a_language_change_the_plugin_pages_show_no_english(session):
    # With a Steam folder the library and the account list have content to show.
    session.use(steam=world.SteamFolder())
    session.settings("UISettings", Language="zh-Hans")
    run = session.start()
    window = started(run)
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    for plugin in ("GameAccount", "GameList", "SteamIdleCard", "DozevAvevuViveZizi"):
        name = next(n for n in names if n.startswith(f"tab:{plugin}-"))
        run.click(bring_into_sight(run, window, name))
        frame = run.item(window, objectName="frame")
        wait_until(lambda: [i for i in run.find(window) if i["text"].strip() and inside_frame(i, frame)],
                   what=f"the page of {plugin}")
        # The page's texts settle with the view model's first answer (the Steam account list,
        # the badges).
        try:
            wait_until(lambda: not english_words(host_page_texts(run, window)), what=f"{plugin} without English")
        except Exception:
            run.picture(window, f"chinese-{plugin}-english")
            raise AssertionError(f"{plugin} shows English: {sorted(english_words(host_page_texts(run, window)))[:20]}")
        run.picture(window, f"chinese-{plugin}")


def inside_frame(item, frame):
    return "shown" not in item and frame["x"] <= item["x"] < frame["x"] + frame["width"]


def test_home_says_when_the_service_has_no_articles_or_cannot_be_reached(session):
    scenario = world.service.default_scenario()
    scenario["articles"] = []
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        home = run.item(window, objectName="tab:Zentra Dadodev-Welcome")
        run.click(home)
        open_page(run, window, page="HomePage")
        message = run.item(window, objectName="articlesMessage", what="the articles' empty state")
        assert message["text"] == "There are no articles yet.", message
        run.picture(window, "home-empty")
        assert run.terminate() == 0
    # The service is gone: the card says it cannot be reached and offers a retry.
    again = session.start(name="unreachable")
    window = started(again)
    again.click(again.item(window, objectName="tab:Zentra Dadodev-Welcome"))
    open_page(again, window, page="HomePage")
    message = wait_until(lambda: next((m for m in again.find(window, objectName="articlesMessage")
                                       if m["text"].startswith("The articles cannot be loaded")), None),
                         what="the articles' failure state")
    assert again.find(window, objectName="articlesRetry"), "no retry next to the failure"
    again.picture(window, "home-unreachable")
    assert message


def test_home_shows_the_articles_of_the_service(session):
    with world.GameService() as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        open_home(run, window)
        run.item(window, text="World article", what="the service's article")
        run.picture(window, "home-articles")


def test_the_update_check_says_what_it_found(session):
    run = session.start()
    window = started(run)
    click_tab(run, window, "About")
    assert shell(run, window, "currentPage") == "AboutPage"
    assert not run.find(window, text="Rate and review"), "a Windows Store link on Linux"
    run.click_text("Check for updates", window)
    said = run.item(text="No update service is configured", contains=True, what="what the check found")
    run.picture(window, "update-check-no-service")
    assert said


def test_an_update_found_while_in_the_tray_is_offered_when_the_window_opens(session):
    scenario = world.service.default_scenario()
    scenario["update"] = {"Id": "b0000000-0000-4000-8000-000000000099", "Version": "99.0.0.0",
                          "ReleaseNote": "Starts faster.", "DisableAutomateUpdate": True, "Downloads": []}
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=True)
        # Started at logon, to the tray: the update check finds the version with no window to ask in.
        first = started_in_the_tray(session)
        wait_until(lambda: any(r.route.startswith("/basic/versions/") for r in service.requests()),
                   what="the update check")
        # The person opens the window: the new version is offered there.
        second = session.start(automation=False, name="second")
        assert second.wait() == 0, second.stderr()
        shown = first.main_window()
        # The offer is a dialog of the main window, titled with the version.
        first.item(text="Zentra Dadodev v99.0.0.0 version update", what="the new-version offer", timeout=120)
        first.picture(shown, "update-offered-on-opening")


def activations(telemetry):
    """The "PageName" of each "PageActivation" the usage statistics took, in order."""
    return [p.get("PageName") for name, p in telemetry.events() if name == "PageActivation"]


def page_name(tab):
    """The name a tab's page is counted under: what the tab reads, but the bot console's is the
    bot's short name."""
    return "VUZ" if tab["objectName"].endswith("-DozevAvevuViveZizi") else tab["text"]


def test_every_tab_opened_is_counted_once_under_the_name_it_reads(session):
    """With usage statistics on, showing a tab's page (the host's or a plugin's) is one
    "PageActivation" named as the tab reads; a page shown again is counted again. The start
    page's first showing, which comes while the telemetry is still starting, counts too."""
    with world.Telemetry() as telemetry:
        session.use(telemetry=telemetry)
        run = session.start()
        window = started(run)
        tabs = [t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
        plugin_tabs = [page_name(t) for t in tabs if not t["objectName"].startswith("tab:Zentra Dadodev-")]
        assert len(plugin_tabs) >= 5, [t["text"] for t in tabs]
        # Every tab after the start page, the first plugin tab once more, and back to the start.
        for tab in tabs[1:] + tabs[1:2] + tabs[:1]:
            tab = bring_into_sight(run, window, tab["objectName"])
            run.click(tab)
            open_page(run, window, title=tab["text"])
        again = page_name(tabs[1])
        home = page_name(tabs[0])

        def counted():
            names = activations(telemetry)
            return names if (all(page_name(t) in names for t in tabs) and names.count(again) >= 2
                             and names.count(home) >= 2) else None

        names = wait_until(counted, 2 * STEP_TIMEOUT, "the page activations to reach the usage statistics")
        assert telemetry.secrets() == {world.Telemetry.secret}
        for name in plugin_tabs:
            assert names.count(name) == (2 if name == again else 1), (name, names)
        assert names.count(home) == 2 and names[0] == home and names[-1] == home, names


def test_with_usage_statistics_off_no_tab_opened_is_counted(session):
    """Tabs opened while usage statistics are off are counted nowhere, not even once they are
    switched on again: the next start counts only what it shows."""
    with world.Telemetry(usage_statistics=False) as telemetry:
        session.use(telemetry=telemetry)
        run = session.start()
        window = started(run)
        tabs = [t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
        for tab in tabs:
            tab = bring_into_sight(run, window, tab["objectName"])
            run.click(tab)
            open_page(run, window, title=tab["text"])
        assert run.terminate() == 0
        # Switched on for the next start: what it shows is all that arrives.
        session.settings("TelemetrySettings", SendUsageStatistics=True)
        run = session.start()
        window = started(run)
        chosen = tabs[1]
        run.click(bring_into_sight(run, window, chosen["objectName"]))
        open_page(run, window, title=chosen["text"])

        def arrived():
            names = activations(telemetry)
            return names if page_name(chosen) in names else None

        names = wait_until(arrived, 2 * STEP_TIMEOUT, "the activation of the tab opened after the switch")
        # The first run counted nothing; this one its start page and the tab opened.
        assert sorted(names) == sorted([page_name(tabs[0]), page_name(chosen)]), names


def test_a_start_page_below_the_fold_shows_its_tab_whole_and_marked(session):
    session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM})
    run = session.start()
    window = started(run)
    plugin_tabs = sorted((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                          and not t["objectName"].startswith("tab:Zentra Dadodev-")), key=lambda t: t["y"])
    last = plugin_tabs[-1]
    scroller = run.item(window, objectName="menuTabScroller")
    assert not visible_in(last, scroller), f"{last['text']!r} is in sight at the smallest window already"
    assert run.terminate() == 0

    # The last tab's page opens at start: its tab is scrolled into sight, whole, and marked.
    session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM},
                     StartDefaultPageName=last["objectName"][len("tab:"):])
    again = session.start(name="below-the-fold")
    window = started(again)

    def shown_whole():
        area = again.item(window, objectName="menuTabScroller")
        tab = next(iter(again.find(window, objectName=last["objectName"])), None)
        return tab if tab and tab["y"] >= area["y"] - 1 and tab["y"] + tab["height"] <= area["y"] + area["height"] + 1 \
            else None
    tab = wait_until(shown_whole, what=f"the tab {last['text']!r} whole in the pane")
    assert again.property(tab, "selected") is True, tab
    again.picture(window, "start-page-below-the-fold")
    check_navigation_fits(again, window, "start-page-below-the-fold-overlap")
    assert again.terminate() == 0
