// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ValueConverters.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/QStringExtensions.h"
#include "ui-kit/texts/Strings.h"

#include <QColor>
#include <QFontDatabase>

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {
QString TextOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

bool ValueConverters::isNull(const QVariant& value, const QString& parameter)
{
    bool empty = !value.isValid() || value.isNull();
    if (!empty && value.typeId() == QMetaType::QString) {
        empty = value.toString().isEmpty();
    } else if (!empty && IsNumber(value)) {
        empty = value.toDouble() == 0;
    }
    return parameter.compare(QLatin1String("invert"), Qt::CaseInsensitive) == 0 ? !empty : empty;
}

bool ValueConverters::stringEquals(const QVariant& value, const QVariant& parameter)
{
    return TextOf(value) == TextOf(parameter);
}

QVariant ValueConverters::visibleString(const QVariantList& values)
{
    if (values.size() >= 2 && values.front().typeId() == QMetaType::Bool) {
        if (values.front().toBool()) {
            return values.at(1);
        }
        return values.size() >= 3 ? values.at(2) : QVariant();
    }
    return values;
}

double ValueConverters::rangeToSweep(const QVariantList& values)
{
    const auto numberAt = [&values](int index, double fallback) {
        return index < values.size() && IsNumber(values.at(index)) ? values.at(index).toDouble() : fallback;
    };
    const double value = numberAt(0, 0);
    const double minimum = numberAt(1, 0);
    const double maximum = numberAt(2, 100);
    return value / (maximum - minimum) * 360;
}

QString ValueConverters::stringFormat(const QVariant& value, const QString& parameter)
{
    return StringFormat(value, parameter, QLocale());
}

QString ValueConverters::StringFormat(const QVariant& value, const QString& parameter, const QLocale& culture)
{
    if (value.typeId() == QMetaType::Bool) {
        return Resources::Strings::GetString(value.toBool() ? u"On" : u"Off").value_or(QString());
    }
    const QString text = TextOf(value);
    if (parameter.isEmpty()) {
        return Veyra::Common::QStringExtensions::Format(culture, text, {QString()});
    }
    if (parameter.compare(QLatin1String("size"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const double bytes = culture.toDouble(text.trimmed(), &ok);
        if (ok) {
            const auto [number, unit] = Veyra::Common::IOPath::GetDisplayFileSize(bytes);
            if (number == 0) {
                return QStringLiteral("0 B");
            }
            QLocale plain = culture;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            QString figure = plain.toString(number, 'f', 2);
            while (figure.contains(plain.decimalPoint()) && figure.endsWith(plain.zeroDigit())) {
                figure.chop(1);
            }
            if (figure.endsWith(plain.decimalPoint())) {
                figure.chop(plain.decimalPoint().size());
            }
            return figure + u' ' + unit;
        }
    }
    if (parameter.compare(QLatin1String("money"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const double amount = culture.toDouble(text.trimmed(), &ok);
        if (ok) {
            return culture.toCurrencyString(amount);
        }
    }
    const std::optional<QString> format = Resources::Strings::GetString(parameter);
    if (format && !format->isEmpty()) {
        return Veyra::Common::QStringExtensions::Format(culture, *format, {text});
    }
    return Veyra::Common::QStringExtensions::Format(culture, text, {parameter});
}

QString ValueConverters::enumLocalizationName(const QString& typeName, const QString& memberName)
{
    const std::optional<QString> text = Resources::Strings::GetString(QString(typeName + u'_' + memberName));
    return text && !text->isEmpty() ? *text : memberName;
}

QVariant ValueConverters::enumConvert(const QVariant& value, const QStringList& memberNames)
{
    if (!value.isValid() || value.isNull()) {
        return value;
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString name = value.toString().trimmed();
        for (qsizetype index = 0; index < memberNames.size(); ++index) {
            if (memberNames.at(index).compare(name, Qt::CaseInsensitive) == 0) {
                return QVariant(static_cast<int>(index));
            }
        }
        return value;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::UInt:
        return QVariant(value.toInt());
    default:
        return value;
    }
}

ValueConverters::ResourceResult
ValueConverters::ResourceKeyValue(const QVariant& value, const QString& parameter,
                                  const std::function<std::optional<QVariant>(const QString& key)>& lookup)
{
    const bool fontIcon = parameter.compare(QLatin1String("fonticon"), Qt::CaseInsensitive) == 0;
    const auto unknown = [&lookup]() -> ResourceResult {
        const std::optional<QVariant> fallback = lookup ? lookup(QStringLiteral("Unknown")) : std::nullopt;
        return fallback ? ResourceResult{ResourceOutcome::Found, *fallback}
                        : ResourceResult{ResourceOutcome::Unset, {}};
    };
    if (!value.isValid() || value.isNull()) {
        return fontIcon ? unknown() : ResourceResult{ResourceOutcome::Nothing, {}};
    }
    if (value.metaType().id() != QMetaType::QString) {
        return {ResourceOutcome::DoNothing, {}};
    }
    if (const std::optional<QVariant> found = lookup ? lookup(value.toString()) : std::nullopt) {
        return {ResourceOutcome::Found, *found};
    }
    return fontIcon ? unknown() : ResourceResult{ResourceOutcome::Unset, {}};
}

namespace {
std::atomic<bool> steamAppStart{false};
} // namespace

QVariant ValueConverters::colorStringToColor(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor) {
        return value;
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        if (QColor::isValidColor(text)) {
            return QColor(text);
        }
    }
    return value;
}

QString ValueConverters::colorToHex(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QColor) {
        return QString();
    }
    const QColor color = value.value<QColor>();
    return color.isValid() ? color.name(QColor::HexArgb).toUpper() : QString();
}

bool ValueConverters::enumEqual(const QVariant& value, const QVariant& parameter, const QStringList& memberNames)
{
    if (!value.isValid() || value.isNull() || !parameter.isValid() || parameter.isNull()) {
        return false;
    }
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    if (!isNumber) {
        return false;
    }
    if (parameter.metaType().id() == QMetaType::QString) {
        const QString name = parameter.toString();
        for (qsizetype index = 0; index < memberNames.size(); ++index) {
            if (memberNames.at(index).compare(name, Qt::CaseInsensitive) == 0) {
                return index == number;
            }
        }
        return false;
    }
    bool parameterIsNumber = false;
    const qlonglong other = parameter.toLongLong(&parameterIsNumber);
    return parameterIsNumber && other == number;
}

QString ValueConverters::nameToFontFamily(const QVariant& value)
{
    static const QString fallback = QStringLiteral("Noto Sans");
    if (value.metaType().id() != QMetaType::QString) {
        return fallback;
    }
    const QString name = value.toString().trimmed();
    return !name.isEmpty() && QFontDatabase::hasFamily(name) ? name : fallback;
}

bool ValueConverters::OnPlatform(const QString& key, bool steamApp, bool preview, bool rc)
{
    if (key == u"SteamApp") {
        return steamApp;
    }
    if (key == u"OfficialRelease") {
        return !steamApp; // never a packaged application here
    }
    if (key == u"Preview") {
        return preview;
    }
    if (key == u"RC") {
        return rc && !preview;
    }
    if (key == u"GA") {
        return !preview && !rc;
    }
    if (key == u"!GA") {
        return preview || rc;
    }
    return false; // the Windows keys, DesktopBridge, Mono and unknown keys
}

bool ValueConverters::onPlatform(const QString& key)
{
    const QString version = QStringLiteral(LUMORA_VERSION);
    return OnPlatform(key, steamAppStart.load(), version.contains(QLatin1String("preview"), Qt::CaseInsensitive),
                      version.contains(QLatin1String("rc"), Qt::CaseInsensitive));
}

void ValueConverters::SetSteamApp(bool steamApp)
{
    steamAppStart.store(steamApp);
}

} // namespace Veyra::Zentrix::Client
