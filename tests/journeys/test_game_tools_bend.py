# SPDX-License-Identifier: GPL-3.0-or-later
"""The game tools where processes and the sound server bend, on a desktop with the stand-in game
and a private sound server: putting a game's priority back, by the running program or after a kill
by the next start, leaves alone the program that got one of its old thread numbers; a game of
thousands of threads lowered before a kill is put back at the next start; a sound server that
hangs holds up neither the window nor the end, and what it did not put back the next start does;
twenty thousand CPU rules open at once; the window and CPU rules still reach a game whose
program file was replaced while it runs; and a full disk is said once."""

import json
import os
import select
import signal
import subprocess
import time
from pathlib import Path

import pytest

import world
from harness import SCALE, STEP_TIMEOUT, wait_until
from shell import shell, started
from test_game_sound import journal_of
from test_game_tools import open_tool, rules_file
from test_tool_pages_in_chinese import open_tab
from test_game_windows import GAME, _journal_processes, _nice_values, rule, save_rules, window_property
from world._process import built


def nice_of(pid):
    """The nice value of a process's main thread."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    return int(stat[stat.rindex(")") + 2:].split()[16])


class Stranger:
    """Another program, `nice -n <nice> sleep 600`, run as process `number` (a thread number the
    game gave up); the journey is skipped where that number cannot be chosen."""

    def __init__(self, number, nice):
        self.process = subprocess.Popen(
            [str(built(Path("tests") / "window_tool_test_app")), "as", str(number), "nice", "-n", str(nice), "sleep",
             "600"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        ready, _, _ = select.select([self.process.stdout], [], [], STEP_TIMEOUT)
        line = self.process.stdout.readline().decode().strip() if ready else ""
        if line != f"started {number}":
            self.close()
            pytest.skip(f"process number {number} cannot be had here ({line!r})")
        self.pid = number
        # The program it runs is the one at that number once it has set its priority.
        wait_until(lambda: Path(f"/proc/{number}/comm").read_text().strip() == "sleep", what="the other program")

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=STEP_TIMEOUT)
        self.process.stdout.close()


def test_putting_a_game_back_leaves_the_program_that_got_one_of_its_thread_numbers(session):
    journal = journal_of(session)
    session.tray()
    save_rules(session, rule(GAME, BackgroundPriority="BelowNormal"))
    desktop = session.desktop.environment()
    strangers = []
    try:
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)]) as game:
            run = session.start(name="first")
            started(run)
            for attempt, ended_by in enumerate(("focus", "kill")):
                # The game, in the foreground, starts a thread; another window takes the focus
                # and the game goes down to nice 10, that thread with it.
                session.desktop.activate(game.windows[0])
                wait_until(lambda: _nice_values(game.pid) == {0}, what=f"the game at its own priority ({attempt})")
                thread = int(game.ask("t").split()[1])
                with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                    wait_until(lambda: _nice_values(game.pid) == {10} and journal.exists(),
                               what=f"the game lowered in the background ({attempt})")
                    # The thread ends, and another program gets its number.
                    assert game.ask("e") == f"ended {thread}"
                    strangers.append(Stranger(thread, 5))
                    if ended_by == "kill":
                        run.kill(group=True)
                # The person clicks the game: its priority comes back, by the running program or,
                # after a kill, by the next start (to the tray: its window takes no focus).
                session.desktop.activate(game.windows[0])
                if ended_by == "kill":
                    run = session.start("-clt", "c", "-silence", name="again")
                    started(run)
                wait_until(lambda: _nice_values(game.pid) == {0} and not _journal_processes(journal),
                           what=f"the game's priority back ({ended_by})")
                assert nice_of(thread) == 5, f"{ended_by}: the other program at {thread} was changed"
            assert run.terminate() == 0
            assert [nice_of(s.pid) for s in strangers] == [5, 5]
    finally:
        for stranger in strangers:
            stranger.close()


def test_a_game_of_4200_threads_lowered_before_a_kill_is_put_back_at_the_next_start(session):
    journal = journal_of(session)
    session.tray()
    save_rules(session, rule(GAME, BackgroundPriority="BelowNormal"))
    desktop = session.desktop.environment()
    with world.Game(desktop, [("World Quest", 40, 40, 400, 300)]) as game:
        for _ in range(42):
            answer = game.ask("h")
        assert answer == "threads 4200", answer
        run = session.start(name="first")
        started(run)
        with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
            def lowered():
                processes = _journal_processes(journal)
                return _nice_values(game.pid) == {10} and processes and len(processes[0]["nice"]) >= 4201
            wait_until(lowered, what="every thread of the game lowered in the background and journaled")
            run.kill(group=True)
        session.desktop.activate(game.windows[0])
        again = session.start("-clt", "c", "-silence", name="again")
        started(again)
        wait_until(lambda: _nice_values(game.pid) == {0} and not _journal_processes(journal),
                   what="every thread of the game back at its own priority")
        assert not list(journal.parent.glob("WindowToolsJournal.json.unreadable*")), "the journal was kept as damaged"
        assert again.terminate() == 0


class Answers:
    """Times every answer of the program's automation channel while it is in use: the longest
    wait for one, which is how long the window did not answer."""

    def __init__(self, run):
        self.run = run
        self.slowest = 0.0

    def __enter__(self):
        self.channel = self.run.connect()
        ask = self.channel.request

        def timed(command, **arguments):
            begun = time.monotonic()
            try:
                return ask(command, **arguments)
            finally:
                self.slowest = max(self.slowest, time.monotonic() - begun)
        self.channel.request = timed
        return self

    def __exit__(self, *_):
        del self.channel.request


def test_a_hung_sound_server_holds_up_neither_the_window_nor_the_end(session):
    journal = journal_of(session)
    session.tray()
    with world.SoundServer(session.sockets / "sound") as sound:
        save_rules(session, rule(GAME, MuteInBackground=True))
        run = session.start(env={"PULSE_SERVER": sound.server})
        window = started(run)
        desktop = {**session.desktop.environment(), "PULSE_SERVER": sound.server}
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is False, what="the game's sound")
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]) as notes:
                wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is True,
                           what="the game muted in the background")
                # The sound server hangs: it takes connections and answers nothing.
                sound.pause()
                try:
                    # At every focus change the window answers at once: its window page opens.
                    for step, target in enumerate((game, notes, game)):
                        session.desktop.activate(target.windows[0])
                        with Answers(run) as answers:
                            for _ in range(2):
                                open_tool(run, window, "toolEntry0", "BorderlessGamePage")
                        assert answers.slowest < 1.0 * SCALE, f"step {step}: no answer for {answers.slowest:.1f} s"
                    run.picture(window, "sound-server-hung")
                    # The program ends in order, and soon, giving up on the sound server.
                    begun = time.monotonic()
                    code = run.terminate()
                    took = time.monotonic() - begun
                    assert code == 0
                    assert took < 5.0 * SCALE, f"SIGTERM took {took:.1f} s"
                finally:
                    sound.resume()
            # What could not be put back is kept for the next start, which puts it back.
            assert _journal_processes(journal), "the game's mute was not kept"
            session.desktop.activate(game.windows[0])
            again = session.start("-clt", "c", "-silence", env={"PULSE_SERVER": sound.server}, name="again")
            started(again)
            wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is False
                       and not _journal_processes(journal), what="the game's sound back at the next start")
            assert again.terminate() == 0


def cpu_rules(count):
    """`count` CPU rules of about 185 bytes each, as the rules file holds them."""
    return {"Disabled": False, "Rules": [
        {"ExeName": f"game{n:05d}", "ImagePath": f"/home/ada/.local/share/Steam/steamapps/common/Game {n:05d}/"
                                                 f"game{n:05d}",
         "Priority": "High", "AffinityMask": None, "EcoMode": None, "Enabled": n % 7 != 0} for n in range(count)]}


def rule_names(run, window, whole=True):
    """The programs of the rule rows in sight (wholly, or in part), by their paths' last parts."""
    return [run.property(link, "path").rsplit("/", 1)[-1] for link in run.find(window, objectName="rulePath")
            if not whole or "shown" not in link]


