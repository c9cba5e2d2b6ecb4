// SPDX-License-Identifier: GPL-3.0-or-later
// The process's table of Steam web sessions ("SteamSession_" + SteamID64), the remembered
// session in secure storage, and the parental unlock of one session.
//
// The remembered session is one secure-storage entry, "CurrentSteamUser", holding the session's
// JSON form; the storage keeps it encrypted under the user's data protection. Loading restores
// it while its access token is valid and otherwise renews the access token once through the
// stored refresh token; a refresh token Steam no longer honours ends the remembered session
// (the entry is removed) and the user is told to sign in again.
//
// Thread contract: the table is guarded by a mutex and may be used from any thread; the
// asynchronous operations run on the calling thread's event loop.
#pragma once

#include "steam-client/web/SteamWebHosts.h"
#include "steam-client/web/SteamWebModels.h"

#include "common/core/http/HttpMessageHandler.h"
#include "common/core/repositories/ISecureStorage.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Veyra::SteamClient {

class SteamAccountService;

class ISteamSessionService
{
public:
    virtual ~ISteamSessionService() = default;
    // False, and nothing stored, for a session without SteamId; otherwise gives the session an
    // HTTP client over its own jar and stores it, replacing an earlier one of that account.
    virtual bool AddOrSetSeesion(std::shared_ptr<Models::SteamSession> session) = 0;
    virtual std::shared_ptr<Models::SteamSession> RentSession(const std::string& steamId) const = 0;
    virtual bool RemoveSession(const std::string& steamId) = 0;
    virtual QCoro::Task<bool> SaveSession(std::shared_ptr<Models::SteamSession> session) = 0;
    virtual QCoro::Task<std::shared_ptr<Models::SteamSession>> LoadSession() = 0;
    // Lifts the parental lock on the community and then the store site. False when a site
    // refused the PIN or did not answer with success; ArgumentNullException("RentSession(steam_id)")
    // when the account has no session.
    virtual QCoro::Task<bool> UnlockParental(std::string steamId, std::string pin) = 0;
};

class SteamSessionServiceImpl : public ISteamSessionService
{
public:
    using HandlerBuilder =
        std::function<std::shared_ptr<Common::HttpMessageHandler>(const std::shared_ptr<Common::CookieJar>&)>;

    struct Options {
        SteamWebHosts Hosts;
        // The handler of a session's client; the libcurl handler over the session's jar when empty.
        HandlerBuilder MakeHandler;
        // Tells the user why a remembered session could not be restored or saved.
        std::function<void(const std::string&)> ShowMessage;
        std::function<std::string()> Culture;
    };

    static constexpr const char* StorageKey = "CurrentSteamUser";

    SteamSessionServiceImpl(std::shared_ptr<Common::ISecureStorage> storage, Options options);

    // The sign-in service that validates and refreshes tokens on load; set once at start-up.
    void SetAccountService(std::weak_ptr<SteamAccountService> accounts)
    {
        accounts_ = [accounts = std::move(accounts)] { return accounts.lock(); };
    }
    // The same, looked up when a load needs it (the container's lazily created service).
    void SetAccountServiceResolver(std::function<std::shared_ptr<SteamAccountService>()> resolve)
    {
        accounts_ = std::move(resolve);
    }

    bool AddOrSetSeesion(std::shared_ptr<Models::SteamSession> session) override;
    std::shared_ptr<Models::SteamSession> RentSession(const std::string& steamId) const override;
    bool RemoveSession(const std::string& steamId) override;
    QCoro::Task<bool> SaveSession(std::shared_ptr<Models::SteamSession> session) override;
    QCoro::Task<std::shared_ptr<Models::SteamSession>> LoadSession() override;
    QCoro::Task<bool> UnlockParental(std::string steamId, std::string pin) override;

private:
    void Show(std::string_view key) const;

    std::shared_ptr<Common::ISecureStorage> storage_;
    Options options_;
    std::function<std::shared_ptr<SteamAccountService>()> accounts_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Models::SteamSession>> sessions_;
};

} // namespace Veyra::SteamClient
