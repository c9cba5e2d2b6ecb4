// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/FileSystem.h"
#include "common/core/common/ApplicationFile.h"

#include "common/core/common/IOPath.h"

#include <QDir>

namespace Veyra::Common {

namespace {

// Each folder is created before its path is handed back, and the two paths then become the roots
// that IOPath serves.
QString CreateDirectory(const QString& path)
{
    if (!QDir().mkpath(path)) {
        throw IOException("Could not create the directory '" + path.toStdString() + "'.");
    }
    return path;
}

} // namespace

void FileSystem::InitFileSystem()
{
    InitFileSystem(Veyra::Common::ApplicationDirPath());
}

void FileSystem::InitFileSystem(const QString& baseDirectory)
{
    const QDir base(baseDirectory);
    const QString appData = CreateDirectory(base.filePath(QStringLiteral("AppData")));
    const QString cache = CreateDirectory(base.filePath(QStringLiteral("Cache")));
    // Reached once both folders exist, so a failed creation leaves earlier sources installed. The
    // lambdas hold copies because they outlive this call.
    IOPath::SetDirectorySources([appData] { return appData; }, [cache] { return cache; });
}

} // namespace Veyra::Common
