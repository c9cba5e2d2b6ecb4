// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_notifications: the desktop's notification server (org.freedesktop.Notifications)
// on the session bus of $DBUS_SESSION_BUS_ADDRESS, for the journeys. Says "READY 0" once it owns
// the name, and reports each Notify call as a request: method "Notify", path the object path, and
// "read" {id, replaces_id, app_name, summary, body, hints} (the "value" hint is a progress bar).
// CloseNotification is reported the same way ({id}) and answered with NotificationClosed.
#include "StandInProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonObject>

#include <cstdio>

namespace {

// Answers the freedesktop notification calls through one virtual object and prints a REQUEST line
// for Notify and CloseNotification before replying to them. main puts the object on the bus,
// claims the name and prints READY; from then on the event loop hands each call to handleMessage.
// The only state kept between calls is the id counter. There is no list of open notifications, so
// an id to replace or close is taken as given.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// Keeps the keys that RequestJson in StandInProgram.h writes. Headers and body stay empty here,
// and what the call carried goes under "read".
void Report(const QString& method, const QJsonObject& read)
{
    const QJsonObject json{{QStringLiteral("method"), method},
                           {QStringLiteral("path"), Path},
                           {QStringLiteral("headers"), QJsonArray()},
                           {QStringLiteral("body"), QString()},
                           {QStringLiteral("read"), read}};
    LumoraWorld::Say("REQUEST " + QJsonDocument(json).toJson(QJsonDocument::Compact));
}

class Notifications : public QDBusVirtualObject
{
public:
    // Only describes the interface to clients that ask; handleMessage does not consult it, so a
    // changed signature has to be changed in both places.
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
            "<arg type=\"s\" direction=\"out\"/></method>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "</interface>");
    }

    // Returning true tells QtDBus that the call was dealt with. On false, as for an unknown member
    // or a wrong argument count, QtDBus answers the caller with an error itself.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
            return true;
        }
        if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(
                {QStringLiteral("world"), QStringLiteral("lumora"), QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (member == QLatin1String("Notify") && args.size() == 8) {
            const uint replaces = args[1].toUInt();
            // A first Notify with replaces_id 0 gets id 1 and the next gets 2; one that then
            // replaces 1 gets 1 back and leaves the counter at 2. Incrementing before use keeps
            // the first id off 0, which stands for "replaces nothing".
            const uint id = replaces != 0 ? replaces : ++last_;
            QJsonObject hints;
            // The a{sv} argument arrives still marshalled as a QDBusArgument, so it needs
            // qdbus_cast to become a map.
            const QVariantMap given = qdbus_cast<QVariantMap>(args[6]);
            for (auto it = given.begin(); it != given.end(); ++it) {
                hints.insert(it.key(), QJsonValue::fromVariant(it.value()));
            }
            // The ids are widened to qint64 because QJsonValue has no unsigned form; 4294967295
            // would turn negative as an int.
            Report(member, {{QStringLiteral("id"), static_cast<qint64>(id)},
                            {QStringLiteral("replaces_id"), static_cast<qint64>(replaces)},
                            {QStringLiteral("app_name"), args[0].toString()},
                            {QStringLiteral("summary"), args[3].toString()},
                            {QStringLiteral("body"), args[4].toString()},
                            {QStringLiteral("hints"), hints}});
            // The variant has to hold a uint to go out as the "u" that introspect declares.
            connection.send(message.createReply(QVariant::fromValue(id)));
            return true;
        }
        if (member == QLatin1String("CloseNotification") && args.size() == 1) {
            const uint id = args[0].toUInt();
            Report(member, {{QStringLiteral("id"), static_cast<qint64>(id)}});
            connection.send(message.createReply());
            QDBusMessage closed = QDBusMessage::createSignal(Path, Service, QStringLiteral("NotificationClosed"));
            // The U suffix makes the second argument a uint32 like the id; a plain 3 would be sent
            // as "i" and break the signal's "uu" signature.
            closed << id << 3U;
            connection.send(closed);
            return true;
        }
        return false;
    }

private:
    uint last_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Threads inherit the signal mask, so this has to come before Qt starts any.
    LumoraWorld::BlockEndingSignals();
    QCoreApplication app(argc, argv);
    LumoraWorld::StandInProgram program(app);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Notifications server;
    // The object goes on the bus before the name is claimed, so a client that sees the name appear
    // also finds the object. The chain stops at the first step that fails, and a name already
    // owned by another process counts as a failure.
    if (!bus.isConnected() || !bus.registerVirtualObject(Path, &server) || !bus.registerService(Service)) {
        std::fprintf(stderr, "lumora_world_notifications: cannot serve %s on the session bus: %s\n",
                     qPrintable(Service), qPrintable(bus.lastError().message()));
        return 1;
    }
    LumoraWorld::StandInProgram::Ready(0);
    return app.exec();
}
