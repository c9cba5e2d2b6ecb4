// SPDX-License-Identifier: GPL-3.0-or-later
// The title bar's notices button and account button: the unread-notices badge, and the account
// menu - a header (the user's name with the sponsor badge, or "Not logged in" and a click to
// sign in), then, while someone is signed in, the account-centre pages and "Log out". The data
// comes in through Sources: the web service's user and notice services in the program, fakes in
// tests.
//
// Threads: UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::WebService {
class INoticeService;
}

namespace Veyra::Zentrix::Client {

// The notices as the title bar needs them; the web service's notice service provides them.
class INoticeBadge
{
public:
    virtual ~INoticeBadge() = default;
    virtual int UnreadNotificationsCount() const = 0;
    virtual void MarkNotificationsHasRead() = 0;
    // Calls `changed` on the UI thread after each change of the count; the token ends the
    // subscription when released.
    virtual std::shared_ptr<void> SubscribeUnreadCount(std::function<void()> changed) = 0;
    // The notices the flyout lists (an object with the properties "notices" and "count" and the
    // invokable "openNotice"); none: the flyout says there are none.
    virtual QObject* List() { return nullptr; }
};

// The badge over the web service's notices (none without them).
std::shared_ptr<INoticeBadge> MakeNoticeBadge(std::shared_ptr<WebService::INoticeService> notices);

class AccountMenuViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ IsSignedIn NOTIFY UserChanged)
    Q_PROPERTY(QString avatarPath READ AvatarPath NOTIFY UserChanged)
    // One map per entry: kind ("header", "separator", "item"), text, action, critical, sponsor.
    Q_PROPERTY(QVariantList entries READ Entries NOTIFY UserChanged)
    Q_PROPERTY(bool hasUnreadNotices READ HasUnreadNotices NOTIFY NoticesChanged)
    // What the notices flyout lists (INoticeBadge::List).
    Q_PROPERTY(QObject* notices READ Notices CONSTANT)

public:
    struct Sources {
        std::function<bool()> IsSignedIn;
        std::function<QString()> NickName;
        // The user is a sponsor (user type 2).
        std::function<bool()> IsSponsor;
        // A local image file; empty: the default avatar. Asked whenever the menu's picture is read,
        // signed in or not.
        std::function<QString()> AvatarPath;
        std::function<void()> ShowSignIn;
        // Opens a page of the account centre on the maker's site, signed in ("/account/center/…");
        // empty: the menu has no account-centre entries.
        std::function<void(const QString& path)> OpenAccountCentre;
        std::function<void()> SignOut;
        std::shared_ptr<INoticeBadge> Notices;
    };

    explicit AccountMenuViewModel(Sources sources, QObject* parent = nullptr);
    ~AccountMenuViewModel() override;

    bool IsSignedIn() const;
    QString AvatarPath() const;
    QVariantList Entries() const;
    bool HasUnreadNotices() const;
    QObject* Notices() const;

    // Runs an entry's action: "signIn" (only while nobody is signed in), "center", "bind",
    // "safe", "signOut" (only while someone is).
    Q_INVOKABLE void activate(const QString& action);
    // The notices flyout is shown: what it shows counts as read.
    Q_INVOKABLE void markNoticesRead();

    // The sources the program has: the web service's user service and the notice badge when the
    // container holds them; signing in shows the sign-in page.
    static Sources FromContainer(std::function<void()> showSignIn);

    // The owner tells that the signed-in user changed.
    void NotifyUserChanged() { emit UserChanged(); }

signals:
    void UserChanged();
    void NoticesChanged();

private:
    Sources sources_;
    std::shared_ptr<void> noticesSubscription_;
};

} // namespace Veyra::Zentrix::Client
