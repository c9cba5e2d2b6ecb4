// SPDX-License-Identifier: GPL-3.0-or-later
// What the card-idling page needs of the Steam web services, the Steam client and the host: the
// plugin fills it from its services, the tests from fakes. Every member is called on the UI
// thread; the tasks resume on it.
#pragma once

#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamWebModels.h"

#include "common/core/common/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

class SteamLoginViewModel;
struct SteamSavedLoginAccount;

struct IdleCardServices {
    using SteamSession = Veyra::SteamClient::Models::SteamSession;
    using SteamLoginState = Veyra::SteamClient::Models::SteamLoginState;

    // The stored current session, or none.
    std::function<QCoro::Task<std::shared_ptr<SteamSession>>()> LoadSession;
    std::function<bool(const std::string& accessToken)> IsAccessTokenValid;
    // A new access token for the account, or none.
    std::function<QCoro::Task<std::optional<std::string>>(std::uint64_t steamId, std::string refreshToken)>
        RefreshAccessToken;
    std::function<bool(std::shared_ptr<SteamSession>)> AddOrSetSession;
    std::function<QCoro::Task<bool>(std::shared_ptr<SteamSession>)> SaveSession;
    // Forgets the account's session in memory, and the stored current session.
    std::function<void(const std::string& steamId)> RemoveSession;
    std::function<QCoro::Task<>()> RemoveStoredSession;
    // The badges with prices in the currency.
    std::function<QCoro::Task<Veyra::SteamClient::BadgesResult>(std::string steamId, std::string currency)> GetBadges;
    std::function<QCoro::Task<bool>(std::string steamId, std::string pin)> UnlockParental;
    // The app ids the user marked private, and the answer's status.
    std::function<QCoro::Task<std::pair<std::vector<std::uint32_t>, int>>(std::string steamId)> GetPrivateGameAppIds;
    // Asks for the family-view PIN with masked input; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(const QString& title)> AskParentalPin;
    // Whether the Steam client runs, and whether it is connected (signed in); idling needs both.
    std::function<bool()> SteamRunning;
    std::function<bool()> SteamConnected;
    // The Steam client's signed-in account, when the client runs.
    std::function<std::optional<std::uint64_t>()> SteamClientUser;
    // A new shared sign-in view model over the state (cookie sign-in allowed, remember on).
    std::function<std::unique_ptr<SteamLoginViewModel>(std::shared_ptr<SteamLoginState>)> MakeLogin;
    // The saved Steam sign-ins of the authenticator plugin for the sign-in form's saved-account
    // list; empty when that plugin is not loaded (the list then says so).
    std::function<QCoro::Task<std::vector<SteamSavedLoginAccount>>(Veyra::Common::CancellationToken)>
        SavedAccountsLoader;
    std::function<void(const QString&)> ShowError;
    std::function<void(const QString&)> ShowWarning;
    std::function<void(const QString&)> ShowInfo;
    std::function<void(const QString&)> ShowSuccess;
    // Opens a web address in the browser, or a steam:// address in the Steam client.
    std::function<void(const QString& url)> OpenUrl;
    // Records a usage event ("IdleCardRun" when a run starts); nothing when telemetry is off.
    std::function<void(const char* name)> TrackEvent;
    // Logs a failure of the named operation and tells the user; `title` (when not empty) is what
    // the person reads above the failure's own message.
    std::function<void(const char* operation, const std::exception& failure, const QString& title)> LogAndShow;
    // The plugin's author text and icon image (PNG or another format Qt reads) for the page header.
    QString PluginAuthor;
    QByteArray PluginIcon;
};

} // namespace Veyra::Zentrix::UI::ViewModels
