// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a desktop entry file (freedesktop.org): what the host writes for start at logon,
// the URL scheme and its shortcuts, and what a plugin writes for a launcher of its own. Every
// value is written in the entry syntax (line breaks and backslashes escaped) and every Exec
// argument quoted, so no text of a caller can add a key or a command.
//
// Thread: any; text only.
#pragma once

#include <QString>
#include <QStringList>

namespace Veyra::Zentrix::Client::DesktopEntries {

// One Exec argument, quoted where the entry syntax needs it ("%" doubled).
QString QuoteExecArgument(const QString& argument);
// A string value: "\\", "\n", "\t", "\r" escaped; other control characters dropped.
QString EscapeValue(const QString& value);

struct Entry {
    QString Name;
    QString Comment;
    QString Program;
    QStringList Arguments;
    // Appended unquoted after the arguments (a field code such as "%u"), or empty.
    QString FieldCode;
    QString Icon;
    QString WorkingDirectory;
    QString MimeType;
    // The application menu's categories, each ended by ";" ("Game;Utility;"), or empty.
    QString Categories;
    bool NoDisplay = false;
};
QString Build(const Entry& entry);

} // namespace Veyra::Zentrix::Client::DesktopEntries
