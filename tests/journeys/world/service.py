# SPDX-License-Identifier: GPL-3.0-or-later
"""The game service (lumora_world_service) and the stand-ins the program starts or loads itself:
the card-farming bot and the partner library of the game accelerator."""

import json
import os
import shutil
import tempfile
from pathlib import Path

from ._process import StandIn, StandInProgram, build_dir, built, program, write_settings


def default_scenario():
    return {
        "user": {"Id": "5e1c0a2b-0000-4000-8000-000000000042", "NickName": "World Player", "Level": 3,
                 "PhoneNumber": "13800000000"},
        "login": {"AuthToken": {"AccessToken": "world-access", "RefreshToken": "world-refresh",
                                "ExpiresIn": "2099-01-01T00:00:00+00:00"},
                  "User": {"Id": "5e1c0a2b-0000-4000-8000-000000000042", "NickName": "World Player"},
                  "IsLoginOrRegister": True, "PhoneNumber": "13800000000"},
        "token": {"AccessToken": "world-access-2", "RefreshToken": "world-refresh-2",
                  "ExpiresIn": "2099-01-01T00:00:00+00:00"},
        "notices": [{"Title": "World notice", "Content": "The first notice of the world.",
                     "PushTime": "2026-01-02T03:04:05+00:00"},
                    {"Title": "Second notice", "Content": "Another one.", "PushTime": "2026-01-01T00:00:00+00:00"}],
        "articles": [{"Id": "a0000000-0000-4000-8000-000000000001", "Title": "World article",
                      "AuthorName": "World", "CoverUrl": "", "Introduction": "An article of the world.",
                      "ViewCount": 7, "CreationTime": "2026-01-02T00:00:00+00:00"}],
        "advertisements": [],
        "projectgroups": [],
        "update": None,
    }


def origin_catalogue(project, origin_port):
    """A catalogue of one project that routes the world's HTTPS origin (origin.world.test) to its
    port, verifying its certificate."""
    return {"projectgroups": [{
        "Name": "World", "Items": [{
            "Name": "World origin", "Id": project, "Port": origin_port, "Order": 1,
            "MatchDomainNames": "origin.world.test", "ForwardDomainNames": "origin.world.test",
            "ListenDomainNames": "origin.world.test", "IgnoreSSLCertVerification": False,
            "ProxyType": 0, "Checked": True, "Items": None, "Version": "1"}],
        "IconUrl": None, "Checked": True, "Order": 1}]}


class GameService(StandInProgram):
    """The game service on 127.0.0.1 with a key pair of its own. configure() writes
    Settings/WebServiceSettings.json (ApiBaseUrl, RSAPublicKey) into the program's data folder.
    Scenario: see programs/GameServiceStandIn.cpp; load() swaps it while running."""

    def __init__(self, scenario=None):
        self._folder = Path(tempfile.mkdtemp(prefix="lumora-world-service-"))
        self.scenario = default_scenario() if scenario is None else scenario
        self._scenario_file = self._folder / "scenario.json"
        self._scenario_file.write_text(json.dumps(self.scenario))
        super().__init__([program("lumora_world_service"), self._scenario_file])

    @property
    def rsa_public_key(self):
        """Base64 of the service's public key in the client's compact form."""
        return self.info("RSA")

    def load(self, scenario):
        self.scenario = scenario
        path = self._folder / f"scenario-{os.urandom(4).hex()}.json"
        path.write_text(json.dumps(scenario))
        answer = self.command(f"LOAD {path}", "LOAD")
        if answer != "LOADED":
            raise ValueError("the stand-in service refused the scenario (see its standard error)")

    def configure(self, profile):
        write_settings(profile, "WebServiceSettings", {"ApiBaseUrl": self.url + "/",
                                                       "RSAPublicKey": self.rsa_public_key})
        return {}

    def stop(self):
        try:
            super().stop()
        finally:
            shutil.rmtree(self._folder, ignore_errors=True)


BOT_PLUGIN = "DozevAvevuViveZizi"  # the card-farming bot plugin's data folder


