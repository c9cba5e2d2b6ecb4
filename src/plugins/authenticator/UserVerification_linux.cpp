// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator/UserVerification.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

PolkitUserVerification::PolkitUserVerification(QString pkcheck, QString actionId)
    : pkcheck_(std::move(pkcheck)), actionId_(std::move(actionId))
{
}

QCoro::Task<bool> PolkitUserVerification::VerifyAsync()
{
    // A checker that is not there is a refusal at once (starting it would only time out).
    const QString program = pkcheck_.contains(QLatin1Char('/')) ? pkcheck_ : QStandardPaths::findExecutable(pkcheck_);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        co_return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--action-id"), actionId_, QStringLiteral("--process"),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--allow-user-interaction")});
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!co_await qCoro(process).start())
        co_return false;
    // The prompt waits for the user; no time-out of ours cuts it short.
    co_await qCoro(process).waitForFinished(-1);
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
