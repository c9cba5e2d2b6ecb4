# SPDX-License-Identifier: GPL-3.0-or-later
"""The script settings pane as a person opens it beside the user scripts: its "General" card's
three switches each on the line of its own label, one row below the other, at the default size
and in the smallest window, in English and in Chinese."""

import pytest

from harness import wait_until
from shell import TEXT_TABLE, chinese, click_tab, started

ENGLISH_TABLE = TEXT_TABLE.with_name("Strings.en.txt")
SWITCHES = ("CommunityFix_EnableScriptService", "Script_AutoUpdate", "CommunityFix_ProxyOnlyOnScript")
SMALLEST = {"X": 40, "Y": 40, "Width": 528, "Height": 508}


def _text(key, language):
    return chinese(key) if language == "zh-Hans" else chinese(key, ENGLISH_TABLE)


def _open_the_pane(session, language, **ui):
    """Starts the program in the language, opens the user scripts and their settings pane; the
    run, the main window and the pane's content."""
    session.settings("UISettings", Language=language, **ui)
    run = session.start()
    window = started(run)
    click_tab(run, window, _text("CommunityFix", language))
    run.click(run.item(window, text=_text("ScriptConfig", language), what="the user scripts tab"))
    run.click(run.item(window, objectName="settingsToggle", what="the script settings button"))
    return run, window, run.item(window, objectName="scriptSettingsPane", what="the script settings pane")


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
@pytest.mark.parametrize("size", ["default", "smallest"])
def test_the_general_card_draws_each_switch_beside_its_label(session, language, size):
    ui = {"WindowSizePositions": {"MainWindow": SMALLEST}} if size == "smallest" else {}
    run, window, pane = _open_the_pane(session, language, **ui)

    def inside(**query):
        return run.call("find", within=pane["id"], **query)["items"]

    def general():
        labels = [next(iter(inside(text=_text(key, language))), None) for key in SWITCHES]
        return labels if all(label and "shown" not in label for label in labels) else None

    # The pane slides in; its rows are read once they stand still.
    seen = []

    def steady():
        seen.append(general())
        return seen[-1] if len(seen) > 2 and seen[-1] and seen[-1] == seen[-2] == seen[-3] else None

    labels = wait_until(steady, what="the General card in sight, standing still")
    run.picture(window, f"script-settings-{size}-{language}")
    switches = [item for item in inside() if "ToggleSwitch" in item["className"]]
    last_bottom = -1
    for label in labels:
        # Where its lines are drawn (a label's box may be taller than its text).
        bottom = label["y"] + run.property(label, "contentHeight")
        # The switch of this row: the one left of the label, on the line of its text.
        beside = [s for s in switches if s["x"] < label["x"] and s["y"] < bottom and label["y"] < s["y"] + s["height"]]
        assert len(beside) == 1, (label, switches)
        assert min(label["y"], beside[0]["y"]) + 0.5 >= last_bottom, (label, beside)
        last_bottom = max(bottom, beside[0]["y"] + beside[0]["height"])
    assert run.terminate() == 0, run.stderr()


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_the_open_pane_leaves_the_header_buttons_in_reach(session, language):
    """The pane opens below the page's header: "Add Script", the update check, the settings button
    and "More" stay in sight beside it, and the settings button closes the pane again."""
    run, window, _ = _open_the_pane(session, language)
    pane = run.item(window, objectName="pagePane", what="the open settings pane")
    run.picture(window, f"script-settings-header-{language}")

    def overlap(a, b):
        return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and
                a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])

    for name in ("addScript", "checkUpdates", "settingsToggle", "scriptMore"):
        button = run.item(window, objectName=name, what=name)
        assert not overlap(button, pane), (name, button, pane)
    run.click(run.item(window, objectName="settingsToggle", what="the script settings button"))
    run.gone(window, objectName="pagePane", what="the settings pane closed")
    assert run.terminate() == 0, run.stderr()
