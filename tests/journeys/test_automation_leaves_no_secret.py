# SPDX-License-Identifier: GPL-3.0-or-later
"""The automation channel's own copies: what a journey reads through it of a field that holds a
secret is gone from the program's memory once the field has gone."""

import json

import pytest

from harness import JourneyError, wait_until
from test_authenticator_bends import assert_no_guard_secret, pasted_over_an_open_vault
from test_steam_guard import GUARD_FILE


@pytest.mark.long
def test_the_pasted_data_read_through_the_channel_is_gone_after_the_idle_lock(session):
    """The Steam Guard file pasted on the import page and its text read back through the channel
    (the property call): after the idle lock closed the page, the program's memory holds no piece
    of its secrets, neither the field's nor the channel's answer's (a socket's buffer keeps what
    it sent for the next answer)."""
    run, window = pasted_over_an_open_vault(session, "channel lock journey password")
    pasted = run.item(window, objectName="phoneImportSteamGuard", what="the pasted data on the page")
    assert json.loads(run.property(pasted, "text")) == GUARD_FILE
    # Waited for with answers shorter than that one (a later answer overwrites only the start of
    # what a buffer kept of an earlier one): the field's going, which the idle lock brings.
    wait_until(lambda: not exists(run, pasted), timeout=100, what="the idle lock to close the import page")
    assert_no_guard_secret(run, within=10)
    assert run.terminate() == 0


def exists(run, item):
    """Whether the item is still there (its visibility asked, a short answer)."""
    try:
        run.property(item, "visible")
        return True
    except JourneyError as failure:
        if "no such item" in str(failure):
            return False
        raise
