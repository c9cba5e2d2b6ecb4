// SPDX-License-Identifier: GPL-3.0-or-later
// The elevated start over pkexec.
#include "host/startup/ElevatedProcess.h"

#include "common/core/common/ApplicationFile.h"
#include "host/startup/ProcessEnvironment.h"

#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

std::mutex& StarterMutex()
{
    static std::mutex mutex;
    return mutex;
}

ElevatedProcess::Starter& TestStarter()
{
    static ElevatedProcess::Starter starter;
    return starter;
}

std::optional<qint64> StartDetached(const QString& program, const QStringList& arguments)
{
    qint64 processId = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &processId)) {
        return std::nullopt;
    }
    return processId;
}

} // namespace

std::optional<qint64> ElevatedProcess::Start(const QString& program, const QStringList& arguments)
{
    Starter starter;
    {
        std::lock_guard lock(StarterMutex());
        starter = TestStarter();
    }
    if (starter) {
        return starter(program, arguments);
    }
    // This program is started as this process was: through the loader where it was started
    // through it (a program on a disk mounted noexec).
    const auto line = program == ProcessEnvironment::ExecutablePath()
                          ? Veyra::Common::ProgramStartLine(program, arguments)
                          : Veyra::Common::StartLine{program, arguments};
    if (ProcessEnvironment::IsElevated()) {
        return StartDetached(line.Program, line.Arguments);
    }
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        return std::nullopt;
    }
    QStringList elevated;
    elevated.reserve(line.Arguments.size() + 1);
    elevated.append(line.Program);
    elevated.append(line.Arguments);
    return StartDetached(pkexec, elevated);
}

void ElevatedProcess::SetStarterForTesting(Starter starter)
{
    std::lock_guard lock(StarterMutex());
    TestStarter() = std::move(starter);
}

} // namespace Veyra::Zentrix::Client
