// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/AuthenticatorSavedSteamAccounts.h"

#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"
#include "common/core/http/CurlHttpHandler.h"
#include "steam-client/web/SteamWebModels.h"

#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <mutex>
#include <random>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

using Veyra::Common::CancellationToken;
using Veyra::Common::InvalidOperationException;

struct LiveTable {
    std::mutex Lock;
    std::map<std::uint16_t, std::weak_ptr<SteamAuthenticator>> Entries;
};

LiveTable& Live()
{
    static LiveTable table;
    return table;
}

[[noreturn]] void FailSaved(QStringView key, QStringView english)
{
    throw InvalidOperationException(GuardText(key, english).toStdString());
}

void FailSessionExpired()
{
    FailSaved(u"L10nAuthIdle_Text078",
              u"The Trade Confirmations session has expired or does not support web login. Sign in to Trade "
              u"Confirmations again.");
}

void FailNotAccepted()
{
    FailSaved(
        u"L10nAuthIdle_Text079",
        u"Steam did not accept this web session. Sign in to Trade Confirmations again in the Authenticator plugin.");
}

bool BlankSavedText(const std::optional<std::string>& text)
{
    return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

QByteArray FormBody(const std::vector<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(QUrl::toPercentEncoding(name)).append('=').append(QUrl::toPercentEncoding(value));
    }
    return body;
}

// Scheme and host without case, port, path and query.
bool SameAddress(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1) &&
           a.path(QUrl::FullyEncoded) == b.path(QUrl::FullyEncoded) &&
           a.query(QUrl::FullyEncoded) == b.query(QUrl::FullyEncoded);
}

int EffectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// The parent domain of the store host ("store.steampowered.com" -> "steampowered.com").
std::string ParentDomain(const QUrl& store)
{
    const QString host = store.host();
    const auto labels = host.split(QLatin1Char('.'));
    bool numeric = true;
    for (const auto& label : labels) {
        bool ok = false;
        label.toInt(&ok);
        numeric = numeric && ok;
    }
    if (numeric || labels.size() < 3)
        return host.toStdString();
    return labels.mid(1).join(QLatin1Char('.')).toStdString();
}

} // namespace

AuthenticatorSavedSteamAccounts::AuthenticatorSavedSteamAccounts(std::shared_ptr<SteamGuardServices> services)
    : services_(std::move(services))
{
}

void AuthenticatorSavedSteamAccounts::TrackLiveAuthenticator(std::uint16_t id,
                                                             const std::shared_ptr<SteamAuthenticator>& authenticator)
{
    std::lock_guard lock(Live().Lock);
    Live().Entries[id] = authenticator;
}

void AuthenticatorSavedSteamAccounts::UntrackLiveAuthenticator(std::uint16_t id,
                                                               const SteamAuthenticator* authenticator)
{
    std::lock_guard lock(Live().Lock);
    const auto it = Live().Entries.find(id);
    if (it == Live().Entries.end())
        return;
    const auto alive = it->second.lock();
    if (alive && alive.get() == authenticator)
        Live().Entries.erase(it);
}

std::shared_ptr<SteamAuthenticator> AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(std::uint16_t id,
                                                                                           std::uint64_t steamId64)
{
    std::lock_guard lock(Live().Lock);
    const auto it = Live().Entries.find(id);
    if (it == Live().Entries.end())
        return nullptr;
    auto alive = it->second.lock();
    if (!alive) {
        Live().Entries.erase(it);
        return nullptr;
    }
    const auto own = alive->SteamId64();
    if (!own || *own == 0 || *own != steamId64)
        return nullptr;
    return alive;
}

SteamTokenVerdict AuthenticatorSavedSteamAccounts::GetUsableTokenPlatform(const std::optional<std::string>& token,
                                                                          std::uint64_t steamId64,
                                                                          bool refreshToken) const
{
    if (!token)
        return {};
    return CheckSteamToken(*token, steamId64, refreshToken, SteamTokenAudience::Web, services_->Now());
}

