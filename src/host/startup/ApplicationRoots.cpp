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

#include <filesystem>
#include <string_view>
#include <system_error>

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

void ApplicationRoots::EnumerateDbFiles(const QString& oldDirectory, const QString& newDirectory,
                                        const QString& mainFile, const QStringList& companions, bool isElevated)
{
    const QString oldMain = Join(oldDirectory, mainFile);
    if (!QFileInfo(oldMain).isFile()) {
        return;
    }
    const QString newMain = Join(newDirectory, mainFile);
    const QString marker = newMain + QStringLiteral("_hash.tmp");

    if (!QFileInfo::exists(newMain) && !QFileInfo::exists(marker)) {
        const QByteArray sourceHash = CalcHashData(oldMain);
        if (sourceHash.isEmpty()) {
            throw IOException("Could not read the database \"" + oldMain.toStdString() + "\".");
        }
        // A partial copy is removed again: left in place, it would count as the moved database
        // on the next start (without its journal) and the copy would never be retried.
        const auto removeCopy = [&] {
            IOPath::FileTryDelete(newMain);
            for (const QString& companion : companions) {
                IOPath::FileTryDelete(Join(newDirectory, companion));
            }
        };
        try {
            IOPath::CopyFile(oldMain, newMain, true);
            for (const QString& companion : companions) {
                IOPath::CopyFile(Join(oldDirectory, companion), Join(newDirectory, companion), true);
            }
        } catch (...) {
            removeCopy();
            throw;
        }
        // The marker vouches for the copy: it is written only once the copy reads back as the
        // source did, so a later start never deletes the old files over a broken copy.
        if (CalcHashData(newMain) != sourceHash) {
            removeCopy();
            throw IOException("The copy of \"" + oldMain.toStdString() + "\" does not match the original.");
        }
        Veyra::Common::AtomicReplaceOptions markerOptions;
        markerOptions.NewFileMode = 0644;
        if (!Veyra::Common::ReplaceFileAtomically(
                QFile::encodeName(marker).toStdString(),
                std::string_view(sourceHash.constData(), static_cast<std::size_t>(sourceHash.size())), markerOptions)) {
            throw IOException("Could not write \"" + marker.toStdString() + "\".");
        }
    }

    if (isElevated && QFileInfo(marker).isFile()) {
        QFile markerFile(marker);
        if (!markerFile.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray expected = markerFile.readAll();
        markerFile.close();
        const QByteArray current = CalcHashData(oldMain);
        if (!expected.isEmpty() && current == expected && QFileInfo(newMain).isFile()) {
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
