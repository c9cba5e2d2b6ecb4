// SPDX-License-Identifier: GPL-3.0-or-later
// The installation service: the host's Steam contract over Steam for Linux's files and
// processes, plus the app edits (stored under the application-data folder and written into
// Steam's app-info cache while Steam is closed). One instance per process; any thread, except
// that the asynchronous operations resume on the thread that awaited them.
#pragma once

#include "formats/AppEdit.h"
#include "local/SteamLocalFiles.h"
#include "steam/ISteamService.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace Veyra::SteamClient {

class SteamServiceImpl final : public Zentrix::Client::ISteamService
{
public:
    struct Settings {
        // The configured Steam program (empty: find it); the start arguments as the user wrote them.
        std::function<std::optional<QString>()> SteamProgramPath;
        std::function<std::optional<QString>()> SteamStartParameter;
        // Where "steam-app-edits.json" lives.
        std::function<QString()> AppDataDirectory;
    };

    explicit SteamServiceImpl(Settings settings);

    // The Steam folder now, or empty.
    std::string SteamDirPath() const;

    bool TryGetRememberUserList(std::vector<Zentrix::Client::SteamRememberedUser>& users) override;
    QCoro::Task<bool> TryKillSteamProcess() override;
    void UpdateLocalUserData(const std::vector<Zentrix::Client::SteamRememberedUser>& users) override;
    QCoro::Task<> SetSteamCurrentUserAsync(QString accountName) override;
    void StartSteam(const std::optional<QString>& arguments) override;
    QString SteamProgramPath() const override;

    // The stored edits; an empty map (logged "Unable to read Steam app edits.") when unreadable.
    SteamAppEdits GetAppInfoEdits();
    // Puts the given edits into the store (replacing each app's previous one). Throws on failure.
    void SaveLocalAppInfoEdits(const SteamAppEdits& edits);
    // Writes every stored edit into Steam's app-info cache; refused (false) while a Steam process
    // runs or when the Steam folder changed meanwhile. Blocking: run it off the UI thread.
    bool SaveAppInfosToSteam();

private:
    std::string EditsPath() const;

    Settings settings_;
    std::mutex editsLock_;
};

} // namespace Veyra::SteamClient
