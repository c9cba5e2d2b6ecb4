# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop entries a start writes (the "lmr:" link handler, the application menu's launcher,
the start-at-logon entry and the desktop's choice of link handler) whatever befalls their write:
the program killed halfway through them, at any point, then started again, directly or through
the dynamic loader: each entry whole and starting this program, and nothing of the killed writes
left behind; an entry that is a symbolic link into the person's own folder of dotfiles: the link
stays, the file it ends in is rewritten; folders that cannot take the entries (mounted read-only,
a small disk that is full, a full disk as the whole config home): the start-at-logon entry's
failure said in the window with its reason, the others' in the log, the program up, nothing
crashed."""

import os
import subprocess
import time

import pytest

from harness import START_TIMEOUT, wait_until
from shell import notices, started
from test_rules_files_bend import fill_to_the_last_byte
from test_start_as_itself import exec_words, loader_of

OLD = "/opt/an-older-copy/lumora"


def _entries(session):
    applications = session.profile.data / "applications"
    return {
        "handler": applications / "lumora-url-handler.desktop",
        "launcher": applications / "lumora.desktop",
        "logon": session.profile.config / "autostart" / "Lumora.desktop",
    }


def _arguments(name):
    return {"handler": ["%u"], "launcher": [], "logon": ["-clt", "c", "-silence"]}[name]


def _of_another_copy(name):
    """An entry as an older copy elsewhere left it: every start makes it this program's."""
    words = " ".join([OLD] + _arguments(name))
    return f"[Desktop Entry]\nType=Application\nName=Zentra Dadodev\nExec={words}\n"


def _starts(entry, through, name):
    try:
        words = exec_words(entry)
    except (OSError, AssertionError):
        return False
    return [os.path.realpath(w) for w in words[:len(through)]] == through and words[len(through):] == _arguments(name)


def _whole(entry, through, name):
    text = entry.read_text()
    return text.startswith("[Desktop Entry]\n") and text.endswith("\n") and (
        _starts(entry, through, name) or f"\nExec={OLD}" in text)


def _leftovers(session):
    folders = (session.profile.data / "applications", session.profile.config / "autostart", session.profile.config)
    return sorted(str(f / n) for f in folders if f.is_dir() for n in os.listdir(f) if ".tmp-" in n)


def _as_another_copy_left_them(session):
    entries = _entries(session)
    for name, entry in entries.items():
        entry.parent.mkdir(parents=True, exist_ok=True)
        entry.write_text(_of_another_copy(name))
    return entries


@pytest.mark.parametrize("through", ["direct", "loader"])
def test_a_kill_during_the_entries_writes_leaves_each_whole_and_the_next_start_clears_the_rest(session, through):
    wrapper = [loader_of(session.program)] if through == "loader" else None
    program = [os.path.realpath(w) for w in (wrapper or [])] + [os.path.realpath(session.program)]
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    folder = session.profile.data / "applications"

    # Killed at once as a write of an entry shows in a folder, at several points of the writes.
    for attempt in range(4):
        entries = _as_another_copy_left_them(session)
        before = set(_leftovers(session))
        run = session.start(name=f"killed{attempt}", wrapper=wrapper)
        deadline = time.monotonic() + START_TIMEOUT
        seen = 0
        while True:
            assert time.monotonic() < deadline, "no entry was written"
            # A write of this start under way (its temporary file), or done: a later one each try.
            progress = (set(_leftovers(session)) - before, [n for n, e in entries.items() if _starts(e, program, n)])
            if any(progress):
                seen += 1
                if seen > attempt * 3:
                    break
            time.sleep(0.001)
        run.kill()
        for name, entry in entries.items():
            assert _whole(entry, program, name), (name, entry.read_text())

    # What a kill in the midst of each write leaves: its temporary file beside the entry.
    for path in (folder / ".lumora-url-handler.desktop.tmp-k1lled", folder / ".lumora.desktop.tmp-Ab3dE9",
                 session.profile.config / "autostart" / ".Lumora.desktop.tmp-x0Y1z2",
                 session.profile.config / ".mimeapps.list.tmp-q7W8e9"):
        path.write_text("[Desktop Entry]\nExec=/half/writ")
    person = folder / ".notes.tmp-of-mine"
    person.write_text("the person's own\n")

    again = session.start(name="again", wrapper=wrapper)
    window = started(again)
    entries = _entries(session)
    wait_until(lambda: all(_starts(e, program, n) for n, e in entries.items()), what="every entry to start this program")
    wait_until(lambda: not _leftovers(session) or _leftovers(session) == [str(person)],
               what="the killed writes' temporary files to go")
    assert _leftovers(session) == [str(person)], _leftovers(session)
    assert person.read_text() == "the person's own\n"
    mimeapps = (session.profile.config / "mimeapps.list").read_text()
    assert "x-scheme-handler/lmr=lumora-url-handler.desktop" in mimeapps, mimeapps
    again.picture(window, f"entries-after-kills-{through}")
    assert again.terminate() == 0, again.stderr()[-3000:]


