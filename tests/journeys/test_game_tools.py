# SPDX-License-Identifier: GPL-3.0-or-later
"""The game tools as a person uses them: the pages' headers name the plugin's author and version;
a CPU rules file that cannot be read (damaged, or left root-owned by a run with sudo) is named on
the page and left as it was until the person starts a new one; twenty thousand rules changed on
the page are read back whole at the next start, with what a killed write left beside them gone;
rules another program added while the page is open stay at the next change, and a rule another
program changed is turned off as that program left it; a file of two hundred thousand short rules
takes a removal and "Disable all rules", and is read back whole; the cache
cleaner's thresholds are shown and taken, and a cache's path opens its folder in the file
manager (xdg-open, run as the person)."""

import json
import os
import pwd
import shutil
import stat
import subprocess

import pytest

from harness import wait_until
from shell import open_page, shell, started

# UISettings.Theme: 1 light, 2 dark.
THEMES = pytest.mark.parametrize("theme", [1, 2], ids=["light", "dark"])


def rules_file(session):
    return session.profile.app_data / "Plugins" / "GameTools" / "CpuSchedulingRules.json"


def open_tools(run, window):
    """The game tools landing page, from its navigation tab."""
    tab = next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                and t["text"] == "Gaming tools"), None)
    assert tab, [t["text"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    return open_page(run, window, page="GameToolsPage")


def open_tool(run, window, entry, page):
    open_tools(run, window)
    run.click(run.item(window, objectName=entry, what=f"the tool entry {entry}"))
    wait_until(lambda: shell(run, window, "currentPage") == page, what=f"the page {page}")
    return open_page(run, window, page=page)


def version_of(run, window):
    """What the header's More menu says of the version."""
    run.click(run.item(window, objectName="moreButton", what="the header's More button"))
    item = run.item(objectName="versionItem", what="the version in the More menu")
    run.key("Escape", window)
    return item["text"]


@THEMES
def test_a_damaged_cpu_rules_file_is_named_held_and_kept_when_a_new_one_starts(session, theme):
    session.settings("UISettings", Theme=theme)
    damaged = b'{"Rules": [{"ExeName": "game.exe", "Enabled": true, '
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_bytes(damaged)
    # An earlier damaged copy: never written over.
    earlier = rules.parent / "CpuSchedulingRules.json.load.bak"
    earlier.write_bytes(b"the first damage")
    run = session.start()
    window = started(run)
    open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
    problem = run.item(window, objectName="rulesFileProblem", what="the notice of the rules file")
    message = next((t for t in run.texts(window) if str(rules) in t), None)
    assert message and "its contents are damaged" in message and "No rule is in use" in message, run.texts(window)
    assert problem
    run.picture(window, f"rules-file-held-{'dark' if theme == 2 else 'light'}")
    assert rules.read_bytes() == damaged, "the damaged file is left as it is"

    # The person starts a new rules file: the damaged one is kept under a name of its own.
    run.click(run.item(window, objectName="startNewRulesFile", what="Start a new rules file"))
    kept = rules.parent / "CpuSchedulingRules.json.load.2.bak"
    wait_until(lambda: kept.exists(), what="the damaged file kept aside")
    assert kept.read_bytes() == damaged
    assert earlier.read_bytes() == b"the first damage"
    run.gone(window, objectName="rulesFileProblem", what="the notice, once a new file is started")
    run.item(window, objectName="rulesFileKeptAs", what="where the old file went")
    assert any(str(kept) in t for t in run.texts(window)), run.texts(window)


def _choose_process(run, window, name):
    """Chooses a running process in the CPU page's process dialog, by searching for its name."""
    run.click(run.item(window, objectName="ChooseProcessButton", what="Choose process"))
    search = run.item(objectName="ProcessSearch", what="the process dialog's search box")
    run.click(search)
    run.type(name)
    # The list narrows to the processes of that name (the program's own roles among them).
    wait_until(lambda: 1 <= run.property(run.item(objectName="ProcessList"), "count") <= 5,
               what=f"the list narrowed to {name}")
    run.key("Down")
    run.key("Return")
    wait_until(lambda: run.item(window, objectName="processName")["text"] == name, what=f"{name} chosen")
    # The page reads the chosen process's settings before its controls take a change.
    wait_until(lambda: run.property(run.item(window, objectName="saveRule"), "enabled") is True,
               what=f"the page to take a change of {name}")


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_a_root_owned_rules_file_is_named_and_left_untouched_after_a_change(session):
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("no user nobody to run the program as")
    # Left root-owned by one run with sudo: the person's own program may not read it.
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps({"Disabled": False, "Rules": [{"ExeName": "game.exe", "ImagePath": None, "Priority": "High",
                                                     "AffinityMask": None, "EcoMode": None, "Enabled": True}]})
    rules.write_text(text)
    os.chmod(rules, 0o600)
    session.kept_owners.add(str(rules))
    session.run_as("nobody")
    before = os.stat(rules)
    # A game of the person's: a process of theirs that the page may change.
    copy = session.copies / "bin" / "game"
    shutil.copy2("/bin/sleep", copy)
    entry = pwd.getpwnam("nobody")
    game = subprocess.Popen([str(copy), "600"], user=entry.pw_uid, group=entry.pw_gid, extra_groups=[],
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        run = session.start()
        window = started(run)
        open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
        # A change: a rule for the game, saved from the Processes tab.
        _choose_process(run, window, "game")
        _save_refused(run, window, rules)
    finally:
        game.kill()
        game.wait()
    after = os.stat(rules)
    assert (after.st_ino, after.st_uid, after.st_mtime_ns, after.st_size) == \
        (before.st_ino, 0, before.st_mtime_ns, before.st_size), "the file was touched"
    assert rules.read_text() == text


def _save_refused(run, window, rules):
    run.click(run.item(window, objectName="saveRule", what="Save as rule"))
    toast = wait_until(lambda: next((i for i in run.find(window, objectName="snackbarMessage")
                                     if "the Rules tab says why" in i.get("text", "")), None),
                       what="the word that the rules file could not be read")
    assert toast
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))
    run.item(window, objectName="rulesFileProblem", what="the notice of the rules file")
    message = next((t for t in run.texts(window) if str(rules) in t), None)
    assert message and "you may not read it" in message, run.texts(window)
    run.picture(window, "root-owned-rules-file")


def test_the_tool_pages_show_the_author_and_version(session):
    run = session.start()
    window = started(run)
    pages = [("GameToolsPage", None), ("BorderlessGamePage", "toolEntry0"), ("ShaderCachePage", "toolEntry3")]
    for page, entry in pages:
        if entry is None:
            open_tools(run, window)
        else:
            open_tool(run, window, entry, page)
        author = run.item(window, objectName="pageSubtitle", what=f"the author line of {page}")
        assert author["text"].startswith("Author: ") and len(author["text"]) > len("Author: "), author
        version = version_of(run, window)
        assert version.startswith("Version Number:") and len(version) > len("Version Number:"), version
    run.picture(window, "cleaner-header")


def test_the_cleaner_thresholds_and_a_cache_folder_opened_from_its_row(session):
    cache = session.profile.cache / "mesa_shader_cache"
    cache.mkdir(parents=True)
    (cache / "index").write_bytes(b"x" * 4096)
    # The file manager: a stand-in xdg-open that notes what it was asked to open, and by whom.
    tools = session.root / "desktop-bin"
    tools.mkdir()
    opened = session.root / "opened.txt"
    opener = tools / "xdg-open"
    opener.write_text(f'#!/bin/sh\necho "$(id -u) $*" >> "{opened}"\n')
    opener.chmod(opener.stat().st_mode | stat.S_IXUSR)
    run = session.start(env={"PATH": f"{tools}:{os.environ.get('PATH', '/usr/bin:/bin')}"})
    window = started(run)
    open_tool(run, window, "toolEntry3", "ShaderCachePage")
    path = run.item(window, objectName="cachePath0", what="the Mesa cache's row")
    assert path["text"] == str(cache), path["text"]
    age = run.item(window, objectName="minimumAgeDays", what="the age threshold")
    size = run.item(window, objectName="minimumSizeMb", what="the size threshold")
    assert (run.property(age, "value"), run.property(size, "value")) == (30, 100)

    # New thresholds: 9 MB, above the row's size (the program's own drawing adds to Mesa's cache).
    def enter(field, text):
        run.click(field)
        wait_until(lambda: run.property(field, "activeFocus"), what=f"{field['objectName']} to take the keys")
        run.key("Ctrl+A", window)
        run.type(text, window)
        run.key("Tab", window)
    enter(size, "9")
    wait_until(lambda: run.property(size, "value") == 9, what="the size threshold to be taken")
    enter(age, "7")
    wait_until(lambda: run.property(age, "value") == 7, what="the age threshold to be taken")
    run.click(run.item(window, objectName="selectLarge"))
    clean = run.item(window, objectName="clean")
    assert run.property(clean, "enabled") is False, "nothing larger than 9 MB"
    run.click(run.item(window, objectName="selectAll"))
    wait_until(lambda: run.property(clean, "enabled") is True, what="Clean selected to be offered")

    run.click(path)
    wait_until(lambda: opened.exists() and opened.read_text().strip(), what="the file manager to be asked")
    assert opened.read_text().split() == [str(os.getuid()), str(cache)]
    run.picture(window, "cleaner-thresholds")


def test_the_cleaner_finds_mesas_cache_under_xdg_cache_home_with_a_home_reached_through_a_link(session):
    # /home -> /var/home, as image-based systems lay it out, and the cache folder moved by
    # XDG_CACHE_HOME; Mesa keeps its cache as one database there.
    real = session.root / "var" / "home" / "ada"
    real.mkdir(parents=True)
    (session.root / "home-link").symlink_to(session.root / "var" / "home")
    home = session.root / "home-link" / "ada"
    cache = real / ".local" / "cache" / "mesa_shader_cache_db"
    (cache / "part0").mkdir(parents=True)
    (cache / "part0" / "mesa_cache.db").write_bytes(b"x" * 8192)
    session.extra_env.update({"HOME": str(home), "XDG_CACHE_HOME": str(home / ".local" / "cache")})
    run = session.start()
    window = started(run)
    open_tool(run, window, "toolEntry3", "ShaderCachePage")
    path = run.item(window, objectName="cachePath0", what="the Mesa cache's row")
    assert path["text"] == str(cache.resolve()), path["text"]
    run.picture(window, "mesa-cache-through-a-linked-home")

    # Cleaned through the link: the program's own dialog asks first.
    run.click(run.item(window, objectName="selectAll"))
    clean = run.item(window, objectName="clean")
    wait_until(lambda: run.property(clean, "enabled") is True, what="Clean selected to be offered")
    run.click(clean)
    run.click(run.item(objectName="dialogButton:1", what="the question's confirming button"))
    wait_until(lambda: not (cache / "part0" / "mesa_cache.db").exists(), what="the cache to be cleaned")
    assert (session.root / "home-link").is_symlink()



def cpu_rule(name, enabled=True):
    return {"ExeName": name, "ImagePath": None, "Priority": "High", "AffinityMask": None, "EcoMode": None,
            "Enabled": enabled}


def open_rules_tab(run, window):
    open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
    run.click(run.item(window, objectName="rulesTab", what="the Rules tab"))


def replace_as_an_editor_saves(path, text):
    """Another program's save: a new file renamed over the old one."""
    saved = path.with_name(path.name + ".editor-save")
    saved.write_text(text)
    os.replace(saved, path)


def test_twenty_thousand_cpu_rules_changed_on_the_page_are_read_back_at_the_next_start(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    many = {"Disabled": False, "Rules": [
        {**cpu_rule(f"game{n:05d}"), "ImagePath": f"/home/ada/.local/share/Steam/steamapps/common/Game {n:05d}/"
                                                  f"game{n:05d}"} for n in range(20000)]}
    rules.write_text(json.dumps(many, separators=(",", ":")))
    assert 3_000_000 < rules.stat().st_size < 4 * 1024 * 1024
    # What two writes killed halfway left beside it, and a file of the person's of a like name.
    leftovers = [rules.with_name(".CpuSchedulingRules.json.tmp-" + tail) for tail in ("a1B2c3", "Zz9Yy8")]
    for leftover in leftovers:
        leftover.write_text('{"Disabled":false,"Rules":[')
    theirs = rules.with_name("CpuSchedulingRules.json.mine")
    theirs.write_text("{}")

    run = session.start()
    window = started(run)
    open_rules_tab(run, window)
    assert not any(leftover.exists() for leftover in leftovers), "what a killed write left is still there"
    before = rules.stat().st_mtime_ns
    run.click(run.item(window, text="Disable", what="a rule's Disable button"))
    wait_until(lambda: rules.stat().st_mtime_ns != before, what="the rules file to be written")
    assert rules.stat().st_size < 4 * 1024 * 1024, rules.stat().st_size
    written = json.loads(rules.read_text())
    assert len(written["Rules"]) == 20000 and sum(not r.get("Enabled", True) for r in written["Rules"]) == 1
    assert run.terminate() == 0, run.stderr()

    # The next start reads every rule back: no word of a file too large, the rules listed.
    again = session.start(name="again")
    window = started(again)
    open_rules_tab(again, window)
    wait_until(lambda: again.find(window, objectName="rulePath"), what="the rules listed")
    assert not again.find(window, objectName="rulesFileProblem"), again.texts(window)
    assert theirs.read_text() == "{}"
    assert again.terminate() == 0, again.stderr()


def test_cpu_rules_another_program_added_stay_at_the_next_change(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_text(json.dumps({"Disabled": False, "Rules": [cpu_rule("first.exe")]}))
    run = session.start()
    window = started(run)
    open_rules_tab(run, window)
    run.item(window, text="first.exe", what="the first rule")

    # An editor saves the file with two more rules; the page still shows the one it read.
    replace_as_an_editor_saves(rules, json.dumps(
        {"Disabled": False, "Rules": [cpu_rule("first.exe"), cpu_rule("second.exe"), cpu_rule("third.exe")]},
        indent=2))
    run.click(run.item(window, text="Disable", what="the first rule's Disable button"))
    wait_until(lambda: "second.exe" in shown_rule_names(run, window), what="the page to list the added rules")
    written = {r["ExeName"]: r.get("Enabled", True) for r in json.loads(rules.read_text())["Rules"]}
    assert written == {"first.exe": False, "second.exe": True, "third.exe": True}, written
    run.picture(window, "rules-another-program-added")
    assert run.terminate() == 0, run.stderr()


def shown_rule_names(run, window):
    return [item["text"] for item in run.find(window, objectName="ruleName")]


def _written_or_refused(run, window, rules, before, what):
    """Waits until the rules file is written, or the page says a change was not made."""
    def outcome():
        if rules.stat().st_mtime_ns != before:
            return "written"
        refused = next((i["text"] for i in run.find(window, objectName="snackbarMessage")
                        if "not saved" in i.get("text", "") or "Could not save" in i.get("text", "")), None)
        return refused
    result = wait_until(outcome, what=what)
    assert result == "written", result


def test_two_hundred_thousand_short_cpu_rules_take_a_removal_and_disable_all(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    count = 200_000
    rules.write_text('{"Disabled":false,"Rules":[' + ",".join(
        f'{{"ExeName":"g{n:06d}","Priority":"Idle"}}' for n in range(1, count + 1)) + "]}")
    size = rules.stat().st_size
    assert 7_000_000 < size < 16 * 1024 * 1024

    run = session.start()
    window = started(run)
    open_rules_tab(run, window)
    wait_until(lambda: "g000001" in shown_rule_names(run, window), what="the rules listed")

    # "Remove" on the first rule: written, one rule fewer, in no more room than before.
    before = rules.stat().st_mtime_ns
    run.click(run.item(window, objectName="removeRule", what="a rule's Remove button"))
    _written_or_refused(run, window, rules, before, "the removal written")
    wait_until(lambda: len(json.loads(rules.read_text())["Rules"]) == count - 1, what="the rule removed")
    assert rules.stat().st_size < size, rules.stat().st_size
    wait_until(lambda: "g000001" not in shown_rule_names(run, window), what="the page without the rule")

    # "Disable all rules": written too.
    before = rules.stat().st_mtime_ns
    run.click(run.item(window, objectName="disableAll", what="Disable all rules"))
    _written_or_refused(run, window, rules, before, "the switch of all rules written")
    written = json.loads(rules.read_text())
    assert written["Disabled"] is True and len(written["Rules"]) == count - 1
    assert written["Rules"][0] == {"ExeName": "g000002", "Priority": "Idle"}, written["Rules"][0]
    assert run.terminate() == 0, run.stderr()

    # The next start reads every rule back, all of them off.
    again = session.start(name="again")
    window = started(again)
    open_rules_tab(again, window)
    wait_until(lambda: "g000002" in shown_rule_names(again, window), what="the rules listed again")
    assert not again.find(window, objectName="rulesFileProblem"), again.texts(window)
    assert again.property(again.item(window, objectName="disableAll"), "checked") is True
    assert again.terminate() == 0, again.stderr()


def test_disable_turns_off_a_cpu_rule_as_another_program_changed_it(session):
    rules = rules_file(session)
    rules.parent.mkdir(parents=True, exist_ok=True)
    rules.write_text(json.dumps({"Disabled": False, "Rules": [{**cpu_rule("cpugame"), "Priority": "BelowNormal"}]}))
    run = session.start()
    window = started(run)
    open_rules_tab(run, window)
    run.item(window, text="cpugame", what="cpugame's rule")

    # Another program changes cpugame's rule to Idle; the page still shows it as it read it.
    replace_as_an_editor_saves(rules, json.dumps({"Disabled": False, "Rules": [{**cpu_rule("cpugame"),
                                                                                "Priority": "Idle"}]}))
    before = rules.stat().st_mtime_ns
    run.click(run.item(window, text="Disable", what="cpugame's Disable button"))
    _written_or_refused(run, window, rules, before, "the rule turned off")
    written = json.loads(rules.read_text())["Rules"]
    assert [(r["ExeName"], r["Priority"], r.get("Enabled", True)) for r in written] == [("cpugame", "Idle", False)], \
        written
    wait_until(lambda: run.item(window, text="Enable", what="the rule's Enable button"), what="the rule shown off")
    assert any("Priority Idle" in t for t in run.texts(window)), run.texts(window)
    assert run.terminate() == 0, run.stderr()
