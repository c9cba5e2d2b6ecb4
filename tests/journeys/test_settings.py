# SPDX-License-Identifier: GPL-3.0-or-later
"""The Settings page: the plugin switch switches the plugin, "Delete" asks before it deletes,
the language choice changes the page's labels, a colour from the picker becomes the accent, and
the window material says it is unavailable."""

from harness import wait_until
from shell import click_tab, started, steady


def near(text, colour, steps=3):
    """Whether `text` is the colour `colour` (both "#AARRGGBB"), each channel within `steps`."""
    if len(text) != 9 or not text.startswith("#"):
        return False
    try:
        channels = [int(text[i:i + 2], 16) for i in range(1, 9, 2)]
    except ValueError:
        return False
    wanted = [int(colour[i:i + 2], 16) for i in range(1, 9, 2)]
    return all(abs(a - b) <= steps for a, b in zip(channels, wanted))


def overlap(a, b):
    return not (a["x"] + a["width"] <= b["x"] or b["x"] + b["width"] <= a["x"]
                or a["y"] + a["height"] <= b["y"] or b["y"] + b["height"] <= a["y"])


def disabled_plugins(session):
    return session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("DisablePlugins") or []


def open_settings(run):
    window = started(run)
    click_tab(run, window, "Settings")
    return window


def plugin_rows(run, window):
    """The plugin rows in sight: (switch, Delete button) pairs, side by side on one line."""
    deletes = run.find(window, text="Delete")
    rows = []
    for switch in run.find(window, objectName="pluginSwitch:", prefix=True):
        mine = [d for d in deletes if abs((d["y"] + d["height"] / 2) - (switch["y"] + switch["height"] / 2)) < 12]
        if "shown" not in switch and mine:
            rows.append((switch, mine[0]))
    return rows


def row_of(run, window, name):
    return next(((s, d) for s, d in plugin_rows(run, window) if s["objectName"] == name), None)


def scroll_page_to(run, window, what, limit=60, **query):
    """Turns the wheel over the settings page until an item of `query` is wholly in sight."""
    page = run.item(window, objectName="settingsPage")
    # The page's scrolling part (the other pages' are hidden).
    scroller = run.item(window, objectName="pageScroller", what="the settings page's scrolling part")
    for _ in range(limit):
        if [i for i in run.find(window, **query) if "shown" not in i]:
            return
        if run.property(scroller, "atYEnd"):
            break
        # One notch at a time: below the page's header a turn of three can pass over a row.
        run.call("wheel", item=page["id"], steps=1)
        wait_until(lambda: run.property(scroller, "moving") is False, what="the scrolling to stop")
    raise AssertionError(f"{what} never came into sight")


def test_the_plugin_switch_switches_and_delete_asks_first(session):
    run = session.start()
    window = open_settings(run)
    scroll_page_to(run, window, "the plugins' switches", objectName="pluginSwitch:", prefix=True)
    rows = wait_until(lambda: plugin_rows(run, window), what="a plugin row with its switch and Delete in sight")
    plugin_switch, delete = rows[0]
    name = plugin_switch["objectName"]
    # What a person clicks is where it shows: the switch and the button do not lie on each other.
    assert not overlap(plugin_switch, delete), f"the switch {plugin_switch} lies under Delete {delete}"
    assert plugin_switch["checked"] and not delete["enabled"], "a plugin that is on offers Delete"
    run.picture(window, "plugin-on")

    # Switched off: stored, the switch shows it, and Delete is offered.
    run.click(plugin_switch)
    wait_until(lambda: disabled_plugins(session), what="the plugin to be stored as switched off")
    plugin_switch, delete = wait_until(
        lambda: (lambda row: row if row and not row[0]["checked"] and row[1]["enabled"] else None)(
            row_of(run, window, name)), what="the switch to show off and Delete to be offered")
    run.picture(window, "plugin-off")

    # Delete asks first; Cancel keeps the plugin.
    run.click(delete)
    question = run.item(text="delete", contains=True, what="the question before deleting")
    assert "plugin" in question["text"], question
    shown = [w for w in run.windows() if w["visible"]]
    run.picture(next(w for w in shown if w["id"] == question["window"]), "delete-question")
    run.click_text("Cancel")
    run.gone(text=question["text"], what="the question to close")
    assert row_of(run, window, name), "the plugin is gone after Cancel"
    assert disabled_plugins(session)

    # Switched on again.
    run.click(row_of(run, window, name)[0])
    wait_until(lambda: not disabled_plugins(session), what="the plugin to be stored as switched on")
    wait_until(lambda: row_of(run, window, name)[0]["checked"], what="the switch to show on")


