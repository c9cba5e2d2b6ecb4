// SPDX-License-Identifier: GPL-3.0-or-later
// Signs a user in to Steam's web services and leaves a web session behind: password sign-in
// (web-browser and mobile-app flavours) with Steam Guard codes or approval on another device,
// QR sign-in, the phone's side of a QR sign-in, token refresh and the phone-status query.
//
// One sign-in is a conversation of rounds over one SteamLoginState. Expected outcomes (a code is
// needed, the password was refused, …) are written into the state as a message; argument
// errors, cancellation and web steps that keep failing are raised.
//
// Cookies: each sign-in attempt runs over a cookie jar of its own, seeded from the state's
// Cookies and written back into them after every round, and the finished session keeps that
// jar. Two accounts signing in one after the other therefore never share cookies.
//
// Secrets: the password is sent only encrypted, inside the credentials request, and is cleared
// from the state as soon as it has been encrypted; non-ASCII in an account name or password is
// refused, never stripped. Tokens travel in form bodies or headers and are never logged.
//
// Retries: transport failures and 5xx answers of the steps that may be repeated safely (store
// page, key, poll, finalize, cookie transfers) are tried again after 1 s, 2 s and 3 s; the
// credentials request, the e-mail device check and the code step are never repeated.
//
// Threads: the operations are coroutines of the calling thread's event loop; the state passed
// in must not be used elsewhere while a round runs.
#pragma once

#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebHosts.h"
#include "steam-client/web/SteamWebModels.h"
#include "web/SteamAuthentication.pb.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/http/CookieJar.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpMessageHandler.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Veyra::SteamClient {

namespace Proto = lumora::steam;

// A Steam authentication call refused with an EResult other than 1 (OK).
class SteamAuthenticationException : public Common::InvalidOperationException
{
public:
    explicit SteamAuthenticationException(int result);
    int Result() const noexcept { return result_; }

private:
    int result_;
};

// A non-success status of a Steam web step; the status is kept so the retry rules can tell
// a server failure (5xx, repeated) from a refusal (4xx, not repeated).
class SteamHttpStatusException : public Common::HttpRequestException
{
public:
    SteamHttpStatusException(int statusCode, std::string message);
    int StatusCode() const noexcept { return statusCode_; }

private:
    int statusCode_;
};

class SteamAccountService
{
public:
    using HandlerBuilder =
        std::function<std::shared_ptr<Common::HttpMessageHandler>(const std::shared_ptr<Common::CookieJar>&)>;
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds, Common::CancellationToken)>;
    using QrDisplay = std::function<QCoro::Task<bool>(const Proto::CAuthentication_BeginAuthSessionViaQR_Response&)>;

    struct Options {
        SteamWebHosts Hosts;
        // The handler of one attempt's jar; the libcurl handler when empty.
        HandlerBuilder MakeHandler;
        // Waits between retries and polls; a timer when empty. Must end early on cancellation.
        Delay Wait;
        // Monotonic time for the time limits of polling; steady_clock when empty.
        std::function<std::chrono::steady_clock::time_point()> Now;
        // Unix seconds for token expiry; the system clock when empty.
        std::function<std::int64_t()> UnixNow;
        // The culture of the texts written into a state ("en", "zh-CN"); the UI culture when empty.
        std::function<std::string()> Culture;
        // The browser user agent of the web-browser requests.
        std::string UserAgent =
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/111.0.0.0 "
            "Safari/537.36";
        // How long a sign-in waits for an approval on another device.
        std::chrono::milliseconds ConfirmationTimeLimit = std::chrono::minutes(2);
    };

    SteamAccountService(std::shared_ptr<ISteamSessionService> sessions, Options options);
    virtual ~SteamAccountService();

    // One round of the password sign-in. platformType: 2 web browser (and none, which asks Steam
    // for a mobile-app token but still builds the web session), 3 the mobile-app flavour; any
    // other value is ArgumentOutOfRangeException("platformType").
    virtual QCoro::Task<> DoLoginV2Async(std::shared_ptr<Models::SteamLoginState> loginState,
                                         std::optional<Proto::EAuthTokenPlatformType> platformType,
                                         Common::CancellationToken cancellation = {});
    // One round of the mobile-app password sign-in: a token pair of the mobile-app type, no web
    // cookies and no stored session.
    QCoro::Task<> DoMobileLoginAsync(std::shared_ptr<Models::SteamLoginState> loginState,
                                     Common::CancellationToken cancellation = {});
    // The whole QR sign-in: opens a session, shows it through `display` (again whenever Steam
    // renews the code), polls until the phone confirms, then builds the web session.
    virtual QCoro::Task<> DoLoginWithQRCodeAsync(std::shared_ptr<Models::SteamLoginState> loginState, QrDisplay display,
                                                 Proto::EAuthTokenPlatformType platformType,
                                                 std::optional<std::string> deviceFriendlyName = std::nullopt,
                                                 std::uint32_t gamingDeviceType = 0, std::int32_t osType = 0,
                                                 Common::CancellationToken cancellation = {});

    // The phone's side of a QR sign-in: who waits behind a scanned code, and the user's answer.
    QCoro::Task<Proto::CAuthentication_GetAuthSessionInfo_Response>
    GetQrAuthSessionInfoAsync(std::string accessToken, Models::SteamLoginQrChallenge challenge,
                              Common::CancellationToken cancellation = {});
    // Sends the user's choice: confirm true approves, false denies the sign-in.
    QCoro::Task<> ApproveQrAuthSessionAsync(std::string accessToken, Models::SteamLoginQrChallenge challenge,
                                            std::uint64_t steamId, std::vector<std::uint8_t> sharedSecret,
                                            bool persistent, bool confirm = true,
                                            Common::CancellationToken cancellation = {});

    // A new access token for the refresh token, or nothing when Steam gives none (a revoked or
    // expired refresh token).
    QCoro::Task<std::optional<std::string>> RefreshAccessToken(std::uint64_t steamId, std::string refreshToken);
    // Nothing on a non-success status; else whether the account has a verified phone.
    QCoro::Task<std::optional<bool>> CheckAccountPhoneStatus(std::string accessToken);

    // Whether the access token is well-formed and not expired (by Options::UnixNow).
    bool IsAccessTokenValid(const std::string& accessToken) const;

    const SteamWebHosts& Hosts() const noexcept { return options_.Hosts; }

