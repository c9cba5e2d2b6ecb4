// SPDX-License-Identifier: GPL-3.0-or-later
// The link-free folder and file tests of the log reader, and the folder listing, on lstat.
#include "client/logging/LogFileReader.h"

#include "common/base/system/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Veyra::Zentrix::Client {

namespace {

[[noreturn]] void ThrowErrno(int error, const QString& path)
{
    const std::string message = std::string(std::strerror(error)) + ": '" + path.toStdString() + "'";
    switch (error) {
    case ENOENT:
        throw Veyra::Common::FileNotFoundException(message);
    case ENOTDIR:
        throw Veyra::Common::DirectoryNotFoundException(message);
    case EACCES:
    case EPERM:
        throw Veyra::Common::UnauthorizedAccessException(message);
    default:
        throw Veyra::Common::IOException(message);
    }
}

QDateTime ModifiedUtc(const struct stat& status)
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

bool LogFileReader::IsPlainDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (!parent.isEmpty() && parent != clean && !IsPlainDirectory(parent)) {
        return false;
    }
    struct stat status = {};
    if (::lstat(QFile::encodeName(clean).constData(), &status) != 0) {
        ThrowErrno(errno, clean);
    }
    return S_ISDIR(status.st_mode);
}

bool LogFileReader::IsPlainFile(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

LogFileReader::ScanError LogFileReader::ListFolder(const QString& folder, int limit, QList<FolderEntry>& entries,
                                                   const Veyra::Common::CancellationToken& cancellationToken)
{
    const QByteArray native = QFile::encodeName(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(native.constData()), &::closedir);
    if (!directory) {
        return errno == ENOENT || errno == ENOTDIR ? ScanError::NotFound : ScanError::Incomplete;
    }
    int examined = 0;
    while (examined < limit) {
        cancellationToken.ThrowIfCancellationRequested();
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            return errno == 0 ? ScanError::None : ScanError::Incomplete;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        ++examined;
        FolderEntry item;
        item.Name = QFile::decodeName(entry->d_name);
        struct stat status = {};
        const QByteArray path = native + '/' + entry->d_name;
        if (::lstat(path.constData(), &status) != 0) {
            if (errno == ENOENT) {
                continue; // deleted while listing
            }
            return ScanError::Incomplete;
        }
        item.Kind = S_ISREG(status.st_mode) ? EntryKind::PlainFile : EntryKind::Other;
        item.LastWriteTimeUtc = ModifiedUtc(status);
        entries.push_back(std::move(item));
    }
    return ScanError::None;
}

} // namespace Veyra::Zentrix::Client
