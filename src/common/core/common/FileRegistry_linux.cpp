// SPDX-License-Identifier: GPL-3.0-or-later
// The registry store's file primitives on Linux: bounded reads, flock on "<file>.lock", and
// replacement through a flushed temporary file renamed into place.
#include "common/FileRegistry.h"

#include "system/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

constexpr auto LockTimeout = std::chrono::seconds(10);

std::string Native(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

[[noreturn]] void ThrowErrno(const std::string& what, const QString& path, int error)
{
    throw IOException(what + " '" + Native(path) + "': " + std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept
        : fd_(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }
    int Get() const noexcept { return fd_; }
    // Closes now; the result of close() for callers that must know the data reached the file.
    int Reset() noexcept
    {
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

void WriteAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Cannot write", path, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Creates the folder (and its parents); a folder created here is private to the user.
void EnsureDirectory(const QString& directory)
{
    if (QFileInfo(directory).isDir()) {
        return;
    }
    const QString absolute = QDir(directory).absolutePath();
    QDir().mkpath(QFileInfo(absolute).path());
    if (!QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && !QFileInfo(absolute).isDir()) {
        throw IOException("Cannot create the folder '" + Native(absolute) + "'");
    }
}

std::atomic_bool BlockingLockWait { false };

void LockExclusive(int fd, const QString& lockPath)
{
    if (BlockingLockWait.load()) {
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ThrowErrno("Cannot lock", lockPath, errno);
            }
        }
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + LockTimeout;
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            ThrowErrno("Cannot lock", lockPath, errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw TimeoutException("The registry lock '" + Native(lockPath) + "' was not obtained in time.");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

// Writes `bytes` to a new temporary file beside `target`, flushes it and renames it over the
// target; then flushes the folder so the rename itself is durable. The target keeps its mode.
void ReplaceAtomically(const QString& target, const QByteArray& bytes)
{
    std::string temp = Native(target) + ".tmp.XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        ThrowErrno("Cannot create a temporary file beside", target, errno);
    }
    try {
        struct stat existing { };
        if (::stat(Native(target).c_str(), &existing) == 0 && ::fchmod(fd.Get(), existing.st_mode & 07777) != 0) {
            ThrowErrno("Cannot set the mode of", QFile::decodeName(temp.c_str()), errno);
        }
        WriteAll(fd.Get(), bytes, QFile::decodeName(temp.c_str()));
        if (::fsync(fd.Get()) != 0) {
            ThrowErrno("Cannot flush", QFile::decodeName(temp.c_str()), errno);
        }
        if (fd.Reset() != 0) {
            ThrowErrno("Cannot close", QFile::decodeName(temp.c_str()), errno);
        }
        if (::rename(temp.c_str(), Native(target).c_str()) != 0) {
            ThrowErrno("Cannot replace", target, errno);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    FileDescriptor directory(
        ::open(Native(QFileInfo(target).absolutePath()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0) {
        ::fsync(directory.Get()); // best effort: the new file is in place either way
    }
}

// A symbolic link (Steam's folders are full of them) is followed, so the file it points to is
// replaced and the link stays.
QString ResolveTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return info.absoluteFilePath();
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

std::optional<QByteArray> FileRegistry::ReadFile(const QString& path)
{
    FileDescriptor fd(::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        ThrowErrno("Cannot open", path, errno);
    }
    struct stat info { };
    if (::fstat(fd.Get(), &info) != 0) {
        ThrowErrno("Cannot read", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw IOException("'" + Native(path) + "' is not a regular file");
    }
    if (info.st_size > MaxFileSize) {
        throw IOException("'" + Native(path) + "' is larger than " + std::to_string(MaxFileSize) + " bytes");
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Cannot read", path, errno);
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + got > MaxFileSize) { // grew while being read
            throw IOException("'" + Native(path) + "' is larger than " + std::to_string(MaxFileSize) + " bytes");
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
    return bytes;
}

void FileRegistry::SetBlockingLockWaitForTesting(bool blocking)
{
    BlockingLockWait.store(blocking);
}

void FileRegistry::RewriteLocked(
    const QString& path, const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change)
{
    const QString target = ResolveTarget(path);
    EnsureDirectory(QFileInfo(target).absolutePath());
    const QString lockPath = target + QLatin1String(".lock");
    FileDescriptor lock(::open(Native(lockPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        ThrowErrno("Cannot open the lock file", lockPath, errno);
    }
    LockExclusive(lock.Get(), lockPath);
    // Closing the descriptor at the end releases the lock, also when something below throws.
    const std::optional<QByteArray> replacement = change(ReadFile(target));
    if (replacement) {
        ReplaceAtomically(target, *replacement);
    }
}

} // namespace Veyra::Common