private:
    struct Attempt;

    std::shared_ptr<Attempt> BeginAttempt(Models::SteamLoginState& state) const;
    std::string Text(std::string_view key) const;
    std::string Text(std::string_view key, std::initializer_list<std::string_view> arguments) const;
    QCoro::Task<> WaitAsync(std::chrono::milliseconds delay, Common::CancellationToken cancellation) const;

    template <class Step>
    auto RetryAsync(const char* operation, Step step, Common::CancellationToken cancellation) -> decltype(step());

    QCoro::Task<std::pair<std::string, std::uint64_t>> GetRSAkeyV2Async(Attempt& attempt, const std::string& account,
                                                                        std::string& password,
                                                                        Common::CancellationToken cancellation);
    QCoro::Task<> EnsureStoreSessionIdAsync(Attempt& attempt, Models::SteamLoginState& state, bool retry,
                                            Common::CancellationToken cancellation);
    QCoro::Task<Proto::CAuthentication_PollAuthSessionStatus_Response>
    PollAuthSessionStatusAsync(Attempt& attempt, std::uint64_t clientId, const std::string& requestId,
                               Common::CancellationToken cancellation);
    QCoro::Task<std::optional<Models::FinalizeLoginStatus>> FinalizeLoginAsync(Attempt& attempt,
                                                                               const std::string& nonce,
                                                                               const std::string& sessionId,
                                                                               Common::CancellationToken cancellation);
    QCoro::Task<> TransferCookiesAsync(Attempt& attempt, const Models::FinalizeLoginStatus& status, bool retry,
                                       Common::CancellationToken cancellation);
    QCoro::Task<> CompleteQrWebLoginAsync(Attempt& attempt, Models::SteamLoginState& state,
                                          const Proto::CAuthentication_PollAuthSessionStatus_Response& poll,
                                          Common::CancellationToken cancellation);

    // The desktop form transport of the QR sign-in.
    QCoro::Task<QByteArray> SendQrLoginRequestAsync(Attempt& attempt, const char* method,
                                                    const google::protobuf::MessageLite& request,
                                                    Common::CancellationToken cancellation);
    // The mobile-app transport: multipart body, access token as a form part when given.
    QCoro::Task<QByteArray> SendQrAuthRequestAsync(Common::HttpClient& client, const char* method,
                                                   const std::string* accessToken,
                                                   const google::protobuf::MessageLite& request,
                                                   Common::CancellationToken cancellation);

    std::shared_ptr<ISteamSessionService> sessions_;
    Options options_;
    std::shared_ptr<Common::HttpClient> plainClient_;
};

} // namespace Veyra::SteamClient
