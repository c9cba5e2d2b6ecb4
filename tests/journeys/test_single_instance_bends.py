# SPDX-License-Identifier: GPL-3.0-or-later
"""One running program, whatever became of its file and however it was started: the program's
file replaced while it runs (by a rebuilt copy renamed over it, by `install`, by a newer version),
then a start: the running program answers and stays, the start hands its request over and ends
with 0; the same where the program was started through the dynamic loader (as a program on a disk
mounted noexec is run). A running program that does not answer (stopped, as a person stops it in
a terminal or a debugger) is never ended by a start: the start names it, says so in a window and on
standard error, in the person's language, and ends with 1, also where it was started through the
loader."""

import os
import pwd
import shutil
import signal
import subprocess

import pytest

from harness import END_TIMEOUT, START_TIMEOUT, wait_until
from shell import chinese, started
from test_start_as_itself import loader_of
from test_update import USER, _image, needs_root, own_copy  # noqa: F401


def _rebuilt(program, fresh):
    """A copy of the program with other bytes, as a rebuild gives: one more section."""
    note = fresh.with_name(".rebuilt-note")
    note.write_bytes(b"rebuilt\n")
    subprocess.run(["objcopy", "--add-section", f".lumora.rebuilt={note}", "--set-section-flags",
                    ".lumora.rebuilt=noload,readonly", str(program), str(fresh)], check=True, timeout=300)
    note.unlink()
    assert fresh.read_bytes() != program.read_bytes()


def _newer(program, fresh):
    """A copy of the program that is a newer version: its version text (and the name it meets
    its other starts under, where that holds the version) reads 3.4.1."""
    image = program.read_bytes()
    newer = image.replace(b"\x003.4.0\x00", b"\x003.4.1\x00").replace(b"app_v3.4.0_", b"app_v3.4.1_")
    assert newer != image, "the program's version text is not where it is looked for"
    fresh.write_bytes(newer)
    os.chmod(fresh, 0o755)
    version = subprocess.run([str(fresh), "--version"], capture_output=True, text=True, timeout=120)
    assert version.returncode == 0 and version.stdout.strip() == "3.4.1", (version.stdout, version.stderr)


def _replace(program, how):
    """Replaces the program's file as a package manager or a person does, with a file of the user."""
    user = pwd.getpwnam(USER)
    fresh = program.with_name(".lumora.fresh")
    if how == "install":
        shutil.copy2(program, fresh)
        subprocess.run(["install", "-m", "0755", "-o", str(user.pw_uid), "-g", str(user.pw_gid), str(fresh),
                        str(program)], check=True, timeout=120)
        fresh.unlink()
        return
    if how == "rebuilt":
        _rebuilt(program, fresh)
    elif how == "newer":
        _newer(program, fresh)
    else:
        shutil.copy2(program, fresh)
    os.chown(fresh, user.pw_uid, user.pw_gid)
    os.chmod(fresh, 0o755)
    os.rename(fresh, program)


@needs_root
@pytest.mark.parametrize("how,through", [
    ("rebuilt", "direct"),
    ("install", "direct"),
    ("newer", "direct"),
    ("rebuilt", "loader"),
])
def test_the_programs_file_replaced_while_it_runs_then_a_start_hands_over(session, own_copy, how, through):
    program = own_copy / "bin" / "lumora"
    wrapper = [loader_of(program)] if through == "loader" else None
    running = session.start(name="running", wrapper=wrapper)
    window = started(running)
    before = _image(running)
    _replace(program, how)
    if through == "direct":
        assert _image(running).endswith(" (deleted)")
    else:
        assert _image(running) == before

    again = session.start(name="again", wrapper=wrapper)
    assert again.wait(START_TIMEOUT) == 0, again.stderr()[-3000:]
    assert running.running(), running.stderr()[-3000:]
    running.picture(window, f"replaced-{how}-{through}-second-start")
    assert running.terminate() == 0, running.stderr()[-3000:]


def _stopped(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


@pytest.mark.parametrize("through", ["direct", "loader"])
def test_a_running_program_that_does_not_answer_is_left_running_and_the_start_says_so(session, through):
    wrapper = [loader_of(session.program)] if through == "loader" else None
    running = session.start(name="running", wrapper=wrapper)
    window = started(running)
    os.kill(running.pid, signal.SIGSTOP)
    try:
        wait_until(lambda: _stopped(running.pid), what="the program to stop")
        again = session.start(name="again", wrapper=wrapper)
        again.expect_end(1)
        words = f"The program already runs (process {running.pid}) but does not answer"
        # Said in a window too: a start from the application menu has no terminal.
        shown = again.item(text=words, contains=True, timeout=START_TIMEOUT, what="the word in a window")
        box = next(w for w in again.windows() if w["id"] == shown["window"])
        again.click(again.item(box, objectName="startFailureOk", what="the box's OK button"))
        assert again.wait(END_TIMEOUT) == 1, again.stderr()[-3000:]
        said = again.stderr()
        assert words in said, said
        assert running.running() and _stopped(running.pid), "the running program was ended"
    finally:
        os.kill(running.pid, signal.SIGCONT)
    # Going on again, it answers the next start (and, started through the loader, a direct one).
    later = session.start(name="later", wrapper=wrapper)
    assert later.wait(START_TIMEOUT) == 0, later.stderr()[-3000:]
    if wrapper:
        direct = session.start(name="direct")
        assert direct.wait(START_TIMEOUT) == 0, direct.stderr()[-3000:]
    running.picture(window, f"answers-again-{through}")
    assert running.terminate() == 0, running.stderr()[-3000:]


@pytest.mark.parametrize("how", ["setting", "LANG"])
def test_in_chinese_a_running_program_that_does_not_answer_is_said_whole_in_a_window(session, how):
    """The person's language chosen in the settings, or only by the desktop's LANG: the second
    start's word that the running program does not answer is the Chinese text, whole in a window
    of its own (a start from the application menu has no terminal), and the start ends with 1."""
    if how == "setting":
        session.settings("UISettings", Language="zh-Hans")
    else:
        session.extra_env.update({"LANG": "zh_CN.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""})
    running = session.start(name="running")
    window = started(running)
    os.kill(running.pid, signal.SIGSTOP)
    try:
        wait_until(lambda: _stopped(running.pid), what="the program to stop")
        again = session.start(name="again")
        again.expect_end(1)
        expected = chinese("SingleInstance_NoAnswer_").replace("{0}", str(running.pid))
        said = again.item(text=expected[:12], contains=True, timeout=START_TIMEOUT,
                          what="the word that the running program does not answer")
        box = next(w for w in again.windows() if w["id"] == said["window"])
        assert said["text"] == expected, said["text"]
        assert not again.property(said, "truncated"), said
        assert box["x"] <= said["x"] and said["x"] + said["width"] <= box["x"] + box["width"], (said, box)
        ok = again.item(box, objectName="startFailureOk", what="the box's OK button")
        assert said["y"] + said["height"] <= ok["y"], (said, ok)
        assert ok["y"] + ok["height"] <= box["y"] + box["height"], (ok, box)
        again.picture(box, f"does-not-answer-in-chinese-{how}")
        again.click(ok)
        assert again.wait(END_TIMEOUT) == 1, again.stderr()[-3000:]
        assert expected in again.stderr(), again.stderr()[-3000:]
        assert running.running() and _stopped(running.pid), "the running program was ended"
    finally:
        os.kill(running.pid, signal.SIGCONT)
    running.picture(window, f"answers-again-after-chinese-{how}")
    assert running.terminate() == 0, running.stderr()[-3000:]
