// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_logind: the part of logind (org.freedesktop.login1) that tells a program its
// session is locked, on the system bus of $DBUS_SYSTEM_BUS_ADDRESS, for the journeys. Says
// "READY 0" once it owns the name. GetSessionByPID answers every process with the one session
// /org/freedesktop/login1/session/journey and is reported as a request (method
// "GetSessionByPID", "read" {pid}); the command "LOCK" sends that session's Lock signal, as
// logind does when the desktop is locked, and answers "LOCKED".
#include "StandInProgram.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/journey");

class Manager : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.login1.Manager\">"
                              "<method name=\"GetSessionByPID\"><arg type=\"u\" direction=\"in\"/>"
                              "<arg type=\"o\" direction=\"out\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("GetSessionByPID") || message.arguments().size() != 1)
            return false;
        const QJsonObject read{{QStringLiteral("pid"), static_cast<qint64>(message.arguments()[0].toUInt())}};
        const QJsonObject json{{QStringLiteral("method"), message.member()},
                               {QStringLiteral("path"), ManagerPath},
                               {QStringLiteral("headers"), QJsonArray()},
                               {QStringLiteral("body"), QString()},
                               {QStringLiteral("read"), read}};
        LumoraWorld::Say("REQUEST " + QJsonDocument(json).toJson(QJsonDocument::Compact));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath))));
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    LumoraWorld::BlockEndingSignals();
    QCoreApplication app(argc, argv);
    LumoraWorld::StandInProgram program(app);
    QDBusConnection bus = QDBusConnection::systemBus();
    Manager manager;
    if (!bus.isConnected() || !bus.registerVirtualObject(ManagerPath, &manager) || !bus.registerService(Service)) {
        std::fprintf(stderr, "lumora_world_logind: cannot serve %s on the system bus: %s\n", qPrintable(Service),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    program.On("LOCK", [&bus](const QByteArray&) -> QByteArray {
        bus.send(QDBusMessage::createSignal(SessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                            QStringLiteral("Lock")));
        return "LOCKED";
    });
    LumoraWorld::StandInProgram::Ready(0);
    return app.exec();
}