# Texts that read the same in every language: the product's names, the window materials' names
# and the restart notice (written in both languages at once).
SAME_IN_EVERY_LANGUAGE = {"Steam", "Zentra Dadodev", "None", "Transparent", "Blur", "AcrylicBlur", "Mica"}
NOTICE = "languageRow:description"


def inside(item, area):
    return (area["x"] <= item["x"] and item["x"] + item["width"] <= area["x"] + area["width"]
            and area["y"] <= item["y"] and item["y"] + item["height"] <= area["y"] + area["height"])


def page_texts(run, window):
    """The texts wholly in sight on the settings page."""
    page = run.item(window, objectName="pluginPage")
    return {item["text"] for item in run.find(window)
            if item["text"].strip() and "shown" not in item and inside(item, page)}


def test_the_language_choice_changes_every_label_of_the_page(session):
    run = session.start()
    window = open_settings(run)
    # The page says the language applies at the next start, in both languages.
    notice = run.item(window, objectName=NOTICE, what="the restart notice of the language row")
    assert "restart" in notice["text"] and "重新启动" in notice["text"], notice
    before = page_texts(run, window)
    assert {"General", "Display", "Language"} <= before, before
    run.picture(window, "language-english")

    choice = run.item(window, objectName="language", what="the language choice")
    run.click(choice)
    run.click_text("Chinese (Simplified)")
    wait_until(lambda: session.read_settings("UISettings").get("UISettings", {}).get("Language") == "zh-Hans",
               what="the language to be stored")
    assert run.terminate() == 0

    again = session.start(name="after-language")
    window = started(again)
    click_tab(again, window, "设置")
    after = page_texts(again, window)
    again.picture(window, "language-chinese")
    assert {"常规", "显示", "语言"} <= after, after
    assert "Chinese (Simplified)" in after, after
    same = (before & after) - SAME_IN_EVERY_LANGUAGE - {notice["text"]}
    assert not same, f"labels still in English after the restart: {sorted(same)}"


def test_a_colour_from_the_picker_becomes_the_accent_and_the_material_says_it_is_unavailable(session):
    run = session.start()
    window = open_settings(run)
    # No desktop here gives a window material: the choice is shown switched off, with the reason.
    scroll_page_to(run, window, "the window material", objectName="choice:WindowBackgroundMaterial")
    material = run.item(window, objectName="choice:WindowBackgroundMaterial")
    assert material["enabled"] is False, material
    reason = run.item(window, objectName="setting:WindowBackgroundMaterial:description", hidden=True)
    assert reason["text"].startswith("Not available on this desktop"), reason
    # The picker: the middle of the hue bar (cyan) and of the square (half saturation and value).
    scroll_page_to(run, window, "the custom colour", objectName="openColorPicker")
    run.click(run.item(window, objectName="openColorPicker"))
    # The picker lays itself out as it opens: a click before then lands beside the middle.
    run.click(steady(run, "the colour picker's hue bar", objectName="hueBar"))
    run.click(steady(run, "the colour picker's square", objectName="colorSquare"))
    # #FF408080, give or take a few steps: a click lands on a whole pixel, and the centred picker's
    # middle may lie half a pixel beside one.
    chosen = wait_until(lambda: next((t["text"] for t in run.find(window, objectName="colorPickerText")
                                      if near(t["text"], "#FF408080")), None), what="the picked colour")
    run.picture(window, "colour-picker")
    run.click(run.item(window, objectName="colorPickerOk"))
    wait_until(lambda: session.read_settings("UISettings").get("UISettings", {}).get("ThemeAccent") == chosen,
               what="the picked colour to be stored as the accent")
    run.gone(window, objectName="hueBar", what="the picker to close")
    run.picture(window, "accent-from-picker")
