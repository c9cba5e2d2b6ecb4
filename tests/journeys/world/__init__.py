# SPDX-License-Identifier: GPL-3.0-or-later
"""The world of the journeys: local stand-ins for everything the program talks to, each on
127.0.0.1 only, and configure_program(), which points a private profile at them. See README.md."""

from ._process import REPO, Profile, Request, StandIn, StandInProgram, app_data, build_dir, write_settings
from .desktop import Game, SoundServer, StallingRelay
from .notifications import Notifications
from .origin import HttpsOrigin, StubDns
from .service import FakeBot, FakePartner, GameService, origin_catalogue
from .steam import App, FakeSteamClient, SteamFolder, User, color, float32, int64, uint64, wstring
from .steamweb import SteamWeb
from .wine import WinePrefix
from .browser import chromium_path, dump_dom
from .telemetry import Telemetry

__all__ = ["App", "FakeBot", "FakePartner", "FakeSteamClient", "Game", "GameService", "HttpsOrigin", "Notifications", "StallingRelay",
           "Profile", "REPO", "Request", "SoundServer", "StandIn", "StandInProgram", "SteamFolder", "SteamWeb", "StubDns",
           "User", "WinePrefix", "app_data", "build_dir", "color", "configure_program", "float32", "int64", "uint64",
           "write_settings", "wstring", "chromium_path", "dump_dom", "origin_catalogue", "Telemetry"]


def configure_program(profile, **stand_ins):
    """Writes into the profile whatever makes the program use the given stand-ins (settings files
    under the data folder's Settings/, Steam's folder and registry.vdf under HOME, the fake
    libraries' places) and returns the extra environment variables for the program. The names of
    the keywords are free (steam=, steamclient=, service=, steam_web=, bot=, partner=, origin=);
    stand-ins that listen must be started first, and a FakeSteamClient comes after its
    SteamFolder."""
    ordered = sorted(stand_ins.values(), key=lambda s: 0 if isinstance(s, SteamFolder) else 1)
    environment = {}
    for stand_in in ordered:
        environment.update(stand_in.configure(profile) or {})
    return environment
