// SPDX-License-Identifier: GPL-3.0-or-later
// The shared operations and process-wide values of the application abstraction.
#include "host/startup/IApplication.h"

#include "host/logging/HostLogging.h"
#include "host/startup/ProcessEnvironment.h"

#include "common/base/system/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

std::mutex logDirMutex;
QString logDirPath;
std::atomic<int> loggerMinLevel{static_cast<int>(Veyra::Common::LogLevel::Error)};

} // namespace

AppTheme IApplication::ActualTheme() const
{
    switch (Theme()) {
    case AppTheme::FollowingSystem:
        return GetActualThemeByFollowingSystem();
    case AppTheme::Light:
    case AppTheme::Dark:
        return Theme();
    default:
        return AppTheme::FollowingSystem;
    }
}

AppTheme IApplication::GetActualThemeByFollowingSystem() const
{
    const std::optional<bool> light = IsLightOrDarkTheme();
    if (!light) {
        return AppTheme::FollowingSystem;
    }
    return *light ? AppTheme::Light : AppTheme::Dark;
}

std::int64_t IApplication::ClientPlatform()
{
    return ClientPlatformLinuxX64;
}

QString IApplication::ProgramName()
{
    const QString path = ProcessEnvironment::ExecutablePath();
    if (path.isEmpty()) {
        throw Veyra::Common::InvalidOperationException("The path of the running executable is unknown.");
    }
    return QFileInfo(path).fileName();
}

QString IApplication::LogDirPath()
{
    std::lock_guard lock(logDirMutex);
    return logDirPath;
}

void IApplication::SetLogDirPath(const QString& path)
{
    std::lock_guard lock(logDirMutex);
    logDirPath = path;
}

void IApplication::SetLoggerMinLevel(int level)
{
    using Veyra::Common::LogLevel;
    LogLevel threshold = LogLevel::Debug;
    switch (level) {
    case 0:
        threshold = LogLevel::Trace;
        break;
    case 2:
        threshold = LogLevel::Information;
        break;
    case 3:
        threshold = LogLevel::Warning;
        break;
    case 4:
        threshold = LogLevel::Error;
        break;
    case 5:
        threshold = LogLevel::Critical;
        break;
    case 6:
        threshold = LogLevel::None;
        break;
    default:
        break;
    }
    loggerMinLevel.store(static_cast<int>(threshold));
    HostLogging::SetGlobalThreshold(threshold);
}

int IApplication::LoggerMinLevel()
{
    return loggerMinLevel.load();
}

bool IApplication::PostExit(int exitCode)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    QMetaObject::invokeMethod(
        application, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    return true;
}

} // namespace Veyra::Zentrix::Client
