# SPDX-License-Identifier: GPL-3.0-or-later
"""A stranger's script that hides a rule of every address behind 250 harmless ones: the install
question names that rule among the rules it lists (the broadest first), keeps its line in the raw
header it shows, and warns that the script matches all websites, as it does for "*://*/*"."""

import pytest

from harness import wait_until
from shell import started
from test_user_scripts import ScriptSite, type_script_address
from test_user_scripts_from_strangers import open_scripts_page


@pytest.mark.parametrize("last", ["@include      /.*/", "@match        *://*/*"])
def test_a_rule_of_every_address_after_250_harmless_ones_is_shown_and_warned(session, last):
    rule = last.split(None, 1)[1]
    rules = "".join(f"// @match        https://shop-{n}.example/*\n" for n in range(250))
    text = (f"// ==UserScript==\n// @name         Shop helper\n// @version      1.0\n"
            f"// @updateURL    https://scripts.example/shop.meta.js\n{rules}// {last}\n"
            "// ==/UserScript==\ndocument.title = 'shop';\n")
    site = ScriptSite({"/shop.user.js": text})
    try:
        run = session.start()
        window = started(run)
        open_scripts_page(run, window)
        run.click(run.item(window, objectName="addScript", what="the Add Script button"))
        type_script_address(run, window, f"{site.url}/shop.user.js")
        run.key("Return", window)
        wait_until(lambda: run.find(window, objectName="inspectName", text="Shop helper"), what="the question")
        scroller = run.item(window, objectName="inspectScroller", what="the dialog's scrolling body")

        # The warning, with the others the question gives.
        run.scroll_to(window, scroller, what="the broad-match warning", text="Matches all websites")
        # The rules: all counted, the one of every address listed first, the rest counted.
        count = run.scroll_to(window, scroller, steps=1, what="the rules' count", objectName="inspectMatchRulesCount")
        assert count["text"] == "251", count
        assert run.find(window, text=rule, hidden=True), f"{rule} is not among the rules listed"
        assert run.find(window, text="https://shop-0.example/*", hidden=True)
        assert not run.find(window, text="https://shop-49.example/*", hidden=True)
        run.scroll_to(window, scroller, what="the count of the rules not listed", text="… and 201 more")

        # The raw header: its first lines, and past the cut the line of that rule.
        toggle = run.scroll_to(window, scroller, what="the raw header's button", objectName="inspectRawHeaderToggle")
        run.click(toggle)
        header = wait_until(lambda: next(iter(run.find(window, objectName="inspectHeaderText", hidden=True)), None),
                            what="the raw header")
        lines = header["text"].splitlines()
        assert f"// {last}" in lines, lines[-5:]
        assert len(lines) <= 203, len(lines)
        run.picture(window, "broad-rule-question")
        assert run.terminate() == 0, run.stderr()
    finally:
        site.close()
