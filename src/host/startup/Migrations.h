// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up migrations: on the first start of a new version, files that older versions kept
// elsewhere move to where this version expects them, and leftovers go. Runs among the splash
// screen's start-up tasks, after the file-system roots are set. Each step is guarded on its own;
// nothing records which steps succeeded, so a failed step is not tried again on later starts of
// the same version.
#pragma once

#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <optional>

namespace Veyra::Zentrix::Client {

class Migrations
{
public:
    Migrations() = delete;

    // What the migrations read of the process.
    struct Context {
        // Versions that have run, oldest first, the running one last.
        QStringList VersionHistory;
        // This start is the first of the running version.
        bool IsFirstLaunchOfVersion = false;
        bool IsPackaged = false;
        QString AppDataDirectory;
        QString CacheDirectory;
        // The program's base folder.
        QString BaseDirectory;
    };

    // The steps over the process's own state: the version tracking, the file-system roots and
    // the given base folder. Never fails its caller; runs at most once per process.
    static void Up(const QString& baseDirectory);
    // The steps over an explicit context. Never fails its caller.
    static void Up(const Context& context);

    // The entry before the last of the history as a dotted number of 2 to 4 parts; none when
    // the history is shorter or that entry is no such number.
    static std::optional<QVersionNumber> PreviousVersion(const QStringList& versionHistory);

    // Moves root/Scripts to root/Plugins/Accelerator/<targetName> unless the target exists or
    // the source does not. A failure is logged.
    static void MoveDirByScripts(const QString& rootPath, const QString& targetName = QStringLiteral("Scripts"));

    // Moves the web-acceleration root certificate files from the data root to
    // Plugins/Accelerator when both are there and not both are there already, then deletes the
    // old files and the accelerator project cache. An old file whose move failed is kept, so a
    // certificate never exists nowhere. A failure is logged.
    static void MoveAccelerator(const QString& appDataDirectory);
};

} // namespace Veyra::Zentrix::Client
