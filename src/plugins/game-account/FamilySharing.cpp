// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/FamilySharing.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace {

std::optional<std::string> Utf8(const std::optional<QString>& text)
{
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

std::optional<QString> Qt(const std::optional<std::string>& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

} // namespace

std::vector<SharedLibraryEntry>
BuildSharedLibraryList(const std::vector<Veyra::SteamClient::AuthorizedDevice>& fromConfig,
                       const std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice>& switchedOff,
                       const std::vector<Veyra::SteamClient::SteamUser>& users)
{
    std::vector<SharedLibraryEntry> list;
    std::int32_t order = 0;
    for (const auto& device : fromConfig) {
        list.push_back({device.SteamId3_Int, device.Timeused, device.Description, device.Tokenid, order++, false, {}});
    }
    for (const auto& device : switchedOff) {
        list.push_back(
            {device.SteamId3_Int, device.Timeused, Utf8(device.Description), Utf8(device.Tokenid), 0, true, {}});
    }
    for (auto& entry : list) {
        const auto user = std::find_if(users.begin(), users.end(), [&](const Veyra::SteamClient::SteamUser& u) {
            return static_cast<std::int64_t>(u.AccountId()) == entry.SteamId3_Int;
        });
        if (user != users.end()) {
            entry.SteamNickName = user->SteamNickName();
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const SharedLibraryEntry& a, const SharedLibraryEntry& b) {
        return a.OrderIndex < b.OrderIndex;
    });
    return list;
}

SharedLibrarySave SplitSharedLibraryList(std::vector<SharedLibraryEntry>& list)
{
    SharedLibrarySave save;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto& entry = list[i];
        entry.OrderIndex = static_cast<std::int32_t>(i);
        if (entry.Disable) {
            save.SwitchedOff.push_back({entry.SteamId3_Int, entry.Timeused, Qt(entry.Description), Qt(entry.Tokenid)});
        } else {
            Veyra::SteamClient::AuthorizedDevice device;
            device.Index = static_cast<std::int32_t>(save.Enabled.size());
            device.SteamId3_Int = entry.SteamId3_Int;
            device.Timeused = entry.Timeused;
            // Steam's entries always carry both texts; an empty one stands for a missing one.
            device.Description = entry.Description.value_or(std::string());
            device.Tokenid = entry.Tokenid.value_or(std::string());
            save.Enabled.push_back(std::move(device));
        }
    }
    return save;
}

std::vector<SharedLibraryEntry>
ReadSharedLibraryList(const std::string& steamDir,
                      const std::vector<Veyra::Zentrix::Client::GameAccountDisabledDevice>& switchedOff)
{
    std::vector<Veyra::SteamClient::SteamUser> users;
    Veyra::SteamClient::TryGetRememberUserList(steamDir, users);
    return BuildSharedLibraryList(Veyra::SteamClient::GetAuthorizedDeviceList(steamDir), switchedOff, users);
}

SharedLibraryWrite WriteSharedLibraryList(const std::string& steamDir, std::vector<SharedLibraryEntry> list)
{
    auto save = SplitSharedLibraryList(list);
    SharedLibraryWrite written;
    written.Written = Veyra::SteamClient::UpdateAuthorizedDeviceList(steamDir, std::move(save.Enabled));
    written.SwitchedOff = std::move(save.SwitchedOff);
    return written;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
