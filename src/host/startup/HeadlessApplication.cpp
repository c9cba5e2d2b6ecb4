// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop of a UI main process without a desktop UI.
#include "host/startup/HeadlessApplication.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

namespace Veyra::Zentrix::Client {

void HeadlessApplication::RestoreMainWindow()
{
    std::fputs("RestoreMainWindow: no desktop UI is available to show.\n", stdout);
    std::fflush(stdout);
}

bool HeadlessApplication::Shutdown(int exitCode)
{
    return PostExit(exitCode);
}

int HeadlessApplication::Run()
{
    return QCoreApplication::instance() != nullptr ? QCoreApplication::exec() : 0;
}

} // namespace Veyra::Zentrix::Client
