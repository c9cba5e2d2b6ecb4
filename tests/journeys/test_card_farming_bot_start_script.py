# SPDX-License-Identifier: GPL-3.0-or-later
"""The person's bot path is a start script (#!/bin/sh, its own checks, then `exec` of the bot): the
program is killed while that bot runs, and the next Start ends it before its own bot starts (one
bot, never two on the same accounts), Stop leaves none, and the program's end leaves none either.
Once with checks before the `exec`, once with the `exec` as the script's first line."""

import contextlib
import os
import signal

import pytest

import world
from harness import wait_until
from test_card_farming_bot import Avatars, open_bot_page
from test_card_farming_bot_stops import bot_processes, start_button, wait_offered, wait_stopped

SCRIPTS = {
    "checks-then-exec": "#!/bin/sh\n"
                        "# The person's own checks before the bot.\n"
                        "cd \"$(dirname \"$0\")\" || exit 1\n"
                        "test -x ./ArchiSteamFarm || { echo 'no bot here' >&2; exit 2; }\n"
                        "test -d ./config || exit 3\n"
                        "sleep 0.5\n"
                        "exec ./ArchiSteamFarm \"$@\"\n",
    "exec-first": "#!/bin/sh\nexec \"$(dirname \"$0\")/ArchiSteamFarm\" \"$@\"\n",
}


@contextlib.contextmanager
def bot_world(script):
    """A fake bot named by the start script; every copy of it still running is killed at the end
    (a failing journey leaves none)."""
    bot = world.FakeBot(start_script=SCRIPTS[script])
    avatars = Avatars()
    try:
        yield bot, avatars
    finally:
        avatars.close()
        if bot.folder:
            for pid in bot_processes(bot):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)


@pytest.mark.parametrize("script", sorted(SCRIPTS))
def test_a_bot_a_start_script_ran_and_a_kill_left_is_ended_by_the_next_start(session, script):
    with bot_world(script) as (bot, avatars):
        run, window = open_bot_page(session, bot, avatars)
        run.click(start_button(run, window))
        wait_offered(run, window, "Stop")
        [left] = bot_processes(bot)
        run.kill()
        assert bot_processes(bot) == [left], "the bot outlives the program's kill"

        again, window = open_bot_page(session, bot, avatars, again=True)
        again.click(start_button(again, window))
        wait_offered(again, window, "Stop")
        wait_until(lambda: left not in bot_processes(bot), what="the bot the kill left to be ended")
        running = bot_processes(bot)
        assert len(running) == 1, f"bots side by side: {running} (left {left})"
        assert again.find(window, objectName="runStateLabel")[0]["text"] == "Running"
        again.click(start_button(again, window))
        wait_stopped(again, window, bot)

        # Started once more and the program ends while it runs: it takes its bot along.
        again.click(start_button(again, window))
        wait_offered(again, window, "Stop")
        assert len(bot_processes(bot)) == 1
        assert again.terminate() == 0
        assert not bot_processes(bot), "the program's end left a bot running"
