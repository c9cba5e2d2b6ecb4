// SPDX-License-Identifier: GPL-3.0-or-later
// Process facts on Linux.
#include "host/startup/ProcessEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <climits>

namespace Veyra::Zentrix::Client {

namespace {

QString AbsoluteEnvironmentFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !QDir::isAbsolutePath(value)) {
        return {};
    }
    return QDir::cleanPath(value);
}

} // namespace

bool ProcessEnvironment::IsElevated()
{
    return ::geteuid() == 0;
}

QString ProcessEnvironment::UserTempFolder()
{
    const QString folder = AbsoluteEnvironmentFolder("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

QString ProcessEnvironment::UserDataHome()
{
    const QString folder = AbsoluteEnvironmentFolder("XDG_DATA_HOME");
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : folder;
}

QString ProcessEnvironment::UserCacheHome()
{
    const QString folder = AbsoluteEnvironmentFolder("XDG_CACHE_HOME");
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : folder;
}

QString ProcessEnvironment::ExecutablePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) {
        return {};
    }
    QString path = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
    // The running image of a file that was replaced since (an update) keeps its path.
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) {
        path.chop(deleted.size());
    }
    return path;
}

} // namespace Veyra::Zentrix::Client
