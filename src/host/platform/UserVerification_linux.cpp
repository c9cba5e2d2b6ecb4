// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/UserVerification.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <chrono>

namespace Veyra::Zentrix::Client {

namespace {

// pkcheck's exit codes (polkit's pkcheck(1)).
constexpr int PkcheckAuthorized = 0;
constexpr int PkcheckChallengeWithoutAgent = 2;
constexpr int PkcheckDismissed = 3;

// How often a waiting check looks at its cancellation token (the token has no callback).
constexpr std::chrono::milliseconds CancellationPoll{100};

} // namespace

PolkitUserVerification::PolkitUserVerification(QString pkcheck, QString actionId)
    : pkcheck_(std::move(pkcheck)), actionId_(std::move(actionId))
{
}

QString PolkitUserVerification::CheckerPath() const
{
    const QString program = pkcheck_.contains(QLatin1Char('/')) ? pkcheck_ : QStandardPaths::findExecutable(pkcheck_);
    if (program.isEmpty())
        return {};
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

bool PolkitUserVerification::CanPrompt() const
{
    const bool graphical = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("DISPLAY");
    return graphical && !CheckerPath().isEmpty();
}

QCoro::Task<LocalUserVerificationResult>
PolkitUserVerification::VerifyLocalUserAsync(Veyra::Common::CancellationToken cancel)
{
    if (cancel.IsCancellationRequested())
        co_return LocalUserVerificationResult::Canceled;
    // A checker that is not there is known at once (starting it would only fail).
    const QString program = CheckerPath();
    if (program.isEmpty())
        co_return LocalUserVerificationResult::Unavailable;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--action-id"), actionId_, QStringLiteral("--process"),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--allow-user-interaction")});
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!co_await qCoro(process).start())
        co_return LocalUserVerificationResult::Failed;
    // The prompt waits for the user; no time-out of ours cuts it short, only a cancellation.
    while (!co_await qCoro(process).waitForFinished(CancellationPoll)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancel.IsCancellationRequested()) {
            process.kill();
            co_await qCoro(process).waitForFinished(-1);
            co_return LocalUserVerificationResult::Canceled;
        }
    }
    if (cancel.IsCancellationRequested())
        co_return LocalUserVerificationResult::Canceled;
    if (process.exitStatus() != QProcess::NormalExit)
        co_return LocalUserVerificationResult::Failed;
    switch (process.exitCode()) {
    case PkcheckAuthorized:
        co_return LocalUserVerificationResult::Verified;
    case PkcheckDismissed:
        co_return LocalUserVerificationResult::Canceled;
    case PkcheckChallengeWithoutAgent:
        co_return LocalUserVerificationResult::Unavailable;
    default:
        co_return LocalUserVerificationResult::Failed;
    }
}

QCoro::Task<bool> PolkitUserVerification::VerifyAsync()
{
    co_return co_await VerifyLocalUserAsync() == LocalUserVerificationResult::Verified;
}

} // namespace Veyra::Zentrix::Client
