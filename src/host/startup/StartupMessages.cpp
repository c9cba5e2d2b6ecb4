// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance decision at start-up and the running instance's handling of the lines
// that later starts hand it.
#include "host/startup/Startup.h"

#include "host/startup/IApplication.h"
#include "host/startup/SingleInstancePipeline.h"
#include "host/startup/StartupTexts.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/essentials/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

namespace Veyra::Zentrix::Client {

using Veyra::Common::ThreadingDispatcherPriority;

namespace {

// Posts the action to the UI thread at Normal priority: through the main-thread service once
// the container has one, else to the application object's thread.
void PostToUIThread(std::function<void()> action)
{
    std::shared_ptr<Veyra::Common::IMainThreadPlatformService> mainThread;
    if (Veyra::Common::Ioc::Provider() != nullptr) {
        mainThread = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IMainThreadPlatformService>();
    }
    if (mainThread) {
        mainThread->BeginInvokeOnMainThread(std::move(action), ThreadingDispatcherPriority::Normal);
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        throw Veyra::Common::InvalidOperationException("There is no UI thread to post to.");
    }
    QMetaObject::invokeMethod(application, std::move(action), Qt::QueuedConnection);
}

// The application object: the container's, else the one the start-up object holds.
std::shared_ptr<IApplication> CurrentApplication(Startup& startup)
{
    if (Veyra::Common::Ioc::Provider() != nullptr) {
        if (auto app = Veyra::Common::Ioc::Get_Nullable<IApplication>()) {
            return app;
        }
    }
    return startup.App;
}

void RunGuarded(QCoro::Task<> task)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

QCoro::Task<> RestoreMainWindowAsync(Startup& startup)
{
    try {
        const std::shared_ptr<IApplication> app = co_await startup.AppReady.Wait();
        PostToUIThread([app] {
            if (app) {
                app->RestoreMainWindow();
            }
        });
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("OnMessageReceived"));
    }
}

QCoro::Task<> ShutdownAsync(Startup& startup)
{
    try {
        const std::shared_ptr<IApplication> app = co_await startup.AppReady.Wait();
        if (app) {
            app->Shutdown(0);
        }
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("OnMessageReceived"));
    }
}

QCoro::Task<> SignInAsync(Startup& startup, QString payload)
{
    try {
        co_await startup.AppReady.Wait();
        co_await startup.SignInWithPayloadAsync(payload);
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("OnMessageReceived"));
    }
    co_await RestoreMainWindowAsync(startup);
}

QCoro::Task<> OwnProxyRequestAsync(Startup& startup, QString word)
{
    try {
        co_await startup.AppReady.Wait();
        startup.ProxyMessageReceived(word);
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("ApplyOwnProxyRequest"));
    }
}

// A line for the person who started the program from a shell, as the running instance handles it.
void Trace(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// A proxy line has no restore step of its own: the window comes up only to show what kept
// routing from the state asked for (the routing plugin's notice is in it); the note says which.
QCoro::Task<> ProxyRequestAsync(Startup& startup, OnOffToggle status, std::optional<bool> start)
{
    try {
        QCoro::Task<QString> switching = startup.StartOrStopProxyService(start);
        const QString failure = co_await std::move(switching);
        if (failure.isEmpty()) {
            Trace(QStringLiteral("Proxy request %1: done.").arg(ToString(status)));
            co_return;
        }
        Trace(QStringLiteral("Proxy request %1: not done: %2").arg(ToString(status), failure));
        if (const auto app = CurrentApplication(startup)) {
            app->RestoreMainWindow();
        }
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("ProxyMessageReceived"));
    }
}

} // namespace

void Startup::ApplyOwnProxyRequest()
{
    RunGuarded(OwnProxyRequestAsync(*this, ToString(ProxyStatus)));
}

