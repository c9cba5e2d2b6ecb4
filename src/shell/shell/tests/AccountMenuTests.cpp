// SPDX-License-Identifier: GPL-3.0-or-later
// The account menu and the notices badge over fake sources: the entries signed out and signed
// in, which actions run in which state, and the badge following the unread count.
#include "shell/shell/AccountAvatar.h"
#include "shell/shell/AccountMenu.h"

#include "web-service/client/NoticeService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

// Drives the account menu, the notice badge and the avatar file through a Sources struct whose
// callbacks mostly read or record into locals of the test. Changing such a local between two calls
// plays the part of a sign-in or a new picture, and the same menu has to answer differently
// afterwards. Menu entries are flattened to "kind:action" strings so that a whole menu compares as
// one list. The badge is tried over a fake first and then over the real notice service, and the
// avatar test works on a temporary folder.
QStringList Actions(const QVariantList& entries)
{
    QStringList actions;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        actions.append(map.value(QStringLiteral("kind")).toString() + QLatin1Char(':') +
                       map.value(QStringLiteral("action")).toString());
    }
    return actions;
}

// Marking read only counts the call and leaves Unread as it is, and a change of Unread announces
// nothing: the test itself calls Changed. That keeps the menu's reaction apart from any behaviour
// of the source.
class FakeNotices final : public INoticeBadge
{
public:
    int Unread = 0;
    int MarkedRead = 0;
    std::function<void()> Changed;
    int UnreadNotificationsCount() const override { return Unread; }
    void MarkNotificationsHasRead() override { ++MarkedRead; }
    std::shared_ptr<void> SubscribeUnreadCount(std::function<void()> changed) override
    {
        Changed = std::move(changed);
        // The token is just a non-null pointer; releasing it does not clear Changed. The end of a
        // subscription is tested over the real service instead.
        return std::make_shared<int>(0);
    }
};

