# SPDX-License-Identifier: GPL-3.0-or-later
"""The window tool's saved rules on a desktop with a private sound server: a game muted while
another window has the focus plays again once it has ended (the sound server keeps no mute for
its next launch), two Windows programs under the Wine loader keep a rule each, and rules another
program added to the settings file while the page is open stay at the next change, and a settings
file an editor left unreadable is held, named and left as the person wrote it, through two
changes, until they mend it and read it again."""

import json
import subprocess
from pathlib import Path

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import click_on_the_screen, click_until_shown, open_page, shell, started
from test_game_tools import open_tool

GAME = "window_tool_test_app"


def rule(process, **values):
    """A saved window rule as the settings file holds it, applied when the window appears."""
    return {"ProcessName": process, "AutoApply": True, "Borderless": False, "Topmost": False, "Opacity": 100,
            "FitMonitor": None, "MuteInBackground": False, "BackgroundPriority": "Unchanged", **values}


def save_rules(session, *rules):
    world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": list(rules)}, plugin="GameTools")


def start_with_mute_rule(session, sound):
    """lumora started with "Mute in background" saved for the stand-in game, on the private sound
    server; the run and the environment of the desktop's programs that play there."""
    save_rules(session, rule(GAME, MuteInBackground=True))
    run = session.start(env={"PULSE_SERVER": sound.server})
    started(run)
    return run, {**session.desktop.environment(), "PULSE_SERVER": sound.server}


def window_property(session, window, name):
    """An X property of a window as xprop prints it ("" when the window has none)."""
    out = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True, timeout=STEP_TIMEOUT,
                         env={**session.environment()}).stdout.strip()
    return "" if "not found" in out or "no such atom" in out else out


def test_a_game_muted_in_the_background_plays_again_after_it_ends(session):
    with world.SoundServer(session.sockets / "sound") as sound:
        run, desktop = start_with_mute_rule(session, sound)

        # The game has the focus and plays; a window of another program takes the focus and
        # the game goes quiet.
        game = world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True)
        try:
            wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is False, what="the game's sound")
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is True,
                           what="the game to be muted in the background")
                game.close()
        finally:
            game.close()

        # Its next launch plays at once: nothing, neither the program nor the sound server,
        # still holds the mute.
        def plays():
            with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as again:
                stream = wait_until(lambda: sound.stream_of(again.pid), what="the next launch's sound")
                return stream["muted"] is False
        wait_until(plays, what="the next launch to play unmuted")
        assert run.terminate() == 0


def test_a_stream_opened_in_the_background_plays_once_the_game_has_the_focus(session):
    with world.SoundServer(session.sockets / "sound") as sound:
        run, desktop = start_with_mute_rule(session, sound)
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is False, what="the game's sound")
            with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is True,
                           what="the game to be muted in the background")
                # A new sound of the game while it is in the background: a stream of its own,
                # which lumora mutes as it starts.
                game.open_stream()
                wait_until(lambda: [s["muted"] for s in sound.streams_of(game.pid)] == [True, True],
                           what="the new stream, muted in the background")
            # The other window closed, the person clicks the game: every stream plays.
            session.desktop.activate(game.windows[0])
            wait_until(lambda: [s["muted"] for s in sound.streams_of(game.pid)] == [False, False],
                       what="both of the game's streams to play")
            assert run.terminate() == 0


def _nice_values(pid):
    values = set()
    for task in Path(f"/proc/{pid}/task").iterdir():
        stat = (task / "stat").read_text()
        values.add(int(stat[stat.rindex(")") + 2:].split()[16]))
    return values


def _journal_processes(journal):
    """The processes the window tool's journal still holds changed (the rule's window itself
    stays listed while the rule tracks it)."""
    return json.loads(journal.read_text())["processes"] if journal.exists() else []