bool Startup::InitSingleInstancePipeline(const MessageProvider& provider)
{
    bool retried = false;
    for (;;) {
        // Only a UI main process becomes the instance.
        SingleInstance = std::make_unique<SingleInstancePipeline>(
            IsMainProcess ? SingleInstancePipeline::Mode::BecomeInstance : SingleInstancePipeline::Mode::HandOverOnly);
        if (SingleInstance->IsFirstInstance()) {
            return true;
        }
        if (!SingleInstance->Problem().isEmpty()) {
            // No telling which instance runs: refuse the start, touch no other process.
            SingleInstance->ReportProblem();
            RefusedExitCode = SingleInstancePipeline::ProblemExitCode;
            return false;
        }
        std::optional<QString> line;
        if (provider) {
            line = provider(*SingleInstance);
        }
        const QString text = line.value_or(QStringLiteral("show"));
        const SingleInstancePipeline::Handover handover = SingleInstancePipeline::SendMessage(text);
        if (handover == SingleInstancePipeline::Handover::Answered) {
            return false;
        }
        if (handover == SingleInstancePipeline::Handover::TooLong) {
            // What a link or a command carries never ends the running program: this start says
            // why it hands nothing over, and ends.
            ReportFailure(StartupTexts::Get("SingleInstance_LineTooLong__")
                              .replace(QStringLiteral("{0}"), QString::number(SingleInstancePipeline::WireSize(text)))
                              .replace(QStringLiteral("{1}"), QString::number(SingleInstancePipeline::MaxLineBytes)));
            RefusedExitCode = FailureExitCode;
            return false;
        }
        // An instance that does not answer is never ended for it: it may be stopped, swapped out
        // on a busy machine or hung, and it is the person's. Only one that has let go of the lock
        // meanwhile (it ended) leaves this start to decide once more.
        if (retried || !SingleInstance->RunningInstanceLeft()) {
            const qint64 running = SingleInstance->RunningInstance();
            const QString said = running != 0 ? StartupTexts::Get("SingleInstance_NoAnswer_")
                                                    .replace(QStringLiteral("{0}"), QString::number(running))
                                              : StartupTexts::Get("SingleInstance_NoAnswerUnverified");
            ReportFailure(said);
            if (IsMainProcess) {
                SayWhereThePersonLooks(StartupTexts::Get("Startup_CannotStartCaption"), said);
            }
            RefusedExitCode = FailureExitCode;
            return false;
        }
        SingleInstance->Dispose();
        SingleInstance.reset();
        retried = true;
    }
}

void Startup::OnMessageReceived(const QString& line)
{
    if (line.isEmpty()) {
        RunGuarded(RestoreMainWindowAsync(*this));
        return;
    }
    if (line == QLatin1String("shutdown")) {
        RunGuarded(ShutdownAsync(*this));
        return;
    }
    if (line == QLatin1String("show")) {
        try {
            PostToUIThread([this] {
                if (const auto app = CurrentApplication(*this)) {
                    app->RestoreMainWindow();
                }
            });
        } catch (...) {
            // The immediate restore is a courtesy; the final step restores as well.
        }
        RunGuarded(RestoreMainWindowAsync(*this));
        return;
    }
    if (line.size() >= 12 && line.startsWith(QLatin1String("lmr://login/"), Qt::CaseInsensitive)) {
        QString payload = line.mid(12).trimmed();
        while (payload.endsWith(QLatin1Char('/'))) {
            payload.chop(1);
        }
        if (payload.trimmed().isEmpty()) {
            RunGuarded(RestoreMainWindowAsync(*this));
            return;
        }
        // A sign-in payload from outside is taken only while this instance waits for one;
        // the payload itself is never logged.
        if (!IsSignInPending() || !SignInWithPayloadAsync) {
            Veyra::Common::Log::Warn(
                QStringLiteral("OnMessageReceived"),
                QStringLiteral("A sign-in address arrived while no sign-in was pending; ignored."));
            RunGuarded(RestoreMainWindowAsync(*this));
            return;
        }
        RunGuarded(SignInAsync(*this, payload));
        return;
    }
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 2 && words.front() == QLatin1String("proxy")) {
        ProxyMessageReceived(words[1]);
        return;
    }
    RunGuarded(RestoreMainWindowAsync(*this));
}

void Startup::ProxyMessageReceived(const QString& word)
{
    try {
        OnOffToggle status = OnOffToggle::Toggle;
        TryParseOnOffToggle(word, status);
        PostToUIThread([this, status] {
            if (!StartOrStopProxyService) {
                const QString text =
                    QStringLiteral("Proxy request %1: the network routing plugin is not loaded, nothing was switched.")
                        .arg(ToString(status));
                Trace(text);
                Veyra::Common::Log::Error(QStringLiteral("ProxyMessageReceived"), text);
                return;
            }
            Trace(QStringLiteral("Proxy request %1: handed to the network routing plugin.").arg(ToString(status)));
            const std::optional<bool> start = status == OnOffToggle::On    ? std::optional<bool>(true)
                                              : status == OnOffToggle::Off ? std::optional<bool>(false)
                                                                           : std::nullopt;
            RunGuarded(ProxyRequestAsync(*this, status, start));
        });
    } catch (...) {
        GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("ProxyMessageReceived"));
    }
}

} // namespace Veyra::Zentrix::Client
