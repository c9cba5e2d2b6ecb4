// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamSessionService.h"

#include "common/base/serialization/JsonReader.h"
#include "steam-client/web/SteamAccountService.h"

#include "common/core/common/Log.h"
#include "common/core/http/CookiesHelper.h"
#include "common/core/http/HttpClientUseCookiesServices.h"
#include "steam-client/formats/SteamStrings.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <charconv>

namespace Veyra::SteamClient {

namespace {

const QString SessionTag = QStringLiteral("SteamSessionService");

std::string SessionKey(const std::string& steamId)
{
    return "SteamSession_" + steamId;
}

} // namespace

SteamSessionServiceImpl::SteamSessionServiceImpl(std::shared_ptr<Common::ISecureStorage> storage, Options options)
    : storage_(std::move(storage)), options_(std::move(options))
{
    if (!options_.MakeHandler) {
        options_.MakeHandler = [](const std::shared_ptr<Common::CookieJar>& jar) {
            return std::static_pointer_cast<Common::HttpMessageHandler>(
                Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(jar));
        };
    }
    if (!options_.Culture) {
        options_.Culture = [] { return QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString(); };
    }
}

void SteamSessionServiceImpl::Show(std::string_view key) const
{
    const std::string text = SteamStrings::Get(key, options_.Culture());
    Common::Log::Warn(SessionTag, QString::fromStdString(text));
    if (options_.ShowMessage) {
        options_.ShowMessage(text);
    }
}

bool SteamSessionServiceImpl::AddOrSetSeesion(std::shared_ptr<Models::SteamSession> session)
{
    if (!session || session->SteamId.empty()) {
        return false;
    }
    if (!session->CookieContainer) {
        session->CookieContainer = std::make_shared<Common::CookieJar>();
    }
    session->HttpClient = std::make_shared<Common::HttpClient>(options_.MakeHandler(session->CookieContainer));
    std::lock_guard lock(mutex_);
    sessions_[SessionKey(session->SteamId)] = std::move(session);
    return true;
}

std::shared_ptr<Models::SteamSession> SteamSessionServiceImpl::RentSession(const std::string& steamId) const
{
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(SessionKey(steamId));
    return it == sessions_.end() ? nullptr : it->second;
}

bool SteamSessionServiceImpl::RemoveSession(const std::string& steamId)
{
    std::shared_ptr<Models::SteamSession> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(SessionKey(steamId));
        if (it == sessions_.end()) {
            return false;
        }
        removed = std::move(it->second);
        sessions_.erase(it);
    }
    if (removed->HttpClient) {
        removed->HttpClient->Dispose();
        removed->HttpClient.reset();
    }
    return true;
}

QCoro::Task<bool> SteamSessionServiceImpl::SaveSession(std::shared_ptr<Models::SteamSession> session)
{
    std::exception_ptr failure;
    try {
        if (!session) {
            throw Common::ArgumentNullException("session");
        }
        co_await storage_->SetAsync(QString::fromLatin1(StorageKey),
                                    std::optional<QString>(QString::fromStdString(session->ToJson())));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    Common::Log::Error(SessionTag, failure, QStringLiteral("SaveSession Error"));
    Show("SessionSaveFailed");
    co_return false;
}

QCoro::Task<std::shared_ptr<Models::SteamSession>> SteamSessionServiceImpl::LoadSession()
{
    std::exception_ptr failure;
    try {
        const std::optional<QString> text = co_await storage_->GetAsync(QString::fromLatin1(StorageKey));
        if (!text) {
            co_return std::shared_ptr<Models::SteamSession>();
        }
        const auto accounts = accounts_ ? accounts_() : nullptr;
        if (!accounts) {
            throw Common::InvalidOperationException("The Steam sign-in service is not available.");
        }
        auto read = Models::SteamSession::FromJson(text->toStdString());
        if (!read) {
            co_return std::shared_ptr<Models::SteamSession>();
        }
        auto session = std::make_shared<Models::SteamSession>(std::move(*read));
        bool valid = false;
        try {
            valid = accounts->IsAccessTokenValid(session->AccessToken);
        } catch (const Common::FormatException&) {
            valid = false;
        }
        if (!valid) {
            // Renewed once through the refresh token; a token Steam no longer honours ends the
            // remembered session.
            std::uint64_t steamId = 0;
            const std::string& idText = session->SteamId;
            const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), steamId);
            std::optional<std::string> renewed;
            if (!session->RefreshToken.empty() && error == std::errc() && end == idText.data() + idText.size() &&
                steamId != 0) {
                renewed = co_await accounts->RefreshAccessToken(steamId, session->RefreshToken);
            }
            if (!renewed || !accounts->IsAccessTokenValid(*renewed)) {
                co_await storage_->RemoveAsync(QString::fromLatin1(StorageKey));
                Show("SessionExpired");
                co_return std::shared_ptr<Models::SteamSession>();
            }
            session->AccessToken = std::move(*renewed);
        }
        session->GenerateSetCookie(options_.Hosts.CommunityCookieDomain, options_.Hosts.StoreCookieDomain);
        AddOrSetSeesion(session);
        co_await SaveSession(session);
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }
    Common::Log::Error(SessionTag, failure, QStringLiteral("LoadSession Error"));
    Show("SessionLoadFailed");
    co_return std::shared_ptr<Models::SteamSession>();
}

QCoro::Task<bool> SteamSessionServiceImpl::UnlockParental(std::string steamId, std::string pin)
{
    const auto session = RentSession(steamId);
    if (!session) {
        throw Common::ArgumentNullException("RentSession(steam_id)");
    }
    bool unlocked = true;
    for (const QUrl& site : {options_.Hosts.Community, options_.Hosts.Store}) {
        const QUrl url = SteamWebHosts::Join(site, QStringLiteral("/parental/ajaxunlock/"));
        // The session id of the site's cookie domain, as a secure request would carry it.
        QUrl secure = url;
        secure.setScheme(QStringLiteral("https"));
        secure.setPort(-1);
        const auto sessionId =
            Common::CookiesHelper::GetCookieValue(session->CookieContainer, secure, QStringLiteral("sessionid"));
        const QByteArray boundary = QByteArray::fromStdString(Models::GetRandomHexNumber(32));
        QByteArray body;
        const auto part = [&](const char* name, const QByteArray& value) {
            body +=
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        };
        part("pin", QByteArray::fromStdString(pin));
        part("sessionid", sessionId ? sessionId->toUtf8() : QByteArray());
        body += "--" + boundary + "--\r\n";
        auto request = std::make_shared<Common::HttpRequestMessage>("POST", url);
        request->Headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
        request->Content = std::move(body);
        const Common::HttpResponsePtr response = co_await session->HttpClient->SendAsync(request);
        // Steam answers {"success":true,…} for the right PIN; anything else leaves the lock on.
        bool accepted = false;
        if (response->IsSuccessStatusCode()) {
            try {
                const auto json = Common::ParseJsonWithin<nlohmann::json>(
                    std::string_view(response->Content.constData(), response->Content.size()), Common::JsonReadDepth);
                accepted = json.is_object() && json.value("success", false) == true;
            } catch (const std::exception&) {
                accepted = false;
            }
        }
        unlocked = unlocked && accepted;
    }
    co_return unlocked;
}

} // namespace Veyra::SteamClient
