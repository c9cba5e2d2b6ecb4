// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications on a private session bus (its own dbus-daemon) with a small notification server.
#include "platform/DesktopNotificationService.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

// Runs the notification service against a real bus daemon and checks what arrives at the other
// end. The fixture starts dbus-daemon, reads the address it prints and opens two named
// connections: the server one exports TestNotificationServer, the client one goes to the service
// under test. The server records each call on the notification interface and answers with
// predictable ids, so the tests can compare both the arguments sent and the id returned. A last
// test uses a bus on which no notification server is registered.
struct Received {
    QString member;
    QVariantList arguments;
};

class TestNotificationServer final : public QDBusVirtualObject
{
public:
    std::vector<Received> received;
    // Incremented before use, so the first new notification gets 42.
    quint32 nextId = 41;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false tells Qt that the call was not handled here, so calls on other
        // interfaces are neither recorded nor answered by this object.
        if (message.interface() != QLatin1String("org.freedesktop.Notifications")) {
            return false;
        }
        received.push_back({message.member(), message.arguments()});
        if (message.member() == QLatin1String("Notify")) {
            // The second argument of Notify is the id to replace. Zero asks for a new id; any
            // other value is sent back as it is and leaves the counter alone.
            const quint32 replaces = message.arguments().value(1).toUInt();
            connection.send(message.createReply(QVariant::fromValue(replaces != 0 ? replaces : ++nextId)));
        } else {
            connection.send(message.createReply());
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class DesktopNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With --nofork the daemon stays the direct child of QProcess, so kill() in TearDown
        // reaches it. The address goes to standard output, where a complete line shows that it can
        // be read.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([&] { return daemon_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        server_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("server")));
        ASSERT_TRUE(server_->isConnected());
        ASSERT_TRUE(server_->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications_));
        // The name is claimed after the object is registered, so whoever finds the service on the
        // bus also finds the object behind it.
        ASSERT_TRUE(server_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("client")));
        ASSERT_TRUE(client_->isConnected());
    }
    void TearDown() override
    {
        // A connection closes only when no QDBusConnection refers to it any more, so the copies go
        // before the names are removed. The names must be removed too: Qt keeps connections by
        // name, and the next test would otherwise get one to a daemon that is gone.
        client_.reset();
        server_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QProcess daemon_;
    QString address_;
    TestNotificationServer notifications_;
    std::unique_ptr<QDBusConnection> server_;
    std::unique_ptr<QDBusConnection> client_;
};

TEST_F(DesktopNotificationTest, NotificationReachesTheServerAndReplacesItsPredecessor)
{
    DesktopNotificationService service(*client_);
    // The text holds markup characters on purpose: the body must arrive escaped, since
    // notification servers may read it as markup.
    const quint32 first = Await(service.NotifyAsync(QStringLiteral("Version <b>2</b> & more"),
                                                    NotificationType::NewVersion, true, QStringLiteral("Update")));
    EXPECT_EQ(first, 42U);
    ASSERT_EQ(notifications_.received.size(), 1U);
    const QVariantList& arguments = notifications_.received[0].arguments;
    EXPECT_EQ(arguments.value(0).toString(), QStringLiteral("Lumora"));
    EXPECT_EQ(arguments.value(1).toUInt(), 0U);
    EXPECT_EQ(arguments.value(3).toString(), QStringLiteral("Update"));
    EXPECT_EQ(arguments.value(4).toString(), QStringLiteral("Version &lt;b&gt;2&lt;/b&gt; &amp; more"));

    // The second call of the same type sends 42 as the id to replace and gets 42 back. The
    // announcement has no predecessor of its own type, so the server counts on to 43.
    EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("again"), NotificationType::NewVersion, true, QString())), 42U);
    EXPECT_EQ(notifications_.received.back().arguments.value(1).toUInt(), 42U) << "same type replaces";
    EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("news"), NotificationType::Announcement, true, QString())), 43U);
}

TEST_F(DesktopNotificationTest, DownloadShowsProgressAndClosesAtTheEnd)
{
    DesktopNotificationService service(*client_);
    int step = 0;
    auto report = service.NotifyDownload([&] { return QStringLiteral("Downloading:%1").arg(++step); },
                                         NotificationType::NewVersion);
    // The callback returns nothing to await, so the test waits until the server has recorded the
    // call.
    report(50.0F);
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.size() == 1; }));
    // A map nested in a D-Bus message arrives as a QDBusArgument, which qdbus_cast unpacks.
    const QVariantMap hints = qdbus_cast<QVariantMap>(notifications_.received[0].arguments.value(6));
    EXPECT_EQ(hints.value(QStringLiteral("value")).toInt(), 50);
    EXPECT_EQ(notifications_.received[0].arguments.value(3).toString(), QStringLiteral("Zentra Dadodev"));
    // Reaching 100 sends no further Notify; it closes the notification by the id 42 that the
    // server gave for the first report.
    report(100.0F);
    ASSERT_TRUE(WaitUntil([&] { return notifications_.received.size() == 2; }));
    EXPECT_EQ(notifications_.received[1].member, QStringLiteral("CloseNotification"));
    EXPECT_EQ(notifications_.received[1].arguments.value(0).toUInt(), 42U);
}

// Uses no fixture, because the fixture would register a server. Without one the call must still
// finish, and its result is 0 instead of an id.
TEST(DesktopNotificationNoServerTest, MissingServerGivesZero)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, 10000));
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    {
        // The inner block destroys the service, and the connection it may hold, before the
        // connection's name is removed.
        DesktopNotificationService service(QDBusConnection::connectToBus(address, QStringLiteral("lonely")));
        EXPECT_EQ(Await(service.NotifyAsync(QStringLiteral("x"), NotificationType::Message, true, QString())), 0U);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely"));
    daemon.kill();
    daemon.waitForFinished(5000);
}

} // namespace
} // namespace Veyra::Zentrix::Client