bool AuthenticatorSavedSteamAccounts::IsBrowserRefreshToken(const std::optional<std::string>& token,
                                                            std::uint64_t steamId64) const
{
    const auto verdict = GetUsableTokenPlatform(token, steamId64, true);
    return verdict.Usable && verdict.Platform == SteamTokenPlatform::Browser;
}

bool AuthenticatorSavedSteamAccounts::IsSessionUsable(const std::optional<StoredSession>& session,
                                                      std::uint64_t steamId64) const
{
    return session && session->SteamID == steamId64 &&
           (GetUsableTokenPlatform(session->AccessToken, steamId64, false).Usable ||
            GetUsableTokenPlatform(session->RefreshToken, steamId64, true).Usable);
}

std::optional<StoredSession>
AuthenticatorSavedSteamAccounts::FindUsableSession(std::uint16_t id, const SteamAuthenticator& stored,
                                                   std::shared_ptr<SteamAuthenticator>& live) const
{
    live.reset();
    const auto steamId = stored.SteamId64();
    if (!steamId || *steamId == 0)
        return std::nullopt;
    if (auto found = FindLiveAuthenticator(id, *steamId)) {
        auto session = services_->Clients->GetClient(found).Session();
        if (!IsSessionUsable(session, *steamId) && !BlankSavedText(found->SessionData))
            session = services_->Clients->GetClient(found).Session();
        if (!IsSessionUsable(session, *steamId))
            return std::nullopt;
        live = std::move(found);
        return session;
    }
    if (BlankSavedText(stored.SessionData))
        return std::nullopt;
    auto session = StoredSession::FromJson(*stored.SessionData);
    if (!IsSessionUsable(session, *steamId))
        return std::nullopt;
    return session;
}

bool AuthenticatorSavedSteamAccounts::IsLiveSessionCurrent(std::uint16_t id,
                                                           const std::shared_ptr<SteamAuthenticator>& live,
                                                           const StoredSession& session,
                                                           const std::optional<std::string>& accessToken,
                                                           const std::optional<std::string>& refreshToken) const
{
    if (FindLiveAuthenticator(id, session.SteamID) != live)
        return false;
    const auto& current = services_->Clients->GetClient(live).Session();
    return current && current->SteamID == session.SteamID && current->AccessToken == accessToken &&
           current->RefreshToken == refreshToken;
}

QCoro::Task<std::vector<SavedLoginAccount>> AuthenticatorSavedSteamAccounts::LoadAsync(CancellationToken cancellation)
{
    auto rows = co_await services_->Vault->GetAllSourceAsync();
    cancellation.ThrowIfCancellationRequested();
    auto opened = co_await services_->Vault->ReadAuthorizedVaultAsync(rows);
    if (!opened.Success)
        FailSaved(
            u"L10nAuthIdle_Text073",
            u"Authenticator unlocking was canceled. Return to another login method or read the authenticator again.");
    cancellation.ThrowIfCancellationRequested();
    std::vector<SavedLoginAccount> accounts;
    for (const Entry& entry : opened.Entries) {
        auto authenticator = std::dynamic_pointer_cast<SteamAuthenticator>(entry.Value);
        if (!authenticator)
            continue;
        const auto steamId = authenticator->SteamId64();
        if (!steamId || *steamId == 0)
            continue;
        std::shared_ptr<SteamAuthenticator> live;
        auto session = FindUsableSession(entry.Id, *authenticator, live);
        if (!session)
            continue;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.Id == entry.Id; });
        if (row == rows.end() || row->Value.isNull())
            continue;
        QString name;
        if (const auto account = authenticator->AccountName();
            account && !QString::fromStdString(*account).trimmed().isEmpty())
            name = QString::fromStdString(*account);
        else
            name = AuthenticatorDisplayName(QString::fromStdString(entry.Name));
        SavedLoginAccount record;
        record.AccountName = name;
        record.SteamId = *steamId;
        const std::uint16_t id = entry.Id;
        const QByteArray snapshot = row->Value;
        const auto access = session->AccessToken;
        const auto refresh = session->RefreshToken;
        const StoredSession held = *session;
        record.SessionProvider = [this, id, snapshot, live, held, access, refresh,
                                  steamId = *steamId](CancellationToken token) {
            return CreateRecordSessionAsync(id, snapshot, live, held, access, refresh, steamId, token);
        };
        accounts.push_back(std::move(record));
    }
    co_return accounts;
}

