// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications on a private session bus (its own dbus-daemon) with a small notification server.
#include "host/platform/DesktopNotificationService.h"

#include "AwaitTask.h"
#include "PrivateBus.h"
#include "QtTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

// Tests DesktopNotificationService by letting it talk over a private bus to a scripted
// notification server and then reading the calls that server recorded. The fixture starts the bus,
// puts the server on it and opens a separate client connection, in that order, before a test
// builds its service on that connection. Calls from the service land in notifications_.received,
// answers come from the reply function, and ServerSignal sends events the other way. Delivery is
// asynchronous, so the tests wait with Await or WaitUntil before they look at the record.
class DesktopNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.IsRunning());
        notifications_.reply = [this](const QDBusMessage& message) {
            if (message.member() != QLatin1String("Notify")) {
                return message.createReply();
            }
            // Argument 1 of Notify is the id to replace. A non-zero id is handed back unchanged
            // and 0 draws a new one, so nextId_ moves only when a new notification is made; later
            // tests rely on that.
            const quint32 replaces = message.arguments().value(1).toUInt();
            return message.createReply(QVariant::fromValue(replaces != 0 ? replaces : ++nextId_));
        };
        ASSERT_TRUE(bus_.Serve(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"), &notifications_));
        client_ = std::make_unique<QDBusConnection>(bus_.Connect(QStringLiteral("client")));
        ASSERT_TRUE(client_->isConnected());
    }

    // Declared first and so destroyed last, after the object it serves and the client connection.
    LumoraTest::PrivateBus bus_;
    LumoraTest::ScriptedBusObject notifications_{QStringLiteral("org.freedesktop.Notifications")};
    // Incremented before use, so the first new notification in a test gets 42 and the second 43.
    quint32 nextId_ = 41;
    // Held by pointer because QDBusConnection has no default constructor and the bus must be
    // running before it can connect.
    std::unique_ptr<QDBusConnection> client_;
};

TEST_F(DesktopNotificationTest, NotificationReachesTheServerAndReplacesItsPredecessor)
{
    DesktopNotificationService service(*client_);
    const quint32 first = Await(service.NotifyAsync(QStringLiteral("Version <b>2</b> & more"),
                                                    NotificationType::NewVersion, true, QStringLiteral("Update")));
    EXPECT_EQ(first, 42U);
    ASSERT_EQ(notifications_.received.size(), 1U);
    const QVariantList& arguments = notifications_.received[0].arguments;
    EXPECT_EQ(arguments.value(0).toString(), QStringLiteral("Lumora"));
    EXPECT_EQ(arguments.value(1).toUInt(), 0U);
    EXPECT_EQ(arguments.value(3).toString(), QStringLiteral("Update"));
    // The body may be read as markup by a server, so the text has to arrive escaped: <b> becomes
    // &lt;b&gt; and & becomes &amp;.
    EXPECT_EQ(arguments.value(4).toString(), QStringLiteral("Version &lt;b&gt;2&lt;/b&gt; &amp; more"));

    EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("again"), NotificationType::NewVersion, true, QString())), 42U);
    EXPECT_EQ(notifications_.received.back().arguments.value(1).toUInt(), 42U) << "same type replaces";
    // Another type must not replace the first notification: it asks with id 0 and the server draws
    // 43.
    EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("news"), NotificationType::Announcement, true, QString())), 43U);
}

TEST_F(DesktopNotificationTest, DownloadShowsProgressAndClosesAtTheEnd)
{
    DesktopNotificationService service(*client_);
    int step = 0;
    auto report = service.NotifyDownload([&] { return QStringLiteral("Downloading:%1").arg(++step); },
                                         NotificationType::NewVersion);
    report(50.0F);
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.size() == 1; }));
    // A map nested in the arguments arrives as a QDBusArgument, so it needs qdbus_cast before the
    // progress value can be read.
    const QVariantMap hints = qdbus_cast<QVariantMap>(notifications_.received[0].arguments.value(6));
    EXPECT_EQ(hints.value(QStringLiteral("value")).toInt(), 50);
    EXPECT_EQ(notifications_.received[0].arguments.value(3).toString(), QStringLiteral("Zentra Dadodev"));
    // Reaching 100 ends the download: the second call is a CloseNotification for id 42, not a
    // Notify showing 100.
    report(100.0F);
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.size() == 2; }));
    EXPECT_EQ(notifications_.received[1].member, QStringLiteral("CloseNotification"));
    EXPECT_EQ(notifications_.received[1].arguments.value(0).toUInt(), 42U);
}

