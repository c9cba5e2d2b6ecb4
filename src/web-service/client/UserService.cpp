// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/UserService.h"

#include "web-service/client/CurrentInstance.h"

#include "common/core/phonenumber/PhoneNumberHelper.h"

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
    CurrentInstance<UserService>::Clear(this);
}

UserService* UserService::Current()
{
    return CurrentInstance<UserService>::Get();
}

void UserService::SetCurrent(UserService* service)
{
    CurrentInstance<UserService>::Set(service);
}

QString UserService::NickName() const
{
    return user_ ? QString::fromStdString(user_->NickName.value_or(std::string())) : QString();
}

void UserService::ClearUser()
{
    ++userGeneration_;
    currentSteamUser_.reset();
    SetAvatar(QByteArray());
    if (user_) {
        user_.reset();
        Q_EMIT UserChanged();
    }
}

void UserService::SetAvatar(QByteArray avatar)
{
    if (avatar_ != avatar) {
        avatar_ = std::move(avatar);
        Q_EMIT AvatarPathChanged();
    }
}

QCoro::Task<void> UserService::RefreshUserAvatarAsync()
{
    if (!user_) {
        SetAvatar(QByteArray());
        co_return;
    }
    const std::uint64_t generation = userGeneration_;
    QPointer<UserService> self(this);
    const std::optional<AvatarUrlMap> urls = user_->AvatarUrl;
    if (!urls || urls->empty()) {
        const bool steam = co_await RefreshSteamUserAvatarAsync();
        if (self && !steam && generation == self->userGeneration_) {
            self->SetAvatar(QByteArray());
        }
        co_return;
    }
    for (const ExternalLoginChannel channel : {ExternalLoginChannel::Steam, ExternalLoginChannel::QQ,
                                               ExternalLoginChannel::Apple, ExternalLoginChannel::Microsoft}) {
        const auto entry = urls->find(channel);
        if (entry == urls->end()) {
            if (channel == ExternalLoginChannel::Steam) {
                const bool steam = co_await RefreshSteamUserAvatarAsync();
                if (!self || generation != self->userGeneration_) {
                    co_return;
                }
                if (steam) {
                    co_return;
                }
            }
            continue;
        }
        const QString address = QString::fromStdString(entry->second.value_or(std::string())).trimmed();
        if (address.isEmpty()) {
            co_return; // the channel has an entry without an address: the avatar stays
        }
        std::optional<QByteArray> image;
        if (options_.LoadImage) {
            image = co_await options_.LoadImage(QUrl(address));
        }
        if (self && generation == self->userGeneration_) {
            self->SetAvatar(image.value_or(QByteArray()));
        }
        co_return;
    }
    SetAvatar(QByteArray());
}

QCoro::Task<bool> UserService::RefreshSteamUserAvatarAsync()
{
    if (!user_ || !user_->SteamAccountId) {
        co_return false;
    }
    const std::uint64_t generation = userGeneration_;
    const std::int64_t steamId = *user_->SteamAccountId;
    QPointer<UserService> self(this);
    currentSteamUser_ = steamId;
    std::optional<QUrl> avatar;
    if (options_.GetSteamAvatar) {
        avatar = co_await options_.GetSteamAvatar(steamId);
    }
    if (!self || generation != self->userGeneration_) {
        co_return true;
    }
    if (avatar && avatar->isValid() && self->options_.LoadImage) {
        const std::optional<QByteArray> image = co_await self->options_.LoadImage(*avatar);
        if (self && image && generation == self->userGeneration_) {
            self->SetAvatar(*image);
        }
    }
    co_return true;
}

void UserService::ShowWindow()
{
    [](QPointer<UserService> self) -> QCoro::Task<void> {
        if (self) {
            co_await self->ShowWindowAsync();
        }
    }(QPointer<UserService>(this));
}

QCoro::Task<void> UserService::ShowWindowAsync()
{
    const std::optional<CurrentUser> user = co_await users_.GetCurrentUserAsync(true);
    if (user && user->ExplicitHasValue()) {
        co_return;
    }
    if (options_.ShowSignInWindow) {
        co_await options_.ShowSignInWindow();
    }
}

void UserService::SignOut()
{
    [](QPointer<UserService> self) -> QCoro::Task<void> {
        if (self) {
            co_await self->SignOutConfirmedAsync();
        }
    }(QPointer<UserService>(this));
}

QCoro::Task<void> UserService::SignOutConfirmedAsync()
{
    if (!user_) {
        co_return;
    }
    QPointer<UserService> self(this);
    bool confirmed = true;
    if (options_.ConfirmSignOut) {
        const bool answer = co_await options_.ConfirmSignOut();
        confirmed = answer;
    }
    if (!confirmed || !self) {
        co_return;
    }
    co_await self->SignOutAsync(true);
}

