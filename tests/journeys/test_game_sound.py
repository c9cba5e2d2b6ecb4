# SPDX-License-Identifier: GPL-3.0-or-later
""""Mute in background" on a desktop whose sound server remembers each program's mute by its
sound name: another program of the game's name (a launcher, a second copy, SDL's default name)
started while the game is muted plays, in the foreground and after lumora ends; a game the person
muted in the mixer stays muted after a new sound in the background and the focus coming back; and
each damaged journal of the window tool is kept under a name of its own; and a mute that the sound
server carried out after lumora had given up on its answer is put back with the focus; and a run
killed while the sound server stalls in the middle of a mute, the game ending meanwhile, leaves
no other program of the game's sound name muted after the next start."""

import subprocess
from pathlib import Path

import world
from harness import STEP_TIMEOUT, wait_until
from shell import started
from test_game_tools import open_tool
from test_game_windows import GAME, _journal_processes, rule, save_rules, start_with_mute_rule


def journal_of(session):
    return session.profile.app_data / "Plugins" / "GameTools" / "WindowToolsJournal.json"


def namesake(env, windows, folder, name):
    """The stand-in game run from a copy named `name` in `folder`: a program without a rule whose
    sound goes by the game's name (the stand-in's client name, "window-tool-test")."""
    return world.Game(env, windows, stream=True, folder=folder, name=name)


def mutes(sound, program):
    return [s["muted"] for s in sound.streams_of(program.pid)]


def test_another_program_of_the_games_sound_name_plays_while_the_game_is_muted(session):
    with world.SoundServer(session.sockets / "sound") as sound:
        run, desktop = start_with_mute_rule(session, sound)
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            wait_until(lambda: mutes(sound, game) == [False], what="the game's sound")
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(lambda: mutes(sound, game) == [True], what="the game muted in the background")
                # The game's launcher, another program under the same sound name, opens in front.
                with namesake(desktop, [("Quest Launcher", 560, 300, 300, 200)], session.root,
                              "quest-launcher") as launcher:
                    wait_until(lambda: len(mutes(sound, launcher)) == 1, what="the launcher's sound")
                    # A new sound of the game: once it is muted, lumora has seen the launcher's.
                    game.open_stream()
                    wait_until(lambda: mutes(sound, game) == [True, True],
                               what="the game's new sound, muted in the background")
                    assert mutes(sound, launcher) == [False], "the launcher in the foreground plays"

                    # The person clicks the game: both play.
                    session.desktop.activate(game.windows[0])
                    wait_until(lambda: mutes(sound, game) == [False, False], what="the game's sound back")
                    assert mutes(sound, launcher) == [False]

                    # lumora ends; the launcher still plays, and its next start plays at once.
                    assert run.terminate() == 0
                    assert mutes(sound, launcher) == [False]
                with namesake(desktop, [("Quest Launcher", 560, 300, 300, 200)], session.root,
                              "quest-launcher") as again:
                    stream = wait_until(lambda: sound.stream_of(again.pid), what="the launcher's next sound")
                    assert stream["muted"] is False, "the sound server remembers our mute"


def test_a_game_the_person_muted_stays_muted_after_a_new_sound_in_the_background(session):
    journal = journal_of(session)
    with world.SoundServer(session.sockets / "sound") as sound:
        save_rules(session, rule(GAME, MuteInBackground=True))
        desktop = {**session.desktop.environment(), "PULSE_SERVER": sound.server}
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            stream = wait_until(lambda: sound.stream_of(game.pid), what="the game's sound")
            # The person mutes the game in the mixer.
            subprocess.run(["pactl", "--server", sound.server, "set-sink-input-mute", str(stream["index"]), "1"],
                           check=True, timeout=20)
            wait_until(lambda: mutes(sound, game) == [True], what="the person's mute")

            run = session.start(env={"PULSE_SERVER": sound.server})
            started(run)
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(lambda: _journal_processes(journal), what="the game muted in the background")
                # A new sound of the game in the background starts muted, as the person left it.
                game.open_stream()
                wait_until(lambda: mutes(sound, game) == [True, True], what="the game's new sound")
                # Another window takes the focus: lumora looks at the game's sound again.
                with world.Game(desktop, [("Mail", 520, 320, 300, 200)]):
                    wait_until(lambda: _journal_processes(journal) and any(
                        len(p["mute"]) == 2 for p in _journal_processes(journal)),
                        what="both of the game's streams in the journal")
            # The person clicks the game again: lumora puts back what it found, the person's mute.
            session.desktop.activate(game.windows[0])
            wait_until(lambda: not _journal_processes(journal), what="the game put back in the foreground")
            assert mutes(sound, game) == [True, True], "the person's mute was undone"
            assert run.terminate() == 0
            assert mutes(sound, game) == [True, True]


