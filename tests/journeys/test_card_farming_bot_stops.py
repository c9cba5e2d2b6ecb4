# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot stopped every way it stops, each run ending in order with 0 and leaving no
bot behind: "Stop" with a bot that ends when asked and with one that has to be killed, a start the
bot turns away (a wrong IPC password, a banned address), the bot ending by itself, and the
program's own end while the bot runs."""

import json
import os
import signal
from pathlib import Path

import pytest

import world
from harness import wait_until
from shell import open_page, started
from test_card_farming_bot import PASSWORD, Avatars, answer_password, asf_hash, free_port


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


def open_bot_page(session, bot, avatars, password=None):
    session.use(bot=bot)
    world.write_settings(session.profile, "VUZSettings", {"SteamAvatarUrl": avatars.url, "IPCPortId": free_port()},
                         plugin=world.service.BOT_PLUGIN)
    if password is not None:
        (bot.folder / "config/ASF.json").write_text(
            json.dumps({"IPCPassword": asf_hash(password), "IPCPasswordFormat": 2}))
    run = session.start()
    window = started(run)
    tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                        objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
    run.click(tab)
    open_page(run, window, title=tab["text"])
    return run, window


def wait_running(run, window, bot):
    wait_until(lambda: any(line.startswith("GET /Api/Bot/ASF ") for line in bot.requests()),
               what="the program to ask the bot for its bots")
    wait_until(lambda: start_button(run, window)["text"] == "Stop", what="the page to offer Stop")


def wait_stopped(run, window, bot):
    """The page offers Start again and no copy of the bot is left running."""
    wait_until(lambda: start_button(run, window)["text"] == "Start" and run.property(start_button(run, window),
                                                                                     "enabled"),
               what="the page to offer Start again")
    wait_until(lambda: not bot_processes(bot), what="the bot to be gone")


@pytest.mark.parametrize("mode", ["", "slowexit"], ids=["ends-when-asked", "killed-after-the-grace"])
def test_stop_ends_the_bot_and_the_program_ends_in_order(session, mode):
    bot = world.FakeBot(mode)
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars)
        run.click(start_button(run, window))
        wait_running(run, window, bot)
        run.click(start_button(run, window))
        wait_until(lambda: any(line.startswith("POST /Api/ASF/Exit ") for line in bot.requests()),
                   what="the exit request")
        wait_stopped(run, window, bot)
        # Once more: a second start and stop in the same run.
        run.click(start_button(run, window))
        wait_until(lambda: start_button(run, window)["text"] == "Stop", what="the second start")
        run.click(start_button(run, window))
        wait_stopped(run, window, bot)
        assert run.terminate() == 0
    finally:
        avatars.close()


@pytest.mark.parametrize("mode,answer,said", [
    ("", "not the password", "wrong IPC password"),
    ("banned", PASSWORD, "too many wrong ipc passwords"),
], ids=["wrong-password", "banned"])
def test_a_start_the_bot_turns_away_stops_it_in_order(session, mode, answer, said):
    bot = world.FakeBot(mode)
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars, password=PASSWORD)
        run.click(start_button(run, window))
        answer_password(run, answer)
        wait_until(lambda: any(said.lower() in i.get("text", "").lower()
                               for i in run.find(window, objectName="startRefusal")),
                   what=f"the page to say the bot turned the start away ({said})")
        # The bot refuses the exit request too: it is killed after the grace.
        wait_stopped(run, window, bot)
        assert run.terminate() == 0
    finally:
        avatars.close()


def test_the_bot_ending_by_itself_is_followed_by_an_orderly_end(session):
    bot = world.FakeBot()
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars)
        run.click(start_button(run, window))
        wait_running(run, window, bot)
        for pid in bot_processes(bot):
            os.kill(pid, signal.SIGTERM)
        wait_stopped(run, window, bot)
        assert run.terminate() == 0
    finally:
        avatars.close()


@pytest.mark.parametrize("mode", ["", "slowexit"], ids=["ends-when-asked", "killed-after-the-grace"])
def test_the_program_ending_while_the_bot_runs_ends_the_bot_too(session, mode):
    bot = world.FakeBot(mode)
    avatars = Avatars()
    try:
        run, window = open_bot_page(session, bot, avatars)
        run.click(start_button(run, window))
        wait_running(run, window, bot)
        assert run.terminate() == 0
        assert not bot_processes(bot)
    finally:
        avatars.close()
