// SPDX-License-Identifier: GPL-3.0-or-later
// A private D-Bus bus for tests (its own dbus-daemon; link Qt6::DBus), and a server object that answers the
// calls of one interface with a scripted reply and keeps what it received.
#pragma once

#include "QtTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <functional>
#include <memory>
#include <vector>

namespace LumoraTest {

struct ReceivedCall {
    QString member;
    QVariantList arguments;
};

class ScriptedBusObject final : public QDBusVirtualObject
{
public:
    explicit ScriptedBusObject(QString interfaceName) : interface_(std::move(interfaceName)) {}

    std::vector<ReceivedCall> received;
    // The reply to a call; the default replies with no value.
    std::function<QDBusMessage(const QDBusMessage&)> reply;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != interface_) {
            return false;
        }
        received.push_back({message.member(), message.arguments()});
        connection.send(reply ? reply(message) : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    QString interface_;
};

class PrivateBus
{
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(10000) && WaitUntil([&] { return daemon_.canReadLine(); }, 10000)) {
            address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        }
    }
    ~PrivateBus()
    {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool IsRunning() const { return !address_.isEmpty(); }
    QDBusConnection Connect(const QString& name)
    {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    // Serves `object` at `path` under the well-known `service` name on a connection of its own.
    bool Serve(const QString& service, const QString& path, QDBusVirtualObject* object)
    {
        QDBusConnection server = Connect(QStringLiteral("server-") + service);
        return server.isConnected() && server.registerVirtualObject(path, object) && server.registerService(service);
    }

private:
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

} // namespace LumoraTest
