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
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace Veyra::Zentrix::Client {

using Veyra::Common::IOException;
using Veyra::Common::IOPath;
using Veyra::Common::Log;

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
        throw DataAccessDeniedException(message, folder);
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

void Step(const QString& what);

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

void ApplicationRoots::InitFileSystem(DataUse use)
{
    Layout layout;
    layout.Use = use;
    layout.BaseDirectory = Program::BaseDirectory();
    layout.IsInstalledCopy = !IsPortableCopy(layout.BaseDirectory);
    layout.InstalledDataDirectory = AppDataDirectory();
    layout.InstalledCacheDirectory = CacheDirectoryOfInstalledCopy();
    layout.IsElevated = ProcessEnvironment::IsElevated();
    InitFileSystem(layout);
}

void ApplicationRoots::InitFileSystem(const Layout& layout)
{
    const bool opensData = layout.Use == DataUse::UIMainProcess;
    if (!layout.IsInstalledCopy) {
        if (opensData) {
            CreateRoot(Join(layout.BaseDirectory, QStringLiteral("AppData")));
            MakePrivate(Join(layout.BaseDirectory, QStringLiteral("AppData")));
        }
        CreateRoot(Join(layout.BaseDirectory, QStringLiteral("Cache")));
        Veyra::Common::FileSystem::InitFileSystem(layout.BaseDirectory);
        return;
    }
    const QString data = layout.InstalledDataDirectory;
    const QString cache = layout.InstalledCacheDirectory;
    if (opensData) {
        CreateRoot(data);
        MakePrivate(data);
    }
    CreateRoot(cache);
    IOPath::SetDirectorySources([data] { return data; }, [cache] { return cache; });
    if (!opensData) {
        return;
    }

    const QString oldData = Join(layout.BaseDirectory, QStringLiteral("AppData"));
    if (QFileInfo(oldData).isDir()) {
        for (const QString& database : {QStringLiteral("application.dbf"), QStringLiteral("application2.dbf")}) {
            EnumerateDbFiles(oldData, data, database,
                             {database + QStringLiteral("-shm"), database + QStringLiteral("-wal")}, layout.IsElevated);
        }
        Step(QStringLiteral("done"));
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
        const std::string message =
            "Could not read the database \"" + source.toStdString() + "\": " + input.Error().Message;
        if (input.Error().Errno == EACCES || input.Error().Errno == EPERM) {
            throw DataAccessDeniedException(message, source);
        }
        throw IOException(message);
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

namespace {

std::mutex moveStepMutex;
ApplicationRoots::MoveStep moveStep; // guarded by moveStepMutex

void Step(const QString& what)
{
    ApplicationRoots::MoveStep step;
    {
        std::lock_guard lock(moveStepMutex);
        step = moveStep;
    }
    if (step) {
        step(what);
    }
}

void RemoveStep(const QString& path)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        IOPath::FileTryDelete(path);
        Step(QStringLiteral("removed ") + QFileInfo(path).fileName());
    }
}

void SyncFolder(const QString& folder)
{
    Veyra::Common::FileDescriptor handle(::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle) {
        ::fsync(handle.Get()); // the renames and removals reach the disk (best effort)
    }
}

// Whether the file is a whole SQLite database: opened read-only (nothing of it, its journal
// included, is changed) and checked page by page.
bool IsWholeDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(Native(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    bool whole = false;
    if (opened == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            whole = answer != nullptr && std::string_view(answer) == "ok";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return whole;
}

} // namespace

void ApplicationRoots::SetMoveStepForTesting(MoveStep step)
{
    std::lock_guard lock(moveStepMutex);
    moveStep = std::move(step);
}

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

    // The main file under its own name is the one sign of a finished move: it is renamed into
    // place last, after every other file of the group is whole and the marker written. Until
    // then the old files are only read. So a start killed at any step, a retry's clearing
    // included, leaves no main file, and the next start clears what the half move left (moving
    // names, the marker, journals without their database) and copies again from the old files.
    if (!QFileInfo::exists(newMain)) {
        const auto clearHalfMove = [&] {
            for (const QString& file : files) {
                RemoveStep(MovingName(Join(newDirectory, file)));
            }
            // A journal here without its database belongs to the half move, or to a database
            // that is gone: never to be applied to the copy.
            for (const QString& companion : companions) {
                RemoveStep(Join(newDirectory, companion));
            }
            RemoveStep(MovingName(marker));
            RemoveStep(marker);
        };
        clearHalfMove();
        try {
            QCryptographicHash sourceHash(QCryptographicHash::Sha384);
            for (const QString& file : files) {
                const QString source = Join(oldDirectory, file);
                if (QFileInfo(source).isFile()) {
                    CopyFlushed(source, MovingName(Join(newDirectory, file)), file == mainFile ? &sourceHash : nullptr);
                    Step(QStringLiteral("copied ") + MovingName(file));
                }
            }
            // The marker vouches for the copy: it is written only once the copy reads back as the
            // source did, and appears whole or not at all (written under its moving name first).
            const QByteArray hash = sourceHash.result();
            if (CalcHashData(MovingName(newMain)) != hash) {
                throw IOException("The copy of \"" + oldMain.toStdString() + "\" does not match the original.");
            }
            Step(QStringLiteral("checked"));
            WriteFlushed(MovingName(marker), hash);
            Step(QStringLiteral("wrote ") + MovingName(QFileInfo(marker).fileName()));
            RenameInto(MovingName(marker), marker);
            Step(QStringLiteral("renamed ") + QFileInfo(marker).fileName());
            for (const QString& companion : companions) {
                const QString target = Join(newDirectory, companion);
                if (QFileInfo::exists(MovingName(target))) {
                    RenameInto(MovingName(target), target);
                    Step(QStringLiteral("renamed ") + companion);
                }
            }
            SyncFolder(newDirectory);
            RenameInto(MovingName(newMain), newMain);
        } catch (...) {
            clearHalfMove();
            throw;
        }
        SyncFolder(newDirectory);
        Step(QStringLiteral("renamed ") + mainFile);
    } else {
        // A finished move: what an earlier start left under a moving name goes.
        for (const QString& file : files) {
            RemoveStep(MovingName(Join(newDirectory, file)));
        }
        RemoveStep(MovingName(marker));
    }

    // An elevated start deletes the old files only over a copy that is in place and whole: the
    // marker's hash, the old main file's and the new one's are the same (nothing changed on
    // either side since the copy), every old journal is as copied, and the new database opens
    // and checks. Anything else keeps the old files.
    if (!isElevated || !QFileInfo(marker).isFile() || !QFileInfo(newMain).isFile()) {
        return;
    }
    QFile markerFile(marker);
    if (!markerFile.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray expected = markerFile.read(QCryptographicHash::hashLength(QCryptographicHash::Sha384) + 1);
    markerFile.close();
    if (expected.size() != QCryptographicHash::hashLength(QCryptographicHash::Sha384) ||
        CalcHashData(oldMain) != expected || CalcHashData(newMain) != expected) {
        return;
    }
    for (const QString& companion : companions) {
        const QString old = Join(oldDirectory, companion);
        if (QFileInfo(old).isFile() && CalcHashData(old) != CalcHashData(Join(newDirectory, companion))) {
            return;
        }
    }
    if (!IsWholeDatabase(newMain)) {
        return;
    }
    for (const QString& companion : companions) {
        RemoveStep(Join(oldDirectory, companion));
    }
    RemoveStep(oldMain);
    RemoveStep(marker);
}

QByteArray ApplicationRoots::CalcHashData(const QString& filePath)
{
    const auto failed = [&filePath] {
        Log::Error(QStringLiteral("OpenRead"), QStringLiteral("OpenRead Error, filePath: ") + filePath);
        return QByteArray();
    };
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = std::numeric_limits<std::size_t>::max();
    auto input = Veyra::Common::OpenRegularFileForReading(Native(filePath), options);
    if (!input) {
        return failed();
    }
    QCryptographicHash hash(QCryptographicHash::Sha384);
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
        const auto read = Veyra::Common::ReadInto(input.Value().Get(), buffer);
        if (!read) {
            return failed();
        }
        if (read.Value() == 0) {
            return hash.result();
        }
        hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(read.Value())));
    }
}

} // namespace Veyra::Zentrix::Client
