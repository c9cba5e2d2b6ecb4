// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/AccountMenu.h"

#include "shell/shell/AccountAvatar.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/TaskExtensions.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/client/INoticeService.h"
#include "web-service/client/UserService.h"
#include "web-service/client/WebServiceSettings.h"

#include <QVariantMap>

namespace Veyra::Zentrix::Client {

namespace {
// Supplies the title bar's account menu and unread badge from a set of callbacks, so the view
// model keeps no user data of its own. FromContainer fills those callbacks from the container's
// services, and each read of a property asks them anew. Entries builds maps whose action names
// come back through activate when an entry is clicked. The view therefore rereads the user's data
// only when UserChanged is emitted from outside, while changes of the notice count arrive through
// a subscription made in the constructor.
QString Text(const char16_t* key)
{
    return Resources::Strings::GetString(key).value_or(QString());
}

// Sets the same five keys for each kind of entry, so a reader of the map finds them even on a
// separator. The sponsor text starts empty and is replaced for a sponsor's header.
QVariantMap MenuEntry(const char* kind, const QString& text = {}, const char* action = "", bool critical = false)
{
    return {{QStringLiteral("kind"), QString::fromUtf8(kind)},
            {QStringLiteral("text"), text},
            {QStringLiteral("action"), QString::fromUtf8(action)},
            {QStringLiteral("critical"), critical},
            {QStringLiteral("sponsor"), QString()}};
}
} // namespace

namespace {
// Shares ownership of the service, so the bare pointer that List hands out stays valid at least as
// long as this badge.
class NoticeServiceBadge final : public INoticeBadge
{
public:
    explicit NoticeServiceBadge(std::shared_ptr<WebService::INoticeService> notices) : notices_(std::move(notices)) {}
    int UnreadNotificationsCount() const override { return notices_->UnreadNotificationsCount(); }
    void MarkNotificationsHasRead() override { notices_->markNotificationsHasRead(); }
    QObject* List() override { return notices_.get(); }
    std::shared_ptr<void> SubscribeUnreadCount(std::function<void()> changed) override
    {
        // The service is both sender and context object: the callback runs on the service's
        // thread, and the connection ends with the service.
        const QMetaObject::Connection connection =
            QObject::connect(notices_.get(), &WebService::INoticeService::UnreadNotificationsCountChanged,
                             notices_.get(), [changed = std::move(changed)] { changed(); });
        // A shared_ptr runs its deleter even for a null pointer, so releasing the last copy
        // disconnects. The token itself compares equal to null and cannot be tested to see whether
        // a subscription exists.
        return std::shared_ptr<void>(nullptr, [connection](void*) { QObject::disconnect(connection); });
    }

private:
    std::shared_ptr<WebService::INoticeService> notices_;
};
} // namespace

std::shared_ptr<INoticeBadge> MakeNoticeBadge(std::shared_ptr<WebService::INoticeService> notices)
{
    return notices ? std::make_shared<NoticeServiceBadge>(std::move(notices)) : nullptr;
}

AccountMenuViewModel::AccountMenuViewModel(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources))
{
    if (sources_.Notices) {
        // The callback captures this, so the token must not outlive the view model. As the last
        // member it is destroyed first, while sources_ still holds the badge.
        noticesSubscription_ = sources_.Notices->SubscribeUnreadCount([this] { emit NoticesChanged(); });
    }
}

AccountMenuViewModel::~AccountMenuViewModel() = default;

bool AccountMenuViewModel::IsSignedIn() const
{
    // An unset callback counts as signed out.
    return sources_.IsSignedIn && sources_.IsSignedIn();
}

QString AccountMenuViewModel::AvatarPath() const
{
    // The source is asked also while nobody is signed in, so that it can let go of a picture.
    const QString path = sources_.AvatarPath ? sources_.AvatarPath() : QString();
    return IsSignedIn() ? path : QString();
}

// With the account centre a signed-in user gets seven entries: header, separator, three pages,
// separator, sign-out. Without it there are three: header, separator, sign-out.
QVariantList AccountMenuViewModel::Entries() const
{
    if (!IsSignedIn()) {
        // Only the header, which signs in.
        return {MenuEntry("header", Text(u"User_UnLogin"), "signIn")};
    }
    // This header has an empty action, so activate does nothing for it.
    QVariantMap header = MenuEntry("header", sources_.NickName ? sources_.NickName() : QString());
    if (sources_.IsSponsor && sources_.IsSponsor()) {
        header.insert(QStringLiteral("sponsor"), QString(QString::fromUtf8("❤️") + Text(u"User_Sponsor")));
    }
    QVariantList entries{header, MenuEntry("separator")};
    // The account centre's pages need the maker's site; without one they are left out.
    if (sources_.OpenAccountCentre) {
        entries << MenuEntry("item", Text(u"PersonalCenter"), "center")
                << MenuEntry("item", Text(u"BindThirdPartyAccount"), "bind")
                << MenuEntry("item", Text(u"PersonalSafe"), "safe") << MenuEntry("separator");
    }
    entries << MenuEntry("item", Text(u"SignOut"), "signOut", true);
    return entries;
}

