# SPDX-License-Identifier: GPL-3.0-or-later
"""A Steam for Linux install in the private HOME, as Steam lays it out, and the fake Steam client
library in it."""

import json
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from ._process import WAIT, StandIn, built, program

STEAM_ID_BASE = 76561197960265728


def uint64(value):
    """A Uint64 value of an appinfo table (type 7)."""
    return {"$uint64": str(value)}


def int64(value):
    """An Int64 value of an appinfo table (type 10), as Steam writes depot and manifest sizes."""
    return {"$int64": str(value)}


def wstring(text):
    """A WString value (type 5, UTF-16)."""
    return {"$wstring": text}


def color(r, g, b, a=255):
    """A Color value (type 6)."""
    return {"$color": [r, g, b, a]}


def float32(value):
    """A Float value (type 3), also for whole numbers."""
    return {"$float": float(value)}


def quote(text):
    return '"' + str(text).replace("\\", "\\\\").replace('"', '\\"') + '"'


def vdf(root, tree, crlf=False):
    """The text KeyValues form Steam writes: tab-indented, every key and value quoted."""
    lines = []

    def emit(name, value, depth):
        pad = "\t" * depth
        if isinstance(value, dict):
            lines.append(pad + quote(name))
            lines.append(pad + "{")
            for key, inner in value.items():
                emit(key, inner, depth + 1)
            lines.append(pad + "}")
        else:
            lines.append(pad + quote(name) + "\t\t" + quote(value))

    emit(root, tree, 0)
    return ("\r\n" if crlf else "\n").join(lines) + ("\r\n" if crlf else "\n")


