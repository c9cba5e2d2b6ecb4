// SPDX-License-Identifier: GPL-3.0-or-later
// QString composite formatting over the formatter of Veyra.Common.System.
#include "common/core/common/QStringExtensions.h"

#include "common/base/system/Exceptions.h"

#include <QDateTime>

#include <vector>

namespace Veyra::Common {

namespace {

std::vector<FormatArg> ToFormatArgs(const LogArguments& args)
{
    std::vector<FormatArg> list;
    list.reserve(static_cast<std::size_t>(args.size()));
    for (const QVariant& arg : args) {
        list.push_back(QStringExtensions::ToFormatArg(arg));
    }
    return list;
}

std::string Utf8(QStringView text)
{
    return text.toString().toStdString();
}

} // namespace

FormatArg QStringExtensions::ToFormatArg(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return FormatArg();
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return FormatArg(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
        return FormatArg(static_cast<signed char>(value.toInt()));
    case QMetaType::UChar:
        return FormatArg(static_cast<unsigned char>(value.toUInt()));
    case QMetaType::Short:
        return FormatArg(static_cast<short>(value.toInt()));
    case QMetaType::UShort:
        return FormatArg(static_cast<unsigned short>(value.toUInt()));
    case QMetaType::Int:
        return FormatArg(value.toInt());
    case QMetaType::UInt:
        return FormatArg(value.toUInt());
    case QMetaType::Long:
    case QMetaType::LongLong:
        return FormatArg(static_cast<long long>(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return FormatArg(static_cast<unsigned long long>(value.toULongLong()));
    case QMetaType::Float:
        return FormatArg(value.toFloat());
    case QMetaType::Double:
        return FormatArg(value.toDouble());
    case QMetaType::QString:
        return FormatArg(value.toString().toStdString());
    case QMetaType::QByteArray:
        return FormatArg(value.toByteArray().toStdString());
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // Dates keep their fields (in their own zone) so that date formats apply to them.
        const QDateTime dateTime = value.toDateTime();
        const QDate date = dateTime.date();
        const QTime time = dateTime.time();
        if (!dateTime.isValid() || date.year() < 1 || date.year() > 9999) {
            return FormatArg(value.toString().toStdString());
        }
        const DateTimeKind kind = dateTime.timeSpec() == Qt::UTC         ? DateTimeKind::Utc
                                  : dateTime.timeSpec() == Qt::LocalTime ? DateTimeKind::Local
                                                                         : DateTimeKind::Unspecified;
        return FormatArg(DateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                                  time.msec(), kind));
    }
    default:
        return FormatArg(value.toString().toStdString());
    }
}

NumberFormatInfo QStringExtensions::ToNumberFormatInfo(const QLocale& culture)
{
    if (culture.language() == QLocale::C) {
        return NumberFormatInfo::Invariant();
    }
    NumberFormatInfo info;
    info.NumberDecimalSeparator = Utf8(culture.decimalPoint());
    info.NumberGroupSeparator = Utf8(culture.groupSeparator());
    info.NegativeSign = Utf8(culture.negativeSign());
    info.PositiveSign = Utf8(culture.positiveSign());
    info.PercentSymbol = Utf8(culture.percent());
    // "12.5%" where the language writes the sign against the number (English, Chinese, Japanese,
    // Korean, Italian, ...); "12,5 %" where it sets a space before it.
    switch (culture.language()) {
    case QLocale::German:
    case QLocale::French:
    case QLocale::Russian:
    case QLocale::Spanish:
    case QLocale::Ukrainian:
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Swedish:
    case QLocale::Finnish:
    case QLocale::NorwegianBokmal:
        break;
    default:
        info.PercentPositivePattern = 1;
        info.PercentNegativePattern = 1;
        break;
    }
    const QString currency = culture.currencySymbol();
    if (!currency.isEmpty()) {
        info.CurrencySymbol = Utf8(currency);
    }
    return info;
}

std::optional<QString> QStringExtensions::TryFormat(const QLocale& culture, const QString& format,
                                                    const LogArguments& args)
{
    const NumberFormatInfo info = ToNumberFormatInfo(culture);
    const std::vector<FormatArg> list = ToFormatArgs(args);
    auto formatted = StringExtensions::TryFormat(info, format.toStdString(), std::span<const FormatArg>(list));
    if (!formatted) {
        return std::nullopt;
    }
    return QString::fromStdString(*formatted);
}

std::optional<QString> QStringExtensions::TryFormat(const QString& format, const LogArguments& args)
{
    return TryFormat(QLocale(), format, args);
}

QString QStringExtensions::Format(const QLocale& culture, const QString& format, const LogArguments& args)
{
    const NumberFormatInfo info = ToNumberFormatInfo(culture);
    const std::vector<FormatArg> list = ToFormatArgs(args);
    return QString::fromStdString(
        StringExtensions::Format(info, format.toStdString(), std::span<const FormatArg>(list)));
}

QString QStringExtensions::Format(const QString& format, const LogArguments& args)
{
    return Format(QLocale(), format, args);
}

std::optional<QString> QStringExtensions::TryFormatValue(const QVariant& value, QStringView format,
                                                         const QLocale& culture, bool nullText)
{
    const FormatArg arg = ToFormatArg(value);
    if (arg.IsNull()) {
        return nullText ? QStringLiteral("(null)") : QString();
    }
    try {
        return QString::fromStdString(arg.ToString(Utf8(format), ToNumberFormatInfo(culture)));
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

} // namespace Veyra::Common
