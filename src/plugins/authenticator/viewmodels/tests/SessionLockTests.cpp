// SPDX-License-Identifier: GPL-3.0-or-later
// The session-lock watcher on a private bus with a stand-in logind.
#include "plugins/authenticator/viewmodels/SessionLockWatcher.h"

#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include "PrivateBus.h"

namespace {

using Veyra::Zentrix::Plugins::Authenticator::SessionLockWatcher;

TEST(SessionLockWatcher, TheSessionOfThisProcessLocksAndOtherSendersDoNotCount)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    LumoraTest::ScriptedBusObject manager(QStringLiteral("org.freedesktop.login1.Manager"));
    manager.reply = [](const QDBusMessage& call) {
        return call.createReply(
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_37"))));
    };
    ASSERT_TRUE(
        bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &manager));
    auto logind = QDBusConnection(QStringLiteral("server-org.freedesktop.login1"));

    SessionLockWatcher watcher(bus.Connect(QStringLiteral("client")));
    int locks = 0, watching = 0;
    QObject::connect(&watcher, &SessionLockWatcher::locked, [&] { ++locks; });
    QObject::connect(&watcher, &SessionLockWatcher::watching, [&] { ++watching; });
    watcher.Start(4242);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return watching == 1; }, 10000));
    ASSERT_EQ(manager.received.size(), 1u);
    EXPECT_EQ(manager.received[0].member, QStringLiteral("GetSessionByPID"));
    EXPECT_EQ(manager.received[0].arguments.value(0).toUInt(), 4242u);

    // Another program on the bus sends the same signal: ignored.
    auto other = bus.Connect(QStringLiteral("other"));
    other.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_37"),
                                          QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")));
    logind.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/_37"),
                                           QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return locks >= 1; }, 10000));
    EXPECT_EQ(locks, 1);
}

} // namespace