TEST_F(DesktopNotificationTest, ReportsFasterThanTheServerAnswersUpdateTheOneNotification)
{
    DesktopNotificationService service(*client_);
    auto report = service.NotifyDownload([] { return QStringLiteral("Downloading"); }, NotificationType::NewVersion);
    // The event loop does not run between these reports, so the id is still unknown when 10, 20
    // and 30 come in. The 0 report goes out with replaced id 0; the newest value, 30, follows with
    // id 42 once the answer is in.
    for (const float percentage : {0.0F, 10.0F, 20.0F, 30.0F}) {
        report(percentage); // all before the server's first answer
    }
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.size() == 2; }));
    // (replaced id, progress) of each Notify: 10 and 20 are folded into 30.
    QStringList seen;
    for (const auto& call : notifications_.received) {
        seen << QStringLiteral("%1:%2")
                    .arg(call.arguments.value(1).toUInt())
                    .arg(qdbus_cast<QVariantMap>(call.arguments.value(6)).value(QStringLiteral("value")).toInt());
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0:0"), QStringLiteral("42:30")}));
    report(40.0F);
    report(100.0F); // ends it, and the update still on its way is not followed by another
    // Waits for the last call rather than for a number of calls, so the test does not depend on
    // how many updates went out before the close.
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.back().member == QLatin1String("CloseNotification"); }));
    EXPECT_EQ(notifications_.received.back().arguments.value(0).toUInt(), 42U);
    // The server's counter still stands at its first id, so no later Notify asked for a new
    // notification.
    EXPECT_EQ(nextId_, 42U) << "one notification only";
}

// The server side's signals, sent from the connection that owns the server's name.
void ServerSignal(const char* member, const QVariantList& arguments)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(member));
    // The QVariant types decide the D-Bus signature, so ids must be passed as quint32: an id and a
    // string go out as "us".
    signal.setArguments(arguments);
    // Looks up an already open connection by name, so Serve must have run for this service first.
    // The result of send is not checked; a signal that was not sent shows up as a wait that times
    // out.
    QDBusConnection(QStringLiteral("server-org.freedesktop.Notifications")).send(signal);
}

TEST_F(DesktopNotificationTest, ClickBringsTheProgramBackAndRemovesAnAutoRemovedNotification)
{
    DesktopNotificationService service(*client_);
    int activations = 0;
    service.SetOnActivated([&] { ++activations; });
    // The two notifications use different types so that the second does not replace the first:
    // kept is 42 and removed is 43.
    const quint32 kept = Await(service.NotifyAsync(QStringLiteral("a"), NotificationType::Message, false, QString()));
    const quint32 removed =
        Await(service.NotifyAsync(QStringLiteral("b"), NotificationType::Announcement, true, QString()));
    EXPECT_EQ(notifications_.received[0].arguments.value(5).toStringList(),
              (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));

    ServerSignal("ActionInvoked", {QVariant::fromValue(kept), QStringLiteral("default")});
    ASSERT_TRUE(WaitUntil([&] { return activations == 1; }));
    ServerSignal("ActionInvoked", {QVariant::fromValue(removed), QStringLiteral("default")});
    ASSERT_TRUE(WaitUntil([&] { return activations == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.back().member == QLatin1String("CloseNotification"); }));
    EXPECT_EQ(notifications_.received.back().arguments.value(0).toUInt(), removed);
    const std::size_t calls = notifications_.received.size();
    // One close in total, and it named the second id, so the click on the kept notification closed
    // nothing.
    EXPECT_EQ(
        std::count_if(notifications_.received.begin(), notifications_.received.end(),
                      [](const LumoraTest::ReceivedCall& c) { return c.member == QLatin1String("CloseNotification"); }),
        1)
        << "the notification shown without autoRemove stays";

    // An id the server never gave us is not ours.
    ServerSignal("ActionInvoked", {QVariant::fromValue(9999U), QStringLiteral("default")});
    // Signals from one connection are delivered in the order sent, so the unknown id has already
    // arrived when this click is handled.
    ServerSignal("ActionInvoked", {QVariant::fromValue(kept), QStringLiteral("default")});
    ASSERT_TRUE(WaitUntil([&] { return activations == 3; }));
    EXPECT_EQ(notifications_.received.size(), calls);
}

TEST_F(DesktopNotificationTest, DownloadTheUserDismissedGoesQuiet)
{
    DesktopNotificationService service(*client_);
    auto report = service.NotifyDownload([] { return QStringLiteral("Downloading"); }, NotificationType::NewVersion);
    report(10.0F);
    ASSERT_TRUE(WaitUntil([&] {
        return !notifications_.received.empty() && notifications_.received.back().member == QLatin1String("Notify") &&
               notifications_.received.back().arguments.value(3) == QStringLiteral("Zentra Dadodev");
    }));
    // NotifyDownload hands back a callable and no id, so the id is taken from the server's
    // counter.
    const quint32 download = nextId_;
    ServerSignal("NotificationClosed", {QVariant::fromValue(download), QVariant::fromValue(2U)});
    // Once the dismissal is seen, progress reports send nothing more; a later message still goes.
    ASSERT_TRUE(WaitUntil([&] {
        // WaitUntil may run this several times. Before the dismissal is seen, a report can add its
        // own Notify and the count grows by 2; afterwards just the announcement is added and it
        // grows by 1. Awaiting the announcement makes sure the server has recorded it before the
        // count is compared.
        const std::size_t before = notifications_.received.size();
        report(20.0F);
        Await(service.NotifyAsync(QStringLiteral("c"), NotificationType::Announcement, true, QString()));
        return notifications_.received.size() == before + 1;
    }));
}

TEST(DesktopNotificationNoServerTest, MissingServerGivesZero)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    DesktopNotificationService service(bus.Connect(QStringLiteral("lonely")));
    // With no owner for the notification name the call fails, and the service reports that as id 0
    // instead of throwing or hanging.
    EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("x"), NotificationType::Message, true, QString())), 0U);
}

} // namespace
} // namespace Veyra::Zentrix::Client