QCoro::Task<std::shared_ptr<WebSession>> AuthenticatorSavedSteamAccounts::CreateRecordSessionAsync(
    std::uint16_t id, QByteArray snapshot, std::shared_ptr<SteamAuthenticator> live, StoredSession session,
    std::optional<std::string> accessToken, std::optional<std::string> refreshToken, std::uint64_t steamId64,
    CancellationToken cancellation)
{
    // The vault or the confirmations page may change the session during the network work.
    co_await CheckUnchangedAsync(id, snapshot, live, session, accessToken, refreshToken, cancellation);
    auto web = co_await CreateWebSessionAsync(steamId64, accessToken, refreshToken, cancellation);
    co_await CheckUnchangedAsync(id, snapshot, live, session, accessToken, refreshToken, cancellation);
    co_return web;
}

QCoro::Task<> AuthenticatorSavedSteamAccounts::CheckUnchangedAsync(std::uint16_t id, QByteArray snapshot,
                                                                   std::shared_ptr<SteamAuthenticator> live,
                                                                   StoredSession session,
                                                                   std::optional<std::string> accessToken,
                                                                   std::optional<std::string> refreshToken,
                                                                   CancellationToken cancellation) const
{
    const auto rows = co_await services_->Vault->GetAllSourceAsync();
    cancellation.ThrowIfCancellationRequested();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.Id == id; });
    if (row == rows.end() || row->Value.isNull() || row->Value != snapshot)
        FailSaved(u"L10nAuthIdle_Text075",
                  u"The authenticator login session has changed. Read the authenticator again and retry.");
    if (live && !IsLiveSessionCurrent(id, live, session, accessToken, refreshToken))
        FailSaved(u"L10nAuthIdle_Text076",
                  u"The Trade Confirmations login session has changed. Read the authenticator again and retry.");
}

QUrl AuthenticatorSavedSteamAccounts::CommunityRoot() const
{
    QUrl root = services_->Hosts.Community;
    root.setPath(QStringLiteral("/"));
    return root;
}

std::string AuthenticatorSavedSteamAccounts::NewSessionId()
{
    return QString::fromStdString(Veyra::SteamClient::Models::GetRandomHexNumber(24)).toLower().toStdString();
}

std::shared_ptr<Veyra::Common::CookieJar>
AuthenticatorSavedSteamAccounts::CreateAccessCookies(const std::string& steamIdText, const std::string& accessToken,
                                                     const std::string& sessionId) const
{
    auto jar = std::make_shared<Veyra::Common::CookieJar>();
    const bool secure = CommunityRoot().scheme() == QLatin1String("https");
    const std::string login =
        QUrl::toPercentEncoding(QString::fromStdString(steamIdText + "||" + accessToken)).toStdString();
    for (const std::string& domain : {CommunityRoot().host().toStdString(), ParentDomain(services_->Hosts.Store)}) {
        Veyra::Common::Cookie loginCookie("steamLoginSecure", login);
        loginCookie.SetPath("/");
        loginCookie.SetDomain(domain);
        loginCookie.SetSecure(secure);
        loginCookie.SetHttpOnly(true);
        jar->Add(std::move(loginCookie));
        Veyra::Common::Cookie session("sessionid", sessionId);
        session.SetPath("/");
        session.SetDomain(domain);
        session.SetSecure(secure);
        jar->Add(std::move(session));
    }
    return jar;
}

std::shared_ptr<Veyra::Common::HttpClient>
AuthenticatorSavedSteamAccounts::CreateWebClient(std::shared_ptr<Veyra::Common::CookieJar> jar) const
{
    std::shared_ptr<Veyra::Common::HttpMessageHandler> handler;
    if (services_->MakeHandler) {
        handler = services_->MakeHandler(jar);
    } else {
        Veyra::Common::CurlHttpHandlerOptions options;
        options.CookieContainer = std::move(jar);
        options.AllowAutoRedirect = false;
        handler = std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(options));
    }
    auto client = std::make_shared<Veyra::Common::HttpClient>(std::move(handler));
    client->SetTimeout(std::chrono::seconds(30));
    return client;
}

