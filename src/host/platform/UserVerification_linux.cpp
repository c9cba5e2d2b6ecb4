// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/UserVerification.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "common/core/common/SignalWait.h"

#include <chrono>

namespace Veyra::Zentrix::Client {

namespace {

// pkcheck's exit codes (polkit's pkcheck(1)).
constexpr int PkcheckAuthorized = 0;
// RunCheckerAsync maps this to Failed like any other error; VerifyAsync then tells a refusal apart
// by the exit code kept in CheckerRun.
constexpr int PkcheckNotAuthorized = 1;
constexpr int PkcheckChallengeWithoutAgent = 2;
constexpr int PkcheckDismissed = 3;

// How often a waiting check looks at its cancellation token (the token has no callback).
constexpr std::chrono::milliseconds CancellationPoll{100};

} // namespace

PolkitUserVerification::PolkitUserVerification(QString pkcheck, QString actionId, std::optional<QDBusConnection> bus)
    : pkcheck_(std::move(pkcheck)), actionId_(std::move(actionId)), bus_(std::move(bus))
{
}

QString PolkitUserVerification::CheckerPath() const
{
    // A value with a slash is taken as a path as it stands; a bare name such as "pkcheck" is
    // looked up on PATH.
    const QString program = pkcheck_.contains(QLatin1Char('/')) ? pkcheck_ : QStandardPaths::findExecutable(pkcheck_);
    if (program.isEmpty())
        return {};
    const QFileInfo info(program);
    // A directory can carry the execute bit too, so isFile is checked as well.
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

bool PolkitUserVerification::CanPrompt() const
{
    // A variable that is set but empty counts as not set.
    const bool graphical = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("DISPLAY");
    return graphical && !CheckerPath().isEmpty();
}

QCoro::Task<LocalUserVerificationResult>
PolkitUserVerification::VerifyLocalUserAsync(Veyra::Common::CancellationToken cancel)
{
    co_return (co_await RunCheckerAsync(std::move(cancel))).Result;
}

QCoro::Task<PolkitUserVerification::CheckerRun>
PolkitUserVerification::RunCheckerAsync(Veyra::Common::CancellationToken cancel)
{
    CheckerRun run;
    // Cancelled before the start: no child is started and no prompt appears.
    if (cancel.IsCancellationRequested()) {
        run.Result = LocalUserVerificationResult::Canceled;
        co_return run;
    }
    // A checker that is not there is known at once (starting it would only fail).
    const QString program = CheckerPath();
    if (program.isEmpty()) {
        run.Result = LocalUserVerificationResult::Unavailable;
        co_return run;
    }
    QProcess process;
    process.setProgram(program);
    // The process to be checked is this application, not the pkcheck child. Without
    // --allow-user-interaction the check would not bring up a prompt.
    process.setArguments({QStringLiteral("--action-id"), actionId_, QStringLiteral("--process"),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--allow-user-interaction")});
    // Nothing reads the output; the exit code alone decides the result.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!co_await Veyra::Common::WaitForProcessStarted(&process, std::chrono::seconds(30))) {
        run.Result = LocalUserVerificationResult::Failed;
        co_return run;
    }
    // The prompt waits for the user; no time-out of ours cuts it short, only a cancellation.
    while (!co_await Veyra::Common::WaitForProcessFinished(&process, CancellationPoll)) {
        // A false wait may also mean the child ended at the same moment as the poll; leaving here
        // keeps the loop from waiting for an end that already happened.
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancel.IsCancellationRequested()) {
            // The child is waited for before returning: `process` is a local object, and
            // destroying a QProcess that still runs would block the thread until it ended.
            process.kill();
            co_await Veyra::Common::WaitForProcessFinished(&process, std::chrono::milliseconds(-1));
            run.Result = LocalUserVerificationResult::Canceled;
            co_return run;
        }
    }
    // A cancellation wins over the answer: if pkcheck exits with 0 just as the token is cancelled,
    // the result is Canceled and not Verified.
    if (cancel.IsCancellationRequested()) {
        run.Result = LocalUserVerificationResult::Canceled;
        co_return run;
    }
    // After a crash the exit code means nothing, so ExitCode stays -1.
    if (process.exitStatus() != QProcess::NormalExit) {
        run.Result = LocalUserVerificationResult::Failed;
        co_return run;
    }
    run.ExitCode = process.exitCode();
    switch (run.ExitCode) {
    case PkcheckAuthorized:
        run.Result = LocalUserVerificationResult::Verified;
        break;
    case PkcheckDismissed:
        run.Result = LocalUserVerificationResult::Canceled;
        break;
    case PkcheckChallengeWithoutAgent:
        run.Result = LocalUserVerificationResult::Unavailable;
        break;
    default:
        run.Result = LocalUserVerificationResult::Failed;
        break;
    }
    co_return run;
}

QCoro::Task<UserVerificationProblem> PolkitUserVerification::CheckAsync()
{
    // Asked before CanPrompt, which is also false for a missing checker and would report that as
    // NoDesktop.
    if (CheckerPath().isEmpty())
        co_return UserVerificationProblem::NoChecker;
    if (!CanPrompt())
        co_return UserVerificationProblem::NoDesktop;
    // A ping of the authority's object: it starts the authority when the bus starts it on demand,
    // and fails at once when nothing owns or provides the name.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return UserVerificationProblem::NoAuthority;
    const auto ping = QDBusMessage::createMethodCall(
        QString::fromLatin1(AuthorityService), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher watcher(bus.asyncCall(ping, AuthorityTimeoutMs));
    if (!watcher.isFinished())
        co_await Veyra::Common::WaitForSignal(&watcher, &QDBusPendingCallWatcher::finished);
    // A time-out is an error of the pending call too, so a silent authority ends as NoAuthority
    // after AuthorityTimeoutMs.
    co_return watcher.isError() ? UserVerificationProblem::NoAuthority : UserVerificationProblem::None;
}

QCoro::Task<UserVerificationProblem> PolkitUserVerification::VerifyAsync()
{
    // The checks run again for each verification, so a caller need not call CheckAsync first.
    if (const auto problem = co_await CheckAsync(); problem != UserVerificationProblem::None)
        co_return problem;
    // Calls RunCheckerAsync and not VerifyLocalUserAsync, because the exit code is needed below.
    const auto run = co_await RunCheckerAsync({});
    switch (run.Result) {
    case LocalUserVerificationResult::Verified:
        co_return UserVerificationProblem::None;
    case LocalUserVerificationResult::Canceled:
        co_return UserVerificationProblem::Cancelled;
    case LocalUserVerificationResult::Unavailable:
        // Unavailable has two sources: no checker, or exit code 2. Looking up the path again
        // separates them; since CheckAsync has just found the checker, NoChecker here means it
        // went away in between.
        co_return CheckerPath().isEmpty() ? UserVerificationProblem::NoChecker : UserVerificationProblem::NoAgent;
    case LocalUserVerificationResult::Failed:
        break;
    }
    // Only Failed gets here. Exit code 1 becomes Refused; a crash or a failed start (ExitCode -1)
    // and codes such as 127 become Failed.
    co_return run.ExitCode == PkcheckNotAuthorized ? UserVerificationProblem::Refused : UserVerificationProblem::Failed;
}

} // namespace Veyra::Zentrix::Client
