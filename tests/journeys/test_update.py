# SPDX-License-Identifier: GPL-3.0-or-later
"""Updating the program as a person does it: a copy of the program in a folder of their own (a
copy installed by the package manager, or one run as root, leaves updating to the package
manager), a 100 MiB package from the service, its progress in the desktop's notifications, a
package that differs from its published digest by one byte refused with nothing installed, a
package address that is sent on to plain http on another host refused, and a download killed
halfway that the next start continues."""

import gzip
import hashlib
import http.server
import io
import json
import os
import pwd
import random
import shutil
import tarfile
import threading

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

needs_root = pytest.mark.skipif(os.geteuid() != 0, reason="a run as a normal user needs a root journey to drop to it")


def _image(run):
    """The file the run's process runs now ('' once it has ended)."""
    try:
        return os.readlink(f"/proc/{run.pid}/exe")
    except OSError:
        return ""


def _write_package(folder, size, seed):
    """A tar.gz update (an executable `lumora` and `size` seeded random bytes, which do not
    compress) in `folder`, with its SHA-256."""
    path = folder / f"package-{seed}.tar.gz"
    payload = random.Random(seed).randbytes(size)
    with open(path, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=1, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w") as archive:
        for name, data, mode in (("lumora", b"#!/bin/sh\nexit 0\n", 0o755), ("payload.bin", payload, 0o644)):
            entry = tarfile.TarInfo(name)
            entry.size, entry.mode = len(data), mode
            archive.addfile(entry, io.BytesIO(data))
    os.chmod(folder, 0o755)
    os.chmod(path, 0o644)
    return path, hashlib.sha256(path.read_bytes()).hexdigest()


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    """A tar.gz update of a little over 100 MiB, with its SHA-256."""
    return _write_package(tmp_path_factory.mktemp("update-package"), PAYLOAD, 46)


@pytest.fixture(scope="module")
def small_packages(tmp_path_factory):
    """Two different tar.gz updates of a little over 8 MiB, each with its SHA-256."""
    folder = tmp_path_factory.mktemp("update-packages")
    return _write_package(folder, 8 * 1024 * 1024, 47), _write_package(folder, 8 * 1024 * 1024 + 4096, 48)


def _offer(service_url, version, digest, length, route=PACKAGE_ROUTE):
    return {"update": {
        "Id": "4c0b6b8e-2f57-4d0e-9a46-0d3c2a6e7f46", "Version": version, "ReleaseNote": "Faster;Smaller",
        "Platform": LINUX, "SupportedAbis": X64, "DisableAutomateUpdate": False,
        "Downloads": [{"DownloadType": TAR_GZIP, "SHA256": digest, "Length": length,
                       "DownloadUrl": service_url + route, "DownloadChannelType": GITHUB, "SHA384": None}]}}


class _OtherHost:
    """Another host on this machine over plain http: 127.0.0.2, which the loopback answers too,
    serving the package at PACKAGE_ROUTE and keeping the paths it was asked for."""

    def __init__(self, package):
        self.asked = []
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                host.asked.append(self.path)
                body = package.read_bytes()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.2", 0), Handler)
        self.url = f"http://127.0.0.2:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *failure):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=20)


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


def _ask_for_the_update(run, window, version, check=True):
    """Asks for the update as a person does: "Check for updates" on the About page (unless the
    start-up check shows the window of its own), then the window's confirming button."""
    if check:
        run.click_text("Check for updates", window)
    title = run.item(text=f"Zentra Dadodev v{version} version update", what="the new-version window", timeout=60)
    shown = next(w for w in run.windows() if w["id"] == title["window"])
    run.picture(shown, f"new-version-{version}")
    button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("OK", "Yes")), None),
                        what="the window's confirming button")
    run.click(button)


@needs_root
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