def test_a_killed_run_puts_the_games_sound_and_priority_back_every_time(session):
    journal = session.profile.app_data / "Plugins" / "GameTools" / "WindowToolsJournal.json"
    session.tray()
    with world.SoundServer(session.sockets / "sound") as sound:
        save_rules(session, rule(GAME, MuteInBackground=True, BackgroundPriority="BelowNormal"))
        desktop = {**session.desktop.environment(), "PULSE_SERVER": sound.server}
        with world.Game(desktop, [("World Quest", 40, 40, 400, 300)], stream=True) as game:
            wait_until(lambda: sound.stream_of(game.pid), what="the game's sound")
            for attempt in range(8):
                run = session.start(env={"PULSE_SERVER": sound.server}, name=f"run{attempt}")
                window = started(run)
                with world.Game(desktop, [("Notes", 500, 60, 300, 200)]):
                    wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is True
                               and _nice_values(game.pid) == {10} and journal.exists(),
                               what=f"the game muted and lowered in the background ({attempt})")
                    # Killed while the game is changed: only the journal knows.
                    run.kill(group=True)
                # The person clicks the game: it has the focus again, and the next start (to the
                # tray, so that its window takes no focus from the game) puts everything back.
                session.desktop.activate(game.windows[0])
                again = session.start("-clt", "c", "-silence", env={"PULSE_SERVER": sound.server},
                                      name=f"again{attempt}")
                shown = started(again)
                wait_until(lambda: (sound.stream_of(game.pid) or {}).get("muted") is False
                           and _nice_values(game.pid) == {0} and not _journal_processes(journal),
                           what=f"the game's sound and priority back after a kill ({attempt})")
                assert not again.find(shown, objectName="recoveryProblem"), attempt
                again.terminate()


def test_two_wine_programs_keep_their_own_window_rules(session):
    save_rules(session, rule("alpha.exe", Opacity=50), rule("beta.exe", Topmost=True))
    run = session.start()
    window = started(run)
    desktop = session.desktop.environment()
    alpha = world.Game(desktop, [("Alpha", 40, 40, 400, 300)], windows_program="C:\\games\\alpha.exe",
                       folder=session.root)
    beta = world.Game(desktop, [("Beta", 500, 40, 400, 300)], windows_program="C:\\games\\beta.exe",
                      folder=session.root)
    try:
        (a,), (b,) = alpha.windows, beta.windows
        # Half opaque: about half of 0xFFFFFFFF.
        def opacity(window):
            value = window_property(session, window, "_NET_WM_WINDOW_OPACITY")
            return int(value.split("=")[1]) / 0xFFFFFFFF if "=" in value else None
        wait_until(lambda: 0.45 < (opacity(a) or 0) < 0.55, what="alpha.exe's rule (half opaque)")
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in window_property(session, b, "_NET_WM_STATE"),
                   what="beta.exe's rule (always on top)")
        assert "_NET_WM_STATE_ABOVE" not in window_property(session, a, "_NET_WM_STATE"), "alpha.exe is not on top"
        assert opacity(b) in (None, 1.0), "beta.exe stays opaque"

        # The window page lists both rules, each by its Windows program.
        tab = next(t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                   and t["text"] == "Gaming tools")
        run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
        open_page(run, window, page="GameToolsPage")
        run.click(run.item(window, objectName="toolEntry0"))
        wait_until(lambda: shell(run, window, "currentPage") == "BorderlessGamePage", what="the window page")
        open_page(run, window, page="BorderlessGamePage")
        rules = run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list", objectName="ruleList")
        run.click(rules)
        run.item(text="alpha.exe (auto-apply)", what="alpha.exe's rule")
        run.item(text="beta.exe (auto-apply)", what="beta.exe's rule")
        run.picture(window, "wine-rules")
        run.key("Escape", window)
    finally:
        alpha.close()
        beta.close()


def pick_window(session, run, window, game, at):
    """Picks the game's window on the window page with the picker, the keyboard and a click of
    the person's mouse at `at` (a point of the window on the screen)."""
    page = run.item(window, objectName="frame")
    picker = run.scroll_to(window, page, what="the window picker", objectName="windowPicker")
    run.click(picker)
    run.key("Return", window)
    run.item(window, text="Click the game window with the left mouse button; Escape cancels.",
             what="the pick to wait for a click")
    session.desktop.activate(game.windows[0])
    click_on_the_screen(session.desktop.display, *at)


def toggle_alpha(run, window):
    """The person picks the rule they saw and turns its auto-apply off."""
    rules = run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list", objectName="ruleList")
    run.click(rules)
    run.click(run.item(text="alpha.exe (auto-apply)", what="alpha.exe's rule"))
    run.click(run.item(window, text="Toggle auto-apply", what="the toggle of the rule"))
    return {"alpha.exe": {"AutoApply": False}}


def save_for_the_game(run, window):
    """The person saves the picked game window's settings as its process's rule."""
    save = run.scroll_to(window, run.item(window, objectName="frame"), what="the save button",
                         text="Save settings for this process")
    run.click(save)
    return {"alpha.exe": {"AutoApply": True}, GAME: {}}


