# SPDX-License-Identifier: GPL-3.0-or-later
"""The rules files and the settings files bent as a person's own setup bends them.

- A CPU rules file that is a link into the person's folder of dotfiles stays a link, its file
  rewritten, and what a killed write left beside that file goes at the next start; a run killed in
  the middle of such a write leaves the file whole and nothing of the write beside it.
- A full disk under the rules files is said with the system's words, nothing of them lost, the
  program ending well.
- What a killed write of the window tools' journal left beside it goes at the next start.
- A window rules file that is a link stays one; damaged twice (before a start, then while the
  program runs), each damaged copy is kept under a name of its own.
- A settings file the person's editor left with a typo while the program ran is kept under a name
  of its own through two changes of the settings, and said.
- The notices of held rules files read whole in the smallest window in Chinese.
- A session that ends with the question of the hosts file's reset open leaves that file as it was,
  and routing on and off leaves the person's hosts lines shaped like ours as they were; a session
  that ends with the CPU page's process picker open, or the window page waiting for a pick's click,
  ends well.
"""

import json
import os
import signal
import subprocess
import time

import world
from harness import STEP_TIMEOUT, wait_until
from shell import chinese, click_tab, open_page, routing_settings_entry, shell, started
from test_game_sound import journal_of
from test_game_tools import cpu_rule, open_rules_tab, open_tool, rules_file
from test_game_windows import rule, toggle_alpha
from test_settings import disabled_plugins, plugin_rows, row_of, scroll_page_to
from test_hosts_and_helper import (NAME, PROJECT, hosts_mode, needs_certutil, needs_root, routing_in_hosts_mode,
                                   stand_in_hosts, toggle)
from test_tool_pages_in_chinese import open_tab
from test_web_acceleration import _free_ports


def _written_or_refused(run, window, path, before, what):
    """"written" once the file at `path` changed, else the words of the page's refusal."""
    def outcome():
        if path.stat().st_mtime_ns != before:
            return "written"
        return next((i["text"] for i in run.find(window, objectName="snackbarMessage") if i.get("text")), None)
    return wait_until(outcome, what=what)


def linked_cpu_rules(session, content):
    """The CPU rules file as a link to the person's own file, "cpu-rules.json" in a folder of
    theirs, which holds `content`: (the link, their file)."""
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    dotfiles = session.root / "dotfiles"
    dotfiles.mkdir()
    theirs = dotfiles / "cpu-rules.json"
    theirs.write_text(content)
    rules.symlink_to(theirs)
    return rules, theirs


def test_a_cpu_rules_file_that_is_a_link_stays_one_and_its_folder_is_tidied(session):
    rules, theirs = linked_cpu_rules(
        session, json.dumps({"Disabled": False, "Rules": [cpu_rule("first.exe"), cpu_rule("second.exe")]}))
    dotfiles = theirs.parent
    # What a write killed halfway left beside the file the link ends in (the writer writes
    # there, under that file's name), and a file of the person's of a like name.
    killed = dotfiles / ".cpu-rules.json.tmp-k1lled"
    killed.write_text('{"Disabled":false,"Rules":[')
    mine = dotfiles / ".cpu-rules.json.tmp-mine"
    mine.write_text("mine")

    run = session.start()
    window = started(run)
    open_rules_tab(run, window)
    run.item(window, text="first.exe", what="the first rule")
    assert not killed.exists(), "what a killed write left beside the linked file is still there"
    before = theirs.stat().st_mtime_ns
    run.click(run.item(window, text="Disable", what="a rule's Disable button"))
    assert _written_or_refused(run, window, theirs, before, "the linked file written") == "written"
    assert rules.is_symlink() and os.readlink(rules) == str(theirs), "the link was replaced"
    written = {r["ExeName"]: r.get("Enabled", True) for r in json.loads(theirs.read_text())["Rules"]}
    assert sorted(written) == ["first.exe", "second.exe"] and list(written.values()).count(False) == 1, written
    assert mine.read_text() == "mine"
    assert sorted(p.name for p in dotfiles.iterdir()) == [".cpu-rules.json.tmp-mine", "cpu-rules.json"]
    assert run.terminate() == 0, run.stderr()


def fill_to_the_last_byte(folder):
    """Fills the file system of `folder` with a file "filler", in blocks, then byte by byte."""
    with open(folder / "filler", "ab", buffering=0) as filler:
        for block in (4096, 1):
            try:
                while filler.write(b"\0" * block):
                    pass
            except OSError:
                pass


