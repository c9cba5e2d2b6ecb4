# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot turning a start away: a wrong IPC password is said in a toast and stays
said on the bot's page once the toast is gone, beside "Start", until another password is given
(which connects, and the word goes)."""

import world
from harness import wait_until
from test_card_farming_bot import PASSWORD, Avatars, answer_password, asf_hash, open_bot_page, with_password


def refusal(run, window):
    shown = [i for i in run.find(window, objectName="startRefusal") if "shown" not in i]
    return shown[0]["text"] if shown else ""


def toasts(run, window):
    return [i.get("text", "") for i in run.find(window, objectName="snackbarMessage")]


def test_a_refused_ipc_password_stays_named_on_the_page(session):
    bot = world.FakeBot()
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars, with_password(PASSWORD))
        start = run.item(window, objectName="runOrStop", what="the bot's start button")
        run.click(start)
        answer_password(run, "not the password")

        # Said at once, in a toast and on the page.
        wait_until(lambda: any("wrong IPC password" in t for t in toasts(run, window)), what="the toast")
        wait_until(lambda: "wrong IPC password" in refusal(run, window), what="the word on the page")
        # The toast fades; the page still says why the bot is stopped.
        wait_until(lambda: not any("wrong IPC password" in t for t in toasts(run, window)), timeout=90,
                   what="the toast to fade")
        assert "wrong IPC password" in refusal(run, window), refusal(run, window)
        start = run.item(window, objectName="runOrStop")
        assert start["text"] == "Start" and run.property(start, "enabled"), start
        run.picture(window, "refused-password-on-the-page")
        assert not any(f"auth={asf_hash(PASSWORD)} " in line for line in bot.requests()), "the hash was sent"

        # Another password: asked for again, it connects, and the word goes.
        run.click(start)
        answer_password(run, PASSWORD)
        wait_until(lambda: any(line.startswith("GET /Api/ASF ") and f"auth={PASSWORD} " in line
                               for line in bot.requests()), what="the right password to reach the bot")
        wait_until(lambda: not refusal(run, window), what="the word to go")
        assert run.terminate() == 0
    finally:
        avatars.close()
