# SPDX-License-Identifier: GPL-3.0-or-later
"""The bot writes 2,048 lines of 8,100 characters at once (16.6 MB, each line under the reader's
cut) while its console is on screen: the program reads them as fast as they come, so the bot's own
write returns at once rather than after minutes, and the console shows the last of them as plain
text (the markup in them is not applied), within its bound. The bot then still answers."""

import contextlib
import os
import signal

import world
from harness import wait_until
from test_card_farming_bot import Avatars, open_bot_page
from test_card_farming_bot_stops import bot_processes, start_button, wait_offered, wait_stopped

LINES, WIDTH = 2048, 8100
# The most the console keeps (its characters); the flood is sixteen times that.
KEPT = 1024 * 1024


def test_a_flood_of_wide_lines_is_read_at_once_and_shown_in_plain(session):
    bot = world.FakeBot(flood=(LINES, WIDTH))
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars)
        console = run.item(window, objectName="consoleText", what="the console")
        run.click(start_button(run, window))
        # Two minutes before the output was read as fast as it came: the bound here is far off
        # that and far above what reading takes.
        wait_until(lambda: bot.flood_seconds() is not None, timeout=60, what="the bot's write of the flood to return")
        seconds = bot.flood_seconds()
        print(f"the bot's write of {LINES} lines of {WIDTH} characters returned after {seconds:.2f} s")
        wait_until(lambda: "flood end" in run.property(console, "text")[-WIDTH * 2:],
                   what="the console to show the flood's last line")
        text = run.property(console, "text")
        assert len(text) <= KEPT, len(text)
        lines = text.split("\n")
        assert lines[-2].startswith("flood end") and lines[-1] == "", lines[-2][:40]
        assert f"flood {LINES - 2} <b>not bold</b> " in text, "the bot's markup is shown as it came"
        assert run.property(console, "textFormat") in (0, "PlainText")
        wait_offered(run, window, "Stop")
        run.click(start_button(run, window))
        wait_until(lambda: any(line.startswith("POST /Api/ASF/Exit ") for line in bot.requests()),
                   what="the bot to be asked to exit")
        wait_stopped(run, window, bot)
        assert run.terminate() == 0
    finally:
        avatars.close()
        if bot.folder:
            for pid in bot_processes(bot):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
