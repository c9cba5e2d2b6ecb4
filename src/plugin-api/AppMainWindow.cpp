// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/AppMainWindow.h"

#include <mutex>

namespace Veyra::Zentrix::Plugins {

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

AppMainWindow::InitializeHandler& Slot()
{
    static AppMainWindow::InitializeHandler handler;
    return handler;
}

} // namespace

void AppMainWindow::Subscribe(InitializeHandler handler)
{
    std::lock_guard guard(Lock());
    Slot() = std::move(handler);
}

AppMainWindow::InitializeHandler AppMainWindow::Current()
{
    std::lock_guard guard(Lock());
    return Slot();
}

void AppMainWindow::ResetForTesting()
{
    Subscribe({});
}

} // namespace Veyra::Zentrix::Plugins
