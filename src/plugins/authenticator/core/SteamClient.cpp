// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/SteamClient.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SteamFiles.h"
#include "common/base/platform-values/Cookie.h"
#include "common/base/system/Ascii.h"
#include "common/core/common/ThreadPoolWork.h"
#include "common/core/http/HttpClientUseCookiesServices.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "authenticator-library/Hex.h"
#include "authenticator-library/SteamPhoneRecords.h"
#include "common/base/system/Base64Extensions.h"
#include "web/SteamAuthentication.pb.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <span>

namespace VovOzoz {

namespace {

using Veyra::Common::HttpRequestMessage;

// Sign-in requests from this IP address are too frequent; try again later.
constexpr const char* TooManyRequestsText = "IP登录请求过于频繁，请稍后重试。";
// The sign-in information has expired.
constexpr const char* InvalidLoginInfoText = "登陆信息已失效";
// Invalid response from Steam: {0}
constexpr const char* InvalidResponseText = "来自 Steam 的无效响应：";
// The SMS cannot be sent; check that the phone number is registered with the account.
constexpr const char* SmsNotSentText = "无法发送短信，检查您的手机号已在您的 Steam 帐户中注册。";
// The account has no phone number; add one as instructed.
constexpr const char* AccountNotBindTelText = "账号没有绑定的手机号，请根据指示添加手机号";
// The account already has an authenticator, which must be removed first (trade hold of 7-15 days).
constexpr const char* HasAuthenticatorText =
    "您的帐户似乎已添加了身份验证器，需要移除现有的身份验证器才可以通过账号导入，注意这可能导致 7-15 天的交易冷却期。";
// Invalid code.
constexpr const char* InvalidActivationCodeText = "无效的验证码";
// Activating the token failed; Steam's servers may have problems; try again later.
constexpr const char* OnActivatingText = "激活令牌时出现了问题。Steam 服务器可能存在问题。请稍后再试。";
// Caps the activation requests of one FinalizeAddAuthenticatorAsync call. When the last of them is
// still not accepted, the loop ends and the setup state receives the activation error.
constexpr int FinalizeAttempts = 30;
// The account has no e-mail address.
constexpr const char* AccountNotBindEmailText = "账号没有绑定邮箱";
// Confirm the link in the e-mail.
constexpr const char* ConfirmLinkInEmailText = "请确认邮件内的链接";

// A plain substring search over the raw answer, not a JSON lookup, so a match at any depth counts.
// Callers include the quotes in the name, which keeps a longer member name that merely contains it
// from matching. It lets them ask whether a member was sent at all, apart from the value the
// parsed struct holds.
bool HasMember(std::string_view json, std::string_view name)
{
    return json.find(name) != std::string_view::npos;
}

// The "status" of an add answer's response, which Steam writes as a number (older answers as a
// numeric string); nothing when it is absent or neither.
std::optional<std::int64_t> AddAnswerStatus(std::string_view answer)
{
    // A discarded parse is not an object, so malformed text ends in the same empty result as a
    // missing response.
    const auto json = VovOzoz::JsonText::ParseOrDiscarded<nlohmann::json>(answer);
    if (!json.is_object() || !json.contains("response") || !json["response"].is_object()) {
        return std::nullopt;
    }
    const auto& response = json["response"];
    const auto found = response.find("status");
    if (found == response.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be the number: "29" gives 29, while "29x", "+29", an empty text or a
        // value beyond 64 bits gives nothing.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) {
            return value;
        }
    }
    return std::nullopt;
}

// Turns 16 random bytes into 32 lower-case hex digits. A failing generator throws, so that no
// session ever gets a predictable id.
std::string RandomSessionId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw Veyra::Common::InvalidOperationException("No random bytes for a session id");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // The high half of the byte comes first: 0xAF is written as "af".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Protobuf hands raw bytes over in a std::string; the explicit size keeps zero bytes inside them
// from ending the data early.
std::string BytesToBase64(const std::string& bytes)
{
    return Veyra::Common::Base64Extensions::Base64Encode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

// A repeated name joins its first entry instead of making a new one, so the encoded form is
// grouped by name: adding a=1, b=2, a=3 is sent as a=1&a=3&b=2. The order of values under one name
// is kept. An absent value is stored too and is later written as an empty one.
void SteamClient::FormData::Add(const std::string& name, std::optional<std::string> value)
{
    for (auto& [key, values] : entries_) {
        if (key == name) {
            values.push_back(std::move(value));
            return;
        }
    }
    entries_.push_back({name, {std::move(value)}});
}

// No HTTP client exists after construction. SessionSet must run before the first request, with an
// absent session for anonymous use, or RequestAsync throws.
SteamClient::SteamClient(SteamAuthenticator& owner, Options options) : owner_(owner), options_(std::move(options))
{
    // Filling in the default once here lets SessionSet call MakeHandler without testing it.
    if (!options_.MakeHandler) {
        options_.MakeHandler = [](const std::shared_ptr<Veyra::Common::CookieJar>& jar) {
            return std::static_pointer_cast<Veyra::Common::HttpMessageHandler>(
                Veyra::Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(jar));
        };
    }
}

SteamClient::~SteamClient()
{
    DisposeClients();
}

// This is the local clock, injected or the system's. Callers that need Steam's time add the
// owner's ServerTimeDiff themselves.
std::int64_t SteamClient::NowMilliseconds() const
{
    if (options_.UnixMilliseconds) {
        return options_.UnixMilliseconds();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds the cookie jar and both clients before it touches the old ones, so an exception on the
// way leaves the previous session working. An absent session, or one with SteamID 0, gets clients
// with an empty jar; the value is stored all the same. Both clients share the jar.
void SteamClient::SessionSet(std::optional<Veyra::Zentrix::Models::SteamSession> session)
{
    auto jar = std::make_shared<Veyra::Common::CookieJar>();
    if (session && session->SteamID != 0) {
        // A generated id is written into the session itself, so the cookie and the stored session_
        // carry the same one.
        if (!session->SessionID || session->SessionID->empty()) {
            session->SessionID = RandomSessionId();
        }
        const std::string domain = options_.Hosts.Community.host().toStdString();
        const auto add = [&](std::string name, std::string value) {
            Veyra::Common::Cookie cookie(std::move(name), std::move(value));
            cookie.SetPath("/");
            cookie.SetDomain(domain);
            jar->Add(std::move(cookie));
        };
        // "%7C%7C" is "||" already escaped, since a cookie value gets no encoding here: SteamID
        // 123 with token abc becomes 123%7C%7Cabc. A session without a token leaves the part after
        // the separator empty.
        add("steamLoginSecure", std::to_string(session->SteamID) + "%7C%7C" + session->AccessToken.value_or(""));
        add("sessionid", *session->SessionID);
        add("mobileClient", "android");
        add("mobileClientVersion", "777777 3.6.1");
        add("Steam_Language", session->Language.empty() ? "english" : session->Language);
    }
    auto client = std::make_shared<Veyra::Common::HttpClient>(options_.MakeHandler(jar));
    client->SetTimeout(std::chrono::seconds(45));
    client->DefaultRequestHeaders().Set("User-Agent", UserAgent);
    // Pictures get a client of their own because the body limit is set per client: MaxPictureBytes
    // must not cut off the answers of client_, such as a long confirmation list.
    auto pictureClient = std::make_shared<Veyra::Common::HttpClient>(options_.MakeHandler(jar));
    pictureClient->SetTimeout(std::chrono::seconds(45));
    pictureClient->SetMaxResponseContentBufferSize(MaxPictureBytes);
    pictureClient->DefaultRequestHeaders().Set("User-Agent", UserAgent);
    DisposeClients();
    client_ = std::move(client);
    pictureClient_ = std::move(pictureClient);
    session_ = std::move(session);
}

// Disposes the clients explicitly instead of only dropping the pointers, because a running Send
// holds its own reference and would keep a client alive. Empty pointers are skipped, so repeated
// calls are fine.
void SteamClient::DisposeClients()
{
    for (auto* client : {&client_, &pictureClient_}) {
        if (*client) {
            (*client)->Dispose();
        }
        client->reset();
    }
}

void SteamClient::ClearSession()
{
    DisposeClients();
    session_.reset();
}

// Leaves the object usable: a later SessionSet installs new clients. The poller is cancelled only
// when a token is present, and this has to be tested before ClearSession removes the session.
void SteamClient::Logout()
{
    if (IsLoggedIn() && pollerSource_) {
        pollerSource_->Cancel();
        pollerSource_.reset();
    }
    ClearSession();
}

// The final form of Logout: it cancels the poller whether or not anyone is signed in, and sets
// disposed_, after which RequestAsync and GetConfirmationPicture throw ObjectDisposedException.
void SteamClient::Dispose()
{
    if (pollerSource_) {
        pollerSource_->Cancel();
        pollerSource_.reset();
    }
    ClearSession();
    disposed_ = true;
}

// An installed session is not enough; it must hold a non-empty access token. A client set up for
// anonymous requests therefore counts as not logged in.
bool SteamClient::IsLoggedIn() const noexcept
{
    return session_ && session_->AccessToken && !session_->AccessToken->empty();
}

// The source is created on first use and dropped when Logout or Dispose cancels it. A caller has
// to fetch the token again after a new sign-in, since an old one stays cancelled.
Veyra::Common::CancellationToken SteamClient::PollerToken()
{
    if (!pollerSource_)
        pollerSource_ = std::make_unique<Veyra::Common::CancellationTokenSource>();
    return pollerSource_->Token();
}

// Form encoding byte by byte, with lower-case hex digits: a space becomes "+", "~" becomes "%7e",
// and a UTF-8 "é" (bytes C3 A9) becomes "%c3%a9". The same text is used for POST bodies, GET
// queries and the saved confirmation query.
std::string SteamClient::Encode(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, and the shift below would then
        // index before the start of digits.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '!' || b == '*' || b == '(' || b == ')') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

std::string SteamClient::EncodeForm(const FormData& form)
{
    std::string text;
    for (const auto& [name, values] : form.Entries()) {
        for (const auto& value : values) {
            text += Encode(name);
            text += '=';
            // An absent value is sent like an empty one, as "name=".
            text += Encode(value.value_or(""));
            text += '&';
        }
    }
    // Encode escapes every "&" in names and values, so one at the end can only be a separator.
    while (!text.empty() && text.back() == '&') {
        text.pop_back();
    }
    return text;
}

// The common path of all requests except pictures. A POST carries the form as its body, a GET as
// its query. Since this is a coroutine, its exceptions reach the caller at the co_await.
QCoro::Task<std::string> SteamClient::RequestAsync(std::string url, std::string method, std::optional<FormData> form,
                                                   std::optional<Headers> headers)
{
    const std::string formText = form ? EncodeForm(*form) : std::string();
    if (Veyra::Common::Ascii::EqualsIgnoreCase(method, "GET")) {
        // An address that already has a query is continued: "/a?x=1" with form y=2 becomes
        // "/a?x=1&y=2". The separator is added even when the form is empty.
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += formText;
    }
    // Dispose also drops client_, so this test comes first; otherwise a disposed client would be
    // reported as a missing session.
    if (disposed_) {
        throw Veyra::Common::ObjectDisposedException("SteamClient");
    }
    if (!client_) {
        throw Veyra::Common::InvalidOperationException("A Steam session must be installed before making requests.");
    }
    const bool post = Veyra::Common::Ascii::EqualsIgnoreCase(method, "POST");
    // The tolerant mode of QUrl would silently repair a malformed address; the strict one leaves
    // it invalid.
    auto request = std::make_shared<HttpRequestMessage>(post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"),
                                                        QUrl(QString::fromStdString(url), QUrl::StrictMode));
    client_->UseDefault(*request);
    if (headers) {
        for (const auto& [name, value] : *headers) {
            if (name.empty()) {
                throw Veyra::Common::ArgumentException("A header needs a name", "headers");
            }
            request->Headers.Add(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        }
    }
    if (post) {
        request->Content = QByteArray::fromStdString(formText);
        request->Headers.Set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    // Keep the client alive across the await even if the session is replaced meanwhile.
    co_return co_await Send(client_, std::move(request));
}

// Maps failures to VovOzozInvalidRequestException, so callers handle one type: a standard
// exception from the transport, status 429, and every other status but 200, including 204 and
// redirects. Taking the client by value gives this coroutine its own reference for the whole wait.
QCoro::Task<std::string> SteamClient::Send(std::shared_ptr<Veyra::Common::HttpClient> client,
                                           Veyra::Common::HttpRequestPtr request)
{
    Veyra::Common::HttpResponsePtr response;
    try {
        response = co_await client->SendAsync(request);
    } catch (const std::exception& error) {
        // The original exception travels along as the inner one, so its type can still be
        // examined.
        throw VovOzozInvalidRequestException(error.what(), std::current_exception());
    }
    if (response->StatusCode == 429) {
        // Too many requests is told apart by the type of the inner exception; the outer type is
        // the same as for other failures.
        auto inner = std::make_exception_ptr(VovOzozSteamTooManyRequestsException(TooManyRequestsText));
        throw VovOzozInvalidRequestException(TooManyRequestsText, inner);
    }
    if (response->StatusCode != 200) {
        const std::string message = std::to_string(response->StatusCode) + ": " + response->ReasonPhrase.toStdString();
        throw VovOzozInvalidRequestException(message, std::make_exception_ptr(VovOzozInvalidRequestException(message)));
    }
    co_return response->Content.toStdString();
}

QCoro::Task<std::string> SteamClient::TwoFAQueryTime()
{
    const QUrl url = Veyra::SteamClient::SteamWebHosts::Join(options_.Hosts.WebApi,
                                                             QStringLiteral("/ITwoFactorService/QueryTime/v0001"));
    co_return co_await RequestAsync(url.toString().toStdString(), "POST");
}

// Asks Steam for its time and stores the difference in the owner as server minus local: a server
// at 1700000005000 and a local clock at 1700000000000 give +5000, which is later added to the
// local time. A failed request or an unreadable answer throws before the owner is changed.
QCoro::Task<std::int64_t> SteamClient::SyncTimeAsync()
{
    const std::string answer = co_await TwoFAQueryTime();
    const std::int64_t serverMilliseconds = Veyra::Zentrix::Models::SteamSyncStruct::ServerTimeMilliseconds(answer);
    // Read after the answer has arrived, so the time the answer spent on its way makes the offset
    // slightly smaller.
    const std::int64_t now = NowMilliseconds();
    const std::int64_t difference = serverMilliseconds - now;
    owner_.SetServerTimeDiff(difference);
    // Holds the local time of this synchronisation, not the time Steam reported.
    owner_.SetLastServerTime(now);
    co_return difference;
}

// Builds the signed fields that both the confirmation list and the accept or reject request need.
// It throws when the owner has no SteamData or the data holds no identity secret, so nothing is
// sent unsigned. Without a session the account field is 0.
SteamClient::FormData SteamClient::ConfirmationForm(const std::string& tag)
{
    if (!owner_.SteamData || owner_.SteamData->empty()) {
        throw Veyra::Common::ArgumentNullException("Authenticator.SteamData");
    }
    const auto data = Veyra::Zentrix::Models::SteamConvertSteamDataJsonStruct::Parse(*owner_.SteamData);
    if (!data || !data->IdentitySecret || data->IdentitySecret->empty()) {
        throw Veyra::Common::ArgumentNullException("identity_secret");
    }
    // Signed on the Steam-aligned clock; integer division truncates toward zero.
    const std::int64_t t = (NowMilliseconds() + owner_.ServerTimeDiff()) / 1000;
    FormData form;
    form.Add("p", owner_.DeviceId.value_or(""));
    form.Add("a", std::to_string(session_ ? session_->SteamID : 0));
    // The hash covers the same t and tag that the form carries below. Both must come from this one
    // reading of the clock, or the signature would not match its fields.
    form.Add("k", CreateTimeHash(t, tag, *data->IdentitySecret));
    form.Add("t", std::to_string(t));
    form.Add("m", "react");
    form.Add("tag", tag);
    return form;
}

// Fetches the pending confirmations and remembers the signed query that
// GetConfirmationItemImageUrls needs for the details pages, so the list should be read before any
// details.
QCoro::Task<std::vector<Veyra::Zentrix::Models::SteamMobileTradeConf>> SteamClient::GetConfirmations()
{
    FormData form = ConfirmationForm("list");
    const QUrl url =
        Veyra::SteamClient::SteamWebHosts::Join(options_.Hosts.Community, QStringLiteral("/mobileconf/getlist"));
    std::string body = co_await RequestAsync(url.toString().toStdString(), "GET", form);
    // Saved only once the request has succeeded; a failed one throws above and leaves the earlier
    // query in place.
    savedQuery_ = EncodeForm(form);
    // A list may be long (up to the client's body limit): it is read off the calling thread.
    using Confirmations = std::vector<Veyra::Zentrix::Models::SteamMobileTradeConf>;
    // The body moves into the task, so the worker owns the text it reads and does not depend on
    // this coroutine's frame.
    auto reading = Veyra::Common::RunOnThreadPool<Confirmations>([body = std::move(body)] {
        return Veyra::Zentrix::Models::SteamMobileConfGetListJsonStruct::Confirmations(body);
    });
    co_return co_await reading;
}

// Accepts or rejects several confirmations in one request. It returns false without setting
// errorText_ when no token is present, and with a text when Steam's answer is blank or a refusal;
// transport failures throw.
QCoro::Task<bool> SteamClient::ConfirmTrade(std::vector<std::pair<std::string, std::string>> idsToNonces, bool accept)
{
    if (!session_ || !session_->AccessToken || session_->AccessToken->empty()) {
        co_return false;
    }
    // The signature tag and the operation use different words: accepting signs "accept" and sends
    // op=allow, rejecting signs "reject" and sends op=cancel.
    const std::string tag = accept ? std::string("accept") : std::string("reject");
    const FormData common = ConfirmationForm(tag);
    FormData form;
    form.Add("op", accept ? std::string("allow") : std::string("cancel"));
    for (const auto& [name, values] : common.Entries()) {
        for (const auto& value : values) {
            form.Add(name, value);
        }
    }
    // Ids and nonces are matched by position. FormData groups them by name but keeps their order,
    // so the second cid[] still belongs to the second ck[].
    for (const auto& [id, nonce] : idsToNonces) {
        form.Add("cid[]", id);
        form.Add("ck[]", nonce);
    }
    const QUrl site = options_.Hosts.Community;
    const QUrl url = Veyra::SteamClient::SteamWebHosts::Join(site, QStringLiteral("/mobileconf/multiajaxop"));
    const std::string origin =
        site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
            .toString()
            .toStdString();
    Headers headers;
    headers.emplace_back(std::string("Origin"), origin);
    const std::string body = co_await RequestAsync(url.toString().toStdString(), "POST", form, std::move(headers));
    if (body.empty()) {
        errorText_ = "Blank response";
        co_return false;
    }
    if (!Veyra::Zentrix::Models::SteamGetConfirmationJsonStruct::Accepted(body)) {
        errorText_ = "Failed";
        co_return false;
    }
    co_return true;
}

std::string SteamClient::WebApi(const char* path) const
{
    return Veyra::SteamClient::SteamWebHosts::Join(options_.Hosts.WebApi, QString::fromLatin1(path))
        .toString()
        .toStdString();
}

SteamClient::FormData SteamClient::WithToken(FormData form, const std::string& accessToken)
{
    // Steam's Web API takes the token as a field of a POST form: it stays out of the address,
    // which proxies, servers and failure messages may record.
    form.Add("access_token", accessToken);
    return form;
}

// The shared start of both enrolment steps. A missing token throws instead of filling state.Error,
// and the message of an earlier step is cleared so that it cannot be taken for the result of this
// one.
QCoro::Task<> SteamClient::BeginEnrolment(SteamAuthenticatorSetupState& state)
{
    if (state.AccessToken.empty()) {
        throw Veyra::Common::InvalidOperationException(InvalidLoginInfoText);
    }
    state.Error.clear();
    // An offset of 0 is taken as never synchronised; a clock that happens to match exactly merely
    // asks once more.
    if (owner_.ServerTimeDiff() == 0) {
        try {
            co_await SyncTimeAsync();
        } catch (const std::exception&) {
            // Enrolment goes on with the local clock; Steam's answer carries its time.
        }
    }
}

// The first enrolment step: requests a new authenticator and, on success, stores its secrets in
// the owner, which still needs FinalizeAddAuthenticatorAsync to become active. Refusals return
// false with state.Error set, while failed requests throw. Apart from the clock offset, the owner
// is changed only after an OK status and a shared secret, so a refused attempt leaves its previous
// key intact.
QCoro::Task<bool> SteamClient::AddAuthenticatorAsync(SteamAuthenticatorSetupState& state)
{
    co_await BeginEnrolment(state);
    // The id sent to Steam must be the one stored in the owner below, because ConfirmationForm
    // later presents DeviceId with every signed request.
    const std::string deviceId = SteamAuthenticator::BuildRandomId();
    FormData form;
    form.Add("steamid", std::to_string(state.SteamId));
    form.Add("authenticator_time", std::to_string(NowMilliseconds() + owner_.ServerTimeDiff()));
    form.Add("authenticator_type", "1");
    form.Add("device_identifier", deviceId);
    form.Add("sms_phone_id", "1");
    const std::string answer = co_await RequestAsync(WebApi("/ITwoFactorService/AddAuthenticator/v1/"), "POST",
                                                     WithToken(std::move(form), state.AccessToken));

    std::optional<Veyra::Zentrix::Models::SteamDoLoginTfaJsonStruct> reply;
    // Text that is not in the expected format leaves reply empty and is reported as an invalid
    // response below.
    try {
        reply = Veyra::Zentrix::Models::SteamDoLoginTfaJsonStruct::Parse(answer);
    } catch (const Veyra::Common::FormatException&) {
    }
    if (!reply || !reply->Response) {
        // With the token and the cached sign-in cleared, the next enrolment step throws in
        // BeginEnrolment until a new token is supplied.
        state.AccessToken.clear();
        state.CachedSignIn.clear();
        state.Error = std::string(InvalidResponseText) + answer;
        co_return false;
    }
    Veyra::Zentrix::Models::SteamConvertSteamDataJsonStruct data = *reply->Response;
    const std::optional<std::int64_t> status = AddAnswerStatus(answer);
    // The raw answer decides whether a status was sent at all. One that is present but unreadable
    // leaves status empty; it then equals none of the numbers below and ends in the invalid
    // response.
    if (!HasMember(answer, "\"status\"") || status == 84) {
        state.Error = SmsNotSentText;
        co_return false;
    }
    if (status == 2) {
        state.Error = AccountNotBindTelText;
        // Tells the caller that a phone number has to be added first; the flag is cleared again
        // when a later attempt succeeds.
        state.PhoneRequired = true;
        co_return false;
    }
    if (status == 29) {
        state.Error = HasAuthenticatorText;
        co_return false;
    }
    // Only an explicit OK enrols; an unknown status never stores secrets as if it had.
    if (status != 1 || !data.SharedSecret || data.SharedSecret->empty()) {
        state.Error = std::string(InvalidResponseText) + "status " + (status ? std::to_string(*status) : "?");
        co_return false;
    }
    state.PhoneRequired = false;
    // In this JSON answer the secret is base64 text, while the owner's key is the raw bytes.
    const auto key = Veyra::Common::Base64Extensions::Base64DecodeToByteArray(*data.SharedSecret);
    std::vector<std::uint8_t> secret(key.size());
    std::transform(key.begin(), key.end(), secret.begin(), [](std::byte b) { return static_cast<std::uint8_t>(b); });
    owner_.SetSecretKey(std::move(secret));
    owner_.Serial = data.SerialNumber;
    owner_.DeviceId = deviceId;
    state.RevocationCode = data.RevocationCode.value_or("");
    if (data.SteamId != 0 && state.SteamId != 0) {
        data.SteamId = static_cast<std::int64_t>(state.SteamId);
    }
    if (!data.SteamGuardScheme || data.SteamGuardScheme->empty()) {
        data.SteamGuardScheme = "2";
    }
    // The complete answer is kept as JSON because ConfirmationForm reads the identity secret back
    // from it.
    owner_.SteamData = data.ToJson();
    const std::int64_t now = NowMilliseconds();
    // Steam's time is in seconds and the offset in milliseconds, hence the factor 1000.
    owner_.SetServerTimeDiff(data.ServerTime * 1000 - now);
    owner_.SetLastServerTime(now);
    // The loop in FinalizeAddAuthenticatorAsync sends requests only while this is set.
    state.RequiresActivation = true;
    co_return true;
}

// The second enrolment step: sends the user's activation code together with a generated
// authenticator code until Steam is satisfied or the attempts run out. The owner must already hold
// the key from AddAuthenticatorAsync. When no activation is pending, the loop is skipped and the
// state is completed at once.
QCoro::Task<bool> SteamClient::FinalizeAddAuthenticatorAsync(SteamAuthenticatorSetupState& state)
{
    co_await BeginEnrolment(state);
    for (int attempt = 0; state.RequiresActivation && attempt < FinalizeAttempts; ++attempt) {
        // Calculated anew on every pass, because the clock offset may have changed since the last
        // one.
        const std::string code = owner_.CalculateCode(false, -1);
        FormData form;
        form.Add("steamid", std::to_string(state.SteamId));
        form.Add("activation_code", state.ActivationCode);
        form.Add("validate_sms_code", "1");
        form.Add("authenticator_code", code);
        form.Add("authenticator_time", std::to_string(NowMilliseconds() + owner_.ServerTimeDiff()));
        const std::string answer = co_await RequestAsync(WebApi("/ITwoFactorService/FinalizeAddAuthenticator/v1/"),
                                                         "POST", WithToken(std::move(form), state.AccessToken));
        const auto reply = Veyra::Zentrix::Models::SteamDoLoginFinalizeJsonStruct::Parse(answer);
        if (!reply) {
            throw Veyra::Common::ArgumentNullException("json");
        }
        if (!reply->Response) {
            state.Error = std::string(InvalidResponseText) + answer;
            co_return false;
        }
        const auto& response = *reply->Response;
        if (HasMember(answer, "\"status\"") && response.Status == 89) {
            // A wrong activation code ends the loop at once, since every further attempt would
            // send the same one.
            state.Error = InvalidActivationCodeText;
            co_return false;
        }
        if (HasMember(answer, "\"server_time\"")) {
            const std::string& text = response.ServerTime.value_or("");
            std::size_t used = 0;
            std::int64_t serverSeconds = 0;
            try {
                serverSeconds = std::stoll(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // The whole text has to be a number: "1700000000" passes, while "1700000000.5", an
            // empty text or an overflowing value throws and leaves the offset untouched.
            if (used == 0 || used != text.size()) {
                throw Veyra::Common::FormatException("The server time is not a number");
            }
            const std::int64_t now = NowMilliseconds();
            owner_.SetServerTimeDiff(serverSeconds * 1000 - now);
            owner_.SetLastServerTime(now);
        }
        // Steam may accept a code and still want more, so success alone does not end the loop.
        // This step must follow the server time update above, which would otherwise overwrite the
        // shift: with a Period of 30, an offset of 2000 becomes 32000.
        if (!response.Success || (HasMember(answer, "\"want_more\"") && response.WantMore)) {
            // The next attempt sends the code of the next period.
            owner_.SetServerTimeDiff(owner_.ServerTimeDiff() + static_cast<std::int64_t>(owner_.Period) * 1000);
            continue;
        }
        state.RequiresActivation = false;
    }
    // Still set only when all attempts were used up; success cleared it and the other failures
    // have already returned.
    if (state.RequiresActivation) {
        state.Error = OnActivatingText;
        co_return false;
    }
    if (!owner_.SecretKey) {
        throw Veyra::Common::ArgumentNullException("SecretKey");
    }
    state.Completed = true;
    // The setup state receives the key as upper-case hex, whereas the owner keeps the raw bytes.
    state.SecretKey = Hex::ToUpper(*owner_.SecretKey);
    co_return true;
}

// Removal needs the recovery code held by the owner; without one it throws before anything is
// sent. The result is Steam's verdict, and the owner's own data stays as it is.
QCoro::Task<bool> SteamClient::RemoveAuthenticatorAsync(std::string accessToken, std::int32_t scheme)
{
    const auto revocationCode = owner_.RecoveryCode();
    if (!revocationCode || revocationCode->empty()) {
        throw Veyra::Common::ArgumentNullException("RecoveryCode");
    }
    FormData form;
    form.Add("revocation_code", *revocationCode);
    form.Add("revocation_reason", "1");
    form.Add("steamguard_scheme", std::to_string(scheme));
    const std::string answer = co_await RequestAsync(WebApi("/ITwoFactorService/RemoveAuthenticator/v1"), "POST",
                                                     WithToken(std::move(form), accessToken));
    co_return Veyra::Zentrix::Models::RemoveAuthenticatorResponse::Removed(answer);
}

QCoro::Task<std::pair<std::vector<std::string>, std::vector<std::string>>>
SteamClient::GetConfirmationItemImageUrls(std::string confirmationId)
{
    // Reuses the signature of the last list request; before any, the address ends in "?&".
    const QUrl details =
        Veyra::SteamClient::SteamWebHosts::Join(options_.Hosts.Community, QStringLiteral("/mobileconf/details/"));
    // savedQuery_ was encoded when it was saved and is added as it stands; encoding it again would
    // turn each "%" into "%25". Only the id still needs escaping.
    const std::string url = details.toString().toStdString() + Encode(confirmationId) + "?" + savedQuery_;
    const std::string body = co_await RequestAsync(url, "GET");
    // An answer that lacks this word in any letter case is not the expected JSON and is reported
    // as an unauthorised request.
    if (Veyra::Common::Ascii::ToLower(body).find("success") == std::string::npos) {
        throw VovOzozUnauthorisedRequestException("Invalid request from steam: " + body);
    }
    const auto page = Veyra::Zentrix::Models::SteamGetConfirmationJsonStruct::Parse(body);
    if (!page) {
        throw Veyra::Common::ArgumentNullException("json");
    }
    // A well-formed refusal gives two empty lists, not an exception.
    if (!page->Success || !page->Html) {
        co_return std::pair<std::vector<std::string>, std::vector<std::string>>();
    }
    co_return Veyra::Zentrix::Models::SteamGetConfirmationJsonStruct::ItemPictures(*page->Html);
}

// Fetches a picture through pictureClient_, which limits the body size and shares the session's
// cookies. It repeats the disposed and session checks because it does not pass through
// RequestAsync.
QCoro::Task<QByteArray> SteamClient::GetConfirmationPicture(std::string url)
{
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    // Lower-cased for the comparison below, which admits https and also the scheme of the
    // configured community host; if that host is set up with http, http pictures pass too.
    const QString scheme = address.scheme().toLower();
    // Addresses come from Steam's pages: nothing but the web (no file: or other schemes).
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != options_.Hosts.Community.scheme().toLower())) {
        throw Veyra::Common::ArgumentException("A confirmation picture must have a web address", "url");
    }
    if (disposed_) {
        throw Veyra::Common::ObjectDisposedException("SteamClient");
    }
    if (!pictureClient_) {
        throw Veyra::Common::InvalidOperationException("A Steam session must be installed before making requests.");
    }
    auto request = std::make_shared<HttpRequestMessage>(QByteArrayLiteral("GET"), address);
    pictureClient_->UseDefault(*request);
    // The std::string only carries the bytes here; zero bytes in the picture survive both
    // conversions.
    const std::string bytes = co_await Send(pictureClient_, std::move(request));
    co_return QByteArray::fromStdString(bytes);
}

QCoro::Task<std::optional<std::string>> SteamClient::GetUserCountry(std::string accessToken, std::string steamId)
{
    FormData form;
    form.Add("steamid", std::move(steamId));
    const std::string answer = co_await RequestAsync(WebApi("/IUserAccountService/GetUserCountry/v1"), "POST",
                                                     WithToken(std::move(form), accessToken));
    const auto reply = Veyra::Zentrix::Models::ReadGetUserCountryResponse(answer);
    // An unreadable answer and one without a country look the same to the caller: nothing.
    co_return reply ? reply->CountryOrNothing() : std::nullopt;
}

QCoro::Task<bool> SteamClient::AccountWaitingForEmailConfirmation(std::string accessToken)
{
    const std::string answer = co_await RequestAsync(WebApi("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1"),
                                                     "POST", WithToken(FormData(), accessToken));
    const auto reply = Veyra::Zentrix::Models::ReadIsAccountWaitingForEmailConfirmationResponse(answer);
    if (!reply || !reply->Response) {
        // An unreadable answer must not pass for "not waiting", since AddPhoneNumberAsync would
        // then go on to send the SMS.
        throw Veyra::Common::ArgumentNullException("json");
    }
    co_return reply->Response->AwaitingEmailConfirmation;
}

// The answer is not examined; only a failed request is noticed, by its exception.
QCoro::Task<> SteamClient::SendPhoneVerificationCode(std::string accessToken)
{
    co_await RequestAsync(WebApi("/IPhoneService/SendPhoneVerificationCode/v1"), "POST",
                          WithToken(FormData(), accessToken));
}

// Meant to be called repeatedly. The first call registers the number and sets WaitingForEmail;
// until the mailed link is confirmed, each call returns a text telling the user to do so. Once it
// is confirmed, the SMS is sent and nothing is returned, which means success. While
// WaitingForEmail is set, the phone number and country arguments are ignored.
QCoro::Task<std::optional<std::string>>
SteamClient::AddPhoneNumberAsync(SteamAuthenticatorSetupState& state, std::string phoneNumber, std::string countryCode)
{
    if (state.AccessToken.empty()) {
        throw Veyra::Common::ArgumentNullException("state.AccessToken");
    }
    if (!state.WaitingForEmail) {
        if (countryCode.empty()) {
            // Without a country from the caller, the account's own is looked up; when that is
            // unknown too, the field is sent empty.
            countryCode = (co_await GetUserCountry(state.AccessToken, std::to_string(state.SteamId))).value_or("");
        }
        FormData form;
        form.Add("phone_number", std::move(phoneNumber));
        form.Add("phone_country_code", std::move(countryCode));
        const std::string answer = co_await RequestAsync(WebApi("/IPhoneService/SetAccountPhoneNumber/v1"), "POST",
                                                         WithToken(std::move(form), state.AccessToken));
        const auto reply = Veyra::Zentrix::Models::ReadSteamAddPhoneNumberResponse(answer);
        if (!reply || !reply->Response) {
            throw Veyra::Common::ArgumentNullException("json");
        }
        // Returns before the state is changed, so the next call registers the number again.
        if (!reply->Response->ConfirmationEmailAddress) {
            co_return std::string(AccountNotBindEmailText);
        }
        state.ConfirmationEmailAddress = *reply->Response->ConfirmationEmailAddress;
        state.PhoneNumberFormatted = reply->Response->PhoneNumberFormatted.value_or("");
        state.WaitingForEmail = true;
    }
    if (co_await AccountWaitingForEmailConfirmation(state.AccessToken)) {
        co_return std::string(ConfirmLinkInEmailText);
    }
    co_await SendPhoneVerificationCode(state.AccessToken);
    // Cleared only after the SMS request went through. If that throws, the flag stays set and the
    // next call resumes at the e-mail check without registering the number again.
    state.WaitingForEmail = false;
    co_return std::nullopt;
}

// The answer body is not read: true means that the request itself succeeded, and a failed one
// throws.
QCoro::Task<bool> SteamClient::VerifyPhoneNumberAsync(std::string code, std::string accessToken)
{
    FormData form;
    form.Add("code", std::move(code));
    co_await RequestAsync(WebApi("/IPhoneService/VerifyAccountPhoneWithCode/v1"), "POST",
                          WithToken(std::move(form), accessToken));
    co_return true;
}

// Starts the move of an existing authenticator, which RemoveAuthenticatorViaChallengeContinueSync
// completes with the SMS code. Unlike the JSON calls above, both messages are protobuf; the
// request has no field set, so its encoded form is empty.
QCoro::Task<bool> SteamClient::RemoveAuthenticatorViaChallengeStartSync(std::string accessToken)
{
    const lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Request request;
    FormData form;
    form.Add("input_protobuf_encoded", BytesToBase64(request.SerializeAsString()));
    const std::string answer =
        co_await RequestAsync(WebApi("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1"), "POST",
                              WithToken(std::move(form), accessToken));
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response response;
    if (!response.ParseFromString(answer)) {
        throw Veyra::Common::FormatException("The Steam answer is not a challenge start message.");
    }
    // An explicit refusal is a failure, never a started challenge.
    co_return !response.has_success() || response.success();
}

// Completes the challenge and replaces the owner's key, serial, device id and stored data with the
// new token. True means that the owner now holds that token; a successful answer without one
// returns false. Nothing in the owner changes before the answer has been parsed and checked.
QCoro::Task<bool> SteamClient::RemoveAuthenticatorViaChallengeContinueSync(std::string smsCode, std::string accessToken,
                                                                           bool generateNewToken)
{
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Request request;
    request.set_sms_code(smsCode);
    request.set_generate_new_token(generateNewToken);
    FormData form;
    form.Add("input_protobuf_encoded", BytesToBase64(request.SerializeAsString()));
    std::string answer = co_await RequestAsync(WebApi("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1"),
                                               "POST", WithToken(std::move(form), accessToken));
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response response;
    const bool parsed = response.ParseFromString(answer);
    // Wiped before the parse result is examined, so the raw secrets are also cleared when the
    // message turns out to be malformed.
    OPENSSL_cleanse(answer.data(), answer.size());
    if (!parsed) {
        throw Veyra::Common::FormatException("The Steam answer is not a challenge continue message.");
    }
    // Without a shared secret the owner would be left with no usable key: keep it unchanged.
    if (!response.success() || !response.has_replacement_token() ||
        response.replacement_token().shared_secret().empty()) {
        co_return false;
    }
    const auto& token = response.replacement_token();
    const std::string& shared = token.shared_secret();
    // Here the secret arrives as raw bytes and becomes the key directly; the JSON below needs it
    // in base64, the form AddAuthenticatorAsync stores.
    owner_.SetSecretKey(std::vector<std::uint8_t>(shared.begin(), shared.end()));
    owner_.Serial = std::to_string(token.serial_number());
    owner_.DeviceId = SteamAuthenticator::BuildRandomId();
    Veyra::Zentrix::Models::SteamConvertSteamDataJsonStruct data;
    data.SharedSecret = BytesToBase64(token.shared_secret());
    data.IdentitySecret = BytesToBase64(token.identity_secret());
    data.Secret_1 = BytesToBase64(token.secret_1());
    data.SerialNumber = std::to_string(token.serial_number());
    data.SteamGuardScheme = std::to_string(token.steamguard_scheme());
    data.RevocationCode = token.revocation_code();
    data.Uri = token.uri();
    data.AccountName = token.account_name();
    data.TokenGid = token.token_gid();
    data.SteamId = static_cast<std::int64_t>(token.steamid());
    data.ServerTime = static_cast<std::int64_t>(token.server_time());
    data.Status = token.status();
    data.PhoneNumberHint = std::nullopt;
    owner_.SteamData = data.ToJson();
    const std::int64_t now = NowMilliseconds();
    owner_.SetServerTimeDiff(static_cast<std::int64_t>(token.server_time()) * 1000 - now);
    owner_.SetLastServerTime(now);
    // The wipe has to come last: token refers to this same message, and its fields are read up to
    // the clock offset above.
    auto* secrets = response.mutable_replacement_token();
    for (std::string* secret :
         {secrets->mutable_shared_secret(), secrets->mutable_identity_secret(), secrets->mutable_secret_1()}) {
        OPENSSL_cleanse(secret->data(), secret->size());
    }
    co_return true;
}

} // namespace VovOzoz
