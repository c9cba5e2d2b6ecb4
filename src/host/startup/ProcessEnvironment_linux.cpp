// SPDX-License-Identifier: GPL-3.0-or-later
// Process facts on Linux.
#include "host/startup/ProcessEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <climits>
#include <cstdlib>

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

void ProcessEnvironment::BindEverySymbolAtStart(char** argv) noexcept
{
    static constexpr const char* bindNow = "LD_BIND_NOW";
    // Set with LD_BIND_NOW for the start again, so that LD_BIND_NOW goes once it has done its work.
    static constexpr const char* startedBound = "LUMORA_STARTED_BOUND";
    const auto forget = [] {
        ::unsetenv(startedBound);
        ::unsetenv(bindNow);
    };
    if (::getenv(startedBound) != nullptr) {
        forget();
        return;
    }
    if (const char* asked = ::getenv(bindNow);
        (asked != nullptr && *asked != '\0') || argv == nullptr || argv[0] == nullptr) {
        return; // bound already (the person asked for it), or nothing to start again with
    }
    if (::setenv(bindNow, "1", 1) == 0 && ::setenv(startedBound, "1", 1) == 0) {
        ::execv("/proc/self/exe", argv);
    }
    forget();
}

} // namespace Veyra::Zentrix::Client
