// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up migrations after an update.
#include "host/startup/Migrations.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"
#include "common/core/preferences/VersionTracking.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString& Tag()
{
    static const QString tag = QStringLiteral("Migrations");
    return tag;
}

// Runs one step; its failure is logged under the step's text and the next step follows.
template <typename F>
void Step(const QString& failureText, F&& step)
{
    try {
        step();
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), failureText);
    }
}

void DeleteFolder(const QString& path, const QString& failureText)
{
    if (!QFileInfo(path).isDir()) {
        return;
    }
    if (!QDir(path).removeRecursively()) {
        Log::Error(Tag(), failureText);
    }
}

QString AcceleratorFolder(const QString& root)
{
    return QDir(root).filePath(QStringLiteral("Plugins/Accelerator"));
}

} // namespace

std::optional<QVersionNumber> Migrations::PreviousVersion(const QStringList& versionHistory)
{
    if (versionHistory.size() < 2) {
        return std::nullopt;
    }
    const QString text = versionHistory.at(versionHistory.size() - 2).trimmed();
    qsizetype suffix = -1;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (suffix != text.size() || version.segmentCount() < 2 || version.segmentCount() > 4) {
        return std::nullopt;
    }
    return version;
}

void Migrations::Up(const QString& baseDirectory)
{
    static std::atomic<bool> ran{false};
    if (ran.exchange(true)) {
        return;
    }
    try {
        Context context;
        context.IsFirstLaunchOfVersion = Veyra::Common::VersionTracking::FirstRunOfThisVersion();
        if (!context.IsFirstLaunchOfVersion) {
            return;
        }
        context.VersionHistory = Veyra::Common::VersionTracking::RecordedVersions();
        context.AppDataDirectory = Veyra::Common::IOPath::AppDataDirectory();
        context.CacheDirectory = Veyra::Common::IOPath::CacheDirectory();
        context.BaseDirectory = baseDirectory;
        Up(context);
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("Up"));
    }
}

void Migrations::Up(const Context& context)
{
    if (!context.IsFirstLaunchOfVersion) {
        return;
    }
    const std::optional<QVersionNumber> previous = PreviousVersion(context.VersionHistory);
    if (!previous) {
        return;
    }
    const QVersionNumber& p = *previous;

    if (p < QVersionNumber(2, 6, 2)) {
        Step(QStringLiteral("RemoveJSCache"), [&] {
            DeleteFolder(QDir(context.CacheDirectory).filePath(QStringLiteral("Scripts")),
                         QStringLiteral("RemoveJSCache"));
        });
    }
    if (!context.IsPackaged && p < QVersionNumber(2, 7, 3)) {
        Step(QStringLiteral("RemovebinPath"), [&] {
            DeleteFolder(QDir(context.BaseDirectory).filePath(QStringLiteral("Bin")), QStringLiteral("RemovebinPath"));
        });
    }
    if (p < QVersionNumber(3, 0, 0)) {
        MoveDirByScripts(context.AppDataDirectory);
        MoveDirByScripts(context.CacheDirectory, QStringLiteral("BuildScripts"));
    }
    if (p < QVersionNumber(3, 0, 207)) {
        MoveAccelerator(context.AppDataDirectory);
    }
}

void Migrations::MoveDirByScripts(const QString& rootPath, const QString& targetName)
{
    try {
        const QString target = QDir(AcceleratorFolder(rootPath)).filePath(targetName);
        if (QFileInfo::exists(target)) {
            return;
        }
        const QString source = QDir(rootPath).filePath(QStringLiteral("Scripts"));
        if (!QFileInfo(source).isDir()) {
            return;
        }
        if (!QDir().mkpath(AcceleratorFolder(rootPath)) || !QDir().rename(source, target)) {
            Log::Error(Tag(), QStringLiteral("MoveDirByScriptsFail, rootPath: {rootPath}"), rootPath);
        }
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("MoveDirByScriptsFail, rootPath: {rootPath}"),
                   rootPath);
    }
}

void Migrations::MoveAccelerator(const QString& appDataDirectory)
{
    try {
        const QDir root(appDataDirectory);
        const QDir target(AcceleratorFolder(appDataDirectory));
        const QStringList names = {QStringLiteral("Lumorakit.Certificate.cer"),
                                   QStringLiteral("Lumorakit.Certificate.pfx")};
        QStringList oldPaths;
        QStringList newPaths;
        for (const QString& name : names) {
            oldPaths.append(root.filePath(name));
            newPaths.append(target.filePath(name));
        }
        // A new path exists only inside an existing folder (asking below a file would fail).
        const auto newExists = [&target](const QString& path) {
            return QFileInfo(target.path()).isDir() && QFileInfo::exists(path);
        };
        const bool oldComplete = QFileInfo::exists(oldPaths[0]) && QFileInfo::exists(oldPaths[1]);
        const bool newComplete = newExists(newPaths[0]) && newExists(newPaths[1]);
        QStringList keep;
        if (oldComplete && !newComplete) {
            const bool folderReady = QDir().mkpath(target.path()) && QFileInfo(target.path()).isDir();
            for (int i = 0; i < names.size(); ++i) {
                // QFile::rename never overwrites an existing file.
                if (!newExists(newPaths[i]) && (!folderReady || !QFile::rename(oldPaths[i], newPaths[i]))) {
                    keep.append(oldPaths[i]); // its only copy
                }
            }
        }
        for (const QString& path : oldPaths) {
            if (!keep.contains(path)) {
                Veyra::Common::IOPath::FileTryDelete(path);
            }
        }
        Veyra::Common::IOPath::FileTryDelete(root.filePath(QStringLiteral("LOCAL_ACCELERATE.json")));
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("MoveAcceleratorFail"));
    }
}

} // namespace Veyra::Zentrix::Client