class FullDisk:
    """A small tmpfs mounted over a folder of the profile, then filled to its last byte."""

    def __init__(self, folder, size="256k"):
        self.folder = folder
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", str(folder)], check=True)

    def fill(self):
        fill_to_the_last_byte(self.folder)

    def close(self):
        """Unmounts it, with what the program left there (bar the filler) put back in the folder."""
        left = {}
        for path in self.folder.rglob("*"):
            if path.is_file() and not path.is_symlink() and path.name != "filler":
                left[path.relative_to(self.folder)] = path.read_bytes()
        subprocess.run(["umount", "-l", str(self.folder)], check=False)
        for name, content in left.items():
            (self.folder / name).parent.mkdir(parents=True, exist_ok=True)
            (self.folder / name).write_bytes(content)


def test_a_full_disk_under_the_rules_files_is_said_and_loses_nothing(session):
    plugin = session.profile.app_data / "Plugins" / "GameTools"
    disk = FullDisk(plugin)
    try:
        rules = rules_file(session)
        text = json.dumps({"Disabled": False, "Rules": [cpu_rule(f"game{n:03d}.exe") for n in range(300)]})
        rules.write_text(text)
        windows = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                       plugin="GameTools")
        window_text = windows.read_text()
        run = session.start()
        window = started(run)
        open_rules_tab(run, window)
        run.item(window, text="game000.exe", what="the first rule")
        disk.fill()

        # A CPU rule turned off: not written, and said.
        before = rules.stat().st_mtime_ns
        run.click(run.item(window, text="Disable", what="a rule's Disable button"))
        said = _written_or_refused(run, window, rules, before, "the word that the change was not saved")
        assert said != "written", "a rules file was written on a full disk"
        assert "space" in said.lower(), said
        run.picture(window, "cpu-rules-full-disk")
        assert rules.read_text() == text

        # A window rule's auto-apply toggled: not written, and said.
        open_tool(run, window, "toolEntry0", "BorderlessGamePage")
        toggle_alpha(run, window)
        said = wait_until(lambda: next((i["text"] for i in run.find(window, objectName="snackbarMessage")
                                        if "space" in i.get("text", "").lower()), None),
                          what="the word that the window rules were not saved")
        run.picture(window, "window-rules-full-disk")
        assert windows.read_text() == window_text
        leftovers = [p.name for p in plugin.rglob(".*.tmp-*")]
        assert not leftovers, leftovers
        assert run.terminate() == 0, run.stderr()
    finally:
        disk.close()
    assert rules.read_text() == text and windows.read_text() == window_text
    # Room again: the next start reads both files whole.
    again = session.start(name="again")
    window = started(again)
    open_rules_tab(again, window)
    again.item(window, text="game000.exe", what="the first rule, read again")
    assert not again.find(window, objectName="rulesFileProblem"), again.texts(window)
    assert again.terminate() == 0, again.stderr()


def test_a_window_rules_file_that_is_a_link_stays_one(session):
    path = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                plugin="GameTools")
    dotfiles = session.root / "dotfiles"
    dotfiles.mkdir()
    theirs = dotfiles / "window-rules.json"
    path.replace(theirs)
    path.symlink_to(theirs)
    run = session.start()
    window = started(run)
    open_tool(run, window, "toolEntry0", "BorderlessGamePage")
    toggle_alpha(run, window)
    wait_until(lambda: json.loads(theirs.read_text())["GameWindowToolsSettings"]["Rules"][0]["AutoApply"] is False,
               what="the linked file written")
    assert path.is_symlink() and os.readlink(path) == str(theirs), "the link was replaced"
    assert run.terminate() == 0, run.stderr()


