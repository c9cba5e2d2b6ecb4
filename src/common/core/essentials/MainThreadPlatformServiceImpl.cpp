// SPDX-License-Identifier: GPL-3.0-or-later
#include "essentials/MainThreadPlatformServiceImpl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Veyra::Common {

MainThreadPlatformServiceImpl::MainThreadPlatformServiceImpl(bool uiStarted) : m_uiStarted(uiStarted) {}

void MainThreadPlatformServiceImpl::SetUIStarted(bool started)
{
    m_uiStarted.store(started, std::memory_order_release);
}

bool MainThreadPlatformServiceImpl::IsUIStarted() const
{
    return m_uiStarted.load(std::memory_order_acquire);
}

bool MainThreadPlatformServiceImpl::PlatformIsMainThread() const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!IsUIStarted() || app == nullptr) {
        return true;
    }
    return QThread::currentThread() == app->thread();
}

void MainThreadPlatformServiceImpl::PlatformBeginInvokeOnMainThread(Action action, ThreadingDispatcherPriority priority)
{
    static_cast<void>(priority);
    QCoreApplication* app = QCoreApplication::instance();
    if (!IsUIStarted() || app == nullptr) {
        action();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
}

int MainThreadPlatformServiceImpl::ToDispatcherPriority(ThreadingDispatcherPriority priority)
{
    const int value = static_cast<int>(priority);
    switch (value) {
    case 1:
        return -5;
    case 2:
        return -4;
    case 3:
        return -3;
    case 4:
        return -2;
    case 5:
        return -1;
    case 6:
        return 1;
    case 7:
        return 4;
    case 8:
        return 7;
    case 9:
        return 8;
    default:
        return value >= 10 ? 9 : -6;
    }
}

} // namespace Veyra::Common
