# SPDX-License-Identifier: GPL-3.0-or-later
"""The Settings page: the plugin switch switches the plugin, "Delete" asks before it deletes,
and the language choice changes the page's labels."""

import pytest

from harness import wait_until
from shell import click_tab, started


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


def test_the_plugin_switch_switches_and_delete_asks_first(session):
    run = session.start()
    window = open_settings(run)
    page = run.item(window, objectName="pluginPage")
    run.scroll_to(window, page, "the plugins' switches", objectName="pluginSwitch:", prefix=True)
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


@pytest.mark.xfail(strict=True, reason="the Settings page offers no language choice yet")
def test_the_language_choice_changes_every_label_of_the_page(session):
    run = session.start()
    window = open_settings(run)
    page = run.item(window, objectName="pluginPage")
    choice = run.scroll_to(window, page, "the language choice", objectName="language", limit=10)
    before = set(run.texts(window))
    run.click(choice)
    run.click_text("简体中文")
    # The language applies at the next start; every label of the page is then in it.
    assert run.terminate() == 0
    again = session.start(name="after-language")
    window = open_settings(again)
    after = set(again.texts(window))
    assert not (before & after) - {"Steam", "Zentra Dadodev"}
