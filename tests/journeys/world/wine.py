# SPDX-License-Identifier: GPL-3.0-or-later
"""A Wine prefix in HOME with the Epic Games launcher signed in, and stand-ins of `wine` and
`wineserver` on PATH."""

import os
import re
import stat
from pathlib import Path

LAUNCHER = "drive_c/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win32/EpicGamesLauncher.exe"
SETTINGS = "drive_c/users/gamer/AppData/Local/EpicGamesLauncher/Saved/Config/WindowsEditor/GameUserSettings.ini"
KEY = r"Software\\Epic Games\\Unreal Engine\\Identifiers"

# `wineserver -w` returns once nothing of the prefix runs: here, once the prefix holds no
# ".running" file (bounded, like every wait of the world). Every call is logged.
WINESERVER = """#!/bin/sh
echo "$WINEPREFIX $*" >> "$(dirname "$0")/../wineserver.log"
if [ "$1" = "-w" ]; then
  n=0
  while [ -e "$WINEPREFIX/.running" ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n + 1)); done
fi
exit 0
"""
# `wine <program>` logs what it was asked to start and in which prefix, and ends.
WINE = """#!/bin/sh
echo "$WINEPREFIX $*" >> "$(dirname "$0")/../wine.log"
exit 0
"""


def _executable(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class WinePrefix:
    """`~/Games/epic`: a prefix whose drive_c holds the Epic Games launcher (an empty program
    file) and its sign-in, the account id in user.reg (HKCU "AccountId") and the account's
    GameUserSettings.ini. `~/.world/wine/bin` holds the stand-ins: `wineserver` (logs, and with
    -w waits while `running(True)` says something of the prefix runs) and `wine` (logs the start
    of a program). configure() returns the PATH that finds them first."""

    def __init__(self, account_id="aaa111", name="alice"):
        self.first = (account_id, name)
        self.folder = None
        self.bin = None

    def configure(self, profile):
        self.folder = Path(profile.home) / "Games" / "epic"
        (self.folder / LAUNCHER).parent.mkdir(parents=True, exist_ok=True)
        (self.folder / LAUNCHER).write_bytes(b"MZ")
        self.sign_in(*self.first)
        self.bin = Path(profile.home) / ".world" / "wine" / "bin"
        self.bin.mkdir(parents=True, exist_ok=True)
        _executable(self.bin / "wineserver", WINESERVER)
        _executable(self.bin / "wine", WINE)
        return {"PATH": f"{self.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}"}

    @property
    def launcher(self):
        return str(self.folder / LAUNCHER)

    def sign_in(self, account_id, name):
        """What the launcher leaves when an account signs in."""
        (self.folder / "user.reg").write_text(
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
            f"[{KEY}] 1700000000\n#time=1da0f2e3c4b5a60\n\"AccountId\"=\"{account_id}\"\n\n")
        (self.folder / SETTINGS).parent.mkdir(parents=True, exist_ok=True)
        (self.folder / SETTINGS).write_text(f"[RememberMe]\nEnable=True\nName={name}\n")

    def signed_in(self):
        """(account id in the registry, name in the settings file): the two halves of a sign-in."""
        registry = (self.folder / "user.reg").read_text()
        found = re.search(r'"AccountId"="([^"]*)"', registry)
        settings = (self.folder / SETTINGS).read_text() if (self.folder / SETTINGS).exists() else ""
        name = re.search(r"^Name=(.*)$", settings, re.M)
        return (found.group(1) if found else None, name.group(1) if name else None)

    def running(self, yes):
        """Whether something of the prefix runs (what `wineserver -w` waits for)."""
        marker = self.folder / ".running"
        if yes:
            marker.write_text("")
        elif marker.exists():
            marker.unlink()

    def _log(self, name):
        path = self.bin.parent / name
        return path.read_text().splitlines() if path.exists() else []

    def waits(self):
        """The `wineserver` calls: "<WINEPREFIX> <arguments>"."""
        return self._log("wineserver.log")

    def starts(self):
        """The `wine` calls: "<WINEPREFIX> <program> <arguments>"."""
        return self._log("wine.log")