@pytest.mark.parametrize("change", [toggle_alpha, save_for_the_game], ids=["toggle", "save"])
def test_window_rules_another_program_added_stay_at_the_next_change(session, change):
    path = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                plugin="GameTools")
    run = session.start()
    window = started(run)
    with world.Game(session.desktop.environment(), [("World Quest", 1000, 60, 240, 200)]) as game:
        open_tool(run, window, "toolEntry0", "BorderlessGamePage")
        pick_window(session, run, window, game, (1000 + 120, 60 + 100))
        run.item(window, text="World Quest", what="the picked window's title")

        # An editor saves the settings file with two more rules (a new file renamed over the old one).
        text = json.loads(path.read_text())
        text["GameWindowToolsSettings"]["Rules"] += [rule("beta.exe"), rule("gamma.exe", Topmost=True)]
        saved = path.with_name(path.name + ".editor-save")
        saved.write_text(json.dumps(text, indent=2))
        saved.replace(path)

        expected = change(run, window)

        def written():
            rules = json.loads(path.read_text())["GameWindowToolsSettings"]["Rules"] or []
            return {r["ProcessName"]: r for r in rules}
        wait_until(lambda: all(name in written() and all(written()[name][k] == v for k, v in values.items())
                               for name, values in expected.items()), what="the change in the file")
        assert set(written()) == {"alpha.exe", "beta.exe", "gamma.exe"} | set(expected), written()
        assert written()["gamma.exe"]["Topmost"] is True
    assert run.terminate() == 0, run.stderr()


def test_a_window_rules_file_an_editor_left_unreadable_is_held_through_two_changes(session):
    path = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                plugin="GameTools")
    backup = path.with_name(path.name + ".save.bak")
    run = session.start()
    window = started(run)
    with world.Game(session.desktop.environment(), [("World Quest", 1000, 60, 240, 200)]) as game:
        open_tool(run, window, "toolEntry0", "BorderlessGamePage")
        pick_window(session, run, window, game, (1000 + 120, 60 + 100))
        run.item(window, text="World Quest", what="the picked window's title")

        # The person adds two rules by hand while the program runs, and the editor saves the file
        # with a typo (a quote left out).
        text = json.loads(path.read_text())
        text["GameWindowToolsSettings"]["Rules"] += [rule("beta.exe"), rule("gamma.exe", Topmost=True)]
        mended = json.dumps(text, indent=2)
        theirs = mended.replace('"gamma.exe"', '"gamma.exe', 1)
        saved = path.with_name(path.name + ".editor-save")
        saved.write_text(theirs)
        saved.replace(path)
        backup_before = backup.read_bytes() if backup.exists() else None

        def refused(count):
            said = lambda: [i for i in run.find(window, objectName="snackbarMessage")
                            if "process rules say why" in i.get("text", "")]
            wait_until(said, what=f"the word that the rules file could not be read ({count})")
            run.item(window, objectName="rulesFileProblem", what="the notice of the rules file")
            notice = next((t for t in run.texts(window) if str(path) in t), None)
            assert notice and "its contents are damaged" in notice and "No rule is in use" in notice, \
                run.texts(window)
            assert path.read_text() == theirs, f"the person's file was written over ({count})"
            assert (backup.read_bytes() if backup.exists() else None) == backup_before, count
            wait_until(lambda: not said(), what=f"the word to go ({count})")

        # Two changes: the rule's auto-apply toggled, then the picked window's settings saved.
        toggle_alpha(run, window)
        refused(1)
        run.picture(window, "window-rules-file-held")
        save_for_the_game(run, window)
        refused(2)

        # The person mends the typo and has the file read again: their rules are the page's.
        saved.write_text(mended)
        saved.replace(path)
        run.click(run.scroll_to(window, run.item(window, objectName="frame"), what="Read it again",
                                objectName="readRulesFileAgain"))
        run.gone(window, objectName="rulesFileProblem", what="the notice, once the file is mended")
        run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list", objectName="ruleList")
        # The list is filled from the file read again a moment after the notice goes: a click on
        # it while it is still empty opens nothing to pick, and is given again.
        click_until_shown(run, lambda: next(iter(run.find(window, objectName="ruleList")), None),
                          lambda: next(iter(run.find(text="gamma.exe (auto-apply)")), None), "the rule list")
        run.key("Escape", window)
        assert path.read_text() == mended
    assert run.terminate() == 0, run.stderr()
