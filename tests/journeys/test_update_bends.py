# SPDX-License-Identifier: GPL-3.0-or-later
"""The bends of an installed update, from a copy of the program owned by the person: a new
version that crashes while its window is built, one that hangs at its start and one killed as
soon as it runs never lock the person out (and one killed once is tried again); a second start
while an update that replaced an update runs removes nothing that runs; the program's file
replaced in place while it runs leaves the running program alone; and the start's sweep of
half-done unpacks leaves the person's own hidden folders beside the program."""

import json
import os
import pwd
import shutil
import signal
import subprocess

import pytest

import world
from harness import START_TIMEOUT, STEP_TIMEOUT, wait_until
from shell import started
from test_update import USER, _image, _snackbars, needs_root, own_copy  # noqa: F401
from test_update_switch import _install, _owned_by_the_user, _package, _program_package, _running_folder

# How long a new version may take from its start to being up before a later start gives up on it.
UP_BOUND = 60
COULD_NOT_START = "Version v9.7.0.0 could not start, so this version goes on"


def _ended(run):
    return run.process.poll() is not None


def _program_members(program_folder, name="lumora"):
    """The copy's executable (under `name`) with its modules, as package members."""
    members = [(name, program_folder / "lumora", 0o755)]
    for each in ("modules", "native"):
        if (program_folder / each).is_dir():
            members.append((each, program_folder / each, 0o755))
    return members


def _stand_in(tmp_path, script, program_folder):
    """A new version whose `lumora` is the shell script, with the real program beside it as
    `lumora-real`."""
    return _package(tmp_path, "stand-in.tar.gz",
                    [("lumora", script.encode(), 0o755)] + _program_members(program_folder, "lumora-real"))


def _installed(session, tree, package):
    """9.7.0.0 installed from the package by a run of the copy, which then ends."""
    with world.GameService() as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        _install(run, window, service, world.service.default_scenario(), "9.7.0.0", package)
        assert run.terminate() == 0
    assert (tree / "lumora-9.7.0.0" / "lumora").exists()


def _record(session):
    path = session.profile.app_data / "UpdateSwitch.json"
    return json.loads(path.read_text()) if path.exists() else None


def _old_version_says_so(session, tree, run, timeout=START_TIMEOUT, not_this=None):
    """The run is the old version, with its window, saying that the new one could not start
    (`not_this`: a program the run must not have become)."""
    def window_shown():
        if not_this and _image(run) == not_this:
            raise AssertionError(f"the start was handed to {not_this}")
        return any(w["title"] == "Zentra Dadodev" for w in run.windows())

    wait_until(window_shown, timeout, "the old version's window")
    window = started(run)
    assert _running_folder(run) == str(tree / "bin")
    wait_until(lambda: _snackbars(run, window, COULD_NOT_START), STEP_TIMEOUT, "the word that the update could not start")
    return window


@needs_root
def test_a_new_version_that_crashes_while_its_window_is_built_is_not_started_a_third_time(session, own_copy, tmp_path):
    tree = own_copy
    # The real program, ended with SIGSEGV as soon as it holds the instance lock: after the start
    # steps, while it builds its window.
    crasher = """#!/bin/sh
[ "$1" = --version ] && exit 0
"$(dirname "$0")/lumora-real" "$@" &
child=$!
while kill -0 "$child" 2>/dev/null; do
    if ls -l "/proc/$child/fd" 2>/dev/null | grep -q 'net\\.lumora\\.app_.*\\.lock'; then
        kill -KILL "$child"
        kill -SEGV $$
    fi
    sleep 0.02
done
exit 1
"""
    _installed(session, tree, _stand_in(tmp_path, crasher, tree / "bin"))

    # The first start, and the one after it (a crash cannot be told from a kill), go to it.
    for number in (1, 2):
        run = session.start(name=f"crash{number}")
        run.expect_end(-signal.SIGSEGV)
        assert run.wait(START_TIMEOUT) == -signal.SIGSEGV
        record = _record(session)
        assert record["Started"] is False and record.get("Tries") == number, record

    # The third is the old version's, which says why and removes the new one.
    run = session.start(name="old")
    window = _old_version_says_so(session, tree, run)
    run.picture(window, "update-crashed-twice")
    wait_until(lambda: not (tree / "lumora-9.7.0.0").exists(), STEP_TIMEOUT, "the failed version's folder to go")
    assert sorted(p.name for p in tree.iterdir()) == ["bin"]
    assert run.terminate() == 0


