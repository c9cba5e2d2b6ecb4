// SPDX-License-Identifier: GPL-3.0-or-later
// The event loop of a UI main process without a desktop UI.
#include "startup/HeadlessApplication.h"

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
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    QMetaObject::invokeMethod(
        application, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    return true;
}

int HeadlessApplication::Run()
{
    return QCoreApplication::instance() != nullptr ? QCoreApplication::exec() : 0;
}

} // namespace Veyra::Zentrix::Client
