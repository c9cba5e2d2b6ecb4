# SPDX-License-Identifier: GPL-3.0-or-later
"""Nothing answers where the pages look: the game service stopped (its port on 127.0.0.1 free, so
every connection is refused), and a bot that runs but never listens on its interface. The routing
page says once, in words, that the list of sites could not be had; refreshing again and again and
pressing "Start routing" add one word each, never a pile of dialogs, and routing stays off. The
bot's Start ends, after the wait for its interface, in one word that it did not answer and was
stopped: the page shows Stopped and no bot is left running. The idle rows still show.
Nothing crashes, and the program ends in order."""

import os

import world
from world.service import default_scenario
from harness import START_TIMEOUT, STEP_TIMEOUT, wait_until
from shell import notices, press_routing_switch, started
from test_card_farming_bot import free_port
from test_page_template import open_tab


def _running(executable):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") == str(executable):
                found.append(int(pid))
        except OSError:
            pass
    return found


def _said(run, window, part):
    return [m for _, m in notices(run, window) if part in m]


def test_with_nothing_answering_each_page_says_so_once_and_nothing_crashes(session):
    steam = world.SteamFolder()
    bot = world.FakeBot(mode="nolisten")
    with world.GameService(default_scenario()) as service:
        session.use(service=service, steam=steam, bot=bot)
        address = service.url
    # Stopped: its port refuses every connection from here on.
    world.write_settings(session.profile, "VUZSettings", {"IPCPortId": free_port()}, plugin=world.service.BOT_PLUGIN)
    world.write_settings(session.profile, "GameLibrarySettings",
                         {"AFKAppList": {"10": "World Strike"}, "IsAutoAFKApps": False}, plugin="GameList")
    run = session.start()
    window = started(run)

    # Routing: the page says it could not get the list; each refresh says one word at most.
    open_tab(run, window, "tab:Accelerator-CommunityFix")
    run.item(window, text="Failed to obtain acceleration information", contains=True, timeout=STEP_TIMEOUT,
             what="the word that the list of sites could not be had")
    for _ in range(3):
        run.click(run.item(window, objectName="refreshButton", what="the refresh button"))
    said = wait_until(lambda: _said(run, window, "cannot be reached"), what="the word that the service is away")
    assert len(said) == 1, notices(run, window)
    press_routing_switch(run, window)
    refused = wait_until(lambda: _said(run, window, f"the game service at {address}/ could not give it"),
                         what="the word that routing has no list to start with")
    assert len(refused) == 1, notices(run, window)
    assert [w["title"] for w in run.windows()] == ["Zentra Dadodev"], run.windows()
    assert run.item(window, objectName="ToggleAccelerationButton")["text"].endswith("Start routing")
    run.picture(window, "routing-with-the-service-gone")

    # The bot runs but never answers on its interface: stopped after the wait, and said once.
    open_tab(run, window, "tab:DozevAvevuViveZizi")
    run.click(run.item(window, objectName="runOrStop", what="the bot's start button"))
    wait_until(lambda: _running(bot.executable), what="the bot to run")
    stopped = wait_until(lambda: _said(run, window, "did not answer at http://127.0.0.1:"), 90 + START_TIMEOUT,
                         "the word that the bot did not answer")
    assert len(stopped) == 1 and "so it was stopped" in stopped[0], notices(run, window)
    run.item(window, objectName="runStateLabel", text="Stopped", what="the bot shown stopped")
    wait_until(lambda: not _running(bot.executable), what="the bot to be ended")
    assert [w["title"] for w in run.windows()] == ["Zentra Dadodev"], run.windows()
    run.picture(window, "bot-that-never-answers")

    # The idle rows need nothing of the network: the row shows and starts.
    open_tab(run, window, "tab:GameList-")
    run.click(run.item(window, objectName="segment2", what="the idle play section"))
    run.item(window, objectName="idleName", text="World Strike", what="the idle row")
    run.picture(window, "idle-with-nothing-answering")
    assert run.terminate() == 0, run.stderr()[-3000:]