QCoro::Task<bool> AuthenticatorSavedSteamAccounts::VerifyCommunityAsync(Veyra::Common::HttpClient& client,
                                                                        std::string steamIdText,
                                                                        CancellationToken cancellation) const
{
    QUrl probe = CommunityRoot();
    probe.setPath(QStringLiteral("/my/"));
    const auto response = co_await client.GetAsync(probe, cancellation);
    cancellation.ThrowIfCancellationRequested();
    const auto location = response->Headers.Value("Location");
    if (response->StatusCode < 300 || response->StatusCode > 399 || !location)
        co_return false;
    const QUrl target(QString::fromUtf8(*location));
    QString path;
    if (target.isRelative()) {
        path = QString::fromUtf8(*location);
    } else {
        const QUrl root = CommunityRoot();
        if (target.scheme() != root.scheme() || target.host().compare(root.host(), Qt::CaseInsensitive) != 0 ||
            EffectivePort(target) != EffectivePort(root))
            co_return false;
        path = target.path(QUrl::FullyEncoded);
    }
    const QString id = QString::fromStdString(steamIdText);
    co_return path.startsWith(QLatin1String("/id/"), Qt::CaseInsensitive) || path == QLatin1String("/profiles/") + id ||
        path.startsWith(QLatin1String("/profiles/") + id + QLatin1Char('/'));
}

QCoro::Task<std::string> AuthenticatorSavedSteamAccounts::RenewBrowserSessionAsync(
    Veyra::Common::HttpClient& client, const Veyra::Common::CookieJar& jar, std::uint64_t steamId64,
    std::string steamIdText, std::string refreshToken, std::string sessionId, CancellationToken cancellation) const
{
    const QUrl root = CommunityRoot();
    QUrl finalize = services_->Hosts.Login;
    finalize.setPath(QStringLiteral("/jwt/finalizelogin"));
    auto request = std::make_shared<Veyra::Common::HttpRequestMessage>("POST", finalize);
    request->Headers.Set("Content-Type", "application/x-www-form-urlencoded");
    request->Headers.Set("Origin", root.toString(QUrl::RemovePath | QUrl::StripTrailingSlash).toUtf8());
    request->Headers.Set("Referer", root.toString().toUtf8());
    request->Content = FormBody({{QStringLiteral("nonce"), QString::fromStdString(refreshToken)},
                                 {QStringLiteral("sessionid"), QString::fromStdString(sessionId)},
                                 {QStringLiteral("redir"), root.toString() + QStringLiteral("login/home/?goto=")}});
    const auto answer = co_await client.SendAsync(request, cancellation);
    if (!answer->IsSuccessStatusCode())
        FailSessionExpired();
    const auto status = Veyra::SteamClient::Models::FinalizeLoginStatus::FromJson(answer->Content.toStdString());
    if (!status || status->SteamId != steamIdText)
        FailNotAccepted();
    QUrl setToken = root;
    setToken.setPath(QStringLiteral("/login/settoken"));
    const Veyra::SteamClient::Models::TransferInfoParams* params = nullptr;
    if (status->TransferInfo) {
        for (const auto& transfer : *status->TransferInfo) {
            if (!transfer.Url)
                continue;
            const QUrl url(QString::fromStdString(*transfer.Url), QUrl::StrictMode);
            if (!url.isValid() || url.isRelative() || !url.userInfo().isEmpty() || url.hasFragment() ||
                !SameAddress(url, setToken))
                continue;
            if (transfer.Params)
                params = &*transfer.Params;
            break;
        }
    }
    if (!params || BlankSavedText(params->Nonce) || BlankSavedText(params->Auth))
        FailNotAccepted();
    auto second = std::make_shared<Veyra::Common::HttpRequestMessage>("POST", setToken);
    second->Headers.Set("Content-Type", "application/x-www-form-urlencoded");
    second->Content = FormBody({{QStringLiteral("nonce"), QString::fromStdString(*params->Nonce)},
                                {QStringLiteral("auth"), QString::fromStdString(*params->Auth)},
                                {QStringLiteral("steamID"), QString::fromStdString(steamIdText)}});
    const auto set = co_await client.SendAsync(second, cancellation);
    std::optional<std::string> value;
    for (const auto& cookie : jar.GetCookies(root, Veyra::Common::DateTime::UtcNow()))
        if (cookie.Name() == "steamLoginSecure")
            value = QUrl::fromPercentEncoding(QByteArray::fromStdString(cookie.Value())).toStdString();
    const std::string prefix = steamIdText + "||";
    if (!set->IsSuccessStatusCode() || !value || !value->starts_with(prefix))
        FailNotAccepted();
    std::string token = value->substr(prefix.size());
    if (!GetUsableTokenPlatform(token, steamId64, false).Usable)
        FailSessionExpired();
    co_return token;
}

