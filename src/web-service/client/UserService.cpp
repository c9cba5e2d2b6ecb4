// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/UserService.h"

#include "phonenumber/PhoneNumberHelper.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace Veyra::Zentrix::WebService {

namespace {

QByteArray UserServiceEncoded(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

std::int64_t UserServiceUnixMilliseconds(const Common::DateTimeOffset& value)
{
    return (value.UtcTicks() - Common::DateTime::UnixEpochTicks) / 10'000;
}

// RFC 1123: "Tue, 10 Jun 2025 12:00:00 GMT".
QString UserServiceRfc1123(const Common::DateTimeOffset& value)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(UserServiceUnixMilliseconds(value), Qt::UTC);
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" GMT");
}

QString UserServiceSiteBase(const QUrl& site)
{
    QString base = site.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

} // namespace

UserService::UserService(MicroServiceClient& client, UserManager& users, Options options, QObject* parent)
    : QObject(parent), client_(client), users_(users), options_(std::move(options))
{
    if (!options_.Now) {
        options_.Now = [] { return Common::DateTimeOffset::Now(); };
    }
    QPointer<UserService> self(this);
    signOutHandler_ = users_.AddOnSignOut([self] {
        if (self) {
            self->ClearUser();
        }
    });
}

UserService::~UserService()
{
    users_.RemoveOnSignOut(signOutHandler_);
}

QString UserService::NickName() const
{
    return user_ ? QString::fromStdString(user_->NickName.value_or(std::string())) : QString();
}

void UserService::ClearUser()
{
    if (user_) {
        user_.reset();
        Q_EMIT UserChanged();
    }
}

QCoro::Task<void> UserService::RefreshUserAsync(bool refreshPhone)
{
    std::optional<IdentityUserInfoDTO> user = co_await users_.GetCurrentUserInfoAsync();
    co_await RefreshUserAsync(std::move(user), refreshPhone);
}

QCoro::Task<void> UserService::RefreshUserAsync(std::optional<IdentityUserInfoDTO> user, bool refreshPhone)
{
    user_ = std::move(user);
    Q_EMIT UserChanged();
    if (refreshPhone) {
        const std::optional<CurrentUser> current = co_await users_.GetCurrentUserAsync(true);
        RefreshCurrentUser(current);
    }
}

QCoro::Task<void> UserService::SaveUserAsync(IdentityUserInfoDTO user)
{
    co_await users_.SetCurrentUserInfoAsync(user, true);
    co_await RefreshUserAsync(std::move(user), false);
}

QCoro::Task<void> UserService::SignOutAsync(bool tellService, std::optional<QString> message)
{
    if (tellService) {
        // Named results: gcc 12 mishandles a co_await inside a condition or a discarded one.
        const std::optional<Common::JWTEntity> token = co_await users_.GetAuthTokenAsync();
        if (token) {
            // The answer does not matter: the user asked to leave, and credentials that the
            // service still honours are exactly what must not stay on this machine.
            const ApiRsp<> answer = co_await client_.SignOut();
            Q_UNUSED(answer);
        }
    }
    co_await users_.SignOutAsync();
    co_await RefreshUserAsync(std::nullopt, true);
    if (message && options_.ShowErrorToast) {
        options_.ShowErrorToast(*message);
    }
}

QCoro::Task<void> UserService::RefreshShopTokenAsync(bool refresh)
{
    if (!refresh) {
        co_return;
    }
    std::optional<CurrentUser> user = co_await users_.GetCurrentUserAsync(true);
    if (!user) {
        co_return;
    }
    const ApiRsp<Common::JWTEntity> rsp = co_await client_.GetShopUserTokenAsync();
    if (!rsp.IsSuccess() || !rsp.Content) {
        co_return;
    }
    // Written into the newest record: a sign-out or another write while the token was fetched
    // wins over the copy taken before.
    std::optional<CurrentUser> latest = co_await users_.GetCurrentUserAsync(true);
    if (!latest || latest->UserId != user->UserId) {
        co_return;
    }
    latest->ShopAuthToken = *rsp.Content;
    co_await users_.SetCurrentUserAsync(std::move(latest));
}

bool UserService::IsOnSite(const QUrl& address, const QUrl& site)
{
    if (!address.isValid() || !site.isValid() || site.host().isEmpty()) {
        return false;
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        return false;
    }
    const QString host = address.host().toLower();
    const QString siteHost = site.host().toLower();
    return host == siteHost || host.endsWith(QLatin1Char('.') + siteHost);
}

QCoro::Task<QUrl> UserService::OpenAuthUrl(QString address)
{
    const QUrl target(address, QUrl::StrictMode);
    QUrl open = target;
    const Common::DateTimeOffset now = options_.Now();
    if (IsOnSite(target, options_.ShopSite)) {
        const std::optional<Common::JWTEntity> token = co_await users_.GetShopAuthTokenAsync();
        if (token && token->AccessToken && token->ExpiresIn.UtcTicks() > now.UtcTicks()) {
            const double seconds = static_cast<double>(token->ExpiresIn.UtcTicks() - now.UtcTicks()) / 10'000'000.0;
            open = QUrl(UserServiceSiteBase(options_.ShopSite) + QStringLiteral("/oauth/verifier?tk=") +
                            QString::fromLatin1(UserServiceEncoded(QString::fromStdString(*token->AccessToken))) +
                            QStringLiteral("&t=") + QString::number(seconds) + QStringLiteral("&to=") +
                            QString::fromLatin1(UserServiceEncoded(address)),
                        QUrl::StrictMode);
        }
    } else if (IsOnSite(target, options_.OfficialSite)) {
        const std::optional<Common::JWTEntity> token = co_await users_.GetAuthTokenAsync();
        if (token && token->AccessToken && token->ExpiresIn.UtcTicks() > now.UtcTicks()) {
            open = QUrl(UserServiceSiteBase(options_.OfficialSite) + QStringLiteral("/account/login?tk=") +
                            QString::fromLatin1(UserServiceEncoded(QString::fromStdString(*token->AccessToken))) +
                            QStringLiteral("&t=") +
                            QString::fromLatin1(UserServiceEncoded(UserServiceRfc1123(token->ExpiresIn))) +
                            QStringLiteral("&redirectUrl=") + QString::fromLatin1(UserServiceEncoded(address)),
                        QUrl::StrictMode);
        }
    }
    if (options_.OpenBrowser) {
        options_.OpenBrowser(open);
    }
    co_return open;
}

QString UserService::GetCurrentUserPhoneNumber(const std::optional<CurrentUser>& user, bool showWhole) const
{
    const QString number = user && user->PhoneNumber ? QString::fromStdString(*user->PhoneNumber).trimmed() : QString();
    if (number.isEmpty()) {
        return options_.UnboundText;
    }
    return showWhole ? QString::fromStdString(*user->PhoneNumber)
                     : Common::PhoneNumberHelper::ToStringHideMiddleFour(QString::fromStdString(*user->PhoneNumber));
}

void UserService::RefreshCurrentUser(const std::optional<CurrentUser>& user)
{
    phoneNumber_ = GetCurrentUserPhoneNumber(user, false);
    hasPhoneNumber_ = user && user->PhoneNumber && !QString::fromStdString(*user->PhoneNumber).trimmed().isEmpty();
    Q_EMIT PhoneNumberChanged();
}

} // namespace Veyra::Zentrix::WebService