def test_twenty_thousand_cpu_rules_open_at_once(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_text(json.dumps(cpu_rules(20000)))
    assert 3_000_000 < rules.stat().st_size < 4 * 1024 * 1024
    run = session.start()
    window = started(run)
    with Answers(run) as answers:
        open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
        run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
        wait_until(lambda: "game00000" in rule_names(run, window), what="the first rule")
    assert answers.slowest < 2.0 * SCALE, f"the window did not answer for {answers.slowest:.1f} s"
    # Rows are made as they come into view: the wheel brings later ones.
    first = rule_names(run, window)
    run.wheel(run.item(window, objectName="ruleList", what="the rule list"), 3)
    later = wait_until(lambda: rule_names(run, window) if rule_names(run, window) != first else None,
                       what="later rules in sight")
    assert min(later) > min(first), (first, later)
    assert len(run.find(window, objectName="ruleRow", hidden=True)) < 500, "every row was made at once"
    run.picture(window, "twenty-thousand-rules")
    assert run.terminate() == 0

    # In the smallest window, in Chinese, the list holds whole rows below the tab's cards.
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    run = session.start(name="smallest")
    window = started(run)
    assert (window["width"], window["height"]) == (528, 508), window
    open_tab(run, window, "tab:GameTools-")
    run.click(run.item(window, objectName="toolEntry2", what="the CPU tool's entry"))
    wait_until(lambda: shell(run, window, "currentPage") == "CpuSchedulingPage", what="the CPU page")
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
    row = wait_until(lambda: next((r for r in run.find(window, objectName="removeRule") if "shown" not in r), None),
                     what="a whole rule row in sight")
    assert window["x"] <= row["x"] and row["x"] + row["width"] <= window["x"] + window["width"], (row, window)
    first = rule_names(run, window, whole=False)
    run.wheel(run.item(window, objectName="ruleList", what="the rule list"), 3)
    wait_until(lambda: max(rule_names(run, window, whole=False)) > max(first), what="later rules in sight")
    run.picture(window, "twenty-thousand-rules-smallest-chinese")
    assert run.terminate() == 0


def test_rules_reach_a_game_whose_program_file_was_replaced_while_it_runs(session):
    save_rules(session, rule("minigame", Opacity=50))
    rules = rules_file(session)
    rules.write_text(json.dumps({"Disabled": False, "Rules": [
        {"ExeName": "minigame", "ImagePath": None, "Priority": "BelowNormal", "AffinityMask": None, "EcoMode": None,
         "Enabled": True}]}))
    run = session.start()
    window = started(run)
    # The CPU rule became active during the start-up. The watcher tells a process started after
    # that from one started before it to the second (the kernel keeps the boot time in seconds):
    # the game starts a second later.
    ready = time.monotonic()
    wait_until(lambda: time.monotonic() > ready + 1.0, what="a second past the start-up")
    folder = session.root / "games"
    folder.mkdir()
    # A package upgrade replaces its program file as it starts.
    with world.Game(session.desktop.environment(), [("Mini Game", 40, 40, 400, 300)], folder=folder, name="minigame",
                    options=["replaced"]) as game:
        assert os.readlink(f"/proc/{game.pid}/exe") == f"{folder / 'minigame'} (deleted)"

        def opacity():
            value = window_property(session, game.windows[0], "_NET_WM_WINDOW_OPACITY")
            return int(value.split("=")[1]) / 0xFFFFFFFF if "=" in value else None
        wait_until(lambda: 0.45 < (opacity() or 0) < 0.55, what="the window rule (half opaque)")
        # The CPU rule applies to a start after it became active, at the watcher's next look.
        wait_until(lambda: _nice_values(game.pid) == {10}, what="the CPU rule (below normal)")
        run.picture(window, "replaced-program-file")
    assert run.terminate() == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="a full disk of its own is a tmpfs, which only root mounts")
