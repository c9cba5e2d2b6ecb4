// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/SharedInfo.h"

#include "plugins/card-farming-bot/services/VUZSettings.h"

#include <QDir>
#include <QFileInfo>

namespace ArchiSteamFarm {

// Derives the bot's installation paths from one setting, the executable path, and maps folder
// kinds to directories beneath it. Nothing is stored, so a changed setting shows in the next call.
// Folder lookups go through the home directory first, and an empty home ends them before any
// directory is created.
QString SharedInfo::VUZSettingsExecuteFilePath()
{
    return Veyra::Zentrix::Settings::VUZSettings::ExePath();
}

// A directory or a missing file gives the empty text, so a non-empty result named a regular file
// at the time of the call.
QString SharedInfo::VUZExecuteFilePath()
{
    const QString path = VUZSettingsExecuteFilePath();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString SharedInfo::HomeDirectory()
{
    const QString path = VUZSettingsExecuteFilePath();
    // A bare name such as "bot" has no folder of its own; absolutePath() would resolve it against
    // the working directory. "/opt/bot/run" gives "/opt/bot".
    if (path.trimmed().isEmpty() || !path.contains(u'/')) {
        return {};
    }
    return QFileInfo(path).absolutePath();
}

QString SharedInfo::DirCreateByNotExists(const QString& path)
{
    if (!path.isEmpty() && !QFileInfo(path).isDir()) {
        // mkpath also creates missing parents. Its result is not passed on, so the returned path
        // does not prove that the folder exists.
        QDir().mkpath(path);
    }
    return path;
}

} // namespace ArchiSteamFarm

namespace Veyra::Zentrix {

QString GetFolderPath(EPathFolder folder)
{
    using ArchiSteamFarm::SharedInfo;
    const QString home = SharedInfo::HomeDirectory();
    if (home.isEmpty()) {
        return {};
    }
    switch (folder) {
    case EPathFolder::Config:
        return SharedInfo::DirCreateByNotExists(home + QStringLiteral("/config"));
    case EPathFolder::Plugin:
        return SharedInfo::DirCreateByNotExists(home + QStringLiteral("/plugins"));
    case EPathFolder::WWW:
        return home + QStringLiteral("/www");
    case EPathFolder::Logs:
        return home + QStringLiteral("/logs");
    // Takes VUZ as well as numbers without a member, such as 9 from ParsePathFolder.
    default:
        return home;
    }
}

std::optional<EPathFolder> ParsePathFolder(const QString& text)
{
    static const std::pair<const char16_t*, EPathFolder> names[] = {{u"VUZ", EPathFolder::VUZ},
                                                                    {u"Config", EPathFolder::Config},
                                                                    {u"Plugin", EPathFolder::Plugin},
                                                                    {u"WWW", EPathFolder::WWW},
                                                                    {u"Logs", EPathFolder::Logs}};
    for (const auto& [name, value] : names) {
        if (text.compare(QStringView(name), Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    // The enum is stored in one byte: 256 would wrap to 0 and pass for VUZ, so it gives nullopt
    // instead.
    if (ok && number <= 255) {
        return static_cast<EPathFolder>(number);
    }
    return std::nullopt;
}

} // namespace Veyra::Zentrix
