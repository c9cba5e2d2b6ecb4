// SPDX-License-Identifier: GPL-3.0-or-later
// What the game library's view models reach outside themselves: the library cache, the Steam
// connect service (idle children, downloads), the installation service, and the host's toasts,
// confirmations, file pickers, browser and shell. The plugin fills it once at start-up; tests
// give fakes. UI thread.
#pragma once

#include "steam-client/formats/AppEdit.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/web/SteamWebLookups.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::SteamClient {
class SteamServiceImpl;
}
namespace Veyra::Common {
class CancellationToken;
}
namespace Veyra::Zentrix::Client {
class SteamConnectService;
enum class DontPromptType : std::int32_t;
} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Plugins::GameList {

class GameLibraryService;

// The toast kinds of the host.
enum class ToastKind { Info = 1, Success = 2, Warning = 3, Error = 4 };

struct GameListEnvironment {
    GameLibraryService* Library = nullptr;
    Client::SteamConnectService* Connect = nullptr;

    std::function<void(ToastKind, const QString&)> Toast;
    // A message box with OK and Cancel (withCancel false: OK only); true for OK.
    std::function<QCoro::Task<bool>(QString text, bool withCancel)> Confirm;
    // A message box with OK, Cancel and the "don't ask again" box of the key: once confirmed with
    // the box ticked, the key answers OK at once and no box is shown again. True for OK.
    std::function<QCoro::Task<bool>(QString text, Client::DontPromptType key)> ConfirmRemembered;
    // Hands a steam:// or web address to the desktop; false when nothing took it.
    std::function<bool(const QString& url)> OpenUrl;
    // The artwork site whose item and author pages the editor opens.
    QString SteamGridDBSite = QStringLiteral("https://www.steamgriddb.com");
    std::function<bool(const QString& path)> OpenFolder;
    std::function<void(const QString& text)> CopyText;
    // Whether the Steam client runs.
    std::function<bool()> IsSteamRunning;
    // Starts this program's per-app window child (mode 1 achievements, 2 cloud files).
    std::function<bool(std::uint32_t appId, int mode)> StartAppChild;

    // The apply step.
    std::function<QCoro::Task<bool>()> EndSteam;
    std::function<bool()> SaveEditsToSteam;
    std::function<void()> StartSteam;

    // Custom artwork: the Steam folder, the current Steam user (none: no artwork can be saved),
    // the backup folder, the download of a picture and the artwork search.
    std::function<std::string()> SteamDirectory;
    std::function<std::optional<SteamClient::SteamUser>()> CurrentSteamUser;
    std::function<std::string()> ArtworkBackupDirectory;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString url, Common::CancellationToken cancel)> DownloadImage;
    std::shared_ptr<SteamClient::ISteamGridDBWebApiServiceImpl> SteamGrid;

    // File pickers of the export and import; none when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> PickSaveFile;
    std::function<QCoro::Task<std::optional<QString>>()> PickOpenFile;

    // The Steam language of the display names.
    std::function<std::string()> SteamLanguage;
    // The plugin's author as the host names it (empty: none).
    QString PluginAuthor;

    static GameListEnvironment& Current();
    // Helpers over the members above that do nothing when a member is unset.
    void ShowToast(ToastKind kind, const QString& text) const;
    std::string Language() const;
    // The pages' "Author: {0}" line; empty without an author.
    QString AuthorLine() const;
};

} // namespace Veyra::Zentrix::Plugins::GameList
