# SPDX-License-Identifier: GPL-3.0-or-later
"""The start after an update: the installed version takes over, and it records that it came up,
so that the version it replaced goes once a newer one came up in turn; a version that cannot
start is never started again, the old one runs and says why, and the unpack an earlier run was
killed in the middle of is cleaned away."""

import gzip
import hashlib
import io
import json
import os
import pwd
import tarfile

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import click_tab, started
from test_update import PACKAGE_ROUTE, USER, _ask_for_the_update, _offer, _snackbars, own_copy  # noqa: F401


def _package(folder, name, members):
    """A tar.gz update at folder/name holding `members` ((archive name, path on disk or bytes,
    mode) each), with its SHA-256."""
    path = folder / name
    with open(path, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=1, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w") as archive:
        for member, source, mode in members:
            if isinstance(source, bytes):
                entry = tarfile.TarInfo(member)
                entry.size, entry.mode = len(source), mode
                archive.addfile(entry, io.BytesIO(source))
            else:
                archive.add(str(source), arcname=member)
    os.chmod(folder, 0o755)
    os.chmod(path, 0o644)
    return path, hashlib.sha256(path.read_bytes()).hexdigest()


def _program_package(folder, name, program_folder):
    """An update that is the program itself: the copy's executable with its modules."""
    members = [("lumora", program_folder / "lumora", 0o755)]
    for each in ("modules", "native"):
        if (program_folder / each).is_dir():
            members.append((each, program_folder / each, 0o755))
    return _package(folder, name, members)


def _running_folder(run):
    return os.path.dirname(os.readlink(f"/proc/{run.pid}/exe"))


def _install(run, window, service, scenario, version, package):
    path, digest = package
    scenario.update(_offer(service.url, version, digest, path.stat().st_size), files={PACKAGE_ROUTE: str(path)})
    service.load(scenario)
    click_tab(run, window, "About")
    _ask_for_the_update(run, window, version)
    wait_until(lambda: _snackbars(run, window, f"Version v{version} is installed"), 10 * STEP_TIMEOUT,
               f"version {version} to be installed")


def _owned_by_the_user(path):
    entry = pwd.getpwnam(USER)
    for folder, _, files in os.walk(path):
        os.chown(folder, entry.pw_uid, entry.pw_gid)
        for each in files:
            os.chown(os.path.join(folder, each), entry.pw_uid, entry.pw_gid)


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_an_update_that_cannot_start_is_not_started_again_and_the_old_version_says_why(session, own_copy, tmp_path):
    # The new version's program ends at once, as the loader ends one whose library is missing.
    broken = _package(tmp_path, "broken.tar.gz", [(
        "lumora", b"#!/bin/sh\necho 'lumora: error while loading shared libraries: libQt6Core.so.6' >&2\nexit 127\n",
        0o755)])
    with world.GameService() as service:
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        tree = own_copy
        scenario = world.service.default_scenario()
        run = session.start()
        window = started(run)
        _install(run, window, service, scenario, "9.7.0.0", broken)
        assert (tree / "lumora-9.7.0.0" / "lumora").exists()
        assert run.terminate() == 0

        # An unpack that an earlier run was killed in the middle of lies beside the program.
        leftover = tree / ".lumora-9.6.0.0.partial-Ab12Cd"
        (leftover / "lib").mkdir(parents=True)
        (leftover / "lib" / "payload.bin").write_bytes(b"p" * 65536)
        _owned_by_the_user(leftover)

        run = session.start()
        window = started(run)
        assert _running_folder(run) == str(tree / "bin")
        wait_until(lambda: _snackbars(run, window, "Version v9.7.0.0 could not start, so this version goes on"),
                   STEP_TIMEOUT, "the word that the update could not start")
        run.picture(window, "update-could-not-start")
        wait_until(lambda: not (tree / "lumora-9.7.0.0").exists(), STEP_TIMEOUT, "the failed version's folder to go")
        assert not leftover.exists()
        assert not (session.profile.app_data / "UpdateSwitch.json").exists()
        assert sorted(p.name for p in tree.iterdir()) == ["bin"]
        assert run.terminate() == 0

        # The start after that is this version's own, with nothing more to say.
        run = session.start()
        started(run)
        assert _running_folder(run) == str(tree / "bin")
        assert run.terminate() == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_an_update_that_came_up_records_it_and_the_one_it_replaced_goes(session, own_copy, tmp_path):
    tree = own_copy
    first = _program_package(tmp_path, "first.tar.gz", tree / "bin")
    second = _program_package(tmp_path, "second.tar.gz", tree / "bin")
    record = session.profile.app_data / "UpdateSwitch.json"
    with world.GameService() as service:
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        scenario = world.service.default_scenario()
        run = session.start()
        window = started(run)
        _install(run, window, service, scenario, "9.7.0.0", first)
        assert run.terminate() == 0

        # The next start is the new version's, and it says so in the record.
        run = session.start()
        window = started(run)
        assert _running_folder(run) == str(tree / "lumora-9.7.0.0")
        switch = json.loads(record.read_text())
        assert switch["Started"] is True and switch["Failed"] is False, switch
        _install(run, window, service, scenario, "9.8.0.0", second)
        assert run.terminate() == 0

        # The newer one takes over from the first folder, and the one it replaced goes.
        run = session.start()
        started(run)
        assert _running_folder(run) == str(tree / "lumora-9.8.0.0")
        wait_until(lambda: not (tree / "lumora-9.7.0.0").exists(), STEP_TIMEOUT, "the replaced version's folder to go")
        assert sorted(p.name for p in tree.iterdir()) == ["bin", "lumora-9.8.0.0"]
        assert json.loads(record.read_text())["Started"] is True
        assert run.terminate() == 0
