// SPDX-License-Identifier: GPL-3.0-or-later
// .NET composite formatting ("{0,-8:N2}") of QString texts with QVariant arguments in a QLocale's
// culture, on top of StringExtensions of Veyra.Common.System. Stateless; any thread.
#pragma once

#include "common/core/common/ILogger.h"

#include "common/base/system/NumberFormatInfo.h"
#include "common/base/system/StringExtensions.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>
#include <type_traits>

namespace Veyra::Common {

class QStringExtensions
{
public:
    QStringExtensions() = delete;

    // Composite formatting in the culture (the default QLocale when none is given). Never fails:
    // a template that cannot be applied (unbalanced braces, a bad index or alignment, an index
    // beyond the arguments, a format that does not suit its argument) gives the template followed
    // by each argument's default text, joined by single spaces.
    static QString Format(const QString& format, const LogArguments& args);
    static QString Format(const QLocale& culture, const QString& format, const LogArguments& args);

    template <typename... A>
    requires(sizeof...(A) > 0 && !(sizeof...(A) == 1 && (std::is_same_v<A, LogArguments> && ...))) static QString
        Format(const QString& format, const A&... args)
    {
        return Format(format, MakeLogArguments(args...));
    }

    // The same, but a template that cannot be applied gives nullopt.
    static std::optional<QString> TryFormat(const QString& format, const LogArguments& args);
    static std::optional<QString> TryFormat(const QLocale& culture, const QString& format, const LogArguments& args);

    // One value in a .NET format ("N2", "X8", "yyyy-MM-dd"; empty: the default text). Null is
    // "(null)" when nullText is true (as logging writes it), else ""; booleans are "True"/"False".
    // nullopt when the format does not suit the value.
    static std::optional<QString> TryFormatValue(const QVariant& value, QStringView format, const QLocale& culture,
                                                 bool nullText = false);

    // The argument as StringExtensions sees it: numbers keep their width, QString and QByteArray
    // become UTF-8 text, other types their QVariant text.
    static FormatArg ToFormatArg(const QVariant& value);

    // The culture's separators, signs and symbols; QLocale::c() gives the invariant culture.
    static NumberFormatInfo ToNumberFormatInfo(const QLocale& culture);
};

} // namespace Veyra::Common
