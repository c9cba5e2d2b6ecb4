// SPDX-License-Identifier: GPL-3.0-or-later
// The saved Steam sign-ins of the Steam authenticators in the vault, offered to other features
// (the card-idling sign-in) as fresh web sessions: listing the accounts whose authenticators hold
// a usable session, renewing a session from its tokens (a refreshed mobile access token, or a
// browser renewal through Steam's finalize-login and set-token steps) and proving the result
// against the community site; plus the process-wide table of the Steam authenticators alive in
// the authenticator list, whose in-memory session is preferred to the stored text.
//
// Nothing here writes the vault or a file: sessions go back to the caller only.
// Threads: the table is locked; the rest runs on the calling thread's event loop.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"
#include "plugins/authenticator/steam-guard/SteamGuardTokens.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/http/CookieJar.h"
#include "common/core/http/HttpClient.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/steam-login/SteamSavedAccountProvider.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

using SavedLoginAccount = Veyra::Zentrix::UI::ViewModels::SteamSavedLoginAccount;
using WebSession = Veyra::SteamClient::Models::SteamSession;
using StoredSession = Veyra::Zentrix::Models::SteamSession;

// The one operation other features use, registered in the container under this interface.
using ISteamSavedAccountProvider = Veyra::Zentrix::UI::ViewModels::ISteamSavedAccountProvider;

class AuthenticatorSavedSteamAccounts final : public ISteamSavedAccountProvider
{
public:
    explicit AuthenticatorSavedSteamAccounts(std::shared_ptr<SteamGuardServices> services);

    // May ask the user to unlock the vault. Fails with L10nAuthIdle_Text073 when that is cancelled.
    QCoro::Task<std::vector<SavedLoginAccount>> LoadAsync(Veyra::Common::CancellationToken cancellation) override;

    // ---- the live-authenticator table (process-wide) ----
    static void TrackLiveAuthenticator(std::uint16_t id, const std::shared_ptr<SteamAuthenticator>& authenticator);
    // Removes the entry only when it still names this very object.
    static void UntrackLiveAuthenticator(std::uint16_t id, const SteamAuthenticator* authenticator);
    // The live object of the id when its SteamID is the given one; a collected entry is dropped.
    static std::shared_ptr<SteamAuthenticator> FindLiveAuthenticator(std::uint16_t id, std::uint64_t steamId64);

    // The session to use for the stored authenticator of the id: the live object's (reinstalling
    // its stored text when its client holds none usable), else the stored text's. Text that is no
    // session fails with the parse error.
    std::optional<StoredSession> FindUsableSession(std::uint16_t id, const SteamAuthenticator& stored,
                                                   std::shared_ptr<SteamAuthenticator>& live) const;
    bool IsSessionUsable(const std::optional<StoredSession>& session, std::uint64_t steamId64) const;
    bool IsLiveSessionCurrent(std::uint16_t id, const std::shared_ptr<SteamAuthenticator>& live,
                              const StoredSession& session, const std::optional<std::string>& accessToken,
                              const std::optional<std::string>& refreshToken) const;
    bool IsBrowserRefreshToken(const std::optional<std::string>& token, std::uint64_t steamId64) const;
    SteamTokenVerdict GetUsableTokenPlatform(const std::optional<std::string>& token, std::uint64_t steamId64,
                                             bool refreshToken) const;

    // A web session for the account, proved against the community site. Fails with
    // L10nAuthIdle_Text077 to _Text079 as the tokens and Steam allow.
    QCoro::Task<std::shared_ptr<WebSession>> CreateWebSessionAsync(std::uint64_t steamId64,
                                                                   std::optional<std::string> accessToken,
                                                                   std::optional<std::string> refreshToken,
                                                                   Veyra::Common::CancellationToken cancellation);

    // "steamLoginSecure" and "sessionid" for the community host, then for the store's parent domain.
    std::shared_ptr<Veyra::Common::CookieJar> CreateAccessCookies(const std::string& steamIdText,
                                                                  const std::string& accessToken,
                                                                  const std::string& sessionId) const;
    std::shared_ptr<Veyra::Common::HttpClient> CreateWebClient(std::shared_ptr<Veyra::Common::CookieJar> jar) const;
    QCoro::Task<bool> VerifyCommunityAsync(Veyra::Common::HttpClient& client, std::string steamIdText,
                                           Veyra::Common::CancellationToken cancellation) const;
    QCoro::Task<std::string> RenewBrowserSessionAsync(Veyra::Common::HttpClient& client,
                                                      const Veyra::Common::CookieJar& jar, std::uint64_t steamId64,
                                                      std::string steamIdText, std::string refreshToken,
                                                      std::string sessionId,
                                                      Veyra::Common::CancellationToken cancellation) const;

    // 12 random bytes as 24 lower-case hexadecimal digits.
    static std::string NewSessionId();

private:
    QCoro::Task<std::shared_ptr<WebSession>>
    CreateRecordSessionAsync(std::uint16_t id, QByteArray snapshot, std::shared_ptr<SteamAuthenticator> live,
                             StoredSession session, std::optional<std::string> accessToken,
                             std::optional<std::string> refreshToken, std::uint64_t steamId64,
                             Veyra::Common::CancellationToken cancellation);
    QCoro::Task<> CheckUnchangedAsync(std::uint16_t id, QByteArray snapshot, std::shared_ptr<SteamAuthenticator> live,
                                      StoredSession session, std::optional<std::string> accessToken,
                                      std::optional<std::string> refreshToken,
                                      Veyra::Common::CancellationToken cancellation) const;
    QUrl CommunityRoot() const;

    std::shared_ptr<SteamGuardServices> services_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
