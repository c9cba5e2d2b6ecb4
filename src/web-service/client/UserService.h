// SPDX-License-Identifier: GPL-3.0-or-later
// The observable face of the user signed in to the web service: the profile, whether someone is
// signed in, the masked phone number; signing out, the shop site's token, and opening pages of
// the maker's sites signed in. Everything shown is read from the user store; nothing is kept here
// beyond it.
//
// Sign-out always forgets the local credentials, also when the service cannot be reached or
// refuses: the service is told first when it can be. A signed-in link carries the access token
// only to the configured site's own host (or its subdomains, matched on a dot boundary), only
// while the token is unexpired, and percent-encoded; any other address opens unchanged.
//
// Threads: meant for the thread that owns the object (the UI thread); the store's sign-out
// notification may arrive from the pipeline's coroutines on that same thread.
#pragma once

// The meta-object compiler cannot read the record headers' declaration macros; it needs none of
// their types.
#ifndef Q_MOC_RUN
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/UserManager.h"

#include "common/base/system/DateTimeOffset.h"
#include "web-service/models/AccountRecords.h"
#endif

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::WebService {

class UserService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ IsAuthenticated NOTIFY UserChanged)
    Q_PROPERTY(QString nickName READ NickName NOTIFY UserChanged)
    Q_PROPERTY(QString phoneNumber READ PhoneNumber NOTIFY PhoneNumberChanged)
    Q_PROPERTY(bool hasPhoneNumber READ HasPhoneNumber NOTIFY PhoneNumberChanged)
    Q_PROPERTY(QByteArray avatar READ AvatarPath NOTIFY AvatarPathChanged)

public:
    enum class Site { Official = 0, Shop = 1 };

    struct Options {
        // The maker's main and shop sites (settings); an empty one gets no signed-in links.
        QUrl OfficialSite;
        QUrl ShopSite;
        // Opens an address in the browser.
        std::function<void(const QUrl&)> OpenBrowser;
        std::function<Common::DateTimeOffset()> Now;
        // The text shown for a missing phone number.
        QString UnboundText = QStringLiteral("Not linked");
        std::function<void(const QString&)> ShowErrorToast;
        // Opens the sign-in window and completes when it has closed (the host's window manager).
        std::function<QCoro::Task<void>()> ShowSignInWindow;
        // Asks the user to confirm the sign-out; true for OK.
        std::function<QCoro::Task<bool>()> ConfirmSignOut;
        // Loads an image by address (none when the load fails).
        std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> LoadImage;
        // The full-size avatar address of a Steam user by its 64-bit id (none when unknown).
        std::function<QCoro::Task<std::optional<QUrl>>(std::int64_t steamId)> GetSteamAvatar;
    };

    UserService(MicroServiceClient& client, UserManager& users, Options options, QObject* parent = nullptr);
    ~UserService() override;

    const std::optional<IdentityUserInfoDTO>& User() const noexcept { return user_; }
    bool IsAuthenticated() const noexcept { return user_.has_value(); }
    QString NickName() const;
    QString PhoneNumber() const { return phoneNumber_; }
    bool HasPhoneNumber() const noexcept { return hasPhoneNumber_; }

    // The instance the host registered (none before that or after it is gone).
    static UserService* Current();
    static void SetCurrent(UserService* service);

    // The avatar image to show (empty for none), and the Steam user id it came from when the
    // profile's Steam account supplied it.
    const QByteArray& AvatarPath() const noexcept { return avatar_; }
    std::optional<std::int64_t> CurrentSteamUser() const noexcept { return currentSteamUser_; }

    // Fire and forget: opens the sign-in window unless a user with a usable token pair is
    // signed in.
    void ShowWindow();
    QCoro::Task<void> ShowWindowAsync();
    // Fire and forget: after the user confirms, signs out through the service.
    void SignOut();
    QCoro::Task<void> SignOutConfirmedAsync();
    // Merges an external account that was just linked into the stored profile.
    QCoro::Task<void> BindAccountAfterUpdateAsync(ExternalLoginChannel channel, LoginOrRegisterResponse response);
    // Opens `address` signed in on the given site.
    QCoro::Task<QUrl> OpenAuthUrl(QString address, Site site);

    Q_INVOKABLE void showWindow() { ShowWindow(); }
    Q_INVOKABLE void signOut() { SignOut(); }
    Q_INVOKABLE void openAuthOfficial(const QString& address);
    Q_INVOKABLE void openAuthShop(const QString& address);

    // The signed-in user's profile: the one shown, or, while the start-up load has not finished,
    // the stored one.
    QCoro::Task<std::optional<IdentityUserInfoDTO>> LoadedUserAsync();
    // Shows the store's profile (and, with refreshPhone, its phone number).
    QCoro::Task<void> RefreshUserAsync(bool refreshPhone);
    QCoro::Task<void> RefreshUserAsync(std::optional<IdentityUserInfoDTO> user, bool refreshPhone);
    // Stores the profile (also in the user table) and shows it.
    QCoro::Task<void> SaveUserAsync(IdentityUserInfoDTO user);
    // With tellService the service's sign-out is called first; its failure (unreachable,
    // refused) no longer keeps the local credentials. The message is shown afterwards.
    QCoro::Task<void> SignOutAsync(bool tellService, std::optional<QString> message = std::nullopt);
    // With refresh and a signed-in user: fetches the shop token into the current user; a failed
    // fetch changes nothing.
    QCoro::Task<void> RefreshShopTokenAsync(bool refresh);
    // Opens the address, signed in when it lies on the main or the shop site; returns the
    // address that was opened.
    QCoro::Task<QUrl> OpenAuthUrl(QString address);

    // "Not linked" for no number; the whole number with showWhole; otherwise its middle four
    // digits masked.
    QString GetCurrentUserPhoneNumber(const std::optional<CurrentUser>& user, bool showWhole) const;

    // True when host is the site's host or one of its subdomains (ASCII case ignored).
    static bool IsOnSite(const QUrl& address, const QUrl& site);

Q_SIGNALS:
    void UserChanged();
    void PhoneNumberChanged();
    void AvatarPathChanged();

private:
    void RefreshCurrentUser(const std::optional<CurrentUser>& user);
    void ClearUser();
    void SetAvatar(QByteArray avatar);
    QCoro::Task<void> RefreshUserAvatarAsync();
    QCoro::Task<bool> RefreshSteamUserAvatarAsync();

    MicroServiceClient& client_;
    UserManager& users_;
    Options options_;
    int signOutHandler_ = 0;
    std::optional<IdentityUserInfoDTO> user_;
    QString phoneNumber_;
    bool hasPhoneNumber_ = false;
    QByteArray avatar_;
    std::optional<std::int64_t> currentSteamUser_;
    // Bumped by every change of the shown user: an avatar load that finishes after a newer change
    // does not overwrite it.
    std::uint64_t userGeneration_ = 0;
};

} // namespace Veyra::Zentrix::WebService