STAND_IN_THAT_HANGS = r"""
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        return 0;
    }
    for (;;) {
        pause();
    }
}
"""


@needs_root
def test_a_new_version_that_hangs_at_its_start_is_given_up_on_and_the_old_version_says_so(session, own_copy, tmp_path):
    compiler = shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler to build the stand-in that hangs")
    tree = own_copy
    source = tmp_path / "hangs.c"
    source.write_text(STAND_IN_THAT_HANGS)
    subprocess.run([compiler, "-O", "-o", str(tmp_path / "hangs"), str(source)], check=True)
    _installed(session, tree, _package(tmp_path, "hangs.tar.gz", [("lumora", tmp_path / "hangs", 0o755)]))
    stand_in = str(tree / "lumora-9.7.0.0" / "lumora")

    hung = session.start(name="hung")
    wait_until(lambda: _image(hung) == stand_in, START_TIMEOUT, "the first start to run the new version")

    # The next start waits for it within the bound, then goes on as the old version, without
    # handing itself to the new one.
    run = session.start(name="old")
    window = _old_version_says_so(session, tree, run, UP_BOUND + START_TIMEOUT, not_this=stand_in)
    run.picture(window, "update-hung")
    # The folder the hung process runs from stays while it runs.
    assert _image(hung) == stand_in
    assert (tree / "lumora-9.7.0.0" / "lumora").exists()
    assert run.terminate() == 0
    hung.kill()

    # Once it has ended, the next start removes it, and says nothing again.
    run = session.start(name="after")
    window = started(run)
    assert _running_folder(run) == str(tree / "bin")
    wait_until(lambda: not (tree / "lumora-9.7.0.0").exists(), STEP_TIMEOUT, "the failed version's folder to go")
    assert _record(session) is None
    assert not _snackbars(run, window, COULD_NOT_START)
    assert run.terminate() == 0


@needs_root
def test_a_new_version_killed_as_soon_as_it_runs_is_tried_again(session, own_copy, tmp_path):
    tree = own_copy
    once = session.root / "killed-once"
    # Killed the first time it runs (a session's end, a power cut); the real program afterwards.
    killed_once = f"""#!/bin/sh
[ "$1" = --version ] && exit 0
if [ ! -e "{once}" ]; then
    : > "{once}"
    kill -KILL $$
fi
exec "$(dirname "$0")/lumora-real" "$@"
"""
    _installed(session, tree, _stand_in(tmp_path, killed_once, tree / "bin"))

    run = session.start(name="killed")
    run.expect_end(-signal.SIGKILL)
    assert run.wait(START_TIMEOUT) == -signal.SIGKILL
    record = _record(session)
    assert record["Tried"] is True and record["Started"] is False, record

    # The next start tries it again, and it comes up.
    run = session.start(name="again")
    window = started(run)
    assert _running_folder(run) == str(tree / "lumora-9.7.0.0")
    wait_until(lambda: (_record(session) or {}).get("Started") is True, STEP_TIMEOUT, "the new version to be up")
    run.picture(window, "update-tried-again")
    assert not _snackbars(run, window, "could not start")
    assert (tree / "lumora-9.7.0.0" / "lumora").exists()
    assert run.terminate() == 0


def _desktop_program(entry):
    """The program that the Exec line of a desktop entry starts."""
    for line in entry.read_text().splitlines():
        if line.startswith("Exec="):
            return line[len("Exec="):].split(" ")[0]
    raise AssertionError(f"{entry} has no Exec line")