TEST(AccountMenuTest, SignedOutOnlyTheHeaderSignsInSignedInTheAccountEntriesShow)
{
    bool signedIn = false;
    QStringList calls;
    AccountMenuViewModel::Sources sources;
    sources.IsSignedIn = [&signedIn] { return signedIn; };
    sources.NickName = [] { return QStringLiteral("Ada"); };
    sources.IsSponsor = [] { return true; };
    sources.ShowSignIn = [&calls] { calls.append(QStringLiteral("signIn")); };
    sources.SignOut = [&calls] { calls.append(QStringLiteral("signOut")); };
    sources.OpenAccountCentre = [&calls](const QString& path) { calls.append(path); };
    AccountMenuViewModel menu(sources);

    EXPECT_EQ(Actions(menu.Entries()), QStringList{QStringLiteral("header:signIn")});
    // These calls name actions that the signed-out menu does not list, so they show that activate
    // checks the state itself and does not rely on the entries being hidden. Only signIn may reach
    // its callback.
    menu.activate(QStringLiteral("signOut"));
    menu.activate(QStringLiteral("center"));
    menu.activate(QStringLiteral("signIn"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("signIn")});

    // The callback captured this variable by reference, so the existing menu sees the sign-in
    // without being rebuilt.
    signedIn = true;
    calls.clear();
    const QVariantList entries = menu.Entries();
    // "header:" has nothing after the colon because the signed-in header carries no action.
    EXPECT_EQ(Actions(entries),
              (QStringList{QStringLiteral("header:"), QStringLiteral("separator:"), QStringLiteral("item:center"),
                           QStringLiteral("item:bind"), QStringLiteral("item:safe"), QStringLiteral("separator:"),
                           QStringLiteral("item:signOut")}));
    EXPECT_EQ(entries.front().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Ada"));
    EXPECT_TRUE(
        entries.front().toMap().value(QStringLiteral("sponsor")).toString().startsWith(QString::fromUtf8("❤️")));
    EXPECT_TRUE(entries.back().toMap().value(QStringLiteral("critical")).toBool());
    // Five activations give four calls: signIn is ignored while signed in, and the three
    // account-centre actions are recorded by the path they open.
    for (const char* action : {"signIn", "center", "bind", "safe", "signOut"}) {
        menu.activate(QString::fromUtf8(action));
    }
    EXPECT_EQ(calls, (QStringList{QStringLiteral("/account/center/info"), QStringLiteral("/account/center/bind"),
                                  QStringLiteral("/account/center/safe"), QStringLiteral("signOut")}));

    // Without the maker's site the account-centre entries are left out.
    sources.OpenAccountCentre = nullptr;
    AccountMenuViewModel withoutSite(sources);
    // The separator that set off the account-centre items goes with them, so two separators never
    // stand next to each other.
    EXPECT_EQ(Actions(withoutSite.Entries()),
              (QStringList{QStringLiteral("header:"), QStringLiteral("separator:"), QStringLiteral("item:signOut")}));
}

TEST(AccountMenuTest, TheBadgeFollowsTheUnreadCountAndTheButtonMarksThemRead)
{
    auto notices = std::make_shared<FakeNotices>();
    AccountMenuViewModel::Sources sources;
    sources.Notices = notices;
    AccountMenuViewModel menu(sources);
    int changes = 0;
    QObject::connect(&menu, &AccountMenuViewModel::NoticesChanged, [&changes] { ++changes; });
    EXPECT_FALSE(menu.HasUnreadNotices());
    notices->Unread = 3;
    // The menu must have subscribed while it was constructed. The assertion stops the test here,
    // since calling an empty std::function would throw.
    ASSERT_TRUE(notices->Changed);
    notices->Changed();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(menu.HasUnreadNotices());
    menu.markNoticesRead();
    EXPECT_EQ(notices->MarkedRead, 1);

    AccountMenuViewModel none(AccountMenuViewModel::Sources{});
    EXPECT_FALSE(none.HasUnreadNotices());
    none.markNoticesRead(); // nothing to mark, nothing fails
}

// The badge over the real notice service: its unread count, its change notice (until the token
// goes) and marking read.
TEST(AccountMenuTest, TheNoticeServicesBadgeFollowsItsUnreadCount)
{
    EXPECT_EQ(MakeNoticeBadge(nullptr), nullptr);
    WebService::NoticeService::Options options;
    const Veyra::Common::DateTimeOffset lastLook(2026, 12, 20, 0, 0, 0, Veyra::Common::TimeSpan());
    Veyra::Common::DateTimeOffset stored = lastLook;
    // The service reads and writes its last look through this local, which is declared before the
    // service because both callbacks hold a reference to it.
    options.LastLook = [&stored] { return stored; };
    options.SetLastLook = [&stored](const Veyra::Common::DateTimeOffset& value) { stored = value; };
    auto notices = std::make_shared<WebService::NoticeService>(std::move(options));
    const std::shared_ptr<INoticeBadge> badge = MakeNoticeBadge(notices);
    ASSERT_NE(badge, nullptr);
    int changes = 0;
    std::shared_ptr<void> token = badge->SubscribeUnreadCount([&changes] { ++changes; });

    WebService::OfficialMessageItemDTO notice;
    notice.Title = "New";
    // A week later than the last look, which is what makes this notice count as unread.
    notice.PushTime = Veyra::Common::DateTimeOffset(2026, 12, 27, 9, 0, 0, Veyra::Common::TimeSpan());
    WebService::ApiRsp<Veyra::Common::PagedModel<WebService::OfficialMessageItemDTO>> rsp(
        Veyra::Common::PagedModel<WebService::OfficialMessageItemDTO>{});
    rsp.Content->DataSource = {notice};
    notices->ApplyForTesting(rsp);
    EXPECT_EQ(badge->UnreadNotificationsCount(), 1);
    // At least one change is required, not exactly one, so the service may announce an update more
    // than once.
    EXPECT_GE(changes, 1);

    AccountMenuViewModel::Sources sources;
    sources.Notices = badge;
    // Built after the notice arrived, so the menu has to read the current count and cannot depend
    // on having seen the change.
    AccountMenuViewModel menu(sources);
    // The flyout lists the service's notices.
    EXPECT_EQ(menu.Notices(), notices.get());
    EXPECT_EQ(AccountMenuViewModel(AccountMenuViewModel::Sources{}).Notices(), nullptr);
    EXPECT_TRUE(menu.HasUnreadNotices());
    menu.markNoticesRead();
    EXPECT_EQ(badge->UnreadNotificationsCount(), 0);
    EXPECT_FALSE(menu.HasUnreadNotices());

    // Taken after marking read, because that may raise changes of its own. With the token gone,
    // applying the response again must not move the counter.
    const int before = changes;
    token.reset();
    notices->ApplyForTesting(rsp);
    EXPECT_EQ(changes, before);
}

QByteArray Picture(Qt::GlobalColor colour, const char* format)
{
    // The colour and the format together decide the bytes, so two calls that differ in them give
    // pictures that can be told apart.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing avatar fails the comparison with
    // the picture's bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user's picture bytes become the file the menu shows; a newer picture gets a new file and
// the older one goes, so that the view does not keep showing its cached copy.
TEST(AccountMenuTest, TheAvatarBytesBecomeAFileThatANewerPictureReplaces)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("Avatar"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A picture left by an earlier run. The inner scope closes the file, and so flushes it,
        // before the avatar object first uses the folder.
        QFile stale(QDir(folder).filePath(QStringLiteral("earlier.png")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(Picture(Qt::black, "PNG"));
    }
    const QByteArray first = Picture(Qt::red, "PNG");
    const QByteArray second = Picture(Qt::blue, "BMP");

    bool signedIn = true;
    QByteArray held = first;
    AccountAvatarFile avatar(folder);
    AccountMenuViewModel::Sources sources;
    sources.IsSignedIn = [&signedIn] { return signedIn; };
    // Evaluated at each request: it takes whatever `held` contains then, or empty bytes once
    // signed out, which is how signing out reaches the avatar file.
    sources.AvatarPath = [&] { return avatar.PathFor(signedIn ? held : QByteArray()); };
    AccountMenuViewModel menu(sources);
    // Hidden files are listed too, so a leftover under a hidden name would also fail the checks
    // below.
    const auto files = [&folder] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    const QString firstPath = menu.AvatarPath();
    ASSERT_FALSE(firstPath.isEmpty());
    EXPECT_TRUE(firstPath.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(FileBytes(firstPath), first);
    // One comparison covers two things: the new file is there and earlier.png is gone.
    EXPECT_EQ(files(), QStringList{QFileInfo(firstPath).fileName()}) << "earlier pictures are removed";
    EXPECT_EQ(menu.AvatarPath(), firstPath) << "the same bytes keep their file";

    held = second; // the user service took a newer picture
    const QString secondPath = menu.AvatarPath();
    ASSERT_FALSE(secondPath.isEmpty());
    // A different path is essential, since a view that caches by address would go on showing the
    // old picture.
    EXPECT_NE(secondPath, firstPath);
    EXPECT_EQ(FileBytes(secondPath), second);
    EXPECT_EQ(files(), QStringList{QFileInfo(secondPath).fileName()});

    // Bytes that are no picture, and a signed-out menu, show the default avatar and keep no file.
    for (const QByteArray& bytes : {QByteArray("<html>not found</html>"), QByteArray()}) {
        // The first round starts with the second picture's file in place, so it shows that
        // unusable bytes remove it; the second round starts from an empty folder.
        held = bytes;
        EXPECT_TRUE(menu.AvatarPath().isEmpty());
        EXPECT_TRUE(files().isEmpty());
    }
    // Puts a file back first; without it the folder would already be empty and the signed-out
    // check would prove nothing about removal.
    held = first;
    ASSERT_FALSE(menu.AvatarPath().isEmpty());
    signedIn = false;
    EXPECT_TRUE(menu.AvatarPath().isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
} // namespace Veyra::Zentrix::Client