QCoro::Task<void> UserService::BindAccountAfterUpdateAsync(ExternalLoginChannel channel,
                                                           LoginOrRegisterResponse response)
{
    std::optional<IdentityUserInfoDTO> stored = co_await users_.GetCurrentUserInfoAsync();
    const bool known = channel == ExternalLoginChannel::Steam || channel == ExternalLoginChannel::Microsoft ||
                       channel == ExternalLoginChannel::QQ || channel == ExternalLoginChannel::Apple;
    if (!stored || !known) {
        co_return;
    }
    const std::optional<IdentityUserInfoDTO>& linked = response.User;
    switch (channel) {
    case ExternalLoginChannel::Steam:
        stored->SteamAccountId = linked ? linked->SteamAccountId : std::nullopt;
        break;
    case ExternalLoginChannel::Microsoft:
        stored->MicrosoftAccountEmail = linked ? linked->MicrosoftAccountEmail : std::nullopt;
        break;
    case ExternalLoginChannel::QQ:
        stored->QQNickName = linked ? linked->QQNickName : std::nullopt;
        if (stored->NickName.value_or(std::string()).empty()) {
            stored->NickName = stored->QQNickName.value_or(std::string());
        }
        break;
    case ExternalLoginChannel::Apple:
        stored->AppleAccountEmail = linked ? linked->AppleAccountEmail : std::nullopt;
        break;
    default:
        break;
    }
    if (linked) {
        if (!linked->NickName.value_or(std::string()).empty() && stored->NickName.value_or(std::string()).empty()) {
            stored->NickName = linked->NickName;
        }
        if (linked->Gender != Gender::Unknown && linked->Gender != stored->Gender) {
            stored->Gender = linked->Gender;
        }
        if (linked->AvatarUrl) {
            if (const auto entry = linked->AvatarUrl->find(channel); entry != linked->AvatarUrl->end()) {
                if (!stored->AvatarUrl) {
                    stored->AvatarUrl = AvatarUrlMap();
                }
                (*stored->AvatarUrl)[channel] = entry->second;
            }
        }
    }
    co_await users_.SetCurrentUserInfoAsync(stored, true);
    co_await RefreshUserAsync(std::move(stored), true);
}

void UserService::openAuthOfficial(const QString& address)
{
    [](QPointer<UserService> self, QString target) -> QCoro::Task<void> {
        if (self) {
            const QUrl opened = co_await self->OpenAuthUrl(std::move(target), Site::Official);
            Q_UNUSED(opened);
        }
    }(QPointer<UserService>(this), address);
}

void UserService::openAuthShop(const QString& address)
{
    [](QPointer<UserService> self, QString target) -> QCoro::Task<void> {
        if (self) {
            const QUrl opened = co_await self->OpenAuthUrl(std::move(target), Site::Shop);
            Q_UNUSED(opened);
        }
    }(QPointer<UserService>(this), address);
}

QCoro::Task<std::optional<IdentityUserInfoDTO>> UserService::LoadedUserAsync()
{
    if (user_) {
        std::optional<IdentityUserInfoDTO> shown = user_;
        co_return shown;
    }
    std::optional<IdentityUserInfoDTO> stored = co_await users_.GetCurrentUserInfoAsync();
    co_return stored;
}

QCoro::Task<void> UserService::RefreshUserAsync(bool refreshPhone)
{
    std::optional<IdentityUserInfoDTO> user = co_await users_.GetCurrentUserInfoAsync();
    co_await RefreshUserAsync(std::move(user), refreshPhone);
}

QCoro::Task<void> UserService::RefreshUserAsync(std::optional<IdentityUserInfoDTO> user, bool refreshPhone)
{
    ++userGeneration_;
    user_ = std::move(user);
    if (!user_) {
        currentSteamUser_.reset();
    }
    Q_EMIT UserChanged();
    QPointer<UserService> self(this);
    if (refreshPhone) {
        const std::optional<CurrentUser> current = co_await users_.GetCurrentUserAsync(true);
        if (!self) {
            co_return;
        }
        self->RefreshCurrentUser(current);
    }
    co_await self->RefreshUserAvatarAsync();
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
    const Site site = IsOnSite(QUrl(address, QUrl::StrictMode), options_.ShopSite) ? Site::Shop : Site::Official;
    co_return co_await OpenAuthUrl(std::move(address), site);
}

QCoro::Task<QUrl> UserService::OpenAuthUrl(QString address, Site site)
{
    const QUrl target(address, QUrl::StrictMode);
    QUrl open = target;
    const Common::DateTimeOffset now = options_.Now();
    if (site == Site::Shop && IsOnSite(target, options_.ShopSite)) {
        const std::optional<Common::JWTEntity> token = co_await users_.GetShopAuthTokenAsync();
        if (token && token->AccessToken && token->ExpiresIn.UtcTicks() > now.UtcTicks()) {
            const double seconds = static_cast<double>(token->ExpiresIn.UtcTicks() - now.UtcTicks()) / 10'000'000.0;
            open = QUrl(UserServiceSiteBase(options_.ShopSite) + QStringLiteral("/oauth/verifier?tk=") +
                            QString::fromLatin1(UserServiceEncoded(QString::fromStdString(*token->AccessToken))) +
                            QStringLiteral("&t=") + QString::number(seconds) + QStringLiteral("&to=") +
                            QString::fromLatin1(UserServiceEncoded(address)),
                        QUrl::StrictMode);
        }
    } else if (site == Site::Official && IsOnSite(target, options_.OfficialSite)) {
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