@needs_root
def test_a_second_start_while_an_update_that_replaced_an_update_runs_removes_nothing_that_runs(
        session, own_copy, tmp_path):
    tree = own_copy
    first = _program_package(tmp_path, "first.tar.gz", tree / "bin")
    second = _program_package(tmp_path, "second.tar.gz", tree / "bin")
    handler = session.profile.data / "applications" / "lumora-url-handler.desktop"
    logon = session.profile.config / "autostart" / "Lumora.desktop"
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    with world.GameService() as service:
        session.use(service=service)
        scenario = world.service.default_scenario()
        run = session.start()
        window = started(run)
        _install(run, window, service, scenario, "9.7.0.0", first)
        assert run.terminate() == 0

        # 9.7.0.0 runs, and installs 9.8.0.0.
        running = session.start(name="9.7")
        window = started(running)
        older = tree / "lumora-9.7.0.0"
        assert _running_folder(running) == str(older)
        wait_until(lambda: _desktop_program(handler) == str(older / "lumora")
                   and _desktop_program(logon) == str(older / "lumora"), STEP_TIMEOUT,
                   "the link handler and the logon entry to name 9.7.0.0")
        _install(running, window, service, scenario, "9.8.0.0", second)

        # The person starts the program again, as the menu and the link handler do: 9.7.0.0's file.
        session.program = older / "lumora"
        again = session.start("lmr://login/", name="again")
        assert again.wait(START_TIMEOUT) == 0
        assert _image(running) == str(older / "lumora")
        for entry in (handler, logon):
            assert os.access(_desktop_program(entry), os.X_OK), entry.read_text()
        running.picture(window, "chained-update-second-start")
        assert running.terminate() == 0

        # Once it has ended, the next start is 9.8.0.0's, and 9.7.0.0's folder goes.
        run = session.start(name="9.8")
        started(run)
        assert _running_folder(run) == str(tree / "lumora-9.8.0.0")
        wait_until(lambda: not older.exists(), STEP_TIMEOUT, "the replaced version's folder to go")
        wait_until(lambda: _desktop_program(handler) == str(tree / "lumora-9.8.0.0" / "lumora"), STEP_TIMEOUT,
                   "the link handler to name 9.8.0.0")
        assert run.terminate() == 0


@needs_root
def test_the_programs_file_replaced_in_place_while_it_runs_leaves_the_running_program(session, own_copy):
    program = own_copy / "bin" / "lumora"
    running = session.start(name="running")
    window = started(running)
    # A fresh copy renamed over the file, as `install` or a package manager does.
    fresh = program.with_name(".lumora.fresh")
    shutil.copy2(program, fresh)
    user = pwd.getpwnam(USER)
    os.chown(fresh, user.pw_uid, user.pw_gid)
    os.rename(fresh, program)
    assert _image(running).endswith(" (deleted)")

    again = session.start(name="again")
    assert again.wait(START_TIMEOUT) == 0
    assert not _ended(running)
    running.picture(window, "replaced-in-place-second-start")
    assert running.terminate() == 0


@needs_root
def test_the_start_leaves_a_persons_hidden_partial_folders_beside_the_program(session, own_copy):
    tree = own_copy
    theirs = tree / ".notes.partial-Qw34Er"
    (theirs / "2026").mkdir(parents=True)
    (theirs / "2026" / "plans.txt").write_text("the person's own notes\n")
    # An unpack of an update that an earlier run was killed in the middle of.
    leftover = tree / ".lumora-9.6.0.0.partial-Ab12Cd"
    (leftover / "lib").mkdir(parents=True)
    (leftover / "lib" / "payload.bin").write_bytes(b"p" * 65536)
    _owned_by_the_user(theirs)
    _owned_by_the_user(leftover)

    run = session.start()
    started(run)
    wait_until(lambda: not leftover.exists(), STEP_TIMEOUT, "the update's leftover to go")
    assert (theirs / "2026" / "plans.txt").read_text() == "the person's own notes\n"
    assert run.terminate() == 0
