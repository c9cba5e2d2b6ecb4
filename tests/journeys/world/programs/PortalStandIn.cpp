// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_portal: the desktop portal's settings (org.freedesktop.portal.Desktop,
// /org/freedesktop/portal/desktop, interface org.freedesktop.portal.Settings) on the session bus
// of $DBUS_SESSION_BUS_ADDRESS, for the journeys: "org.freedesktop.appearance" "color-scheme"
// holds the number given as the first argument (0 no preference, 1 dark, 2 light). Says
// "READY 0" once it owns the name and reports each call as a request (method the member, "read"
// {namespace, key}). Commands: "SCHEME <n>" sets the value and signals SettingChanged (answer
// "SCHEME <n>"); "STRAY" signals settings the program must ignore (answer "STRAY").
#include "StandInProgram.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorScheme = QStringLiteral("color-scheme");

class Settings : public QDBusVirtualObject
{
public:
    uint Scheme = 0;

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/>"
                              "<arg type=\"v\"/></signal></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() != Interface || (member != u"Read" && member != u"ReadOne") || args.size() != 2) {
            return false;
        }
        const QString nameSpace = args[0].toString();
        const QString key = args[1].toString();
        const QJsonObject read{{QStringLiteral("namespace"), nameSpace}, {QStringLiteral("key"), key}};
        LumoraWorld::Say("REQUEST " + QJsonDocument(QJsonObject{{QStringLiteral("method"), member},
                                                                {QStringLiteral("path"), Path},
                                                                {QStringLiteral("headers"), QJsonArray()},
                                                                {QStringLiteral("body"), QString()},
                                                                {QStringLiteral("read"), read}})
                                          .toJson(QJsonDocument::Compact));
        if (nameSpace != Appearance || key != ColorScheme) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        // Read wraps the value in one variant more than ReadOne, as the portal does.
        const QVariant value = QVariant::fromValue(Scheme);
        connection.send(message.createReply(
            member == u"Read" ? QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))
                              : QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
};

void Signal(QDBusConnection& bus, const QString& path, const QString& nameSpace, const QString& key,
            const QVariant& value)
{
    QDBusMessage changed = QDBusMessage::createSignal(path, Interface, QStringLiteral("SettingChanged"));
    changed << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    bus.send(changed);
}

} // namespace

int main(int argc, char** argv)
{
    LumoraWorld::BlockEndingSignals();
    QCoreApplication app(argc, argv);
    LumoraWorld::StandInProgram program(app);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Settings settings;
    settings.Scheme = argc > 1 ? QByteArray(argv[1]).toUInt() : 0;
    if (!bus.isConnected() || !bus.registerVirtualObject(Path, &settings) || !bus.registerService(Service)) {
        std::fprintf(stderr, "lumora_world_portal: cannot serve %s on the session bus: %s\n", qPrintable(Service),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    program.On("SCHEME", [&](const QByteArray& value) -> QByteArray {
        settings.Scheme = value.toUInt();
        Signal(bus, Path, Appearance, ColorScheme, QVariant::fromValue(settings.Scheme));
        return "SCHEME " + QByteArray::number(settings.Scheme);
    });
    program.On("STRAY", [&](const QByteArray&) -> QByteArray {
        // Another key, another namespace, a value of another type, another object: none is the
        // colour scheme.
        Signal(bus, Path, Appearance, QStringLiteral("accent-color"), QVariant::fromValue(1U));
        Signal(bus, Path, QStringLiteral("org.gnome.desktop.interface"), ColorScheme, QVariant::fromValue(1U));
        Signal(bus, Path, Appearance, ColorScheme, QVariant(QStringLiteral("prefer-dark")));
        Signal(bus, QStringLiteral("/elsewhere"), Appearance, ColorScheme, QVariant::fromValue(1U));
        return "STRAY";
    });
    LumoraWorld::StandInProgram::Ready(0);
    return app.exec();
}
