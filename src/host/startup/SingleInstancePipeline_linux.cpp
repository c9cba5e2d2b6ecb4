// SPDX-License-Identifier: GPL-3.0-or-later
// The platform part of the single instance: the user's private runtime folder, the peer's user
// id (SO_PEERCRED), the instance lock (flock) and the verification of its holder (/proc).
#include "host/startup/SingleInstancePipeline.h"

#include "host/startup/AssemblyInfo.h"
#include "host/startup/ProcessEnvironment.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/RunningProgram.h"
#include "common/base/system/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace Veyra::Zentrix::Client {

namespace {

// The private folder of the socket `name` (a short one where the runtime folder is too deep for
// a socket address), or empty with the reason in `problem`.
QByteArray SocketFolder(const QString& name, QString* problem = nullptr)
{
    const Veyra::Common::FileResult<std::string> folder =
        Veyra::Common::PrivateSocketFolder(QFile::encodeName(name).toStdString());
    if (!folder) {
        if (problem != nullptr) {
            *problem = QString::fromStdString(folder.Error().Message);
        }
        return {};
    }
    return QByteArray::fromStdString(folder.Value());
}

// The path of the socket `name`, or empty with the reason in `problem`.
QByteArray RuntimePath(const QString& name, QString* problem = nullptr)
{
    const QByteArray folder = SocketFolder(name, problem);
    return folder.isEmpty() ? QByteArray() : folder + '/' + QFile::encodeName(name);
}

// A running image whose file was replaced (an update) still is this executable.
QString WithoutDeletedMark(QString path)
{
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) {
        path.chop(deleted.size());
    }
    return path;
}

QString ReadLink(const QByteArray& path)
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(path.constData(), buffer, PATH_MAX);
    if (length <= 0) {
        return {};
    }
    return WithoutDeletedMark(QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length))));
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
    return QFile::decodeName(RuntimePath(pipeName));
}

QString SingleInstancePipeline::GetLockPath(const QString& pipeName)
{
    // Beside the socket, so that a lock is never taken for a socket that cannot be.
    const QByteArray socket = RuntimePath(pipeName);
    return socket.isEmpty() ? QString() : QFile::decodeName(socket + ".lock");
}

QString SingleInstancePipeline::SocketPathProblem(const QString& pipeName)
{
    QString problem;
    if (RuntimePath(pipeName, &problem).isEmpty() && problem.isEmpty()) {
        problem = QStringLiteral("there is no private runtime folder");
    }
    return problem;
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

int SingleInstancePipeline::AcquireInstanceLock(const QString& lockPath)
{
    const QByteArray native = QFile::encodeName(lockPath);
    // Never removed: a lock file that is unlinked and made anew would let two starts lock two
    // different files.
    const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw Veyra::Common::IOException("Cannot open the instance lock file '" + lockPath.toStdString() +
                                         "': " + std::strerror(errno));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return -1;
        }
        throw Veyra::Common::IOException("Cannot lock the instance lock file '" + lockPath.toStdString() +
                                         "': " + std::strerror(error));
    }
    const QByteArray id = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(descriptor, 0) != 0 ||
        ::pwrite(descriptor, id.constData(), static_cast<std::size_t>(id.size()), 0) != id.size()) {
        const int error = errno;
        ::close(descriptor);
        throw Veyra::Common::IOException("Cannot write the instance lock file '" + lockPath.toStdString() +
                                         "': " + std::strerror(error));
    }
    return descriptor;
}

void SingleInstancePipeline::ReleaseInstanceLock(int descriptor)
{
    if (descriptor >= 0) {
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
    }
}

namespace {

// Whether one of the process's descriptors is open on the file (device and inode) and holds an
// flock(2) lock on it, as the kernel reports it in /proc/<pid>/fdinfo.
bool HoldsFlockOn(qint64 processId, dev_t device, ino_t inode)
{
    const QByteArray folder = "/proc/" + QByteArray::number(processId);
    std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir(QByteArray(folder + "/fd").constData()), &::closedir);
    if (!descriptors) {
        return false;
    }
    while (const dirent* entry = ::readdir(descriptors.get())) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat status = {};
        if (::stat(QByteArray(folder + "/fd/" + entry->d_name).constData(), &status) != 0 || status.st_dev != device ||
            status.st_ino != inode) {
            continue;
        }
        const QByteArray info = ReadSmallFile(folder + "/fdinfo/" + entry->d_name);
        for (const QByteArray& line : info.split('\n')) {
            if (line.startsWith("lock:") && line.contains("FLOCK") && line.contains("WRITE") && !line.contains("->")) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

qint64 SingleInstancePipeline::VerifiedLockHolder(const QString& lockPath)
{
    if (lockPath.isEmpty()) {
        return 0;
    }
    const QByteArray native = QFile::encodeName(lockPath);
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return 0;
    }
    struct stat file = {};
    char buffer[32] = {};
    const bool opened = ::fstat(descriptor, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid();
    const ssize_t length = opened ? ::pread(descriptor, buffer, sizeof buffer - 1, 0) : -1;
    ::close(descriptor);
    if (length <= 0) {
        return 0;
    }
    bool ok = false;
    const qint64 processId = QByteArray(buffer, static_cast<qsizetype>(length)).trimmed().toLongLong(&ok);
    if (!ok || processId <= 0 || processId == ::getpid() || !IsProcessAlive(processId)) {
        return 0;
    }
    const QByteArray folder = "/proc/" + QByteArray::number(processId);
    struct stat process = {};
    if (::stat(folder.constData(), &process) != 0 || process.st_uid != ::geteuid()) {
        return 0;
    }
    // This program's file (also where its file was replaced since, or either was started through
    // the dynamic loader), or another copy of the program (its identity section says so) that
    // runs on the same data folder.
    const QString ownPath = ProcessEnvironment::ExecutablePath();
    const QString running =
        QFile::decodeName(QByteArray::fromStdString(Veyra::Common::ProgramOfProcess(static_cast<long>(processId))));
    const QString holderPath = WithoutDeletedMark(running);
    if (holderPath.isEmpty()) {
        return 0;
    }
    if (holderPath != ownPath) {
        // The running image itself where the kernel started it; the program's file where the
        // loader did (the loader's own file is /proc/<pid>/exe then).
        const QString image = ReadLink(folder + "/exe") == holderPath ? QFile::decodeName(folder + "/exe") : running;
        if (!AssemblyInfo::ValidateAssembly(image)) {
            return 0;
        }
    }
    return HoldsFlockOn(processId, file.st_dev, file.st_ino) ? processId : 0;
}

std::vector<qint64> SingleInstancePipeline::GetCurrentAllProcess()
{
    const qint64 holder = VerifiedLockHolder(GetLockPath(GetPipeName()));
    return holder > 0 ? std::vector<qint64>{holder} : std::vector<qint64>{};
}

} // namespace Veyra::Zentrix::Client
