// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/DesktopEntry.h"

#include <QStringList>

namespace Veyra::Zentrix::Client::DesktopEntries {

QString EscapeValue(const QString& value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
                escaped += c;
            }
        }
    }
    return escaped;
}

QString QuoteExecArgument(const QString& argument)
{
    QString plain;
    bool needsQuotes = false;
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            continue;
        }
        if (QStringLiteral(" \t\"'\\><~|&;$*?#()`=").contains(c)) {
            needsQuotes = true;
        }
        plain += c;
    }
    // An argument of control characters only is still one (empty) argument.
    needsQuotes = needsQuotes || plain.isEmpty();
    plain.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuotes) {
        return plain;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : plain) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The entry syntax then escapes each backslash once more.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

QString Build(const Entry& entry)
{
    QStringList exec{QuoteExecArgument(entry.Program)};
    for (const QString& argument : entry.Arguments) {
        exec.append(QuoteExecArgument(argument));
    }
    if (!entry.FieldCode.isEmpty()) {
        exec.append(entry.FieldCode);
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + EscapeValue(entry.Name) + QLatin1Char('\n');
    if (!entry.Comment.isEmpty()) {
        text += QStringLiteral("Comment=") + EscapeValue(entry.Comment) + QLatin1Char('\n');
    }
    text += QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    if (!entry.Icon.isEmpty()) {
        text += QStringLiteral("Icon=") + EscapeValue(entry.Icon) + QLatin1Char('\n');
    }
    if (!entry.WorkingDirectory.isEmpty()) {
        text += QStringLiteral("Path=") + EscapeValue(entry.WorkingDirectory) + QLatin1Char('\n');
    }
    if (!entry.MimeType.isEmpty()) {
        text += QStringLiteral("MimeType=") + EscapeValue(entry.MimeType) + QStringLiteral(";\n");
    }
    if (!entry.Categories.isEmpty()) {
        text += QStringLiteral("Categories=") + EscapeValue(entry.Categories) + QLatin1Char('\n');
    }
    text += QStringLiteral("Terminal=false\n");
    if (entry.NoDisplay) {
        text += QStringLiteral("NoDisplay=true\n");
    }
    return text;
}

} // namespace Veyra::Zentrix::Client::DesktopEntries
