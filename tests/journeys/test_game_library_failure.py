# SPDX-License-Identifier: GPL-3.0-or-later
"""The game library when the partner's library gives no game list: the person reads that the list
could not be read, not "No matching games found", and is offered a retry."""

import pytest

import world
from shell import click_tab, started

BROKEN = {"installed": True, "running": False, "all_games": {"fail": -1}, "hot_games": {"fail": -1}}
FAILED = ("The game list could not be read from the partner's library. It may be damaged or of another "
          "version: reinstall it, then try again.")


# The fake partner library is linked into the build's own folder, where every run would find it.
@pytest.mark.alone
def test_a_partner_library_without_a_game_list_is_said_to_be_unreadable(session):
    partner = world.FakePartner(BROKEN).start()
    try:
        session.use(partner=partner)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Game Acceleration")
        run.click(run.item(window, objectName="addFromLibrary", what="Add from Game Library"))
        run.item(window, objectName="libraryFailed", what="the library's failure")
        texts = run.texts(window)
        assert FAILED in texts and "No matching games found" not in texts, texts
        assert run.item(window, objectName="libraryRetry", what="the retry")["text"] == "Refresh"
        run.picture(window, "library-unreadable")
    finally:
        partner.stop()
