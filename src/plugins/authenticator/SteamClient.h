// SPDX-License-Identifier: GPL-3.0-or-later
// The web client one Steam authenticator uses for Steam's mobile endpoints: the mobile
// confirmation pages of the community site and the two-factor service of the Web API host.
//
// Every call goes through RequestAsync: form fields encoded in insertion order, GET puts them in
// the query, POST sends them as an x-www-form-urlencoded body; only status 200 is a success,
// every other status, a transport failure or a time-out is VovOzozInvalidRequestException.
// Requests need an installed session (SessionSet); the session's tokens travel only as cookies
// or form fields and are never logged, nor is the identity secret or the signature.
//
// Threads: the calls are coroutines of the calling thread's event loop; the owner authenticator
// must outlive the client, and a setup record must outlive the call it is passed to.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"
#include "authenticator-library/SteamSessionRecords.h"
#include "authenticator-library/SteamWebRecords.h"
#include "http/CookieJar.h"
#include "http/HttpClient.h"
#include "http/HttpMessageHandler.h"
#include "web/SteamWebHosts.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VovOzoz {

// The record of one enrolment flow: set up by the calling page, filled by the operations.
struct SteamAuthenticatorSetupState {
    std::string AccessToken; // never logged
    std::string RefreshToken;
    std::uint64_t SteamId = 0;
    std::string CachedSignIn;
    std::string ActivationCode;
    std::string Error;
    std::string RevocationCode;
    std::string ConfirmationEmailAddress;
    std::string PhoneNumberFormatted;
    std::string SecretKey; // upper-case hexadecimal, written when finalising succeeds
    bool PhoneRequired = false;
    bool WaitingForEmail = false;
    bool RequiresActivation = false;
    bool Completed = false;
};

class SteamClient
{
public:
    // Names keep the order of their first insertion; the values of one name stay together.
    class FormData
    {
    public:
        void Add(const std::string& name, std::optional<std::string> value);
        const std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>>& Entries() const
        {
            return entries_;
        }

    private:
        std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>> entries_;
    };
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using HandlerBuilder = std::function<std::shared_ptr<Veyra::Common::HttpMessageHandler>(
        const std::shared_ptr<Veyra::Common::CookieJar>&)>;

    struct Options {
        Veyra::SteamClient::SteamWebHosts Hosts;
        // The handler over the session's jar; the libcurl handler when empty.
        HandlerBuilder MakeHandler;
        // Local Unix time in milliseconds; the system clock when empty.
        std::function<std::int64_t()> UnixMilliseconds;
    };

    static constexpr const char* UserAgent =
        "Mozilla/5.0 (Linux; Android 8.1.0; Nexus 5X Build/OPM7.181205.001) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Version/4.0 Mobile Safari/537.36";

    SteamClient(SteamAuthenticator& owner, Options options);
    ~SteamClient();
    SteamClient(const SteamClient&) = delete;
    SteamClient& operator=(const SteamClient&) = delete;

    // Installs the session and a new connection; the old connection is dropped. A session with a
    // SteamID seeds the community cookies (a random session id when it has none).
    void SessionSet(std::optional<Veyra::Zentrix::Models::SteamSession> session);
    // Drops the connection: requests fail until a session is installed again.
    void ClearSession();
    void Dispose();

    // "{name}={value}&…" with the encoding of form bodies; exposed for the saved query.
    static std::string EncodeForm(const FormData& form);
    static std::string Encode(std::string_view text);

    QCoro::Task<std::string> RequestAsync(std::string url, std::string method, std::optional<FormData> form = {},
                                          std::optional<Headers> headers = {});

    // The time query of the two-factor service: an empty POST; the answer as text.
    QCoro::Task<std::string> TwoFAQueryTime();
    // Queries the time and stores the server clock difference in the owner; returns it.
    QCoro::Task<std::int64_t> SyncTimeAsync();

    QCoro::Task<std::vector<Veyra::Zentrix::Models::SteamMobileTradeConf>> GetConfirmations();
    // Accepts (true) or cancels (false) the confirmations, id -> nonce. True only for an explicit
    // success; no access token sends nothing and gives false.
    QCoro::Task<bool> ConfirmTrade(std::vector<std::pair<std::string, std::string>> idsToNonces, bool accept);

    // Enrolment: asks Steam for a new authenticator on the account (new secrets and device id
    // in the owner when Steam answers with status 1; any other or missing status is a failure
    // with state.Error set), then finalises it with the activation code and the owner's codes,
    // at most 30 attempts. The access token must not be empty (InvalidOperationException).
    QCoro::Task<bool> AddAuthenticatorAsync(SteamAuthenticatorSetupState& state);
    QCoro::Task<bool> FinalizeAddAuthenticatorAsync(SteamAuthenticatorSetupState& state);
    // Removal by the owner's revocation code; true only when Steam reports success. No
    // revocation code: ArgumentNullException, nothing sent.
    QCoro::Task<bool> RemoveAuthenticatorAsync(std::string accessToken, std::int32_t scheme);

    const std::string& ErrorText() const noexcept { return errorText_; }
    const std::string& SavedConfirmationQuery() const noexcept { return savedQuery_; }

private:
    std::int64_t NowMilliseconds() const;
    FormData ConfirmationForm(const std::string& tag);
    std::string WebApi(const char* path, const std::string& accessToken) const;
    QCoro::Task<> BeginEnrolment(SteamAuthenticatorSetupState& state);

    SteamAuthenticator& owner_;
    Options options_;
    std::optional<Veyra::Zentrix::Models::SteamSession> session_;
    std::shared_ptr<Veyra::Common::HttpClient> client_;
    std::string errorText_;
    std::string savedQuery_;
    bool disposed_ = false;
};

} // namespace VovOzoz
