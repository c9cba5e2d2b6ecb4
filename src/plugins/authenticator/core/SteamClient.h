// SPDX-License-Identifier: GPL-3.0-or-later
// The web client one Steam authenticator uses for Steam's mobile endpoints: the mobile
// confirmation pages of the community site and the two-factor, phone and user-account services
// of the Web API host.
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
#include "common/core/common/CancellationToken.h"
#include "common/core/http/CookieJar.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpMessageHandler.h"
#include "steam-client/web/SteamWebHosts.h"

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
    // Signs out: a running confirmation poll of a signed-in session is cancelled, then the
    // session is cleared. Dispose cancels the poll too.
    void Logout();
    void Dispose();
    // A session with an access token is installed.
    bool IsLoggedIn() const noexcept;
    // The cancellation of the confirmation polls of this session, made at first use; cancelled
    // by Logout and Dispose, after which a new poll gets a new one.
    Veyra::Common::CancellationToken PollerToken();
    // The installed session, or nothing.
    const std::optional<Veyra::Zentrix::Models::SteamSession>& Session() const noexcept { return session_; }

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
    // The item pictures of one confirmation, read from its details page (signed with the saved
    // query of the last list request): first what the user receives, then what the user gives
    // up. Steam's "success" false gives two empty lists; a page without the word "success" is
    // VovOzozUnauthorisedRequestException.
    QCoro::Task<std::pair<std::vector<std::string>, std::vector<std::string>>>
    GetConfirmationItemImageUrls(std::string confirmationId);
    // The bytes of one confirmation picture (an item picture or a list entry's "icon"), fetched
    // with the session's cookies. Only https addresses (or the community site's own scheme) are
    // fetched (ArgumentException otherwise, nothing sent); a body over MaxPictureBytes fails the
    // request like any other transport failure (VovOzozInvalidRequestException).
    static constexpr std::int64_t MaxPictureBytes = 2LL * 1024 * 1024;
    QCoro::Task<QByteArray> GetConfirmationPicture(std::string url);

    // Enrolment: asks Steam for a new authenticator on the account (new secrets and device id
    // in the owner when Steam answers with status 1; any other or missing status is a failure
    // with state.Error set), then finalises it with the activation code and the owner's codes,
    // at most 30 attempts. The access token must not be empty (InvalidOperationException).
    QCoro::Task<bool> AddAuthenticatorAsync(SteamAuthenticatorSetupState& state);
    QCoro::Task<bool> FinalizeAddAuthenticatorAsync(SteamAuthenticatorSetupState& state);
    // Removal by the owner's revocation code; true only when Steam reports success. No
    // revocation code: ArgumentNullException, nothing sent.
    QCoro::Task<bool> RemoveAuthenticatorAsync(std::string accessToken, std::int32_t scheme);

    // The account's country code, or nothing when Steam's answer lacks it.
    QCoro::Task<std::optional<std::string>> GetUserCountry(std::string accessToken, std::string steamId);
    // Phone binding. Sets the number (asking for the account's country when countryCode is
    // empty), then waits for the user to confirm Steam's e-mail link: returns the text to show
    // (no e-mail on the account, or confirm the link and call again), or nothing once Steam has
    // sent the SMS code. An empty state.AccessToken is ArgumentNullException, nothing sent.
    QCoro::Task<std::optional<std::string>> AddPhoneNumberAsync(SteamAuthenticatorSetupState& state,
                                                                std::string phoneNumber, std::string countryCode);
    // Whether Steam still waits for the e-mail confirmation of a phone number.
    QCoro::Task<bool> AccountWaitingForEmailConfirmation(std::string accessToken);
    // Asks Steam to send the SMS code to the number being bound.
    QCoro::Task<> SendPhoneVerificationCode(std::string accessToken);
    // Checks the SMS code; true once Steam has accepted the request (status 200).
    QCoro::Task<bool> VerifyPhoneNumberAsync(std::string code, std::string accessToken);

    // Removal by an SMS challenge, which also moves an authenticator from the Steam app: the
    // start makes Steam send the SMS code (true when Steam answered and did not refuse); the
    // continue sends that code and, when Steam reports success with a replacement token that
    // carries a shared secret, stores the new secrets, serial, a new device id and the server
    // clock difference in the owner. Anything else gives false and leaves the owner unchanged.
    // An answer that is not the expected message is FormatException.
    QCoro::Task<bool> RemoveAuthenticatorViaChallengeStartSync(std::string accessToken);
    QCoro::Task<bool> RemoveAuthenticatorViaChallengeContinueSync(std::string smsCode, std::string accessToken,
                                                                  bool generateNewToken);

    const std::string& ErrorText() const noexcept { return errorText_; }
    const std::string& SavedConfirmationQuery() const noexcept { return savedQuery_; }

private:
    std::int64_t NowMilliseconds() const;
    void DisposeClients();
    FormData ConfirmationForm(const std::string& tag);
    // The Web API address of the path, never holding a token; the form with the access token.
    std::string WebApi(const char* path) const;
    static FormData WithToken(FormData form, const std::string& accessToken);
    QCoro::Task<> BeginEnrolment(SteamAuthenticatorSetupState& state);
    QCoro::Task<std::string> Send(std::shared_ptr<Veyra::Common::HttpClient> client,
                                  Veyra::Common::HttpRequestPtr request);

    SteamAuthenticator& owner_;
    Options options_;
    std::optional<Veyra::Zentrix::Models::SteamSession> session_;
    std::shared_ptr<Veyra::Common::HttpClient> client_;
    std::shared_ptr<Veyra::Common::HttpClient> pictureClient_; // same jar, small body cap
    std::string errorText_;
    std::string savedQuery_;
    std::unique_ptr<Veyra::Common::CancellationTokenSource> pollerSource_;
    bool disposed_ = false;
};

} // namespace VovOzoz
