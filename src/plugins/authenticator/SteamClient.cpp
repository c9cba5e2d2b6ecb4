// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator/SteamClient.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/SteamFiles.h"
#include "http/HttpClientUseCookiesServices.h"
#include "platform-values/Cookie.h"

#include <openssl/rand.h>

#include <chrono>
#include <exception>

namespace VovOzoz {

namespace {

using Veyra::Common::HttpRequestMessage;

// Sign-in requests from this IP address are too frequent; try again later.
constexpr const char* TooManyRequestsText = "IP登录请求过于频繁，请稍后重试。";

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string RandomSessionId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw Veyra::Common::InvalidOperationException("No random bytes for a session id");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace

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

SteamClient::SteamClient(SteamAuthenticator& owner, Options options) : owner_(owner), options_(std::move(options))
{
    if (!options_.MakeHandler) {
        options_.MakeHandler = [](const std::shared_ptr<Veyra::Common::CookieJar>& jar) {
            return std::static_pointer_cast<Veyra::Common::HttpMessageHandler>(
                Veyra::Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(jar));
        };
    }
}

SteamClient::~SteamClient()
{
    if (client_) {
        client_->Dispose();
    }
}

std::int64_t SteamClient::NowMilliseconds() const
{
    if (options_.UnixMilliseconds) {
        return options_.UnixMilliseconds();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SteamClient::SessionSet(std::optional<Veyra::Zentrix::Models::SteamSession> session)
{
    auto jar = std::make_shared<Veyra::Common::CookieJar>();
    if (session && session->SteamID != 0) {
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
        add("steamLoginSecure", std::to_string(session->SteamID) + "%7C%7C" + session->AccessToken.value_or(""));
        add("sessionid", *session->SessionID);
        add("mobileClient", "android");
        add("mobileClientVersion", "777777 3.6.1");
        add("Steam_Language", session->Language.empty() ? "english" : session->Language);
    }
    auto client = std::make_shared<Veyra::Common::HttpClient>(options_.MakeHandler(jar));
    client->SetTimeout(std::chrono::seconds(45));
    client->DefaultRequestHeaders().Set("User-Agent", UserAgent);
    if (client_) {
        client_->Dispose();
    }
    client_ = std::move(client);
    session_ = std::move(session);
}

void SteamClient::ClearSession()
{
    if (client_) {
        client_->Dispose();
    }
    client_.reset();
    session_.reset();
}

void SteamClient::Dispose()
{
    ClearSession();
    disposed_ = true;
}

std::string SteamClient::Encode(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
            text += Encode(value.value_or(""));
            text += '&';
        }
    }
    while (!text.empty() && text.back() == '&') {
        text.pop_back();
    }
    return text;
}

QCoro::Task<std::string> SteamClient::RequestAsync(std::string url, std::string method, std::optional<FormData> form,
                                                   std::optional<Headers> headers)
{
    const std::string formText = form ? EncodeForm(*form) : std::string();
    if (EqualsIgnoringCase(method, "GET")) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += formText;
    }
    if (disposed_) {
        throw Veyra::Common::ObjectDisposedException("SteamClient");
    }
    if (!client_) {
        throw Veyra::Common::InvalidOperationException("A Steam session must be installed before making requests.");
    }
    const bool post = EqualsIgnoringCase(method, "POST");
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
    const auto client = client_;
    Veyra::Common::HttpResponsePtr response;
    try {
        response = co_await client->SendAsync(request);
    } catch (const std::exception& error) {
        throw VovOzozInvalidRequestException(error.what(), std::current_exception());
    }
    if (response->StatusCode == 429) {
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

QCoro::Task<std::int64_t> SteamClient::SyncTimeAsync()
{
    const std::string answer = co_await TwoFAQueryTime();
    const std::int64_t serverMilliseconds = Veyra::Zentrix::Models::SteamSyncStruct::ServerTimeMilliseconds(answer);
    const std::int64_t now = NowMilliseconds();
    const std::int64_t difference = serverMilliseconds - now;
    owner_.SetServerTimeDiff(difference);
    owner_.SetLastServerTime(now);
    co_return difference;
}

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
    form.Add("k", CreateTimeHash(t, tag, *data->IdentitySecret));
    form.Add("t", std::to_string(t));
    form.Add("m", "react");
    form.Add("tag", tag);
    return form;
}

QCoro::Task<std::vector<Veyra::Zentrix::Models::SteamMobileTradeConf>> SteamClient::GetConfirmations()
{
    FormData form = ConfirmationForm("list");
    const QUrl url =
        Veyra::SteamClient::SteamWebHosts::Join(options_.Hosts.Community, QStringLiteral("/mobileconf/getlist"));
    const std::string body = co_await RequestAsync(url.toString().toStdString(), "GET", form);
    savedQuery_ = EncodeForm(form);
    co_return Veyra::Zentrix::Models::SteamMobileConfGetListJsonStruct::Confirmations(body);
}

QCoro::Task<bool> SteamClient::ConfirmTrade(std::vector<std::pair<std::string, std::string>> idsToNonces, bool accept)
{
    if (!session_ || !session_->AccessToken || session_->AccessToken->empty()) {
        co_return false;
    }
    const std::string tag = accept ? std::string("accept") : std::string("reject");
    const FormData common = ConfirmationForm(tag);
    FormData form;
    form.Add("op", accept ? std::string("allow") : std::string("cancel"));
    for (const auto& [name, values] : common.Entries()) {
        for (const auto& value : values) {
            form.Add(name, value);
        }
    }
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

} // namespace VovOzoz
