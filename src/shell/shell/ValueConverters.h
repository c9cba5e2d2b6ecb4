// SPDX-License-Identifier: GPL-3.0-or-later
// The value conversions the views of every subsystem share, as functions QML calls through the
// `converters` object of the shell (and C++ calls directly): emptiness, text equality, a text
// chosen by a flag, a progress ring's sweep, the formatting of values (on/off, sizes, money,
// a format from the text table), the localised name of an enumeration member, enumeration values
// from names, and resources by key. QML reaches them as the singleton ValueConverters of module
// Lumora.Shell.
//
// Threads: any (the text table is read-only).
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class ValueConverters : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ValueConverters)
    QML_SINGLETON

public:
    explicit ValueConverters(QObject* parent = nullptr) : QObject(parent) {}

    // Nothing, the empty text, the number 0 are empty; "invert" (any case) negates.
    Q_INVOKABLE static bool isNull(const QVariant& value, const QString& parameter = QString());
    // Both as text, compared exactly.
    Q_INVOKABLE static bool stringEquals(const QVariant& value, const QVariant& parameter);
    // [flag, text if true, text if false]: the chosen text (nothing for false without a second
    // text); any other list comes back as it is.
    Q_INVOKABLE static QVariant visibleString(const QVariantList& values);
    // [value, minimum = 0, maximum = 100]: value / (maximum - minimum) * 360 degrees.
    Q_INVOKABLE static double rangeToSweep(const QVariantList& values);
    // A value as text: true/false as On/Off; with "size" a byte count in 1024 steps ("1.5 KB");
    // with "money" a currency amount of the culture; with a key of the text table that text as
    // the format of the value; otherwise the value's text as the format of the parameter. A
    // format that cannot be applied gives its text and the argument joined by a space.
    Q_INVOKABLE static QString stringFormat(const QVariant& value, const QString& parameter = QString());
    static QString StringFormat(const QVariant& value, const QString& parameter, const QLocale& culture);
    // The text of "<type>_<member>" in the text table; the member's name when there is none.
    Q_INVOKABLE static QString enumLocalizationName(const QString& typeName, const QString& memberName);

    // An enumeration value from a member name (any case; index in `memberNames` = value) or a
    // number; a text that names no member and any other value come back as they are.
    Q_INVOKABLE static QVariant enumConvert(const QVariant& value, const QStringList& memberNames);

    // A resource by its key: what `lookup` has under the text; when it has nothing and the
    // parameter is "fonticon" (any case), the "Unknown" resource (the fallback icon). No value
    // gives nothing, or "Unknown" with "fonticon". Outcome says which answer it is.
    enum class ResourceOutcome { Found, Nothing, Unset, DoNothing };
    struct ResourceResult {
        ResourceOutcome Outcome = ResourceOutcome::Nothing;
        QVariant Value;
    };
    static ResourceResult ResourceKeyValue(const QVariant& value, const QString& parameter,
                                           const std::function<std::optional<QVariant>(const QString& key)>& lookup);

    // A colour, or a colour text ("#AARRGGBB", "#RRGGBB", a colour name), as a colour; any
    // other value comes back as it is.
    Q_INVOKABLE static QVariant colorStringToColor(const QVariant& value);
    // A colour as "#AARRGGBB" (upper-case digits); the empty text for anything else.
    Q_INVOKABLE static QString colorToHex(const QVariant& value);
    // An enumeration value (its number) against a member: a number, or a member name of
    // `memberNames` (index = value) compared without regard to case; false for nothing.
    Q_INVOKABLE static bool enumEqual(const QVariant& value, const QVariant& parameter,
                                      const QStringList& memberNames = QStringList());
    // A font family name as the family to draw with: the name when the system has it, else the
    // theme's default family.
    Q_INVOKABLE static QString nameToFontFamily(const QVariant& value);
    // The platform keys of the views: "Windows", "Windows10AtLeast", "Windows11AtLeast",
    // "Windows10PackageIdentity", "DesktopBridge" and "Mono" never hold here; "SteamApp" holds
    // for a start with -steamrun; "OfficialRelease" when neither "SteamApp" nor "DesktopBridge"
    // does; "Preview", "RC", "GA" and "!GA" follow the version. Keys compare exactly; an unknown
    // key is false.
    Q_INVOKABLE static bool onPlatform(const QString& key);
    static bool OnPlatform(const QString& key, bool steamApp, bool preview, bool rc);
    // Set once at start-up (the -steamrun option).
    static void SetSteamApp(bool steamApp);
};

} // namespace Veyra::Zentrix::Client
