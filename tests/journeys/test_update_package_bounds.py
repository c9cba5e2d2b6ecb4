# SPDX-License-Identifier: GPL-3.0-or-later
"""An update package whose files claim more than an update can be is refused as it unpacks, with
nothing left of it: three sparse members of 6 GiB each in a package of a few hundred bytes (18 GiB
against the bound of 16), which a person's disk would otherwise have to hold and the start after
every update would read whole."""

import hashlib
import os
import subprocess

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import click_tab, started
from test_update import PACKAGE_ROUTE, _ask_for_the_update, _offer, _snackbars, own_copy  # noqa: F401

UNPACK_FAILED = "The update package cannot be extracted"


def _sparse_package(folder):
    """A tar.gz of an executable `lumora` and three members that are holes of 6 GiB each, written
    as GNU tar writes sparse files, with its SHA-256."""
    members = folder / "members"
    members.mkdir()
    (members / "lumora").write_bytes(b"#!/bin/sh\nexit 0\n")
    os.chmod(members / "lumora", 0o755)
    for index in range(3):
        with open(members / f"data{index}.bin", "wb") as hole:
            hole.truncate(6 << 30)
    path = folder / "sparse.tar.gz"
    subprocess.run(["tar", "--sparse", "-czf", str(path), "-C", str(members), "lumora", "data0.bin", "data1.bin",
                    "data2.bin"], check=True)
    os.chmod(folder, 0o755)
    os.chmod(path, 0o644)
    return path, hashlib.sha256(path.read_bytes()).hexdigest()


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_a_package_of_sparse_members_over_the_bound_is_refused_with_nothing_left(session, own_copy, tmp_path):
    path, digest = _sparse_package(tmp_path)
    assert path.stat().st_size < 4096
    with world.GameService() as service:
        scenario = world.service.default_scenario()
        scenario.update(_offer(service.url, "9.7.0.0", digest, path.stat().st_size), files={PACKAGE_ROUTE: str(path)})
        service.load(scenario)
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        tree = own_copy
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")
        _ask_for_the_update(run, window, "9.7.0.0")
        wait_until(lambda: _snackbars(run, window, UNPACK_FAILED), 10 * STEP_TIMEOUT, "the refusal of the package")
        run.picture(window, "sparse-package-refused")
        assert not _snackbars(run, window, "Version v9.7.0.0 is installed")
        # Nothing of the package beside the program: no version folder, no unpack's own folder.
        assert sorted(p.name for p in tree.iterdir()) == ["bin"]
        assert not (session.profile.app_data / "UpdateSwitch.json").exists()
        assert run.terminate() == 0

        # The next start is this version's own.
        run = session.start()
        started(run)
        assert os.path.dirname(os.readlink(f"/proc/{run.pid}/exe")) == str(tree / "bin")
        assert run.terminate() == 0
