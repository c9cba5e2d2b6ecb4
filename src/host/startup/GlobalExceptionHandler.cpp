// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that failures nothing else handles end up.
#include "host/startup/Startup.h"

#include "host/logging/HostLogging.h"

#include "common/core/common/BackgroundTasks.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Log.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace Veyra::Zentrix::Client {

namespace {

// The last three failures handled. Holding them keeps each exception object alive, so that
// a later failure can never be mistaken for one of them by reusing its address.
struct RecentFailures {
    std::mutex mutex;
    std::array<std::exception_ptr, 3> ring{};
    std::size_t next = 0;
};

RecentFailures& Recent()
{
    static RecentFailures recent;
    return recent;
}

QString FlagText(std::optional<bool> flag)
{
    if (!flag) {
        return {};
    }
    return *flag ? QStringLiteral("True") : QStringLiteral("False");
}

std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void OnTerminate()
{
    if (const std::exception_ptr failure = std::current_exception()) {
        Startup::GlobalExceptionHandler::Handler(
            failure, QLatin1String(Startup::GlobalExceptionHandler::UnhandledExceptionSource), true);
        HostLogging::Shutdown();
    }
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    std::abort();
}

} // namespace

void Startup::GlobalExceptionHandler::Handler(const std::exception_ptr& exception, const QString& name,
                                              std::optional<bool> isTerminating)
{
    if (!exception) {
        return;
    }
    {
        RecentFailures& recent = Recent();
        std::lock_guard lock(recent.mutex);
        for (const std::exception_ptr& seen : recent.ring) {
            if (seen == exception) {
                return;
            }
        }
        recent.ring[recent.next] = exception;
        recent.next = (recent.next + 1) % recent.ring.size();
    }
    const QString message = QStringLiteral("Stopped program because of exception, name: %1, isTerminating: %2")
                                .arg(name, FlagText(isTerminating));
    Veyra::Common::Log::Error(QStringLiteral("GlobalExceptionHandler"), exception, message);
    if (CrashHook) {
        try {
            CrashHook(exception);
        } catch (...) {
        }
    }
    if (Startup* startup = Startup::TryInstance()) {
        try {
            startup->NotifyPluginsOfUnhandledException(exception, name, isTerminating);
        } catch (...) {
        }
    }
    if (isTerminating.value_or(false)) {
        ShowApplicationCrash(message + QStringLiteral("\r\n") +
                             QString::fromStdString(Veyra::Common::ExceptionExtensions::ToString(exception)));
    }
}

void Startup::GlobalExceptionHandler::ShowApplicationCrash(const QString& text)
{
    const QByteArray bytes = (QLatin1String(CrashCaption) + QLatin1Char('\n') + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void Startup::GlobalExceptionHandler::Subscribe()
{
    static std::once_flag once;
    std::call_once(once, [] {
        previousTerminate = std::set_terminate(&OnTerminate);
        Veyra::Common::BackgroundTasks::SetUnhandledExceptionHandler(
            [](std::exception_ptr failure) { Handler(failure, QLatin1String(UnhandledExceptionSource), false); });
    });
}

void Startup::GlobalExceptionHandler::ResetForTesting()
{
    RecentFailures& recent = Recent();
    std::lock_guard lock(recent.mutex);
    recent.ring.fill(nullptr);
    recent.next = 0;
}

} // namespace Veyra::Zentrix::Client
