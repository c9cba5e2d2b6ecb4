// SPDX-License-Identifier: GPL-3.0-or-later
// Message templates of the logging abstraction: "Loaded {Count} files in {Elapsed:0.00} s".
#pragma once

#include "common/core/common/ILogger.h"

#include <QString>
#include <QStringList>

namespace Veyra::Common {

class LogMessageTemplate
{
public:
    LogMessageTemplate() = delete;

    // Fills the template from the arguments in order: each placeholder "{Name}", optionally
    // "{Name,alignment}" and "{Name:format}", takes the next argument (a name used twice takes
    // two arguments); "{{" and "}}" stand for single braces. Values are written in the invariant
    // culture, a null value as "(null)", booleans as "True"/"False". Without arguments the
    // template is returned unchanged (escapes included). Never fails: a placeholder without an
    // argument, an unclosed brace and a malformed alignment stay as written; extra arguments are
    // ignored.
    static QString Format(const QString& messageTemplate, const LogArguments& args);

    // The placeholder names in order, e.g. {"Count", "Elapsed"}.
    static QStringList PlaceholderNames(const QString& messageTemplate);
};

} // namespace Veyra::Common