def test_a_settings_file_an_editor_left_unreadable_is_kept_through_two_changes(session):
    run = session.start()
    window = started(run)
    click_tab(run, window, "Settings")
    scroll_page_to(run, window, "the plugins' switches", objectName="pluginSwitch:", prefix=True)
    switch = wait_until(lambda: plugin_rows(run, window), what="a plugin row in sight")[0][0]
    name = switch["objectName"]

    # The person's editor saves GeneralSettings.json with a typo while the program runs.
    settings = session.settings_file("GeneralSettings")
    theirs = settings.read_text().replace('"GeneralSettings"', '"GeneralSettings', 1)
    assert theirs != settings.read_text()
    saved = settings.with_name(settings.name + ".editor-save")
    saved.write_text(theirs)
    saved.replace(settings)

    def stored_off():
        """Whether the file holds the plugin as switched off; None while it holds the typo."""
        try:
            return bool(disabled_plugins(session))
        except json.JSONDecodeError:
            return None

    # Two changes: the plugin switched off, then on again.
    run.click(switch)
    wait_until(lambda: stored_off() is True, what="the plugin stored as switched off")
    kept = settings.with_name("GeneralSettings.json.load.bak")
    assert kept.exists() and kept.read_text() == theirs, "the person's text was not kept"
    toast = run.item(text="could not be read", contains=True, what="the word that the file was kept aside")
    assert "GeneralSettings.json.load.bak" in toast["text"], toast
    run.picture(next(w for w in run.windows() if w["id"] == toast["window"]), "settings-kept-at-save")
    run.click(wait_until(lambda: row_of(run, window, name), what="the plugin row")[0])
    wait_until(lambda: stored_off() is False, what="the plugin stored as switched on")
    assert kept.read_text() == theirs, "the kept copy was written over"
    assert not settings.with_name("GeneralSettings.json.load.2.bak").exists()
    assert run.terminate() == 0, run.stderr()


def _notice_is_whole(run, window, notice, what):
    """The notice's box lies across the window, and its words are wholly inside the box: wrapped,
    not cut at an edge."""
    assert window["x"] <= notice["x"] and notice["x"] + notice["width"] <= window["x"] + window["width"], \
        (what, notice, window)
    message = run.property(notice, "message")
    label = next((i for i in run.find(window, text=message) if inside_box(i, notice)), None)
    assert label, (what, message)
    assert run.property(label, "contentWidth") <= label["width"] + 1, (what, label)
    assert run.property(label, "contentHeight") <= label["height"] + 1, (what, label)
    assert notice["height"] >= run.property(notice, "implicitHeight") - 1, (what, notice)
    return message


def inside_box(item, box):
    return box["x"] <= item["x"] and item["x"] + item["width"] <= box["x"] + box["width"] + 1 and \
        box["y"] <= item["y"] and item["y"] + item["height"] <= box["y"] + box["height"] + 1


def test_the_held_rules_files_are_said_whole_in_the_smallest_window_in_chinese(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_bytes(b'{"Rules": [{"ExeName": "game.exe", ')
    windows = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                   plugin="GameTools")
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    run = session.start()
    window = started(run)
    assert (window["width"], window["height"]) == (528, 508), window
    held = chinese("GameTools_Cpu_RulesFileHeld").split("{0}")[0]
    damaged = chinese("GameTools_Cpu_RulesFileDamaged")

    open_tab(run, window, "tab:GameTools-")
    run.click(run.item(window, objectName="toolEntry2", what="the CPU tool's entry"))
    wait_until(lambda: shell(run, window, "currentPage") == "CpuSchedulingPage", what="the CPU page")
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
    notice = run.item(window, objectName="rulesFileProblem", what="the notice of the CPU rules file")
    message = _notice_is_whole(run, window, notice, "the CPU rules")
    assert message.startswith(held) and damaged in message and str(rules) in message, message
    run.picture(window, "cpu-rules-held-smallest-chinese")

    open_tab(run, window, "tab:GameTools-")
    open_page(run, window, page="GameToolsPage")
    run.click(run.item(window, objectName="toolEntry0", what="the window tool's entry"))
    wait_until(lambda: shell(run, window, "currentPage") == "BorderlessGamePage", what="the window page")
    # The person's editor leaves a typo in the window rules while the program runs; a change of a
    # rule finds it.
    windows.write_text(windows.read_text().replace('"alpha.exe"', '"alpha.exe', 1))
    rules_list = run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list",
                               objectName="ruleList")
    run.click(rules_list)
    run.click(run.item(text=chinese("GameTools_Win_RuleEnabled").replace("{0}", "alpha.exe"), what="alpha.exe's rule"))
    run.click(run.item(window, text=chinese("GameTools_Win_ToggleRule"), what="the toggle of the rule"))
    # The change is refused, and said, before the notice is looked for.
    refused = chinese("GameTools_Win_RulesFileHeldToast")
    wait_until(lambda: any(i.get("text") == refused for i in run.find(window, objectName="snackbarMessage")),
               what="the word that the window rules file could not be read")
    # The notice is nearly as tall as what the smallest window shows of the page: single notches,
    # or a turn passes it by. A turn that the toast or the rule list took instead of the page can
    # end a pass early: the passes are made again while the step's time lasts.
    run.item(window, objectName="rulesFileProblem", hidden=True, what="the notice of the window rules")
    notice = wait_until(lambda: run.scroll_to(window, run.item(window, objectName="frame"), steps=1,
                                              what="the notice of the window rules", objectName="rulesFileProblem"),
                        what="the notice of the window rules in sight")
    message = _notice_is_whole(run, window, notice, "the window rules")
    assert message.startswith(held) and damaged in message and str(windows) in message, message
    # The buttons stand below the notice: in the smallest window they may still be out of sight.
    for button in ("readRulesFileAgain", "startNewRulesFile"):
        item = wait_until(lambda: run.scroll_to(window, run.item(window, objectName="frame"), steps=1, what=button,
                                                objectName=button), what=f"{button} in sight")
        assert window["x"] <= item["x"] and item["x"] + item["width"] <= window["x"] + window["width"], item
        assert run.property(item, "implicitWidth") <= item["width"] + 1, item
    run.picture(window, "window-rules-held-smallest-chinese")
    assert run.terminate() == 0, run.stderr()


