// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/AccountShortcut.h"

#include "common/base/system/File.h"
#include "plugin-api/DesktopEntry.h"
#include "plugins/game-account/PlatformPaths.h"

#include <QDir>

namespace Veyra::Zentrix::Plugins::GameAccount {

QString SteamAccountShortcutEntry(const QString& executable, const QString& accountName, const QString& title)
{
    namespace Entries = Veyra::Zentrix::Client::DesktopEntries;
    Entries::Entry entry;
    entry.Name = title;
    entry.Comment = QStringLiteral("Restart Steam session and log in with this account");
    entry.Program = executable;
    entry.Arguments = {QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), accountName};
    entry.Icon = QStringLiteral("lumora");
    return Entries::Build(entry);
}

QString CreateSteamAccountShortcut(const QString& folder, const QString& executable, const QString& accountName,
                                   const QString& title, QString& error)
{
    if (accountName.trimmed().isEmpty() || executable.isEmpty()) {
        error = QStringLiteral("The account has no sign-in name, so no shortcut can start it");
        return {};
    }
    const auto fileName = SafeFolderName((title.trimmed().isEmpty() ? accountName : title).toStdString());
    if (!fileName) {
        error = QStringLiteral("The account's name cannot name a file");
        return {};
    }
    const QString path = QDir(folder).filePath(QString::fromStdString(*fileName) + QStringLiteral(".desktop"));
    QDir().mkpath(folder);
    Veyra::Common::AtomicReplaceOptions options;
    options.Mode = 0700;
    const auto written = Veyra::Common::ReplaceFileAtomically(
        path.toStdString(), SteamAccountShortcutEntry(executable, accountName, title).toUtf8().toStdString(), options);
    if (!written) {
        error = QString::fromStdString(written.Error().Message);
        return {};
    }
    return path;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
