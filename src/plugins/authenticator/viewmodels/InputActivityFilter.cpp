// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/InputActivityFilter.h"

#include <QEvent>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Calls onActivity_ when a watched object receives pointer, wheel, touch or key input, limited by
// interval_. Watch installs the filter, and eventFilter then sees events before their target does
// and passes them on unchanged.
InputActivityFilter::InputActivityFilter(std::function<void()> onActivity, std::chrono::milliseconds interval,
                                         QObject* parent)
    : QObject(parent), onActivity_(std::move(onActivity)), interval_(interval)
{
}

void InputActivityFilter::Watch(QObject* target)
{
    if (target)
        target->installEventFilter(this);
}

bool InputActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    // A key that triggers a shortcut gives no KeyPress, but ShortcutOverride is sent before it.
    case QEvent::ShortcutOverride:
        // The timer is invalid until the first report, so the first input counts at once. With an
        // interval of 1000 ms, inputs at 0, 400 and 1100 ms report the first and the third.
        if (!sinceReport_.isValid() || sinceReport_.elapsed() >= interval_.count()) {
            sinceReport_.start();
            if (onActivity_)
                onActivity_();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