@needs_root
def test_an_update_sent_on_to_plain_http_on_another_host_is_refused_and_nothing_is_installed(
        session, small_packages, own_copy):
    (path, digest), _ = small_packages
    moved = "/downloads/moved.tar.gz"
    with world.GameService() as service, _OtherHost(path) as other:
        # The package's address is the service's own (plain http on 127.0.0.1 is allowed); its
        # answer sends the download on to plain http on another host.
        scenario = world.service.default_scenario()
        scenario.update(_offer(service.url, "9.0.0.0", digest, path.stat().st_size, route=moved),
                        redirects={moved: other.url + PACKAGE_ROUTE})
        service.load(scenario)
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        tree = own_copy
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")

        _ask_for_the_update(run, window, "9.0.0.0")
        refusal = wait_until(lambda: _snackbars(run, window, "which is not a secure address"), 2 * STEP_TIMEOUT,
                             "the refusal of the redirect")
        assert other.url in refusal[0]["text"], refusal
        wait_until(lambda: _snackbars(run, window, "Failed to download the update package"), STEP_TIMEOUT,
                   "the update to be given up")
        run.picture(window, "update-redirect-refused")
        # The other host was never asked, the redirect was not retried, nothing was installed.
        assert other.asked == []
        assert [r.route for r in service.requests()].count(moved) == 1
        assert sorted(p.name for p in tree.iterdir()) == ["bin"]
        kept = [p for p in session.profile.cache.rglob("*") if p.is_file() and "9.0.0.0" in p.name]
        assert not kept, kept
        assert run.terminate() == 0


def _partial(session, version, size):
    """The partial download of `version` once it holds `size` bytes and its record names the
    server's validator: (bytes, record)."""
    folder = session.profile.cache / "Lumora" / "UpgradePackages"

    def found():
        for each in folder.glob(f"{version}@*.download_cache"):
            record = each.with_name(each.name + ".json")
            if each.stat().st_size == size and record.exists() and json.loads(record.read_text())["Validator"]:
                return each, record
        return None

    return wait_until(found, 4 * STEP_TIMEOUT, f"the download of {version} to reach {size} bytes")


@needs_root
def test_a_download_killed_halfway_is_continued_at_the_next_start_and_another_package_starts_over(
        session, small_packages, own_copy):
    (first, first_digest), (second, second_digest) = small_packages
    with world.GameService() as service:
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        tree = own_copy
        scenario = world.service.default_scenario()

        def offer(version, package, digest, stall=None):
            scenario.update(_offer(service.url, version, digest, package.stat().st_size),
                            files={PACKAGE_ROUTE: str(package)}, stalls={PACKAGE_ROUTE: stall} if stall else {})
            service.load(scenario)

        def downloads():
            return [r for r in service.requests() if r.route == PACKAGE_ROUTE]

        # Killed while the first package is halfway.
        half = first.stat().st_size // 2
        offer("9.0.0.1", first, first_digest, stall=half)
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")
        _ask_for_the_update(run, window, "9.0.0.1")
        stale, stale_record = _partial(session, "9.0.0.1", half)
        run.kill()
        run.close()

        # The service now offers another package: the start-up check removes the old bytes, and
        # the new download is killed halfway in turn.
        half = second.stat().st_size // 2
        offer("9.0.0.2", second, second_digest, stall=half)
        session.settings("GeneralSettings", AutoCheckAppUpdate=True)
        run = session.start()
        window = started(run)
        wait_until(lambda: not stale.exists() and not stale_record.exists(), STEP_TIMEOUT,
                   "the other package's bytes to go")
        _ask_for_the_update(run, window, "9.0.0.2", check=False)
        partial, record = _partial(session, "9.0.0.2", half)
        validator = json.loads(record.read_text())["Validator"]
        assert downloads()[-1].header("Range") is None
        run.kill()
        run.close()

        # The next start keeps them, and the download asks only for the rest.
        offer("9.0.0.2", second, second_digest)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        asked = len(downloads())
        run = session.start()
        window = started(run)
        assert partial.stat().st_size == half
        click_tab(run, window, "About")
        _ask_for_the_update(run, window, "9.0.0.2")
        wait_until(lambda: _snackbars(run, window, "Version v9.0.0.2 is installed"), 4 * STEP_TIMEOUT,
                   "the update to be continued and installed")
        run.picture(window, "update-continued")
        continued = downloads()[asked:]
        assert [(r.header("Range"), r.header("If-Range")) for r in continued] == [(f"bytes={half}-", validator)]
        assert (tree / "lumora-9.0.0.2" / "payload.bin").stat().st_size == 8 * 1024 * 1024 + 4096
        left = [p.name for p in (session.profile.cache / "Lumora" / "UpgradePackages").iterdir()]
        assert left == [], left
        assert run.terminate() == 0
