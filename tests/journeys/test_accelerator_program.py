# SPDX-License-Identifier: GPL-3.0-or-later
"""The accelerator's own program as a person meets it: a copy of lumora whose accelerator is
missing, or is there but cannot be run, says so on the routing page as soon as the page opens,
naming the file, instead of waiting and then advising administrator rights."""

import os

import pytest

from harness import wait_until
from shell import click_tab

GENERAL_ADVICE = "grant administrator permissions"


def _routing_page_reason(run):
    window = run.main_window()
    click_tab(run, window, "Network routing")
    reason = run.item(window, objectName="ServiceErrorText", what="the routing page's reason")
    run.picture(window, "routing-page")
    return reason["text"]


@pytest.mark.parametrize("damage", ["missing", "not-executable"])
def test_an_accelerator_that_cannot_run_is_named_when_the_routing_page_opens(session, damage):
    session.program = session.copy_program(modules=damage != "missing")
    accelerator = session.program.parent / "modules" / "Accelerator" / "Lumora.Accelerator"
    if damage == "not-executable":
        os.chmod(accelerator, 0o644)
    else:
        assert not accelerator.exists()
    run = session.start()
    text = _routing_page_reason(run)
    expected = ("does not exist" if damage == "missing" else "is not executable") + f": {accelerator}"
    assert expected in text, text
    assert GENERAL_ADVICE not in text, text
    # A retry with the program still unusable says the same.
    window = run.main_window()
    retry = run.item(window, objectName="RetryServiceButton")
    run.click(retry)
    wait_until(lambda: run.property(retry, "enabled") is True, what="the retry to end")
    assert expected in run.item(window, objectName="ServiceErrorText")["text"]
    assert run.terminate() == 0
