// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/IdleCardFeature.h"

#include "plugins/steam-idle-card/Plugin.h"

#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamSessionService.h"
#include "telemetry/Analytics.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/steam-login/SteamSavedAccountProvider.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/repositories/ISecureStorage.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"
#include "common/core/utils/Browser.h"

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

using Veyra::SteamClient::ISteamIdleCardService;
using Veyra::SteamClient::ISteamSessionService;
using Veyra::SteamClient::SteamAccountService;
using Veyra::SteamClient::Models::SteamLoginState;
using Veyra::SteamClient::Models::SteamSession;
using Veyra::Zentrix::UI::ViewModels::IdleCardServices;
using Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel;

namespace {

// Looks every service up once and wraps it in the callables the page works with, so the page never
// handles the provider itself. The groups under an if are filled in only when their service was
// found; without it those members stay as IdleCardServices initialises them. The callables below
// the groups are set in every case and deal with a missing service when they are called.
IdleCardServices MakeServices(Veyra::Common::IServiceProvider& provider)
{
    const std::shared_ptr<ISteamSessionService> sessions = provider.GetService<ISteamSessionService>();
    const std::shared_ptr<SteamAccountService> accounts = provider.GetService<SteamAccountService>();
    const std::shared_ptr<ISteamIdleCardService> cards = provider.GetService<ISteamIdleCardService>();
    const std::shared_ptr<Veyra::Common::ISecureStorage> storage = provider.GetService<Veyra::Common::ISecureStorage>();
    // The toast and the connect service are held weakly, so callables that outlive them do not
    // keep them alive, and each call has to lock first. The services above are captured as shared
    // pointers and live at least as long as the callables made from them.
    const std::weak_ptr<Veyra::Common::IToast> toast = provider.GetService<Veyra::Common::IToast>();
    const std::weak_ptr<Veyra::Zentrix::Client::SteamConnectService> connect =
        provider.GetService<Veyra::Zentrix::Client::SteamConnectService>();

    // Registered by the authenticator plugin when it is loaded.
    const std::shared_ptr<Veyra::Zentrix::UI::ViewModels::ISteamSavedAccountProvider> savedAccounts =
        provider.GetService<Veyra::Zentrix::UI::ViewModels::ISteamSavedAccountProvider>();

    IdleCardServices s;
    if (savedAccounts) {
        // Hands back the task of LoadAsync without awaiting it, so the caller awaits the load and
        // its token goes straight through.
        s.SavedAccountsLoader = [savedAccounts](Veyra::Common::CancellationToken cancellation) {
            return savedAccounts->LoadAsync(std::move(cancellation));
        };
    }
    if (sessions) {
        s.LoadSession = [sessions]() { return sessions->LoadSession(); };
        s.AddOrSetSession = [sessions](std::shared_ptr<SteamSession> session) {
            return sessions->AddOrSetSeesion(std::move(session));
        };
        s.SaveSession = [sessions](std::shared_ptr<SteamSession> session) {
            return sessions->SaveSession(std::move(session));
        };
        s.RemoveSession = [sessions](const std::string& steamId) { sessions->RemoveSession(steamId); };
        s.UnlockParental = [sessions](std::string steamId, std::string pin) {
            return sessions->UnlockParental(std::move(steamId), std::move(pin));
        };
    }
    if (storage) {
        // Unlike its neighbours this lambda is a coroutine. The key is a local, so it sits in the
        // coroutine frame and stays valid until the removal has finished, even across a
        // suspension.
        s.RemoveStoredSession = [storage]() -> QCoro::Task<> {
            const QString key = QString::fromLatin1(Veyra::SteamClient::SteamSessionServiceImpl::StorageKey);
            co_await storage->RemoveAsync(key);
        };
    }
    if (accounts) {
        s.IsAccessTokenValid = [accounts](const std::string& token) { return accounts->IsAccessTokenValid(token); };
        s.RefreshAccessToken = [accounts](std::uint64_t steamId, std::string refreshToken) {
            return accounts->RefreshAccessToken(steamId, std::move(refreshToken));
        };
    }
    if (cards) {
        // The second argument is fixed to true here; callers choose only the account and the
        // currency.
        s.GetBadges = [cards](std::string steamId, std::string currency) {
            return cards->GetBadgesAsync(std::move(steamId), true, std::move(currency));
        };
        s.GetPrivateGameAppIds = [cards](std::string steamId) {
            return cards->GetPrivateGameAppIdsAsync(std::move(steamId));
        };
    }
    // A connect service that is gone counts as running, and as connected below, so its absence
    // alone does not report Steam as closed. With no service the three answers are true, true and
    // no user.
    s.SteamRunning = [connect] {
        const auto service = connect.lock();
        return !service || service->IsRunningSteamProcess();
    };
    s.SteamConnected = [connect] {
        const auto service = connect.lock();
        return !service || service->IsConnectToSteam();
    };
    // Empty in two cases that the caller cannot tell apart: the service is gone, or it knows no
    // current user.
    s.SteamClientUser = [connect]() -> std::optional<std::uint64_t> {
        const auto service = connect.lock();
        if (!service) {
            return std::nullopt;
        }
        const auto user = service->CurrentSteamUser();
        return user ? std::optional<std::uint64_t>(user->SteamId64) : std::nullopt;
    };
    // Set even when accounts or sessions is null, and the null is then passed on in the options.
    // Each call builds a new view model around the caller's state, which both sides share.
    s.MakeLogin = [accounts, sessions](std::shared_ptr<SteamLoginState> state) {
        SteamLoginViewModel::Options options;
        options.State = std::move(state);
        options.AllowCookieLogin = true;
        options.RememberLogin = true;
        options.AccountService = accounts;
        options.SessionService = sessions;
        return std::make_unique<SteamLoginViewModel>(options);
    };
    // Once the toast service is gone the message is dropped silently; the three callables below do
    // the same.
    s.ShowError = [toast](const QString& text) {
        if (const auto shown = toast.lock()) {
            shown->Show(Veyra::Common::ToastIcon::Error, text);
        }
    };
    s.ShowWarning = [toast](const QString& text) {
        if (const auto shown = toast.lock()) {
            shown->Show(Veyra::Common::ToastIcon::Warning, text);
        }
    };
    s.ShowInfo = [toast](const QString& text) {
        if (const auto shown = toast.lock()) {
            shown->Show(Veyra::Common::ToastIcon::Info, text);
        }
    };
    s.ShowSuccess = [toast](const QString& text) {
        if (const auto shown = toast.lock()) {
            shown->Show(Veyra::Common::ToastIcon::Success, text);
        }
    };
    s.OpenUrl = [](const QString& url) {
        // Only the addresses the page builds (its own hosts and steam://nav) come here.
        Veyra::Common::Browser::Open(url);
    };
    s.TrackEvent = [](const char* name) { Veyra::Telemetry::Analytics::TrackEvent(name); };
    // Call this only from inside a catch block: the exception argument is ignored and the one
    // being handled is taken from std::current_exception(), which is null anywhere else. An empty
    // title takes the short path, which passes no title on; any other title goes to the long error
    // toast.
    s.LogAndShow = [](const char* operation, const std::exception&, const QString& title) {
        if (title.isEmpty()) {
            Veyra::Common::Toast::LogAndShow(std::current_exception(), QStringLiteral("IdleCard"),
                                             QString::fromLatin1(operation));
            return;
        }
        Veyra::Common::ExceptionExtensions::LogAndShowCore(
            std::current_exception(), &Veyra::Common::Toast::ShowLongError, QStringLiteral("IdleCard"), nullptr,
            Veyra::Common::LogLevel::Error, QString::fromLatin1(operation), title, std::nullopt);
    };
    return s;
}

} // namespace