QCoro::Task<std::shared_ptr<WebSession>>
AuthenticatorSavedSteamAccounts::CreateWebSessionAsync(std::uint64_t steamId64, std::optional<std::string> accessToken,
                                                       std::optional<std::string> refreshToken,
                                                       CancellationToken cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    auto access = GetUsableTokenPlatform(accessToken, steamId64, false);
    const auto refresh = GetUsableTokenPlatform(refreshToken, steamId64, true);
    if (!access.Usable) {
        if (!refresh.Usable)
            FailSaved(u"L10nAuthIdle_Text077",
                      u"The Trade Confirmations session has expired. Sign in to Trade Confirmations "
                      u"again in the Authenticator plugin.");
        if (refresh.Platform == SteamTokenPlatform::Mobile) {
            auto renewed = co_await services_->Accounts->RefreshAccessToken(steamId64, *refreshToken);
            cancellation.ThrowIfCancellationRequested();
            access = GetUsableTokenPlatform(renewed, steamId64, false);
            if (!access.Usable || access.Platform != SteamTokenPlatform::Mobile)
                FailSessionExpired();
            accessToken = std::move(renewed);
        }
    }
    const std::string steamIdText = std::to_string(steamId64);
    const std::string sessionId = NewSessionId();
    if (access.Usable) {
        auto jar = CreateAccessCookies(steamIdText, *accessToken, sessionId);
        auto client = CreateWebClient(jar);
        const bool accepted = co_await VerifyCommunityAsync(*client, steamIdText, cancellation);
        client->Dispose();
        if (accepted) {
            auto session = std::make_shared<WebSession>();
            session->SteamId = steamIdText;
            session->AccessToken = *accessToken;
            session->CookieContainer = jar;
            co_return session;
        }
    }
    const bool mobileAccess = access.Usable && access.Platform == SteamTokenPlatform::Mobile;
    if (!refresh.Usable || refresh.Platform != SteamTokenPlatform::Browser || mobileAccess)
        FailNotAccepted();
    auto jar = std::make_shared<Veyra::Common::CookieJar>();
    Veyra::Common::Cookie session("sessionid", sessionId);
    session.SetPath("/");
    session.SetDomain(CommunityRoot().host().toStdString());
    session.SetSecure(CommunityRoot().scheme() == QLatin1String("https"));
    jar->Add(std::move(session));
    auto client = CreateWebClient(jar);
    std::string renewed;
    try {
        renewed = co_await RenewBrowserSessionAsync(*client, *jar, steamId64, steamIdText, *refreshToken, sessionId,
                                                    cancellation);
        if (!co_await VerifyCommunityAsync(*client, steamIdText, cancellation))
            FailNotAccepted();
    } catch (...) {
        client->Dispose();
        throw;
    }
    client->Dispose();
    auto web = std::make_shared<WebSession>();
    web->SteamId = steamIdText;
    web->AccessToken = renewed;
    web->CookieContainer = CreateAccessCookies(steamIdText, renewed, sessionId);
    co_return web;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