def test_a_full_disk_is_said_once(session):
    folder = session.profile.app_data / "Plugins" / "GameTools"
    folder.mkdir(parents=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(folder)], check=True, timeout=30)
    try:
        save_rules(session, rule(GAME, BackgroundPriority="BelowNormal"))
        # The rest of the disk taken, to the last block.
        with open(folder / "filler", "wb", buffering=0) as filler:
            try:
                while True:
                    filler.write(b"\0" * 4096)
            except OSError:
                pass
        run = session.start()
        window = started(run)
        said = set()

        def looking(condition):
            """The condition, noting every word of the journal's failure shown meanwhile."""
            def look():
                said.update(t["text"] for t in run.find(window, objectName="snackbarMessage")
                            if "Could not record the changed windows" in t.get("text", ""))
                return condition()
            return look
        desktop = session.desktop.environment()
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)]) as game:
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(looking(lambda: _nice_values(game.pid) == {10} and said),
                           what="the game lowered in the background, and the full disk said")
                run.picture(window, "full-disk-said")
            session.desktop.activate(game.windows[0])
            wait_until(looking(lambda: _nice_values(game.pid) == {0}), what="the game back in the foreground")
            # Every word shown meanwhile is still standing (a word stands for seconds).
            looking(lambda: True)()
        assert len(said) == 1, sorted(said)
        assert run.terminate() == 0
    finally:
        subprocess.run(["umount", "-l", str(folder)], timeout=30)
