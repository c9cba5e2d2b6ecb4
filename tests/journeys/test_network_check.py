# SPDX-License-Identifier: GPL-3.0-or-later
"""The network check as a person runs it: on the routing page's diagnostics tab the IPv6 card's
Test asks the address echo, and its two rows, the support and the address, read as two lines,
each label beside its own value and the address whole on its line, at the default size and in the
smallest window, in English and in Chinese; the speed test's title, beside the card's widest
actions, keeps its words whole."""

import pytest

import world
from world.service import default_scenario
from harness import JourneyError, wait_until
from shell import chinese, click_tab

ADDRESS = "2001:db8:85a3::8a2e:370:7334"
# The address as its row draws it: a chance to break after each colon, and nowhere else.
SHOWN_ADDRESS = ADDRESS.replace(":", ":\u200b")
SMALLEST = {"X": 40, "Y": 40, "Width": 528, "Height": 508}
TEXTS = {
    "en": {"tab": "Network routing", "diagnostics": "Network diagnostics", "support": "Support status",
           "address": "IPv6 address", "supported": "IPv6 access is supported", "speed": "Upstream speed test"},
    "zh-Hans": {"tab": chinese("CommunityFix"), "diagnostics": chinese("L10nAccel_055"),
                "support": chinese("L10nAccel_032"), "address": chinese("L10nAccel_035"),
                "supported": chinese("L10nAccel_033"), "speed": chinese("L10nAccel_SpeedTest")},
}


def _scroll_down_to(run, window, check, what, **query):
    """Turns the wheel a notch at a time over the network check's left margin (beside its cards'
    own lists, which would take the turn) until an item that matches is wholly in sight."""
    point = {"x": check["x"] + 6, "y": check["y"] + check["height"] / 2}
    for _ in range(80):
        found = [item for item in run.find(window, **query) if "shown" not in item]
        if found:
            return found[0]
        flickable = run.call("wheel", window=window["id"], steps=1, **point).get("flickable")
        if flickable is None:
            break
        wait_until(lambda: run.call("property", item=flickable, name="moving")["value"] is False,
                   what="the scrolling to stop")
        if run.call("property", item=flickable, name="atYEnd")["value"]:
            found = [item for item in run.find(window, **query) if "shown" not in item]
            if found:
                return found[0]
            break
    raise JourneyError(f"no {what} came into sight")


def _ink(run, item):
    """Where the text's lines lie: its box's top and left, its lines' height."""
    return item["y"], item["y"] + run.property(item, "contentHeight")


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
@pytest.mark.parametrize("size", ["default", "smallest"])
def test_the_ipv6_card_reads_as_two_rows_after_its_test(session, tmp_path, language, size):
    echo = tmp_path / "myip6"
    echo.write_text(ADDRESS + "\n")
    scenario = default_scenario()
    scenario["files"] = {"/myip6": str(echo)}
    texts = TEXTS[language]
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("WebServiceSettings", MyIPv6Url=service.url + "/myip6")
        ui = {"Language": language}
        if size == "smallest":
            ui["WindowSizePositions"] = {"MainWindow": SMALLEST}
        session.settings("UISettings", **ui)
        run = session.start()
        window = run.main_window()
        if size == "smallest":
            assert (window["width"], window["height"]) == (528, 508), window
        click_tab(run, window, texts["tab"])
        run.click_text(texts["diagnostics"], window)
        # The tab's page slides in; it is read where it comes to rest.
        carousel = run.item(window, objectName="AcceleratorCarousel")
        wait_until(lambda: run.property(carousel, "sliding") is False, what="the diagnostics to slide in")
        check = run.item(window, objectName="networkCheck", what="the network check")
        # The speed test's card, whose actions leave its title the least room: its words whole.
        title = _scroll_down_to(run, window, check, "the speed test's title", objectName="sectionTitle",
                                text=texts["speed"])
        assert run.property(title, "lineCount") <= len(title["text"].split()), title
        # The card whole in sight (the check at the start filled it), then its Test again.
        _scroll_down_to(run, window, check, "the IPv6 address", text=SHOWN_ADDRESS)
        run.click(run.item(window, objectName="IPv6CheckButton", what="the IPv6 card's Test"))
        wait_until(lambda: run.find(window, text=texts["supported"]) and run.find(window, text=SHOWN_ADDRESS),
                   what="the IPv6 test's answer")
        run.picture(window, f"ipv6-card-{size}-{language}")

        # Each label on the line of its own value, the address row below the support row.
        rows = []
        for label, value in ((texts["support"], texts["supported"]), (texts["address"], SHOWN_ADDRESS)):
            label_item = run.item(window, text=label)
            value_item = run.item(window, text=value)
            spans = [_ink(run, label_item), _ink(run, value_item)]
            top, bottom = min(s[0] for s in spans), max(s[1] for s in spans)
            # Beside each other: the two overlap in height.
            assert spans[0][0] < spans[1][1] and spans[1][0] < spans[0][1], (label, spans)
            rows.append((top, bottom))
        assert rows[0][1] <= rows[1][0] + 0.5, rows
        # The label's column gives way: the address reads on one line, even in the smallest window.
        assert run.property(run.item(window, text=SHOWN_ADDRESS), "lineCount") == 1

        assert run.terminate() == 0, run.stderr()
