# SPDX-License-Identifier: GPL-3.0-or-later
"""Steam's web sites (lumora_world_steam_web): sign-in, mobile confirmations, QR approval."""

import json
import shutil
import tempfile
from pathlib import Path

from ._process import StandInProgram, program, write_settings


def default_scenario():
    return {"account": "alice", "password": "hunter2", "steamId": "76561198000000042", "guard": "email",
            "code": "ABCDE",
            "confirmations": [{"type": 2, "id": "11", "nonce": "n11", "creator_id": "4242", "headline": "Trade",
                               "summary": ["You will give 1 item"], "accept": "Accept", "cancel": "Cancel",
                               "icon": "", "creation_time": 1800000000},
                              {"type": 3, "id": "12", "nonce": "n12", "creator_id": "4343",
                               "headline": "Market listing", "summary": ["Sell 1 item"], "accept": "Create Listing",
                               "cancel": "Cancel", "icon": "", "creation_time": 1800000000}],
            "qrDevice": "Living room PC", "qrCountry": "FR"}


class SteamWeb(StandInProgram):
    """One server on 127.0.0.1 that plays Steam's Web API host, store, login site and community.
    configure() writes Settings/SteamWebSettings.json (SteamWebApiUrl, SteamStoreUrl,
    SteamLoginUrl, SteamCommunityUrl) into the program's data folder. Scenario: see
    programs/SteamWebProgram.cpp."""

    def __init__(self, scenario=None):
        self.scenario = default_scenario() if scenario is None else scenario
        self._folder = Path(tempfile.mkdtemp(prefix="lumora-world-steam-web-"))
        (self._folder / "scenario.json").write_text(json.dumps(self.scenario))
        super().__init__([program("lumora_world_steam_web"), self._folder / "scenario.json"])

    def configure(self, profile):
        write_settings(profile, "SteamWebSettings", {"SteamWebApiUrl": self.url, "SteamStoreUrl": self.url,
                                                     "SteamLoginUrl": self.url, "SteamCommunityUrl": self.url})
        return {}

    def _ask(self, verb):
        return json.loads(self.command(verb, verb + " ")[len(verb) + 1:])

    def confirmations(self):
        """The confirmations still listed."""
        return self._ask("CONFIRMATIONS")

    def add_confirmation(self, confirmation):
        """Lists one more confirmation (a member of the scenario's "confirmations")."""
        self.command("ADD " + json.dumps(confirmation), "ADDED ")

    def answered(self):
        """The confirmations answered: [[id, op], ...] (op "allow" or "cancel")."""
        return self._ask("ANSWERED")

    def approved(self):
        """The last QR approval: {"client_id", "confirm", "steamid"}."""
        return self._ask("APPROVED")

    def stop(self):
        try:
            super().stop()
        finally:
            shutil.rmtree(self._folder, ignore_errors=True)
