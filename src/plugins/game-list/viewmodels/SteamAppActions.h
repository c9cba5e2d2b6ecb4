// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app Steam actions of the library and the details: start or install through the Steam
// client's steam:// addresses, the client's pages of the app, the installation folder, and the
// per-app cloud-file and achievement windows (children of this program, which need Steam
// running). UI thread.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Plugins::GameList {

class SteamAppActions
{
public:
    SteamAppActions() = delete;

    // "steam://rungameid/<id>" for an installed app, else "steam://install/<id>".
    static QString InstallOrStartUrl(const SteamClient::SteamApp& app);
    static void InstallOrStartApp(const SteamClient::SteamApp& app);
    static void NavAppToSteamView(const SteamClient::SteamApp& app);
    static void NavAppScreenshotToSteamView(const SteamClient::SteamApp& app);
    static void OpenFolder(const SteamClient::SteamApp& app);
    static void ManageCloudArchive(const SteamClient::SteamApp& app);
    // Needs Steam and a game or application; asks about the risk first.
    static QCoro::Task<> UnlockAchievementAsync(SteamClient::SteamApp app);
};

} // namespace Veyra::Zentrix::Plugins::GameList