def test_quitting_while_the_hosts_reset_question_is_open_changes_nothing(session):
    mine = "127.0.0.1 localhost\n10.1.2.3 nas.home\n# Lumora\n"
    hosts = stand_in_hosts(session, mine)
    hosts_mode(session, hosts, _free_ports(2))
    with world.GameService(world.origin_catalogue(PROJECT, _free_ports(1)[0])) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        run.click(routing_settings_entry(run, window, "the reset button", "Reset the Hosts file"))
        run.item(text=".lmr.bak", contains=True, what="the question before the reset")
        # The session ends (a log-out) with the question open: the program ends well, the
        # hosts file as it was.
        assert run.terminate() == 0, run.stderr()
    assert hosts.read_text() == mine
    assert sorted(p.name for p in hosts.parent.iterdir()) == ["hosts"]


def _kill_in_the_write(run, folder, prefix, limit=STEP_TIMEOUT):
    """Kills the run with SIGKILL as soon as a temporary file of `prefix` shows in `folder` (a
    write under way); whether one was seen. A run whose write was not caught is ended, so that
    the next start is a start of its own rather than a hand-over to it."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if any(name.startswith(prefix) for name in os.listdir(folder)):
            run.expect_end(-signal.SIGKILL)
            os.kill(run.process.pid, signal.SIGKILL)
            run.wait()
            return True
        if run.process.poll() is not None:
            break
    if run.process.poll() is None:
        assert run.terminate() == 0, run.stderr()
    return False


def test_a_run_killed_in_the_write_of_a_linked_cpu_rules_file_leaves_it_whole_and_tidy(session):
    count = 200_000
    rules, theirs = linked_cpu_rules(session, '{"Disabled":false,"Rules":[' + ",".join(
        f'{{"ExeName":"g{n:06d}","Priority":"Idle"}}' for n in range(1, count + 1)) + "]}")
    dotfiles = theirs.parent
    killed = 0
    for attempt in range(1, 4):
        run = session.start(name=f"write{attempt}")
        window = started(run)
        open_rules_tab(run, window)
        wait_until(lambda: run.find(window, objectName="removeRule"), what="the rules listed")
        run.click(run.item(window, objectName="disableAll", what="Disable all rules"))
        killed += _kill_in_the_write(run, dotfiles, ".cpu-rules.json.tmp-")
        if killed:
            break
    assert killed, "no write was caught under way"
    # Whole, the old file or the new one, and read by the next start with every rule.
    written = json.loads(theirs.read_text())
    assert len(written["Rules"]) == count
    assert rules.is_symlink()
    again = session.start(name="again")
    window = started(again)
    open_rules_tab(again, window)
    wait_until(lambda: again.find(window, objectName="removeRule"), what="the rules listed again")
    assert not again.find(window, objectName="rulesFileProblem"), again.texts(window)
    assert sorted(p.name for p in dotfiles.iterdir()) == ["cpu-rules.json"], sorted(os.listdir(dotfiles))
    assert again.terminate() == 0, again.stderr()


# The person's own lines shaped like ours: comments naming the program, a trailing comment of its
# name, a numbered comment like a kept-aside line, and their line for the routed name.
SAME_SHAPED = ("127.0.0.1 localhost\n# Lumora\n# Lumora notes: the printer\n10.0.0.5 nas.lan # Lumora\n"
               f"#3 10.0.0.6 old.lan\n1.2.3.4 {NAME}\n")


@needs_root
@needs_certutil
def test_routing_on_and_off_leaves_the_persons_lines_shaped_like_ours(session):
    with routing_in_hosts_mode(session, SAME_SHAPED) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        routed = hosts.read_text()
        assert routed.startswith(SAME_SHAPED.replace(f"1.2.3.4 {NAME}\n", "") + "\n# Lumora Start\n"), routed
        toggle(run, window, "the stop switch")
        wait_until(lambda: "# Lumora End" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == SAME_SHAPED
        assert run.terminate() == 0, run.stderr()


def test_quitting_with_the_process_picker_or_a_window_pick_open_ends_well(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps({"Disabled": False, "Rules": [cpu_rule("first.exe")]})
    rules.write_text(text)
    # The CPU page's process picker open, its search half typed.
    run = session.start()
    window = started(run)
    open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
    run.click(run.item(window, objectName="ChooseProcessButton", what="Choose process"))
    run.click(run.item(objectName="ProcessSearch", what="the process dialog's search box"))
    run.type("lum")
    assert run.terminate() == 0, run.stderr()
    assert rules.read_text() == text

    # The window page waiting for the click of a pick (the pointer held for it).
    again = session.start(name="pick")
    window = started(again)
    open_tool(again, window, "toolEntry0", "BorderlessGamePage")
    picker = again.scroll_to(window, again.item(window, objectName="frame"), what="the window picker",
                             objectName="windowPicker")
    again.click(picker)
    again.key("Return", window)
    again.item(window, text="Click the game window with the left mouse button; Escape cancels.",
               what="the pick to wait for a click")
    assert again.terminate() == 0, again.stderr()
    assert rules.read_text() == text


def test_the_same_damage_to_the_window_rules_twice_keeps_both_copies(session):
    path = world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                                plugin="GameTools")
    good = path.read_text()
    first = good.replace('"alpha.exe"', '"alpha.exe', 1)
    # Damaged before the start: kept aside by the start, which says so.
    path.write_text(first)
    run = session.start()
    window = started(run)
    kept = path.with_name(path.name + ".load.bak")
    notice = run.item(text=kept.name, contains=True, what="the notice naming the kept copy")
    assert kept.read_text() == first
    dialog = next(w for w in run.windows() if w["id"] == notice["window"])
    run.click(run.item(dialog, text="OK", what="the notice's OK"))
    run.gone(text=notice["text"], what="the notice to close")

    # The person mends it while the program runs, then their editor damages it again.
    saved = path.with_name(path.name + ".editor-save")
    saved.write_text(good)
    saved.replace(path)
    open_tool(run, window, "toolEntry0", "BorderlessGamePage")
    rules = run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list", objectName="ruleList")
    wait_until(lambda: run.property(rules, "count") == 1, what="the mended rule on the page")
    second = good.replace('"AutoApply"', '"AutoApply', 1)
    saved.write_text(second)
    saved.replace(path)
    toggle_alpha(run, window)
    run.item(window, objectName="rulesFileProblem", what="the notice of the rules file")
    assert path.read_text() == second
    run.click(run.scroll_to(window, run.item(window, objectName="frame"), what="Start a new rules file",
                            objectName="startNewRulesFile"))
    again = path.with_name(path.name + ".load.2.bak")
    wait_until(again.exists, what="the second damage kept aside")
    assert again.read_text() == second and kept.read_text() == first
    assert not path.with_name(path.name + ".save.bak").exists() or \
        path.with_name(path.name + ".save.bak").read_text() not in (first, second)
    assert run.terminate() == 0, run.stderr()


def test_what_a_killed_write_of_the_window_journal_left_goes_at_the_next_start(session):
    world.write_settings(session.profile, "GameWindowToolsSettings", {"Rules": [rule("alpha.exe")]},
                         plugin="GameTools")
    journal = journal_of(session)
    leftover = journal.with_name("." + journal.name + ".tmp-k1lled")
    leftover.write_text('{"version":1,"processes":[{"pid":')
    mine = journal.with_name("." + journal.name + ".tmp-mine")
    mine.write_text("mine")
    run = session.start()
    started(run)
    wait_until(lambda: not leftover.exists(), what="what the killed write left to go")
    assert mine.read_text() == "mine"
    assert run.terminate() == 0, run.stderr()