def test_entries_that_are_links_into_the_persons_dotfiles_stay_links(session):
    program = [os.path.realpath(session.program)]
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    dotfiles = session.profile.home / "dotfiles"
    dotfiles.mkdir()
    entries = _entries(session)
    for name, entry in entries.items():
        entry.parent.mkdir(parents=True, exist_ok=True)
        kept = dotfiles / f"{name}.desktop"
        kept.write_text(_of_another_copy(name))
        entry.symlink_to(os.path.relpath(kept, entry.parent))
    # The desktop's choice of handlers too, with a line of the person's.
    mimeapps = session.profile.config / "mimeapps.list"
    (dotfiles / "mimeapps.list").write_text("[Default Applications]\ntext/html=firefox.desktop\n")
    mimeapps.symlink_to(dotfiles / "mimeapps.list")
    run = session.start()
    window = started(run)
    wait_until(lambda: all(_starts(dotfiles / f"{n}.desktop", program, n) for n in entries),
               what="the linked entries to start this program")
    wait_until(lambda: "x-scheme-handler/lmr=lumora-url-handler.desktop" in (dotfiles / "mimeapps.list").read_text(),
               what="the linked mimeapps.list to name our handler")
    assert mimeapps.is_symlink() and "text/html=firefox.desktop\n" in mimeapps.read_text(), mimeapps.read_text()
    for name, entry in entries.items():
        assert entry.is_symlink(), f"the {name} entry is no longer the person's link"
        assert os.path.realpath(entry) == str(dotfiles / f"{name}.desktop")
    assert not _leftovers(session) and not [n for n in os.listdir(dotfiles) if ".tmp-" in n]
    run.picture(window, "entries-through-links")
    assert run.terminate() == 0, run.stderr()[-3000:]


class SmallDisk:
    """A tmpfs of its own over a folder of the profile: read-only, or full to its last byte."""

    def __init__(self, folder, how):
        folder.mkdir(parents=True, exist_ok=True)
        self.folder = folder
        options = "size=64k,mode=0755" + (",ro" if how == "read-only" else "")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            pytest.skip(f"no small file system can be mounted here: {mounted.stderr.strip()}")
        if how == "full":
            fill_to_the_last_byte(folder)

    def close(self):
        subprocess.run(["umount", "--lazy", str(self.folder)], check=True)


@pytest.mark.skipif(os.geteuid() != 0, reason="a small disk of its own is a tmpfs, which only root mounts")
@pytest.mark.parametrize("how", ["read-only", "full", "full config home"])
def test_folders_that_cannot_take_the_entries_are_said_and_the_program_starts(session, how):
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    if how == "full config home":
        disks = [SmallDisk(session.profile.config, "full")]
    else:
        disks = [SmallDisk(session.profile.data / "applications", how),
                 SmallDisk(session.profile.config / "autostart", how)]
    try:
        run = session.start()
        window = started(run)
        logon = _entries(session)["logon"]
        said = wait_until(lambda: [m for _, m in notices(run, window) if str(logon) in m],
                          what="the word that the start-at-logon entry could not be written")
        reason = "Read-only file system" if how == "read-only" else "No space left on device"
        assert said == [f"the setting could not be saved: {logon}: {reason}"], said
        run.picture(window, f"entries-on-a-{how.replace(' ', '-')}-disk")
        assert not _leftovers(session), _leftovers(session)
        assert run.terminate() == 0, run.stderr()[-3000:]
        log = "".join(p.read_text(errors="replace") for p in session.profile.logs.glob("*.log"))
        unwritten = ([session.profile.config / "mimeapps.list"] if how == "full config home"
                     else [_entries(session)["handler"], _entries(session)["launcher"]])
        for path in unwritten:
            assert f"{path} could not be written: " in log, (path, said, log[-3000:])
        assert "links do not reach the program" in log, log[-3000:]
    finally:
        for disk in disks:
            disk.close()
    # The person's wish stays through the failure: with room again the next start writes the entry.
    wanted = session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("AutoRunOnStartup")
    assert wanted is True, wanted
    again = session.start(name="with-room-again")
    started(again)
    logon = _entries(session)["logon"]
    wait_until(lambda: _starts(logon, [os.path.realpath(session.program)], "logon"),
               what="the start-at-logon entry to be written")
    assert again.terminate() == 0, again.stderr()[-3000:]
