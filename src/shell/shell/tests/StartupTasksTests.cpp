// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up tasks' order and threads, and the bounded wait for the plugins' callbacks: the
// migrations run off the UI thread, the rest on it; slow callbacks let the splash screen close
// when the bound is over and a late failure is only logged; an early failure keeps the splash.
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"
#include "shell/shell/StartupTasks.h"
#include "ui-kit/view-models/ViewModelManager.h"

#include "common/core/common/Log.h"
#include "host/startup/Startup.h"

#include "QtTestSupport.h"
#include "RecordingLogger.h"

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace Veyra::Zentrix::Client {
namespace {

// Runs the start-up tasks with steps that only note their names and with a wait bound that the
// test ends by hand, so order, threads and the race between plugin callbacks and splash screen are
// checked without a timer. Each test hands its own plugin callback to Steps, calls Run and
// processes events until the shell or the log shows the outcome. Whether the tasks have run and
// where the log goes is static state, so the fixture resets both around every test.
class QuietStartup final : public Startup
{
public:
    QuietStartup() : Startup(QStringList()) {}
    int StartUIApplication() override { return 0; }
};

struct TasksFixture : ::testing::Test {
    QuietStartup Host;
    ViewModelManager ViewModels;
    NavigationService Navigation;
    // Built from Navigation, which therefore has to be declared first.
    ShellController Shell{Navigation};
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> Logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    QStringList Order;
    // Empty until the tasks begin to wait, so a test can also tell from it that the wait has
    // started.
    std::function<void()> Elapsed; // the end of the wait, fired by the test

    void SetUp() override
    {
        // A mark left by an earlier test would make Run skip every step, as the second window in
        // the first test shows.
        StartupTasks::ResetHaveRunForTesting();
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::Log::FactorySource = [logs = Logs] { return logs; };
    }
    void TearDown() override
    {
        Veyra::Common::Log::FactorySource = nullptr;
        Veyra::Common::Log::ResetForTesting();
        StartupTasks::ResetHaveRunForTesting();
    }

    // Must be called on the UI thread, since the calling thread is what Migrate compares with.
    StartupTasks::Steps Steps(std::function<QCoro::Task<>()> plugins)
    {
        StartupTasks::Steps steps;
        QThread* ui = QThread::currentThread();
        // Notes the thread with the name, so a migration on the UI thread breaks the comparison of
        // the order.
        steps.Migrate = [this, ui] {
            Order.append(QThread::currentThread() == ui ? QStringLiteral("migrate on UI") : QStringLiteral("migrate"));
        };
        steps.StartChannel = [this] { Order.append(QStringLiteral("channel")); };
        steps.LoadWebContent = [this] { Order.append(QStringLiteral("web content")); };
        steps.SubscribeSettings = [this] { Order.append(QStringLiteral("settings")); };
        steps.AfterStart = [this] { Order.append(QStringLiteral("after start")); };
        steps.InitializePlugins = std::move(plugins);
        // Keeps the callback instead of starting a timer; the test calls it when the bound is to
        // be over.
        steps.StartWaitBound = [this](QObject*, std::function<void()> elapsed) { Elapsed = std::move(elapsed); };
        return steps;
    }

    // An entry that carries the failure with this text.
    bool LoggedFailure(const char* what) const
    {
        for (const auto& entry : Logs->Entries()) {
            // The try block sits inside the loop, so an entry with another failure does not end
            // the search. Rethrowing is the way to get at the text behind an exception pointer.
            try {
                if (entry.exception) {
                    std::rethrow_exception(entry.exception);
                }
            } catch (const std::exception& failure) {
                if (std::string_view(failure.what()) == what) {
                    return true;
                }
            }
        }
        return false;
    }

    bool Logged(const QString& text) const
    {
        for (const auto& entry : Logs->Entries()) {
            if (entry.rendered.contains(text)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TasksFixture, MigrationsOffTheUIThreadThenTheUIStepsInOrder)
{
    StartupTasks tasks(Host, ViewModels, Shell, Navigation, Steps([]() -> QCoro::Task<> { co_return; }));
    tasks.Run();
    EXPECT_FALSE(Shell.StartupDone()); // returns before the work is done
    // The text after the wait is built only on failure and lists the steps reached and the log.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return Shell.StartupDone(); })) << [&] {
        QString all = Order.join(u',');
        for (const auto& entry : Logs->Entries()) {
            all += u'\n' + entry.rendered;
        }
        return all.toStdString();
    }();
    EXPECT_EQ(Order, QStringList({QStringLiteral("migrate"), QStringLiteral("channel"), QStringLiteral("web content"),
                                  QStringLiteral("settings"), QStringLiteral("after start")}));
    ASSERT_NE(ViewModels.MainWindow(), nullptr);
    EXPECT_TRUE(ViewModels.MainWindow()->IsInitialized());
    EXPECT_EQ(Shell.CurrentPage(), QStringLiteral("HomePage"));
    EXPECT_TRUE(StartupTasks::HaveRun());

    // A window made later closes its splash screen at once, without running anything again.
    NavigationService navigation;
    ShellController shell(navigation);
    // An empty plugin callback would throw if it were called, so this also proves that the plugins
    // are not started twice.
    StartupTasks again(Host, ViewModels, shell, navigation, Steps(nullptr));
    again.Run();
    EXPECT_TRUE(shell.StartupDone());
    // Still the five entries of the first run.
    EXPECT_EQ(Order.size(), 5);
}

TEST_F(TasksFixture, SlowPluginsCloseTheSplashAtTheBoundAndALateFailureIsOnlyLogged)
{
    // The callback hangs on this future until the test finishes the promise, which puts the
    // failure after the end of the bound.
    QPromise<void> plugins;
    plugins.start();
    QFuture<void> pluginsDone = plugins.future();
    StartupTasks tasks(Host, ViewModels, Shell, Navigation, Steps([pluginsDone]() -> QCoro::Task<> {
                           co_await pluginsDone;
                           throw std::runtime_error("plugin start-up failed");
                       }));
    tasks.Run();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return static_cast<bool>(Elapsed); }));
    EXPECT_FALSE(Shell.StartupDone()); // still waiting for the callbacks
    Elapsed();
    EXPECT_TRUE(Shell.StartupDone());
    // The splash screen is gone, but the window does not count as initialized while the callbacks
    // are pending.
    EXPECT_FALSE(ViewModels.MainWindow()->IsInitialized());

    // Resumes the callback, which then throws.
    plugins.finish();
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [&] { return Logged(QStringLiteral("Main window initialization failed after the splash screen closed.")); }));
    EXPECT_TRUE(LoggedFailure("plugin start-up failed"));
    EXPECT_TRUE(Shell.StartupDone());
}

TEST_F(TasksFixture, AFailureBeforeTheSplashClosesKeepsItAndReachesTheFailureHandler)
{
    // The co_return is never reached, but it makes the lambda a coroutine: the exception is kept
    // in the task and comes out where that is awaited, not from the call.
    StartupTasks tasks(Host, ViewModels, Shell, Navigation, Steps([]() -> QCoro::Task<> {
                           throw std::runtime_error("plugin start-up failed");
                           co_return;
                       }));
    tasks.Run();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return LoggedFailure("plugin start-up failed"); }));
    // Calling an empty function would throw, so the test stops here if the wait was never set up.
    ASSERT_TRUE(Elapsed);
    Elapsed(); // the bound ends later: the splash screen stays
    EXPECT_FALSE(Shell.StartupDone());
    // A failed start does not count as run.
    EXPECT_FALSE(StartupTasks::HaveRun());
}

} // namespace
} // namespace Veyra::Zentrix::Client
