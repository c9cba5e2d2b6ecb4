// SPDX-License-Identifier: GPL-3.0-or-later
// The platform part of the single instance: the user's private runtime folder, the peer's user
// id (SO_PEERCRED), and the other processes of this executable (/proc).
#include "startup/SingleInstancePipeline.h"

#include "startup/ProcessEnvironment.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace Veyra::Zentrix::Client {

namespace {

// A directory that this user owns and nobody else may enter (not a link).
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

QByteArray RuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolder(runtime)) {
        return runtime;
    }
    // No usable runtime folder: a folder of ours in the temporary folder, made private.
    const QByteArray folder = QFile::encodeName(ProcessEnvironment::UserTempFolder()) + "/lumora-runtime-" +
                              QByteArray::number(::geteuid());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return {};
    }
    if ((status.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0) {
        return {};
    }
    return IsPrivateFolder(folder) ? folder : QByteArray();
}

QString ReadLink(const QByteArray& path)
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(path.constData(), buffer, PATH_MAX);
    if (length <= 0) {
        return {};
    }
    QString target = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
    // A running image whose file was replaced (an update) still is this executable.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return target;
}

QByteArray ReadSmallFile(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(4096);
}

bool IsZombie(qint64 processId)
{
    const QByteArray stat = ReadSmallFile("/proc/" + QByteArray::number(processId) + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

} // namespace

QString SingleInstancePipeline::GetSocketPath(const QString& pipeName)
{
    const QByteArray folder = RuntimeFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const QByteArray path = folder + '/' + QFile::encodeName(pipeName);
    if (static_cast<std::size_t>(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        return {};
    }
    return QFile::decodeName(path);
}

std::optional<std::uint32_t> SingleInstancePipeline::PeerUserId(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (socketDescriptor < 0 ||
        ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(credentials.uid);
}

std::uint32_t SingleInstancePipeline::CurrentUserId()
{
    return static_cast<std::uint32_t>(::geteuid());
}

bool SingleInstancePipeline::IsProcessAlive(qint64 processId)
{
    if (processId <= 0 || (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)) {
        return false;
    }
    return !IsZombie(processId);
}

std::vector<qint64> SingleInstancePipeline::GetCurrentAllProcess()
{
    std::vector<qint64> found;
    const QString ownPath = ProcessEnvironment::ExecutablePath();
    const QByteArray ownName = ReadSmallFile("/proc/self/comm");
    const qint64 ownId = ::getpid();
    const uid_t ownUser = ::geteuid();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long long processId = std::strtoll(entry->d_name, &end, 10);
        if (processId <= 0 || end == entry->d_name || *end != '\0' || processId == ownId) {
            continue;
        }
        const QByteArray folder = QByteArray("/proc/") + entry->d_name;
        struct stat status {};
        // Only this user's processes: another user's instance serves that user's own socket.
        if (::stat(folder.constData(), &status) != 0 || status.st_uid != ownUser) {
            continue;
        }
        bool same = false;
        if (ownPath.isEmpty()) {
            same = !ownName.isEmpty() && ReadSmallFile(folder + "/comm") == ownName;
        } else {
            same = ReadLink(folder + "/exe") == ownPath;
        }
        if (same && !IsZombie(processId)) {
            found.push_back(processId);
        }
    }
    return found;
}

} // namespace Veyra::Zentrix::Client
