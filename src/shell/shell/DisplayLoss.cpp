// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/DisplayLoss.h"

#include "common/core/common/AbruptEnd.h"
#include "host/logging/HostLogging.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Veyra::Zentrix::Client {

namespace {

QtMessageHandler previous = nullptr;
std::atomic<bool> ending{false};

void Watch(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previous) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    // Qt's two forms: "The X11 connection broke (error N). Did the X11 server die?" and "The X11
    // connection broke: <reason> (code N)"; either is followed by exit(1).
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")) ||
        ending.exchange(true)) {
        return;
    }
    std::fputs("lumora: the display has gone; ending what the program started.\n", stderr);
    std::fflush(stderr);
    Veyra::Common::AbruptEnd::Run();
    HostLogging::Shutdown();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

void DisplayLoss::Install()
{
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true)) {
        previous = qInstallMessageHandler(&Watch);
    }
}

} // namespace Veyra::Zentrix::Client
