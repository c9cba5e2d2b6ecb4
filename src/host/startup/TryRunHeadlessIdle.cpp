// SPDX-License-Identifier: GPL-3.0-or-later
// The headless `app` shortcut of the entry point: a per-app child without a window option idles
// its app before the start-up object, the settings, the logging or any UI exist.
#include "host/startup/Startup.h"

#include "host/startup/RunToCompletion.h"
#include "steam-client/service/HeadlessSteamIdleWorker.h"

#include <QTextStream>

namespace Veyra::Zentrix::Client {

bool Startup::TryRunHeadlessIdle(const QStringList& arguments, int& exitCode)
{
    exitCode = 0;
    try {
        QStringList list = arguments;
        if (!list.isEmpty()) {
            if (const auto converted = GetArgsByCustomUrlScheme(list.front())) {
                list = *converted;
            }
        }
        if (list.size() < 2 || list.at(0).compare(QLatin1String("-clt"), Qt::CaseInsensitive) != 0 ||
            list.at(1) != QLatin1String("app")) {
            return false;
        }
        Cli::RootCommand root;
        root.Commands.push_back(CreateSteamAppCommand(
            [](int appId, bool, bool, bool) -> QCoro::Task<int> { co_return HeadlessSteamIdleWorker::Run(appId); }));
        const QStringList commandLine = list.mid(1);
        const Cli::ParseResult parsed = root.Parse(commandLine);
        if (parsed.Errors.isEmpty() &&
            (parsed.GetBool(QStringLiteral("-achievement")) || parsed.GetBool(QStringLiteral("-cloudmanager")))) {
            return false; // the full start opens the window
        }
        QTextStream out(stdout);
        QTextStream err(stderr);
        exitCode = RunToCompletion(root.InvokeAsync(commandLine, out, err));
        return true;
    } catch (...) {
        // Logging is not set up here: the user reads the message, without type names.
        WriteFailure(FailureText(std::current_exception()));
        exitCode = FailureExitCode;
        return true;
    }
}

} // namespace Veyra::Zentrix::Client
