// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/processes/GameProcesses.h"

#include "common/base/system/ProcessStat.h"
#include "common/core/process/Process.h"

#include <QDir>

#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Services::GameTools {

// Walks /proc for the processes of the current user and answers whether a process belongs to
// someone else and whether this process may set a given nice value. Snapshot filters the entries
// by number, owner and executable, then leaves the naming to Describe, which may still turn one
// down. Nothing is cached: each answer holds for the moment of the call, and a process can end
// between any two steps.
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
        // Fails when the process ended after the listing, so it is passed over just like another
        // user's.
        if (::stat(folder.constData(), &owner) != 0 || owner.st_uid != self)
            continue;
        // A program file replaced while the program runs (an upgrade) still names the program.
        const auto path = Veyra::Common::ReadProcessExecutable(pid);
        const QString executable = path ? QFile::decodeName(QByteArray::fromStdString(*path)) : QString();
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

bool GameProcesses::BelongsToAnotherUser(std::int64_t processId)
{
    if (processId <= 0)
        return false;
    struct stat owner = {};
    const QByteArray folder = QByteArray("/proc/") + QByteArray::number(static_cast<qint64>(processId));
    // A failed stat gives false: a process that has ended is not reported as another user's.
    return ::stat(folder.constData(), &owner) == 0 && owner.st_uid != ::getuid();
}

namespace {

// CAP_SYS_NICE (23) among this process's effective capabilities.
bool HasSysNice()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            // The mask is hexadecimal text: "0000000000800000" has just bit 23 set and gives true.
            const qulonglong effective = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (effective & (qulonglong{1} << 23)) != 0;
        }
    }
    return false;
}

} // namespace

bool GameProcesses::MayUseNice(int nice)
{
    if (::geteuid() == 0 || HasSysNice())
        return true;
    // RLIMIT_NICE allows a nice value down to 20 - limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    // RLIM_INFINITY is tested first because on Linux it has all bits set, which the signed cast
    // would turn into -1 and so refuse.
    return limit.rlim_cur == RLIM_INFINITY || static_cast<long long>(limit.rlim_cur) >= 20LL - nice;
}

} // namespace Veyra::Zentrix::Services::GameTools
