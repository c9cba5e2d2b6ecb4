# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot stopped every way it stops, each run ending in order with 0 and leaving no
bot behind: "Stop" with a bot that ends when asked and with one that has to be killed, a start the
bot turns away (a wrong IPC password, a banned address), the bot ending by itself, and the
program's own end while the bot runs."""

import contextlib
import os
import signal
from pathlib import Path

import pytest

import world
from harness import wait_until
from test_card_farming_bot import PASSWORD, Avatars, answer_password, open_bot_page, with_password

# The bot's two ways of taking the exit request: it ends, or it answers and runs on until killed.
EXITS = pytest.mark.parametrize("mode", ["", "slowexit"], ids=["ends-when-asked", "killed-after-the-grace"])


def bot_processes(bot):
    """The pids of the running copies of the fake bot."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.readlink(entry / "exe") == str(bot.executable):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def start_button(run, window):
    return run.item(window, objectName="runOrStop", what="the bot's start button")


def wait_offered(run, window, caption):
    wait_until(lambda: start_button(run, window)["text"] == caption
               and run.property(start_button(run, window), "enabled"), what=f"the page to offer {caption}")


def wait_stopped(run, window, bot):
    """The page offers Start again and no copy of the bot is left running."""
    wait_offered(run, window, "Start")
    wait_until(lambda: not bot_processes(bot), what="the bot to be gone")


@contextlib.contextmanager
def bot_page(session, mode="", before_start=None, again_for=None):
    """The bot page of a program in a world with the fake bot (`mode`), not started yet; with
    `again_for`, a program started once more in the world of that bot."""
    bot = again_for or world.FakeBot(mode)
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars, before_start, again=again_for is not None)
        yield bot, run, window
    finally:
        avatars.close()


@contextlib.contextmanager
def running_bot(session, mode=""):
    """As bot_page, with the bot started and its bots asked for."""
    with bot_page(session, mode) as (bot, run, window):
        run.click(start_button(run, window))
        wait_until(lambda: any(line.startswith("GET /Api/Bot/ASF ") for line in bot.requests()),
                   what="the program to ask the bot for its bots")
        wait_offered(run, window, "Stop")
        yield bot, run, window


@EXITS
def test_stop_ends_the_bot_and_the_program_ends_in_order(session, mode):
    with running_bot(session, mode) as (bot, run, window):
        run.click(start_button(run, window))
        wait_until(lambda: any(line.startswith("POST /Api/ASF/Exit ") for line in bot.requests()),
                   what="the exit request")
        wait_stopped(run, window, bot)
        # Once more: a second start and stop in the same run.
        run.click(start_button(run, window))
        wait_offered(run, window, "Stop")
        run.click(start_button(run, window))
        wait_stopped(run, window, bot)
        assert run.terminate() == 0


@pytest.mark.parametrize("mode,answer,said", [
    ("", "not the password", "wrong IPC password"),
    ("banned", PASSWORD, "too many wrong IPC passwords"),
], ids=["wrong-password", "banned"])
def test_a_start_the_bot_turns_away_stops_it_in_order(session, mode, answer, said):
    with bot_page(session, mode, with_password(PASSWORD)) as (bot, run, window):
        run.click(start_button(run, window))
        answer_password(run, answer)
        wait_until(lambda: any(said.lower() in i.get("text", "").lower()
                               for i in run.find(window, objectName="startRefusal")),
                   what=f"the page to say the bot turned the start away ({said})")
        # The bot refuses the exit request too: it is killed after the grace.
        wait_stopped(run, window, bot)
        assert run.terminate() == 0


def test_the_bot_ending_by_itself_is_followed_by_an_orderly_end(session):
    with running_bot(session) as (bot, run, window):
        for pid in bot_processes(bot):
            os.kill(pid, signal.SIGTERM)
        wait_stopped(run, window, bot)
        assert run.terminate() == 0


@EXITS
def test_the_program_ending_while_the_bot_runs_ends_the_bot_too(session, mode):
    with running_bot(session, mode) as (bot, run, window):
        assert run.terminate() == 0
        assert not bot_processes(bot)
