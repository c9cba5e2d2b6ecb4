// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ApplicationLifecycleHelperDesktop.h"

#include "telemetry/Analytics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace Veyra::Telemetry {

namespace {

// Re-evaluates the windows after every change of a window's state or visibility.
class WindowStateFilter final : public QObject
{
public:
    // The filter is installed on the application, so it sees the events of every object on the GUI
    // thread and the cast keeps only those sent to windows.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Expose:
            if (qobject_cast<QWindow*>(watched) != nullptr)
                Evaluate();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver; true would swallow it.
        return false;
    }

    static void Evaluate()
    {
        if (ApplicationLifecycleHelperDesktop::IsAnyWindowNotMinimized().value_or(false))
            ApplicationLifecycleHelper::InvokeResuming();
        else
            ApplicationLifecycleHelper::InvokeSuspended();
    }
};

// The filter is a child of the application and is deleted with it. QPointer then reads as null, so
// Uninstall cannot delete it a second time.
QPointer<WindowStateFilter>& Filter()
{
    static QPointer<WindowStateFilter> filter;
    return filter;
}

} // namespace

bool ApplicationLifecycleHelperDesktop::Install()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return false;
    if (Filter())
        return true;
    auto* filter = new WindowStateFilter();
    filter->setParent(application);
    application->installEventFilter(filter);
    Filter() = filter;
    return true;
}

void ApplicationLifecycleHelperDesktop::Uninstall()
{
    if (WindowStateFilter* filter = Filter()) {
        // The application may already be gone at exit, in which case there is nothing to detach
        // from.
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeEventFilter(filter);
        delete filter;
    }
    Filter() = nullptr;
}

std::optional<bool> ApplicationLifecycleHelperDesktop::IsAnyWindowNotMinimized()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
            continue;
        // A window 100 pixels wide at x = -100 ends at -1 and misses a screen that starts at 0; at
        // x = -99 it covers one column and counts if the heights overlap too.
        const QRect bounds = window->geometry();
        for (QScreen* screen : screens) {
            // Touching edges do not count.
            if (screen->geometry().intersects(bounds))
                return true;
        }
    }
    // This never returns false: "no window qualifies" is an empty value, which Evaluate turns into
    // a suspend.
    return std::nullopt;
}

} // namespace Veyra::Telemetry
