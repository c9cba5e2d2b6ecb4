// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the application-data and cache roots, and carrying the databases of the older portable
// layout over to an installed copy's data folder.
#include "host/startup/ApplicationRoots.h"

#include "host/startup/ProcessEnvironment.h"
#include "host/startup/Program.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/FileRegistry.h"
#include "common/core/common/FileSystem.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace Veyra::Zentrix::Client {

using Veyra::Common::IOException;
using Veyra::Common::IOPath;
using Veyra::Common::Log;
using Veyra::Common::UnauthorizedAccessException;

namespace {

// Creates the folder (and its parents); a lack of access is told apart from other failures.
void CreateRoot(const QString& folder)
{
    std::error_code error;
    const std::filesystem::path path(folder.toStdString());
    std::filesystem::create_directories(path, error);
    if (!error && std::filesystem::is_directory(path, error)) {
        return;
    }
    const std::string message = "Could not create the folder \"" + folder.toStdString() +
                                "\": " + (error ? error.message() : std::string("not a directory"));
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system) {
        throw UnauthorizedAccessException(message);
    }
    throw IOException(message);
}

// The data folder holds saved sessions and keys: the user's alone, also when an older version
// made it readable by all. (A folder that is not ours cannot be changed, and stays as it is.)
void MakePrivate(const QString& folder)
{
    namespace fs = std::filesystem;
    const fs::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    if (!error && fs::is_directory(status) && (status.permissions() & others) != fs::perms::none) {
        fs::permissions(path, others, fs::perm_options::remove, error);
    }
}

QString TrimSeparators(QString path)
{
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) {
        path.chop(1);
    }
    return path;
}

