# SPDX-License-Identifier: GPL-3.0-or-later
"""The sign-in page in the smallest main window: the agreement and the screen switch are in reach
(the wheel finds them, Tab walks to them), in English and Chinese."""

import pytest

from harness import wait_until
from shell import open_page, started, steady

SMALLEST = {"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}}


@pytest.mark.parametrize("language,phone", [("en", "Log in with mobile number"), ("zh-Hans", "手机号登录")])
def test_the_links_below_the_fold_are_reached_in_the_smallest_window(session, language, phone):
    session.settings("UISettings", Language=language, WindowSizePositions=SMALLEST)
    run = session.start()
    window = started(run)
    run.click(run.item(window, objectName="accountButton"))
    run.click(steady(run, "the sign-in entry", window=window, objectName="accountEntry:signIn"))
    open_page(run, window, page="LoginOrRegisterPage")
    channel = run.item(window, objectName="channel-QQ", what="the fast login's channels")
    link = run.scroll_to(window, channel, what="the phone sign-in link", steps=1, objectName="phoneLogin")
    assert link["text"] == phone, link
    privacy = run.item(window, objectName="privacy", what="the privacy link in sight")
    assert "shown" not in privacy, privacy
    run.picture(window, f"sign-in-smallest-scrolled-{language}")
    run.click(link)
    run.item(window, objectName="TbPhoneNumber", what="the phone screen")
    # From the number box at the top, Tab walks down to the screen switch and brings it into sight.
    phone_box = run.scroll_to(window, run.item(window, objectName="submit"),
                              what="the number box", steps=1, objectName="TbPhoneNumber")
    run.click(phone_box)
    wait_until(lambda: run.property(phone_box, "activeFocus"), what="the number box to take the focus")
    fast = run.item(window, objectName="fastLogin", hidden=True)
    for _ in range(12):
        if run.property(fast, "activeFocus"):
            break
        run.key("Tab", window)
    assert run.property(fast, "activeFocus"), "Tab never reached the fast login link"
    wait_until(lambda: next((i for i in run.find(window, objectName="fastLogin") if "shown" not in i), None),
               what="the focused link wholly in sight")
    run.picture(window, f"sign-in-smallest-tabbed-{language}")
    assert run.terminate() == 0
