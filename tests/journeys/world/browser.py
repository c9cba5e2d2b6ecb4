# SPDX-License-Identifier: GPL-3.0-or-later
"""A real browser for the journeys: Debian's Chromium, headless, reading a page as a person's
browser does and handing back the document as it stands once the page has loaded (--dump-dom),
after its scripts ran. It reads the person's certificate database under HOME (~/.pki/nssdb), so
a root that the program put there is trusted and nothing else is."""

import os
import pwd
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Optional, Sequence


def chromium_path() -> Optional[str]:
    """Chromium on PATH, or None when it is not installed."""
    return shutil.which("chromium") or shutil.which("chromium-browser")


# Quiet on a machine with no network of its own: no first-run pages, no background fetches of
# components, sync or safe-browsing lists, no QUIC, no GPU.
_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync"]


def dump_dom(url: str, home: Path, extra: Sequence[str] = (), user: Optional[str] = None,
             env: Optional[dict] = None, timeout: float = 90) -> str:
    """Loads `url` in a fresh headless Chromium with HOME at `home` (as `user` when given) and
    returns the serialised document. Raises AssertionError with Chromium's output on failure."""
    chromium = chromium_path()
    assert chromium, "chromium is not installed"
    entry = pwd.getpwnam(user) if user else None
    runs_as_root = (entry.pw_uid if entry else os.geteuid()) == 0
    profile = Path(tempfile.mkdtemp(prefix="chromium-", dir=home))
    if entry:
        os.chown(profile, entry.pw_uid, entry.pw_gid)
    command = [chromium, *_FLAGS, f"--user-data-dir={profile}"]
    # Chromium refuses to start as root with its sandbox; a person's browser keeps it.
    if runs_as_root:
        command.append("--no-sandbox")
    command += [*extra, "--dump-dom", url]
    environment = {**(env if env is not None else os.environ), "HOME": str(home)}
    # No session bus of the person's: Chromium does without one.
    environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
    ids = dict(user=entry.pw_uid, group=entry.pw_gid, extra_groups=[]) if entry else {}
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout, env=environment, **ids)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-4000:]
    return done.stdout.decode("utf-8", "replace")
