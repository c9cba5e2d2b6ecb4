# SPDX-License-Identifier: GPL-3.0-or-later
"""A toast belongs where it was said: the library's "Library refreshed" shows on the library
after its Refresh, and is gone as soon as the person moves on to another page, in English and in
Chinese, rather than standing over pages it says nothing of."""

import pytest

import world
from harness import wait_until
from shell import chinese, shell, started
from test_page_template import open_tab

TEXTS = {
    "en": {"refresh": "Refresh", "refreshed": "Library refreshed"},
    "zh-Hans": {"refresh": chinese("Refresh"), "refreshed": chinese("GameList_RefreshGamesListSucess")},
}


def _toasts(run, window):
    return [item["text"] for item in run.find(window, objectName="snackbarMessage")]


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_the_library_refreshed_toast_goes_when_the_person_moves_on(session, language):
    texts = TEXTS[language]
    session.settings("UISettings", Language=language)
    session.use(steam=world.SteamFolder())
    run = session.start()
    window = started(run)
    open_tab(run, window, "tab:GameList-")
    run.item(window, text="World Strike", what="World Strike in the library")
    # The page read the library as it first showed, and said so; that notice goes in its time.
    # Then the page's own Refresh: its toast shows over the library.
    wait_until(lambda: texts["refreshed"] not in _toasts(run, window), what="the first read's toast gone")
    refresh = next(b for b in run.find(window, text=texts["refresh"]) if "shown" not in b)
    run.click(refresh)
    wait_until(lambda: texts["refreshed"] in _toasts(run, window), what="the refreshed toast")
    run.picture(window, f"refreshed-{language}")

    # On to the settings: the library's toast is not there.
    library = shell(run, window, "currentPage")
    open_tab(run, window, "tab:Zentra Dadodev-Settings")
    wait_until(lambda: shell(run, window, "currentPage") != library, what="the settings page")
    assert texts["refreshed"] not in _toasts(run, window), _toasts(run, window)
    run.picture(window, f"settings-after-refresh-{language}")
    assert run.terminate() == 0, run.stderr()
