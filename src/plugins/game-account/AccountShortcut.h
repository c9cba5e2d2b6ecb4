// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop shortcut of one Steam account: a desktop entry that starts this program with
// "-clt steam -account <name>", the account name being one quoted argument of its own. The file is
// "<folder>/<sanitised title>.desktop", written atomically and marked executable (desktops start
// only such entries); an existing shortcut of the same name is replaced. Any thread.
#pragma once

#include <QString>

namespace Veyra::Zentrix::Plugins::GameAccount {

// The entry's text.
QString SteamAccountShortcutEntry(const QString& executable, const QString& accountName, const QString& title);

// Writes the shortcut into `folder` and answers its path; empty with `error` set on failure (no
// account name or executable, or a name that leaves nothing for the file name).
QString CreateSteamAccountShortcut(const QString& folder, const QString& executable, const QString& accountName,
                                   const QString& title, QString& error);

} // namespace Veyra::Zentrix::Plugins::GameAccount