@dataclass
class App:
    """One app: its record in appinfo.vdf and, when installed, its manifest in a library."""

    appid: int
    name: str
    type: str = "Game"
    installed: bool = True
    library: int = 0  # which library folder holds it (0: the Steam folder's own)
    size_on_disk: int = 1_234_567_890
    last_updated: int = 1_700_000_000
    installdir: str = ""
    table: dict = None  # the whole appinfo table; made from the fields above when None
    extra_common: dict = field(default_factory=dict)

    def appinfo_table(self):
        """A record with every value type Steam writes that the writers know: tables, texts,
        Int32, Float, WString, Color and Uint64 (in the depots' sizes)."""
        if self.table is not None:
            return self.table
        common = {
            "name": self.name,
            "type": self.type,
            "oslist": "windows,linux",
            "metacritic_score": 80,
            "review_percentage": float32(91.5),
            "name_localized": {"schinese": wstring(self.name + " 中文"), "german": self.name + " (de)"},
            "header_color": color(18, 52, 86),
            "associations": {"0": {"type": "developer", "name": "World Studio"},
                             "1": {"type": "publisher", "name": "World Publisher"}},
        }
        common.update(self.extra_common)
        return {
            "appinfo": {
                "appid": self.appid,
                "common": common,
                "extended": {"developer": "World Studio", "publisher": "World Publisher",
                             "homepage": "https://example.invalid/"},
                "config": {"installdir": self.installdir or self.name,
                           "launch": {"0": {"executable": "game.sh", "config": {"oslist": "linux"}}}},
                "depots": {
                    str(self.appid + 1): {"name": self.name + " content", "maxsize": uint64(self.size_on_disk),
                                          "manifests": {"public": {"gid": "1234567890123456789",
                                                                   "size": uint64(self.size_on_disk),
                                                                   "download": uint64(self.size_on_disk // 2)}}},
                    "branches": {"public": {"buildid": "4242", "timeupdated": str(self.last_updated)}},
                },
                "ufs": {"quota": 100000000, "maxnumfiles": 1000},
            }
        }


@dataclass
class User:
    """One account of loginusers.vdf, with its userdata folder and localconfig.vdf."""

    steam_id: int
    account_name: str
    persona_name: str
    most_recent: bool = False
    playtime: dict = field(default_factory=dict)  # appid -> minutes

    @property
    def account_id(self):
        return self.steam_id - STEAM_ID_BASE


def default_apps():
    return [App(10, "World Strike"), App(20, "World Fortress", library=1), App(30, "World Tools", type="Tool"),
            App(40, "World Soundtrack", type="Music", installed=False)]


def default_users():
    return [User(STEAM_ID_BASE + 42, "alice", "Alice", most_recent=True, playtime={10: 120, 20: 5}),
            # an account id at or above 2^31
            User(STEAM_ID_BASE + 2**31 + 7, "bob", "Bob")]


class SteamFolder(StandIn):
    """Steam's folder at ~/.local/share/Steam with ~/.steam/steam linking to it and
    ~/.steam/registry.vdf naming it (SteamPath, SteamExe, AutoLoginUser): two library folders
    (the Steam folder's own and ~/SteamLibrary) plus one listed in libraryfolders.vdf that is
    missing, app manifests, config/loginusers.vdf, userdata/<account>/config/localconfig.vdf and
    appcache/appinfo.vdf written by lumora_world_steam with the program's own writers. The folder
    is laid out by configure(); nothing listens, so url is None and requests() is empty."""

    url = None

    def __init__(self, apps=None, users=None, appinfo_format="legacy", crlf=False, fillers=None):
        self.apps = default_apps() if apps is None else apps
        # {"from", "count", "tailBytes"}: that many more apps of type Config in the cache, for a
        # cache of Steam's own size (see lumora_world_steam).
        self.fillers = fillers
        self.users = default_users() if users is None else users
        self.appinfo_format = appinfo_format
        self.crlf = crlf
        self.path = None  # the Steam folder once configured
        self.libraries = []

    def start(self):
        return self

    def stop(self):
        pass

    def requests(self):
        return []

    def configure(self, profile):
        home = Path(profile.home)
        steam = home / ".local/share/Steam"
        self.path = steam
        second = home / "SteamLibrary"
        missing = home / "UnpluggedDrive/SteamLibrary"
        self.libraries = [steam, second]
        for folder in (steam / "steamapps/common", second / "steamapps/common", steam / "config",
                       steam / "appcache/librarycache", steam / "linux64", home / ".steam"):
            folder.mkdir(parents=True, exist_ok=True)
        link = home / ".steam/steam"
        if not link.is_symlink():
            link.symlink_to(steam)
        (steam / "steam.sh").write_text("#!/bin/sh\nexit 0\n")
        (steam / "steam.sh").chmod(0o755)

        def library_apps(index):
            return {str(a.appid): str(a.size_on_disk) for a in self.apps if a.installed and a.library == index}

        folders = {}
        for index, path in enumerate([steam, second, missing]):
            folders[str(index)] = {"path": str(path), "label": "", "contentid": str(1000 + index),
                                   "totalsize": "0", "apps": library_apps(index)}
        self._write(steam / "steamapps/libraryfolders.vdf", vdf("libraryfolders", folders, self.crlf))
        for app in self.apps:
            if not app.installed:
                continue
            library = self.libraries[app.library] / "steamapps"
            installdir = app.installdir or app.name
            (library / "common" / installdir).mkdir(parents=True, exist_ok=True)
            manifest = {"appid": str(app.appid), "Universe": "1", "name": app.name, "StateFlags": "4",
                        "installdir": installdir, "LastUpdated": str(app.last_updated),
                        "SizeOnDisk": str(app.size_on_disk), "buildid": "4242",
                        "LastOwner": str(self.users[0].steam_id if self.users else 0),
                        "BytesToDownload": "0", "BytesDownloaded": "0", "BytesToStage": "0", "BytesStaged": "0"}
            self._write(library / f"appmanifest_{app.appid}.acf", vdf("AppState", manifest, self.crlf))

        users = {}
        for user in self.users:
            users[str(user.steam_id)] = {"AccountName": user.account_name, "PersonaName": user.persona_name,
                                         "RememberPassword": "1", "WantsOfflineMode": "0",
                                         "SkipOfflineModeWarning": "0", "AllowAutoLogin": "1",
                                         "MostRecent": "1" if user.most_recent else "0", "Timestamp": "1700000000"}
            apps = {str(appid): {"LastPlayed": "1700000000", "Playtime": str(minutes)}
                    for appid, minutes in user.playtime.items()}
            local = {"friends": {"PersonaName": user.persona_name},
                     "Software": {"Valve": {"Steam": {"apps": apps}}}}
            self._write(steam / "userdata" / str(user.account_id) / "config/localconfig.vdf",
                        vdf("UserLocalConfigStore", local, self.crlf))
        self._write(steam / "config/loginusers.vdf", vdf("users", users, self.crlf))
        recent = next((u for u in self.users if u.most_recent), None)
        registry = {"HKCU": {"Software": {"Valve": {"Steam": {
            "SteamPath": str(steam), "SteamExe": str(steam / "steam.sh"), "Language": "english",
            "AutoLoginUser": recent.account_name if recent else "", "RememberPassword": "1",
            "ActiveProcess": {"pid": "0", "SteamClientDll": str(steam / "linux64/steamclient.so")}}}}}}
        self._write(home / ".steam/registry.vdf", vdf("Registry", registry, self.crlf))
        self.write_appinfo()
        return {}

    def appinfo_description(self):
        description = {"format": self.appinfo_format, "universe": 1,
                       "apps": [{"appid": a.appid, "changeNumber": 1, "table": a.appinfo_table()} for a in self.apps]}
        if self.fillers:
            description["fillers"] = self.fillers
        return description

    def write_appinfo(self, description=None):
        """(Re)writes appcache/appinfo.vdf, or the shard appcache/appinfo/appinfo_00.vdf."""
        description = description or self.appinfo_description()
        if description.get("format") == "shard":
            target = self.path / "appcache/appinfo/appinfo_00.vdf"
        else:
            target = self.path / "appcache/appinfo.vdf"
        target.parent.mkdir(parents=True, exist_ok=True)
        spec = target.with_suffix(".json")
        spec.write_text(json.dumps(description))
        try:
            subprocess.run([str(program("lumora_world_steam")), "appinfo", str(spec), str(target)], check=True,
                           timeout=WAIT, capture_output=True)
        except subprocess.CalledProcessError as failure:
            raise RuntimeError(f"lumora_world_steam failed: {failure.stderr.decode(errors='replace')}") from None
        finally:
            spec.unlink()
        return target

    def read_appinfo(self, path=None):
        """The apps the program's reader finds in the cache: [{"appid", "name", "type"}]."""
        path = path or self.path / "appcache/appinfo.vdf"
        done = subprocess.run([str(program("lumora_world_steam")), "read", str(path)], check=True, timeout=WAIT,
                              capture_output=True, text=True)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def _write(self, path, text):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode("utf-8"))


class FakeSteamClient(StandIn):
    """The fake steamclient.so of the build (tests/fake-steam/steamclient.so), copied to
    <Steam folder>/linux64/steamclient.so, where the bridge loads it from (its other place,
    ~/.steam/sdk64, stays empty). It answers from a JSON script (LUMORA_FAKE_STEAMCLIENT_SCRIPT,
    read again whenever the client interface is made: steamId, apps {"<id>": {"subscribed",
    "installed", "installDir"}}, achievements, intStats, floatStats, files, ...) and appends what
    it is asked to change to the script's log file: requests() are those lines."""

    url = None

    def __init__(self, steam, script=None):
        self.steam = steam
        self.script = script if script is not None else {
            "steamId": steam.users[0].steam_id if steam.users else 0,
            "apps": {str(a.appid): {"subscribed": True, "installed": a.installed} for a in steam.apps},
        }
        self.folder = None

    def start(self):
        return self

    def stop(self):
        pass

    def configure(self, profile):
        if self.steam.path is None:
            raise RuntimeError("configure the SteamFolder before the FakeSteamClient")
        self.folder = Path(profile.home) / ".world/steamclient"
        self.folder.mkdir(parents=True, exist_ok=True)
        target = self.steam.path / "linux64/steamclient.so"
        shutil.copyfile(built("tests/fake-steam/steamclient.so"), target)
        self.write_script(self.script)
        return {"LUMORA_FAKE_STEAMCLIENT_SCRIPT": str(self.folder / "script.json")}

    def write_script(self, script):
        self.script = dict(script, log=str(self.folder / "calls.log"))
        (self.folder / "script.json").write_text(json.dumps(self.script))

    def requests(self):
        log = self.folder / "calls.log" if self.folder else None
        return log.read_text().splitlines() if log and log.exists() else []