def test_a_mute_the_sound_server_carried_out_late_is_put_back_when_the_game_comes_to_the_front(session):
    streams = 40
    journal = journal_of(session)
    with world.SoundServer(session.sockets / "sound") as sound, \
            world.StallingRelay(session.sockets / "relay", sound.socket) as relay:
        save_rules(session, rule(GAME, MuteInBackground=True))
        relayed = {"PULSE_SERVER": relay.server, "PULSE_CLIENTCONFIG": str(relay.client_config)}
        run = session.start(env=relayed)
        started(run)
        desktop = {**session.desktop.environment(), **relayed}
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            for _ in range(streams - 1):
                game.open_stream()
            # The stand-in's forty streams come through the relay one by one: the world's own
            # work, slow on a loaded machine.
            wait_until(lambda: mutes(sound, game) == [False] * streams, 3 * STEP_TIMEOUT, "the game's sounds")
            # The sound server stalls in the middle of the mute: the answers stop after a few of
            # the game's streams, while it goes on muting them all.
            relay.hold_next_client_from(12)
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(lambda: relay.held_clients() == 1, what="lumora to give up on the stalled sound server")
                wait_until(lambda: mutes(sound, game) == [True] * streams, what="the late mutes carried out")
                # Another window takes the focus: lumora looks at the game's sound again.
                with world.Game(desktop, [("Mail", 520, 320, 300, 200)]):
                    wait_until(lambda: any(len(p["mute"]) >= streams for p in _journal_processes(journal)),
                               what="every stream of the game in the journal")
            # The person clicks the game: every sound plays again.
            session.desktop.activate(game.windows[0])
            wait_until(lambda: mutes(sound, game) == [False] * streams, what="every sound of the game back")
            # Another program of the game's sound name starts with sound.
            with namesake(desktop, [("Quest Launcher", 560, 300, 300, 200)], session.root, "quest-launcher") as other:
                stream = wait_until(lambda: sound.stream_of(other.pid), what="the launcher's sound")
                assert stream["muted"] is False, "the sound server remembers our mute"
        assert run.terminate() == 0


def test_a_run_killed_while_the_sound_server_stalls_in_a_mute_leaves_no_namesake_muted(session):
    streams = 40
    journal = journal_of(session)
    with world.SoundServer(session.sockets / "sound") as sound, \
            world.StallingRelay(session.sockets / "relay", sound.socket) as relay:
        save_rules(session, rule(GAME, MuteInBackground=True))
        relayed = {"PULSE_SERVER": relay.server, "PULSE_CLIENTCONFIG": str(relay.client_config)}
        run = session.start(env=relayed)
        started(run)
        desktop = {**session.desktop.environment(), **relayed}
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            for _ in range(streams - 1):
                game.open_stream()
            # The stand-in's forty streams come through the relay one by one: the world's own
            # work, slow on a loaded machine.
            wait_until(lambda: mutes(sound, game) == [False] * streams, 3 * STEP_TIMEOUT, "the game's sounds")
            # The sound server stalls in the middle of the mute (it carries out what it is asked
            # and answers nothing), and lumora is killed while it waits for the answers.
            relay.hold_next_client_from(12)
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(relay.holding, what="the sound server to stall in the middle of the mute")
                run.kill(group=True)
                wait_until(lambda: any(mutes(sound, game)), what="the game's sound muted by the stalled server")
        # The game has ended: the next start finds only the journal, and puts back the sound
        # server's memory of the game's sound name.
        direct = {**session.desktop.environment(), "PULSE_SERVER": sound.server}
        again = session.start(env={"PULSE_SERVER": sound.server}, name="again")
        shown = started(again)
        wait_until(lambda: not _journal_processes(journal), what="the journal's mute put back")
        assert not again.find(shown, objectName="recoveryProblem"), again.texts(shown)
        # Another program of the game's sound name starts with sound, and so at the start after.
        with namesake(direct, [("Quest Launcher", 560, 300, 300, 200)], session.root, "quest-launcher") as other:
            stream = wait_until(lambda: sound.stream_of(other.pid), what="the launcher's sound")
            assert stream["muted"] is False, "the sound server remembers our mute"
        assert again.terminate() == 0, again.stderr()


def test_two_damaged_window_journals_in_a_row_leave_two_kept_copies(session):
    journal = journal_of(session)
    journal.parent.mkdir(parents=True, exist_ok=True)
    damage = [b'{"version": 1, "windows": [{"handle": 4194305, "pid": 4242, ',
              b'{"version": 1, "windows": [], "processes": [{"pid": 77, "start": "soon"}]}']
    kept = []
    for attempt, text in enumerate(damage):
        journal.write_bytes(text)
        run = session.start(name=f"run{attempt}")
        window = started(run)
        open_tool(run, window, "toolEntry0", "BorderlessGamePage")
        run.item(window, objectName="recoveryProblem", what="the notice of the damaged journal")
        message = next((t for t in run.texts(window) if "was damaged and was kept as" in t), None)
        assert message, run.texts(window)
        copy = Path(message.split("was kept as ", 1)[1].split(";", 1)[0])
        assert copy.parent == journal.parent and copy not in kept, (copy, kept)
        kept.append(copy)
        run.picture(window, f"journal-kept-{attempt + 1}")
        assert run.terminate() == 0
    assert [copy.read_bytes() for copy in kept] == damage, "each session's damaged journal is kept"
    assert not journal.exists()