// The order matters: the timers and the view model are both built on *runner_, so the runner comes
// first. The callbacks capture this, so the feature must stay at its address while they can run.
IdleCardFeature::IdleCardFeature(Veyra::Common::IServiceProvider& provider)
{
    // The runner loads through the view model, which is made after it: the loader looks it up
    // when a run starts.
    runner_ = std::make_unique<IdleRunner>(
        host_,
        [this]() -> QCoro::Task<std::optional<std::vector<IdleGame>>> {
            // Keeping the loader in a local holds the callable, with whatever it captured, alive
            // in this coroutine's frame until the load completes. An empty result is passed to the
            // runner unchanged.
            IdleRunner::BadgeLoader load = viewModel_->RunnerBadgeLoader();
            std::optional<std::vector<IdleGame>> games = co_await load();
            co_return games;
        },
        [] { return Veyra::Zentrix::Settings::SteamIdleSettings::RunnerSettings(); });
    // Runs before viewModel_ exists, so no run may begin until the constructor is through: the
    // loader above would dereference a null pointer.
    timers_ = std::make_unique<IdleRunnerTimers>(*runner_);
    IdleCardServices services = MakeServices(provider);
    // Without a plugin instance the author and icon keep their defaults; a plugin without an icon
    // gives an empty byte array.
    if (const Plugin* plugin = Plugin::Instance()) {
        services.PluginAuthor = plugin->Author();
        services.PluginIcon = plugin->Icon().value_or(QByteArray());
    }
    // Takes the services over by move, so the local is spent after this line. The child callback
    // is set afterwards because it uses viewModel_ unchecked.
    viewModel_ = std::make_unique<IdleCardPageViewModel>(*runner_, host_, std::move(services));
    // A child that died: the count and its row follow.
    host_.SetChildEnded([this](std::uint32_t) { viewModel_->refresh(); });
}

// Members go in reverse order of declaration, so what is built on the runner has to be declared
// after it to be destroyed first.
IdleCardFeature::~IdleCardFeature() = default;

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