bool AccountMenuViewModel::HasUnreadNotices() const
{
    return sources_.Notices && sources_.Notices->UnreadNotificationsCount() != 0;
}

QObject* AccountMenuViewModel::Notices() const
{
    return sources_.Notices ? sources_.Notices->List() : nullptr;
}

void AccountMenuViewModel::activate(const QString& action)
{
    // Asked again at the click, because the entries on show may have been built before the user
    // changed.
    const bool signedIn = IsSignedIn();
    if (action == u"signIn") {
        if (!signedIn && sources_.ShowSignIn) {
            sources_.ShowSignIn();
        }
        return;
    }
    if (!signedIn) {
        return;
    }
    if (action == u"signOut") {
        if (sources_.SignOut) {
            sources_.SignOut();
        }
        return;
    }
    // The names must match the actions that Entries gives out: "bind", for example, opens
    // "/account/center/bind". An unknown name matches no row and is ignored.
    static const std::pair<const char16_t*, const char*> pages[] = {
        {u"center", "/account/center/info"}, {u"bind", "/account/center/bind"}, {u"safe", "/account/center/safe"}};
    for (const auto& [name, path] : pages) {
        if (action == name && sources_.OpenAccountCentre) {
            sources_.OpenAccountCentre(QString::fromUtf8(path));
        }
    }
}

AccountMenuViewModel::Sources AccountMenuViewModel::FromContainer(std::function<void()> showSignIn)
{
    Sources sources;
    sources.ShowSignIn = std::move(showSignIn);
    // A badge registered in the container wins; otherwise one is made over the notice service, and
    // without that service Notices stays null.
    sources.Notices = Veyra::Common::Ioc::Get_Nullable<INoticeBadge>();
    if (!sources.Notices) {
        sources.Notices = MakeNoticeBadge(Veyra::Common::Ioc::Get_Nullable<WebService::INoticeService>());
    }
    // Held weakly, so the menu does not keep the user service alive. Each callback locks it when
    // called, and a service that is gone reads as signed out with an empty name.
    const std::weak_ptr<WebService::UserService> users = Veyra::Common::Ioc::Get_Nullable<WebService::UserService>();
    sources.IsSignedIn = [users] {
        const auto user = users.lock();
        return user && user->IsAuthenticated();
    };
    sources.NickName = [users] {
        const auto user = users.lock();
        return user ? user->NickName() : QString();
    };
    sources.IsSponsor = [users] {
        const auto user = users.lock();
        return user && user->User() && static_cast<int>(user->User()->UserType) == 2;
    };
    // The picture's bytes are shown from a file under the cache root.
    const auto avatar = std::make_shared<AccountAvatarFile>(AccountAvatarFile::DefaultFolder());
    // The copies of this callback share one avatar file object. While nobody is signed in it is
    // given empty bytes instead of the user's picture.
    sources.AvatarPath = [users, avatar] {
        const auto user = users.lock();
        return avatar->PathFor(user && user->IsAuthenticated() ? user->AvatarPath() : QByteArray());
    };
    // Signing out asks the user first.
    sources.SignOut = [users] {
        if (const auto user = users.lock()) {
            user->SignOut();
        }
    };
    // The account centre lies on the maker's site, opened signed in.
    const QString site = WebServiceSettings::OfficialSiteUrl().Value().value_or(QString()).trimmed();
    QUrl siteUrl(site);
    if (!site.isEmpty() && siteUrl.isValid() && !siteUrl.isRelative()) {
        sources.OpenAccountCentre = [users, siteUrl](const QString& path) {
            if (const auto user = users.lock()) {
                // The page paths start with a slash, so resolving keeps the site's scheme and host
                // but replaces any path the setting has.
                user->openAuthOfficial(siteUrl.resolved(QUrl(path)).toString());
            }
        };
    }
    return sources;
}

void AccountMenuViewModel::markNoticesRead()
{
    // No signal is emitted here: the badge changes when the service reports the new count through
    // the subscription.
    if (sources_.Notices) {
        sources_.Notices->MarkNotificationsHasRead();
    }
}

} // namespace Veyra::Zentrix::Client
