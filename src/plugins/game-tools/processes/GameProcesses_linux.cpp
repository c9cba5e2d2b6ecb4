// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/processes/GameProcesses.h"

#include "common/core/process/Process.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Services::GameTools {

std::vector<GameProcess> GameProcesses::Snapshot()
{
    std::vector<GameProcess> processes;
    const uid_t self = ::getuid();
    const qint64 own = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid <= 1 || pid == own)
            continue;
        struct stat owner = {};
        const QByteArray folder = QByteArray("/proc/") + entry.toLatin1();
        if (::stat(folder.constData(), &owner) != 0 || owner.st_uid != self)
            continue;
        const QString executable = QFileInfo(QString::fromLatin1(folder + "/exe")).symLinkTarget();
        if (executable.isEmpty())
            continue; // a kernel thread, or gone
        QStringList arguments;
        try {
            arguments = Veyra::Common::ProcessCommandLine::ReadArguments(pid);
        } catch (const std::exception&) {
            continue; // ended meanwhile
        }
        if (auto process = Describe(pid, executable, arguments))
            processes.push_back(std::move(*process));
    }
    return processes;
}

} // namespace Veyra::Zentrix::Services::GameTools
