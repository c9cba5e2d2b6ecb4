// SPDX-License-Identifier: GPL-3.0-or-later
// Process facts on Linux.
#include "host/startup/ProcessEnvironment.h"

#include "common/base/system/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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
    return QFile::decodeName(QByteArray::fromStdString(Veyra::Common::RunningProgramPath()));
}

} // namespace Veyra::Zentrix::Client
