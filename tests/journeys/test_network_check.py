# SPDX-License-Identifier: GPL-3.0-or-later
"""The network check as a person runs it: on the routing page's diagnostics tab the IPv6 card's
Test asks the address echo, and its two rows, the support and the address, read as two lines,
each label beside its own value, at the default size and in the smallest window, in English and
in Chinese; no card title there breaks inside a word."""

import pytest

import world
from world.service import default_scenario
from harness import wait_until
from shell import chinese, click_tab

ADDRESS = "2001:db8:85a3::8a2e:370:7334"
SMALLEST = {"X": 40, "Y": 40, "Width": 528, "Height": 508}
TEXTS = {
    "en": {"tab": "Network routing", "diagnostics": "Network diagnostics", "support": "Support status",
           "address": "IPv6 address", "supported": "IPv6 access is supported"},
    "zh-Hans": {"tab": chinese("CommunityFix"), "diagnostics": chinese("L10nAccel_055"),
                "support": chinese("L10nAccel_032"), "address": chinese("L10nAccel_035"),
                "supported": chinese("L10nAccel_033")},
}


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
        check = run.item(window, objectName="networkCheck", what="the network check")
        button = run.scroll_to(window, check, "the IPv6 card's Test", objectName="IPv6CheckButton")
        run.click(button)
        wait_until(lambda: run.find(window, text=texts["supported"]), what="the IPv6 test's answer")
        run.scroll_to(window, check, "the IPv6 address", text=ADDRESS)
        run.picture(window, f"ipv6-card-{size}-{language}")

        # Each label on the line of its own value, the address row below the support row.
        rows = []
        for label, value in ((texts["support"], texts["supported"]), (texts["address"], ADDRESS)):
            label_item = run.item(window, text=label)
            value_item = run.item(window, text=value)
            spans = [_ink(run, label_item), _ink(run, value_item)]
            top, bottom = min(s[0] for s in spans), max(s[1] for s in spans)
            # Beside each other: the two overlap in height.
            assert spans[0][0] < spans[1][1] and spans[1][0] < spans[0][1], (label, spans)
            rows.append((top, bottom))
        assert rows[0][1] <= rows[1][0] + 0.5, rows

        # The card titles keep their words whole.
        for title in run.find(window, objectName="sectionTitle"):
            if "shown" in title:
                continue
            lines = run.property(title, "lineCount")
            words = title["text"].split()
            assert lines <= max(1, len(words)), title
        assert run.terminate() == 0, run.stderr()
