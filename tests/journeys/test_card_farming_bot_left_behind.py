# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot's crypt key reaches the bot where only its user reads it, never on a
command line every user of the computer reads; and a bot left running when the program was killed
is not joined by a second one at the next start: it is ended before the new one starts, and Stop
leaves none."""

import hashlib
import os
from pathlib import Path

from harness import wait_until
from shell import open_page
from test_card_farming_bot_stops import bot_page, bot_processes, running_bot, start_button, wait_offered, \
    wait_stopped

KEY = "MyOwnCryptKey-Orchard-7"


def command_lines():
    """Every process's command line (as every user reads them), by pid."""
    lines = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                lines[int(entry.name)] = (entry / "cmdline").read_bytes()
            except OSError:
                pass
    return lines


def set_crypt_key(run, window, key):
    """Types the key into Settings → "Set up a custom key" and confirms it."""
    run.click(run.item(window, objectName="openSettings", what="the bot's settings"))
    run.click(run.item(window, objectName="setKey", what="Set up a custom key"))
    field = run.item(objectName="dialogInput", what="the key's field")
    run.click(field)
    run.type(key)
    wait_until(lambda: run.property(field, "text") == key, what="the key to be typed")
    run.click(run.item(objectName="dialogButton:1", what="the dialog's OK button"))
    run.gone(objectName="dialogInput", what="the question to close")
    wait_until(lambda: run.find(text="Restart VUZ to take effect"), what="the key to be taken")


def back_to_the_console(run, window):
    tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                        objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
    run.click(tab)
    open_page(run, window, title=tab["text"])


def test_the_crypt_key_reaches_the_bot_off_every_command_line(session):
    with bot_page(session) as (bot, run, window):
        set_crypt_key(run, window, KEY)
        back_to_the_console(run, window)
        run.click(start_button(run, window))
        wait_offered(run, window, "Stop")
        [pid] = bot_processes(bot)
        holders = [p for p, line in command_lines().items() if KEY.encode() in line]
        assert not holders, f"the key on the command line of {holders}"
        # The bot got it all the same (the stand-in notes its digest, never the key).
        noted = (bot.folder / "cryptkey.sha256").read_text().split()
        assert noted == [hashlib.sha256(KEY.encode()).hexdigest()], noted
        run.click(start_button(run, window))
        wait_stopped(run, window, bot)
        assert run.terminate() == 0


def test_a_bot_left_running_by_a_kill_is_ended_before_the_next_starts(session):
    with running_bot(session) as (bot, run, window):
        [left] = bot_processes(bot)
        run.kill()
        assert bot_processes(bot) == [left], "the bot outlives the program's kill"
        with bot_page(session, again_for=bot) as (_, again, window):
            again.click(start_button(again, window))
            wait_offered(again, window, "Stop")
            running = bot_processes(bot)
            assert len(running) == 1 and left not in running, (left, running)
            again.click(start_button(again, window))
            wait_stopped(again, window, bot)
            assert again.terminate() == 0
        assert not os.path.exists(f"/proc/{left}/exe")
