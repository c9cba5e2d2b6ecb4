# SPDX-License-Identifier: GPL-3.0-or-later
"""Updating the program as a person does it: a copy of the program in a folder of their own (a
copy installed by the package manager, or one run as root, leaves updating to the package
manager), a 100 MiB package from the service, its progress in the desktop's notifications, and a
package that differs from its published digest by one byte refused with nothing installed."""

import gzip
import hashlib
import io
import os
import pwd
import random
import shutil
import tarfile

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import click_tab, started

USER = "nobody"
PACKAGE_ROUTE = "/downloads/lumora-linux-x64.tar.gz"
PAYLOAD = 100 * 1024 * 1024
TAR_GZIP = 257
GITHUB = 1
LINUX = 8
X64 = 0x80
VERIFICATION_FAILED = "If the file verification fails"


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    """A tar.gz update of a little over 100 MiB (an executable `lumora` and 100 MiB of seeded
    random bytes, which do not compress), with its SHA-256."""
    folder = tmp_path_factory.mktemp("update-package")
    path = folder / "package.tar.gz"
    payload = random.Random(46).randbytes(PAYLOAD)
    with open(path, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=1, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w") as archive:
        for name, data, mode in (("lumora", b"#!/bin/sh\nexit 0\n", 0o755), ("payload.bin", payload, 0o644)):
            entry = tarfile.TarInfo(name)
            entry.size, entry.mode = len(data), mode
            archive.addfile(entry, io.BytesIO(data))
    os.chmod(folder, 0o755)
    os.chmod(path, 0o644)
    return path, hashlib.sha256(path.read_bytes()).hexdigest()


def _offer(service_url, version, digest, length):
    return {"update": {
        "Id": "4c0b6b8e-2f57-4d0e-9a46-0d3c2a6e7f46", "Version": version, "ReleaseNote": "Faster;Smaller",
        "Platform": LINUX, "SupportedAbis": X64, "DisableAutomateUpdate": False,
        "Downloads": [{"DownloadType": TAR_GZIP, "SHA256": digest, "Length": length,
                       "DownloadUrl": service_url + PACKAGE_ROUTE, "DownloadChannelType": GITHUB, "SHA384": None}]}}


@pytest.fixture
def own_copy(session):
    """The program copied into a folder of the user's own, outside the temporary folder (where
    the program refuses to run) and outside the build (which the user may not reach): the
    harness's copy for a run as that user, removed with the journey."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")
    session.run_as(USER)
    return session.copies


def _snackbars(run, window, part):
    return [item for item in run.find(window, objectName="snackbarMessage") if part in item.get("text", "")]


def _ask_for_the_update(run, window, version):
    run.click_text("Check for updates", window)
    title = run.item(text=f"Zentra Dadodev v{version} version update", what="the new-version window", timeout=60)
    shown = next(w for w in run.windows() if w["id"] == title["window"])
    run.picture(shown, f"new-version-{version}")
    button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("OK", "Yes")), None),
                        what="the window's confirming button")
    run.click(button)


@pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")
def test_a_100_mib_update_downloads_with_progress_and_one_changed_byte_is_refused(session, package, own_copy):
    path, digest = package
    length = path.stat().st_size
    tampered = session.root / "tampered.tar.gz"
    shutil.copy(path, tampered)
    with open(tampered, "r+b") as changed:
        changed.seek(length // 2)
        byte = changed.read(1)
        changed.seek(length // 2)
        changed.write(bytes([byte[0] ^ 0x01]))

    with world.GameService() as service, world.Notifications() as notifications:
        scenario = world.service.default_scenario()
        scenario.update(_offer(service.url, "9.0.0.0", digest, length), files={PACKAGE_ROUTE: str(path)})
        service.load(scenario)
        session.use(service=service, notifications=notifications)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        tree = own_copy
        session.run_as(USER)
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")

        _ask_for_the_update(run, window, "9.0.0.0")
        wait_until(lambda: _snackbars(run, window, "Version v9.0.0.0 is installed"), 10 * STEP_TIMEOUT,
                   "the update to be downloaded and installed")
        run.picture(window, "update-installed")
        installed = tree / "lumora-9.0.0.0"
        assert os.access(installed / "lumora", os.X_OK)
        assert (installed / "payload.bin").stat().st_size == PAYLOAD
        # The download's progress, as the desktop shows it.
        shown = notifications.shown()
        progress = [n for n in shown if n["body"].startswith("Downloading: ") and "value" in n["hints"]]
        assert progress and all(0 <= n["hints"]["value"] < 100 for n in progress), shown
        assert [r for r in service.requests() if r.route == PACKAGE_ROUTE]
        assert not list((session.profile.cache / "Lumora").rglob("*.download_cache"))

        # A newer version whose package differs from its digest by one byte.
        scenario.update(_offer(service.url, "9.0.0.1", digest, length), files={PACKAGE_ROUTE: str(tampered)})
        service.load(scenario)
        asked = len([r for r in service.requests() if r.route == PACKAGE_ROUTE])
        _ask_for_the_update(run, window, "9.0.0.1")
        wait_until(lambda: _snackbars(run, window, VERIFICATION_FAILED), 10 * STEP_TIMEOUT, "the refusal of the changed package")
        run.picture(window, "update-refused")
        assert len([r for r in service.requests() if r.route == PACKAGE_ROUTE]) == asked + 1
        assert not (tree / "lumora-9.0.0.1").exists()
        assert sorted(p.name for p in tree.iterdir()) == ["bin", "lumora-9.0.0.0"]
        # Neither the package nor its partial download is kept.
        packages = [p for p in session.profile.cache.rglob("*") if p.is_file() and "9.0.0.1" in p.name]
        assert not packages, packages
        assert run.terminate() == 0
