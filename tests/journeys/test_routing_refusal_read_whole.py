# SPDX-License-Identifier: GPL-3.0-or-later
"""The word that a list of sites is more than routing can serve at once, read at the smallest
window (528 x 508), in English and in Chinese: the whole text in sight, inside the window, not cut,
and routing offered again."""

import re
import shutil

import pytest

from harness import START_TIMEOUT, STEP_TIMEOUT, wait_until
from shell import chinese, new_nss_database, started
from test_routing_too_many_sites import SITES, _count, start_routing_over_the_catalogue, world_of_too_many_sites


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_the_too_many_sites_word_reads_whole_at_the_smallest_window(session, language):
    session.settings("UISettings", Language=language,
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    with world_of_too_many_sites(session, "Hosts") as hosts:
        new_nss_database(session.profile)

        run = session.start()
        window = started(run)
        assert (window["width"], window["height"]) == (528, 508), window
        start_routing_over_the_catalogue(run, window, language)
        if language == "en":
            head = "Routing was not started: "
            pattern = re.compile(r"Routing was not started: ([0-9][0-9,.\u00a0 ]*) sites are switched on, and at "
                                 r"most ([0-9][0-9,.\u00a0 ]*) of them can be routed at once .*Switch some "
                                 r"projects off, then start routing again\. Nothing was changed\.$")
        else:
            text = chinese("L10nAccel_TooManySites_")
            head = text.split("{0}")[0]
            pattern = re.compile(re.escape(text).replace(re.escape("{0}"), r"([0-9][0-9,.\u00a0 ]*)")
                                 .replace(re.escape("{1}"), r"([0-9][0-9,.\u00a0 ]*)") + "$")
        said = run.item(window, text=head, contains=True, timeout=START_TIMEOUT,
                        what="the word that the list is more than routing can serve at once")
        run.picture(window, f"too-many-sites-smallest-{language}")
        shown = [item for item in run.find(window, text=head, contains=True)]
        assert shown, said
        for item in shown:
            whole = pattern.search(item["text"])
            assert whole and _count(whole.group(1)) == SITES, item["text"]
            assert window["x"] <= item["x"] and item["x"] + item["width"] <= window["x"] + window["width"], \
                (item, window)
            assert window["y"] <= item["y"] and item["y"] + item["height"] <= window["y"] + window["height"], \
                (item, window)
            try:
                truncated = run.property(item, "truncated")
            except Exception:
                truncated = False  # a control that draws the text with an item of its own
            assert not truncated, f"the word is cut at {item['width']} x {item['height']}: {item}"
            try:
                lines, most = run.property(item, "lineCount"), run.property(item, "maximumLineCount")
            except Exception:
                continue
            assert not most or lines <= most, (lines, most, item)
        wait_until(lambda: run.property(run.item(window, objectName="ToggleAccelerationButton"), "enabled"),
                   STEP_TIMEOUT, "the start switch to be offered again")
        assert hosts.read_text() == "127.0.0.1 localhost\n"
        assert run.terminate() == 0, run.stderr()