QString Join(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

QString ApplicationRoots::AppDataDirectory()
{
    return Join(ProcessEnvironment::UserDataHome(), QStringLiteral("Lumora"));
}

QString ApplicationRoots::CacheDirectoryOfInstalledCopy()
{
    return Join(ProcessEnvironment::UserCacheHome(), QStringLiteral("Lumora"));
}

bool ApplicationRoots::IsSameInstallFolder(const QString& installPath, const QString& baseDirectory)
{
    return TrimSeparators(installPath).compare(TrimSeparators(baseDirectory), Qt::CaseInsensitive) == 0;
}

bool ApplicationRoots::IsPortableCopy(const QString& baseDirectory)
{
    return !baseDirectory.isEmpty() && QFileInfo::exists(Join(baseDirectory, QLatin1String(PortableMarkerName)));
}

bool ApplicationRoots::IsInstalledCopy(const QString& baseDirectory, const QString& registryDirectory)
{
    QString installPath;
    try {
        const Veyra::Common::FileRegistry store(registryDirectory, QString());
        const auto value =
            store.Read(Veyra::Common::RegistryHive::LocalMachine, Veyra::Common::RegistryView::Registry64,
                       QLatin1String(InstPathSubKey), QLatin1String(InstPathValueName));
        if (value) {
            installPath = value->ToText();
        }
    } catch (...) {
        // An unreadable store counts as no installation: the portable layout is used.
    }
    return IsSameInstallFolder(installPath, baseDirectory);
}

bool ApplicationRoots::IsInstallVersion()
{
    static const bool installed = IsInstalledCopy(Program::BaseDirectory());
    return installed;
}

void ApplicationRoots::InitFileSystem()
{
    Layout layout;
    layout.BaseDirectory = Program::BaseDirectory();
    layout.IsInstalledCopy = !IsPortableCopy(layout.BaseDirectory);
    layout.InstalledDataDirectory = AppDataDirectory();
    layout.InstalledCacheDirectory = CacheDirectoryOfInstalledCopy();
    layout.IsElevated = ProcessEnvironment::IsElevated();
    InitFileSystem(layout);
}

void ApplicationRoots::InitFileSystem(const Layout& layout)
{
    if (!layout.IsInstalledCopy) {
        CreateRoot(Join(layout.BaseDirectory, QStringLiteral("AppData")));
        MakePrivate(Join(layout.BaseDirectory, QStringLiteral("AppData")));
        CreateRoot(Join(layout.BaseDirectory, QStringLiteral("Cache")));
        Veyra::Common::FileSystem::InitFileSystem(layout.BaseDirectory);
        return;
    }
    const QString data = layout.InstalledDataDirectory;
    const QString cache = layout.InstalledCacheDirectory;
    CreateRoot(data);
    MakePrivate(data);
    CreateRoot(cache);
    IOPath::SetDirectorySources([data] { return data; }, [cache] { return cache; });

    const QString oldData = Join(layout.BaseDirectory, QStringLiteral("AppData"));
    if (QFileInfo(oldData).isDir()) {
        for (const QString& database : {QStringLiteral("application.dbf"), QStringLiteral("application2.dbf")}) {
            EnumerateDbFiles(oldData, data, database,
                             {database + QStringLiteral("-shm"), database + QStringLiteral("-wal")}, layout.IsElevated);
        }
    }
}

namespace {

// The name a file of the move is written under until every file of its group is whole.
QString MovingName(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

[[noreturn]] void ThrowMoveFailure(const std::string& what, const QString& path, int error)
{
    throw IOException(what + " \"" + path.toStdString() + "\": " + std::strerror(error));
}

// Copies `source` to `target` (created anew, 0600), flushed to the disk before it returns; the
// SHA-384 of the bytes copied goes into `hash`.
void CopyFlushed(const QString& source, const QString& target, QCryptographicHash* hash)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = std::numeric_limits<std::size_t>::max();
    auto input = Veyra::Common::OpenRegularFileForReading(Native(source), options);
    if (!input) {
        throw IOException("Could not read the database \"" + source.toStdString() + "\": " + input.Error().Message);
    }
    Veyra::Common::FileDescriptor output(
        ::open(Native(target).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output) {
        ThrowMoveFailure("Could not create", target, errno);
    }
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
        const auto read = Veyra::Common::ReadInto(input.Value().Get(), buffer);
        if (!read) {
            throw IOException(read.Error().Message);
        }
        if (read.Value() == 0) {
            break;
        }
        const std::string_view bytes(buffer.data(), read.Value());
        if (hash != nullptr) {
            hash->addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        if (const auto written = Veyra::Common::WriteAll(output.Get(), bytes, Native(target)); !written) {
            throw IOException(written.Error().Message);
        }
    }
    if (::fsync(output.Get()) != 0) {
        ThrowMoveFailure("Could not flush", target, errno);
    }
    if (const auto closed = output.Close(); !closed) {
        throw IOException(closed.Error().Message);
    }
}

void WriteFlushed(const QString& path, const QByteArray& bytes)
{
    Veyra::Common::FileDescriptor file(
        ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
        ThrowMoveFailure("Could not write", path, errno);
    }
    const auto written = Veyra::Common::WriteAll(
        file.Get(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), Native(path));
    if (!written) {
        throw IOException(written.Error().Message);
    }
    if (::fsync(file.Get()) != 0) {
        ThrowMoveFailure("Could not flush", path, errno);
    }
}

void RenameInto(const QString& from, const QString& to)
{
    if (::rename(Native(from).c_str(), Native(to).c_str()) != 0) {
        ThrowMoveFailure("Could not rename into place", to, errno);
    }
}

// Another start of the program on the same data folder (two first starts at once) waits here
// until this one has finished or given up its move. Held on the folder itself: no file is left.
class FolderLock
{
public:
    explicit FolderLock(const QString& folder) : fd_(::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_) {
            while (::flock(fd_.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    Veyra::Common::FileDescriptor fd_;
};

} // namespace

void ApplicationRoots::EnumerateDbFiles(const QString& oldDirectory, const QString& newDirectory,
                                        const QString& mainFile, const QStringList& companions, bool isElevated)
{
    const QString oldMain = Join(oldDirectory, mainFile);
    if (!QFileInfo(oldMain).isFile()) {
        return;
    }
    const FolderLock lock(newDirectory);
    const QString newMain = Join(newDirectory, mainFile);
    const QString marker = newMain + QStringLiteral("_hash.tmp");
    QStringList files{mainFile};
    files.append(companions);

    // The move never writes a file of the group under its own name before all of them are whole:
    // each is copied under its moving name and flushed, the copy of the main file is checked, the
    // marker written, then the companions and last the main file renamed into place. So a start
    // killed at any step leaves either the finished move (the main file is there) or its moving
    // names with the old files untouched, and the next start copies again from those. A marker
    // without the main file and without its moving name is a move that finished and a database
    // the person removed since: it is not brought back.
    const bool moved = QFileInfo::exists(newMain);
    const bool cut = !moved && QFileInfo::exists(MovingName(newMain));
    if (!moved && (cut || !QFileInfo::exists(marker))) {
        const auto removeMoving = [&] {
            for (const QString& file : files) {
                IOPath::FileTryDelete(MovingName(Join(newDirectory, file)));
            }
        };
        removeMoving();
        try {
            QCryptographicHash sourceHash(QCryptographicHash::Sha384);
            for (const QString& file : files) {
                const QString source = Join(oldDirectory, file);
                if (QFileInfo(source).isFile()) {
                    CopyFlushed(source, MovingName(Join(newDirectory, file)), file == mainFile ? &sourceHash : nullptr);
                }
            }
            // The marker vouches for the copy: it is written only once the copy reads back as the
            // source did, so a later start never deletes the old files over a broken copy.
            const QByteArray hash = sourceHash.result();
            if (CalcHashData(MovingName(newMain)) != hash) {
                throw IOException("The copy of \"" + oldMain.toStdString() + "\" does not match the original.");
            }
            WriteFlushed(marker, hash);
            for (const QString& companion : companions) {
                const QString target = Join(newDirectory, companion);
                if (QFileInfo::exists(MovingName(target))) {
                    RenameInto(MovingName(target), target);
                } else {
                    // A journal of an earlier database here must not be applied to this one.
                    IOPath::FileTryDelete(target);
                }
            }
            RenameInto(MovingName(newMain), newMain);
        } catch (...) {
            removeMoving();
            IOPath::FileTryDelete(marker);
            throw;
        }
        Veyra::Common::FileDescriptor folder(::open(Native(newDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) {
            ::fsync(folder.Get()); // the renames reach the disk (best effort)
        }
    }

    if (isElevated && QFileInfo(marker).isFile() && QFileInfo(newMain).isFile()) {
        QFile markerFile(marker);
        if (!markerFile.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray expected = markerFile.readAll();
        markerFile.close();
        const QByteArray current = CalcHashData(oldMain);
        if (!expected.isEmpty() && current == expected) {
            IOPath::FileTryDelete(oldMain);
            for (const QString& companion : companions) {
                IOPath::FileTryDelete(Join(oldDirectory, companion));
            }
            IOPath::FileTryDelete(marker);
        }
    }
}

QByteArray ApplicationRoots::CalcHashData(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::Error(QStringLiteral("OpenRead"), QStringLiteral("OpenRead Error, filePath: ") + filePath);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha384);
    if (!hash.addData(&file)) {
        Log::Error(QStringLiteral("OpenRead"), QStringLiteral("OpenRead Error, filePath: ") + filePath);
        return {};
    }
    return hash.result();
}

} // namespace Veyra::Zentrix::Client
