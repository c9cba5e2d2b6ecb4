// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsFileIO.h"

#include "system/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::FileNotFoundException;
using Veyra::Common::IOException;
using Veyra::Common::InvalidDataException;

namespace {

// The returned string owns the bytes in the file system's encoding, so a c_str() taken from it
// directly in a system call stays valid until that call returns.
std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The error number comes in as an argument, read before the message is built, because building
// strings may itself change errno.
[[noreturn]] void ThrowErrno(const char* what, const QString& path, int error)
{
    throw IOException(std::string(what) + " '" + path.toStdString() + "': " + std::strerror(error));
}

// Writing and clean-up share this prefix and must agree on it: for "GeneralSettings.json" it is
// ".GeneralSettings.json.tmp-", followed by six characters that mkostemp picks.
QString TemporaryPrefix(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral(".") + info.fileName() + QStringLiteral(".tmp-");
}

// Sole owner of a file descriptor, closed on every way out, exceptions included. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Gives up ownership before the caller closes the descriptor itself to see the result. The
    // destructor then does nothing, even when that close failed.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A write may take fewer bytes than asked, so the loop continues from where it stopped: with 10
// bytes and 4 written, data moves on by 4 and left becomes 6.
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

void EnsureDirectory(const QString& path)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        throw IOException("Cannot create the folder '" + directory.toStdString() + "'");
    }
}

// Flushes the folder entry, so that the rename itself survives a power loss. A failure is ignored
// because the new file is already in place.
void SyncDirectory(const QString& path)
{
    const int fd = ::open(Native(QFileInfo(path).absolutePath()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

// Keeps the current file under backupPath: a second name for the same file when the file
// system allows it, else a copy. The settings file itself is not touched.
void KeepBackup(const std::string& target, const std::string& backup)
{
    ::unlink(backup.c_str());
    // link fails when the name exists, hence the unlink before it. Sharing the file is enough
    // because a save renames a new file over the target and never writes into the old one.
    if (::link(target.c_str(), backup.c_str()) == 0) {
        return;
    }
    const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        // A backup that cannot be made is not reported; the save goes on without it.
        return;
    }
    Descriptor source(in);
    const std::string temporary = backup + ".tmp";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        return;
    }
    Descriptor copy(out);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(source.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::unlink(temporary.c_str());
            return;
        }
        if (n == 0) {
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(copy.Get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                ::unlink(temporary.c_str());
                return;
            }
            done += w;
        }
    }
    // The order matters: the copy is flushed and closed before it takes the backup's name, so that
    // name never shows a partial copy.
    if (::fsync(copy.Get()) != 0 || ::close(copy.Release()) != 0 || ::rename(temporary.c_str(), backup.c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

} // namespace

QByteArray ReadSettingsFile(const QString& path)
{
    const std::string native = Native(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileNotFoundException("Could not find file '" + path.toStdString() + "'.", path.toStdString());
        }
        ThrowErrno("Cannot open", path, errno);
    }
    Descriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ThrowErrno("Cannot read", path, errno);
    }
    // Opening a folder read-only succeeds on Linux, so the type is checked here.
    if (!S_ISREG(status.st_mode)) {
        throw IOException("'" + path.toStdString() + "' is not a file");
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Cannot read", path, errno);
        }
        if (n == 0) {
            break;
        }
        // Counts the bytes actually read, since a file can grow after fstat, and checks before
        // appending. A file of exactly the maximum size is accepted.
        if (static_cast<std::size_t>(bytes.size()) + static_cast<std::size_t>(n) > MaxSettingsFileSize) {
            throw InvalidDataException("The settings file '" + path.toStdString() + "' is too large.");
        }
        bytes.append(buffer, n);
    }
    return bytes;
}

void WriteSettingsFileAtomically(const QString& path, const QByteArray& bytes, const std::optional<QString>& backupPath)
{
    EnsureDirectory(path);
    const QFileInfo info(path);
    const std::string target = Native(info.absoluteFilePath());
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in this string, which then holds the real name.
    std::string temporary = Native(info.absolutePath() + QLatin1Char('/') + TemporaryPrefix(path)) + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        ThrowErrno("Cannot create a temporary file for", path, errno);
    }
    Descriptor file(fd);
    bool renamed = false;
    try {
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
            // mkostemp creates the file with mode 0600, so an existing file's permissions are
            // carried over; the mask drops the type bits, turning 0100644 into 0644. A first save
            // keeps 0600.
            static_cast<void>(::fchmod(fd, existing.st_mode & 07777));
        }
        WriteAll(fd, bytes, path);
        if (::fsync(fd) != 0) {
            ThrowErrno("Cannot flush", path, errno);
        }
        if (::close(file.Release()) != 0) {
            ThrowErrno("Cannot close", path, errno);
        }
        // The backup is made only once the new content is safely on disk, and skipped when there
        // is no file to keep.
        if (backupPath && ::access(target.c_str(), F_OK) == 0) {
            KeepBackup(target, Native(QFileInfo(*backupPath).absoluteFilePath()));
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ThrowErrno("Cannot replace", path, errno);
        }
        renamed = true;
    } catch (...) {
        // Up to the rename the target is untouched, so a failure only has to remove the temporary
        // file, and TrySave can simply try again.
        if (!renamed) {
            ::unlink(temporary.c_str());
        }
        throw;
    }
    SyncDirectory(path);
}

// An existing file at the destination is replaced, so only the latest ".load.bak" is kept.
void MoveSettingsFile(const QString& from, const QString& to)
{
    EnsureDirectory(to);
    if (::rename(Native(from).c_str(), Native(to).c_str()) != 0) {
        ThrowErrno("Cannot move", from, errno);
    }
}

void RemoveStaleSettingsTemporaryFiles(const QString& path)
{
    const QFileInfo info(path);
    QDir directory(info.absolutePath());
    const QString prefix = TemporaryPrefix(path);
    // Six question marks match the six characters from mkostemp, and the Hidden filter is needed
    // because the names start with a dot.
    const QStringList names =
        directory.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        ::unlink(Native(directory.filePath(name)).c_str());
    }
}

} // namespace Veyra::Zentrix::Client