class FakeBot(StandIn):
    """The fake card-farming bot (lumora_fake_vuz_bot), speaking ArchiSteamFarm's IPC interface
    (GET /Api/ASF, POST /Api/ASF/Exit, /Api/Bot/{names} with "ASF" for all, POST /Api/Command) with
    two bots, alpha and beta, each with a Steam id and an avatar hash (DELETE removes one), copied
    into a folder of the profile and
    named as the bot's executable in the plugin's settings (Plugins/DozevAvevuViveZizi/Settings/
    VUZSettings.json, ArchiSteamFarmExePath). The program starts it, and writes config/IPC.config
    beside it with the port it picked; the bot listens there on 127.0.0.1. "fake-bot.mode" beside
    it switches its failures (fail, empty, malformed, slowexit, nolisten, stderr, old, banned);
    `bots` replaces alpha and beta (fake-bot.bots.json). With
    config/ASF.json setting IPCPassword it wants that password as ArchiSteamFarm does (hashed
    forms included, see FakeBot.cpp): 401 for a wrong one, 403 after five. It takes its crypt key
    as ArchiSteamFarm does from ASF_CRYPTKEY in its environment and notes the key's SHA-256 (hex)
    in cryptkey.sha256, never the key. requests() are the lines of its requests.log ("<method>
    <path> auth=<Authentication> <body>"). `start_script`, a shell script's text, is written beside
    it as start-bot.sh and named as the bot's executable in its place (a person's start script
    that exec's the bot, ./ArchiSteamFarm). `flood` = (lines, width) makes it write that many lines
    of that width at once after its prompt and note in flood.txt the seconds its write took
    (flood_seconds())."""

    def __init__(self, mode="", bots=None, start_script=None, flood=None):
        self.mode = mode
        # The bots it answers in place of alpha and beta: {name: ArchiSteamFarm's bot object}.
        self.bots = bots
        self.start_script = start_script
        self.flood = flood
        self.folder = None

    @property
    def executable(self):
        return self.folder / "ArchiSteamFarm"

    def start(self):
        return self

    def stop(self):
        pass

    def configure(self, profile):
        self.folder = Path(profile.home) / ".world/bot"
        (self.folder / "config").mkdir(parents=True, exist_ok=True)
        shutil.copy2(built("tests/lumora_fake_vuz_bot"), self.executable)
        if self.mode:
            (self.folder / "fake-bot.mode").write_text(self.mode)
        if self.bots is not None:
            (self.folder / "fake-bot.bots.json").write_text(json.dumps(self.bots))
        if self.flood:
            (self.folder / "fake-bot.flood").write_text("%d %d" % tuple(self.flood))
        path = self.executable
        if self.start_script is not None:
            path = self.folder / "start-bot.sh"
            path.write_text(self.start_script)
            path.chmod(0o755)
        write_settings(profile, "VUZSettings", {"ArchiSteamFarmExePath": str(path)}, plugin=BOT_PLUGIN)
        return {}

    def flood_seconds(self):
        """The seconds the bot's write of its flood took, once it returned; else None."""
        noted = self.folder / "flood.txt" if self.folder else None
        return float(noted.read_text().split()[0]) if noted and noted.exists() and noted.read_text().strip() else None

    @property
    def url(self):
        """The bot's address once the program wrote IPC.config, else None."""
        config = self.folder / "config/IPC.config" if self.folder else None
        if not config or not config.exists():
            return None
        return json.loads(config.read_text())["Kestrel"]["Endpoints"]["Http"]["Url"].rstrip("/")

    def requests(self):
        log = self.folder / "requests.log" if self.folder else None
        return log.read_text().splitlines() if log and log.exists() else []


class FakePartner(StandIn):
    """The fake partner library of the game accelerator (libxunyoucall64.so). The program loads it
    only from its own folder, <build>/bin/native/linux-x64: start() links the build's fake there
    and stop() removes the link again (only one it made). It answers from a JSON script
    (LUMORA_FAKE_XUNYOU_SCRIPT, see FakePartner.cpp) and logs every call
    (LUMORA_FAKE_XUNYOU_LOG): requests() are those lines. The link is in the shared build tree:
    journeys that use it run one at a time."""

    url = None

    def __init__(self, script=None):
        self.script = script if script is not None else {"installed": True, "running": False}
        self.folder = Path(tempfile.mkdtemp(prefix="lumora-world-partner-"))
        self.link = build_dir() / "bin/native/linux-x64/libxunyoucall64.so"
        self._made = False

    def start(self):
        source = built("tests/fake-partner/native/linux-x64/libxunyoucall64.so")
        self.link.parent.mkdir(parents=True, exist_ok=True)
        if self.link.exists() or self.link.is_symlink():
            if self.link.resolve() != source.resolve():
                raise RuntimeError(f"{self.link} is there and is not the fake partner library")
        else:
            self.link.symlink_to(source)
            self._made = True
        self.write_script(self.script)
        return self

    def stop(self):
        if self._made and self.link.is_symlink():
            self.link.unlink()
            self._made = False
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_script(self, script):
        self.script = script
        (self.folder / "script.json").write_text(json.dumps(script))

    def configure(self, profile):
        return {"LUMORA_FAKE_XUNYOU_SCRIPT": str(self.folder / "script.json"),
                "LUMORA_FAKE_XUNYOU_LOG": str(self.folder / "calls.log")}

    def requests(self):
        log = self.folder / "calls.log"
        return log.read_text().splitlines() if log.exists() else []
