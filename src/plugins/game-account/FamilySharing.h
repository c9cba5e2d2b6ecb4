// SPDX-License-Identifier: GPL-3.0-or-later
// Steam family library sharing on this computer: the lenders of Steam's "AuthorizedDevice" block
// of config.vdf (in the order Steam uses them) together with the ones the user switched off
// (kept in the settings, since Steam's file has no place for them), and saving a reordered,
// partly switched-off or shortened list back.
//
// The list is built with the switched-off entries right after the first entry of config.vdf (or
// first when config.vdf lists none), each entry named after the remembered Steam user of its
// account id when there is one. Saving writes the enabled entries to config.vdf in list order
// and answers the switched-off ones, in list order, for the settings; an entry removed from the
// list is in neither, so its authorisation is gone. Plain values; any thread.
#pragma once

#include "plugins/game-account/GameAccountSettings.h"

#include "steam-client/local/SteamLocalFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

struct SharedLibraryEntry {
    std::int64_t SteamId3_Int = 0;
    std::int64_t Timeused = 0;
    std::optional<std::string> Description;
    std::optional<std::string> Tokenid;
    std::int32_t OrderIndex = 0;
    bool Disable = false;
    std::optional<std::string> SteamNickName;

    // The lender's SteamID64 and Steam community profile page.
    std::uint64_t SteamId64() const { return static_cast<std::uint64_t>(SteamId3_Int) + 76561197960265728ull; }
    std::string ProfileUrl() const { return "https://steamcommunity.com/profiles/" + std::to_string(SteamId64()); }
};

std::vector<SharedLibraryEntry>
BuildSharedLibraryList(const std::vector<Veyra::SteamClient::AuthorizedDevice>& fromConfig,
                       const std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice>& switchedOff,
                       const std::vector<Veyra::SteamClient::SteamUser>& users);

struct SharedLibrarySave {
    std::vector<Veyra::SteamClient::AuthorizedDevice> Enabled; // for config.vdf, Index = order
    std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice> SwitchedOff; // for the settings
};

// Renumbers the list (OrderIndex = position) and splits it.
SharedLibrarySave SplitSharedLibraryList(std::vector<SharedLibraryEntry>& list);

// Reads the list of the Steam folder with the stored switched-off entries.
std::vector<SharedLibraryEntry>
ReadSharedLibraryList(const std::string& steamDir,
                      const std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice>& switchedOff);

// Writes the enabled entries into config.vdf and answers the switched-off ones to store. The
// answer's `Written` is false when config.vdf could not be written (missing, or unreadable); the
// switched-off entries are still answered.
struct SharedLibraryWrite {
    bool Written = false;
    std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice> SwitchedOff;
};
SharedLibraryWrite WriteSharedLibraryList(const std::string& steamDir, std::vector<SharedLibraryEntry> list);

} // namespace Veyra::Zentrix::Plugins::GameAccount
