// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <mutex>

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

namespace {

// One posted action; Qt orders posted events by their priority.
class PostedAction final : public QEvent
{
public:
    explicit PostedAction(IMainThreadPlatformService::Action action) : QEvent(Kind()), m_action(std::move(action)) {}
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    void Run() { m_action(); }

private:
    IMainThreadPlatformService::Action m_action;
};

// Runs the posted actions on the application's thread.
class PostedActionRunner final : public QObject
{
public:
    bool event(QEvent* event) override
    {
        if (event->type() == PostedAction::Kind()) {
            static_cast<PostedAction*>(event)->Run();
            return true;
        }
        return QObject::event(event);
    }
};

// The runner of the running application, made on first use and moved to its thread.
QObject* RunnerOf(QCoreApplication* app)
{
    static std::mutex mutex;
    static QPointer<QCoreApplication> owner;
    static QPointer<QObject> runner;
    std::lock_guard lock(mutex);
    if (runner == nullptr || owner != app) {
        auto* made = new PostedActionRunner();
        made->moveToThread(app->thread());
        // Goes with the application.
        QObject::connect(
            app, &QObject::destroyed, made, [made] { delete made; }, Qt::DirectConnection);
        runner = made;
        owner = app;
    }
    return runner.data();
}

} // namespace

void MainThreadPlatformServiceImpl::PlatformBeginInvokeOnMainThread(Action action, ThreadingDispatcherPriority priority)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!IsUIStarted() || app == nullptr) {
        action();
        return;
    }
    QCoreApplication::postEvent(RunnerOf(app), new PostedAction(std::move(action)), ToDispatcherPriority(priority));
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
