// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system initialiser of the desktop build: it chooses the application-data and cache
// roots (IOPath) before logging starts.
//
// - Installed copy (the default, wherever the executable lies, /usr/bin included):
//   $XDG_DATA_HOME/Lumora (else ~/.local/share/Lumora) and $XDG_CACHE_HOME/Lumora (else
//   ~/.cache/Lumora); the databases of an older portable layout ("AppData" beside the program)
//   are carried over once. The program's own folder is never written.
// - Portable copy, only when a file named "portable" (PortableMarkerName) lies in the program's
//   base folder: "AppData" and "Cache" in that folder.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace Veyra::Zentrix::Client {

// A file or folder of the program's data that the start cannot reach for lack of access (left
// root's by an earlier run with sudo, say): Path names it.
class DataAccessDeniedException : public Veyra::Common::UnauthorizedAccessException
{
public:
    DataAccessDeniedException(std::string message, QString path)
        : UnauthorizedAccessException(std::move(message)), Path(std::move(path))
    {
    }

    QString Path;
};

class ApplicationRoots
{
public:
    ApplicationRoots() = delete;

    // A file of this name beside the executable makes the copy portable.
    static constexpr const char* PortableMarkerName = "portable";

    static constexpr const char* InstPathSubKey = "SOFTWARE\\Lumora";
    static constexpr const char* InstPathValueName = "InstPath";
    // Where the installer keeps the machine-wide registry store.
    static constexpr const char* MachineRegistryDirectory = "/etc/lumora/Registry";

    // What a process does with the data root. Only the UI main process opens the databases, and
    // so creates the folder and carries an older copy's databases over; a process started for
    // one task (the elevated helper, a command for the running instance, a plugin's process)
    // leaves the data folder as it is, the move to whoever opens it.
    enum class DataUse { UIMainProcess, OneTask };

    // Chooses both roots, creates them (the data root only for the UI main process) and installs
    // them in IOPath. Throws DataAccessDeniedException when a root cannot be created, or an older
    // copy's database cannot be read, for lack of access; IOException for other failures.
    static void InitFileSystem(DataUse use);

    struct Layout {
        QString BaseDirectory;
        bool IsInstalledCopy = false;
        QString InstalledDataDirectory; // used for an installed copy
        QString InstalledCacheDirectory; // used for an installed copy
        bool IsElevated = false;
        DataUse Use = DataUse::UIMainProcess;
    };
    // The same over explicit inputs (tests).
    static void InitFileSystem(const Layout& layout);

    // The per-user data folder of an installed copy: $XDG_DATA_HOME/Lumora.
    static QString AppDataDirectory();
    // The per-user cache folder of an installed copy: $XDG_CACHE_HOME/Lumora.
    static QString CacheDirectoryOfInstalledCopy();

    // True when the base folder holds the portable marker (a file or anything else of that name).
    static bool IsPortableCopy(const QString& baseDirectory);

    // Whether the installer recorded this folder (machine registry value "InstPath"); no longer
    // what chooses the roots (see IsPortableCopy). True when the installation folder equals the
    // base folder, ignoring letter case and trailing separators ("/" and "\"); a missing value
    // counts as the empty text.
    static bool IsInstalledCopy(const QString& baseDirectory,
                                const QString& registryDirectory = QLatin1String(MachineRegistryDirectory));
    // IsInstalledCopy of the running program's base folder, read once per process (the about
    // page and the headless workers ask it; the roots follow IsPortableCopy).
    static bool IsInstallVersion();
    static bool IsSameInstallFolder(const QString& installPath, const QString& baseDirectory);

    // Carries one database group (the main file, then its companions) from the old folder to the
    // new one, while the new main file is missing: every file is copied under "<name>.tmp" and
    // flushed, the copy of the main file is checked against the source's SHA-384, the marker
    // "<main>_hash.tmp" (that hash) written whole, then the companions and last the main file
    // renamed into place. The main file in place is the one sign of a finished move: a start
    // killed at any step (a retry's clearing included) leaves none, and the next start clears
    // what the half move left and copies again; the old files are only read until then. An
    // elevated start deletes the old files once the copy is in place and whole: the marker, the
    // old and the new main file hash the same, the old journals are as copied and the new
    // database checks. A failed copy throws IOException and leaves neither moving names nor a
    // marker.
    static void EnumerateDbFiles(const QString& oldDirectory, const QString& newDirectory, const QString& mainFile,
                                 const QStringList& companions, bool isElevated);

    // Called with the name of each step of the move as it is done ("copied application2.dbf.tmp",
    // "renamed application2.dbf", "removed …", and "done" once every group is moved): the test
    // builds stop there to kill the program.
    using MoveStep = std::function<void(const QString& step)>;
    static void SetMoveStepForTesting(MoveStep step);

    // The SHA-384 of the file's bytes; empty (and logged with tag "OpenRead") when it cannot be
    // read or is no regular file.
    static QByteArray CalcHashData(const QString& filePath);
};

} // namespace Veyra::Zentrix::Client
