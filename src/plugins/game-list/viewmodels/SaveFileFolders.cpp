// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/SaveFileFolders.h"

#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include <QDir>
#include <QString>

namespace Veyra::Zentrix::Plugins::GameList {

namespace {

// Works out the folders of an app's cloud save rules on this machine. One context is built from
// the install folder, the home and XDG folders and the current user; every rule of a copied list
// then generates its paths against it, and results that are not absolute are cleared. The app's
// own rules stay unchanged.
SteamClient::SaveFileContext SaveFileContextFor(const SteamClient::SteamApp& app,
                                                const std::optional<SteamClient::SteamUser>& user)
{
    SteamClient::SaveFileContext context;
    context.InstalledDir = app.InstalledDir;
    if (const QString installed = QString::fromStdString(app.InstalledDir); QDir::isAbsolutePath(installed)) {
        // "/games/steamapps/common/Foo" cleans to "/games/steamapps", so app 480 gets
        // "/games/steamapps/compatdata/480/pfx". An empty or relative install folder leaves the
        // prefix unset.
        const QString steamApps = QDir::cleanPath(installed + QStringLiteral("/../.."));
        context.ProtonPrefix = QString(steamApps + QStringLiteral("/compatdata/%1/pfx").arg(app.AppId)).toStdString();
    }
    const QString home = QDir::homePath();
    context.Home = home.toStdString();
    const auto xdg = [&home](const char* name, const char* fallback) {
        const QString value = qEnvironmentVariable(name);
        // An unset, empty or relative variable falls back to the default under the home folder.
        return (QDir::isAbsolutePath(value) ? value : home + QLatin1String(fallback)).toStdString();
    };
    context.XdgDataHome = xdg("XDG_DATA_HOME", "/.local/share");
    context.XdgConfigHome = xdg("XDG_CONFIG_HOME", "/.config");
    if (user && user->SteamId64 > 0)
        context.SteamId64 = static_cast<std::uint64_t>(user->SteamId64);
    return context;
}

} // namespace

std::vector<SteamClient::SteamAppSaveFile> ResolvedSaveFiles(const SteamClient::SteamApp& app)
{
    if (!app.SaveFiles)
        return {};
    const auto& env = GameListEnvironment::Current();
    const SteamClient::SaveFileContext context =
        SaveFileContextFor(app, env.CurrentSteamUser ? env.CurrentSteamUser() : std::nullopt);
    std::vector<SteamClient::SteamAppSaveFile> rules = *app.SaveFiles;
    for (SteamClient::SteamAppSaveFile& rule : rules) {
        rule.FormatPathGenerate(context);
        // Both paths are cleared together, so no file path outlives its folder.
        if (rule.FormatDirPath && !QDir::isAbsolutePath(QString::fromStdString(*rule.FormatDirPath))) {
            rule.FormatDirPath.reset();
            rule.FormatFilePath.reset();
        }
    }
    return rules;
}

} // namespace Veyra::Zentrix::Plugins::GameList
