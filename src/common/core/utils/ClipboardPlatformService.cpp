// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/ClipboardPlatformService.h"

#include "common/base/system/Exceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

namespace Veyra::Common {

namespace {

// Runs the action with the clipboard on the application's thread and waits for it.
template <typename Action>
void WithClipboard(Action action)
{
    // The cast gives null both without an application and with a console-only one. This is checked
    // before QGuiApplication::clipboard() is touched, which needs the GUI application.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr || QCoreApplication::closingDown()) {
        throw InvalidOperationException("The clipboard is only available while the desktop UI runs.");
    }
    // Capturing by reference works because both branches finish the action before this function
    // returns.
    const auto run = [&action] { action(*QGuiApplication::clipboard()); };
    // A blocking queued call to the current thread would wait for itself forever, so on the
    // application's thread the action runs directly.
    if (QThread::currentThread() == application->thread()) {
        run();
    } else if (!QMetaObject::invokeMethod(application, run, Qt::BlockingQueuedConnection)) {
        throw InvalidOperationException("The clipboard could not be reached from this thread.");
    }
}

} // namespace

QCoro::Task<void> ClipboardPlatformServiceImpl::PlatformSetTextAsync(QString text)
{
    WithClipboard([&text](QClipboard& clipboard) { clipboard.setText(text, QClipboard::Clipboard); });
    co_return;
}

QCoro::Task<QString> ClipboardPlatformServiceImpl::PlatformGetTextAsync()
{
    QString text;
    WithClipboard([&text](QClipboard& clipboard) {
        // The clipboard owns the mime data, so the text is copied out here, on its thread, and the
        // pointer is not kept.
        const QMimeData* data = clipboard.mimeData(QClipboard::Clipboard);
        if (data != nullptr && data->hasText()) {
            text = data->text();
        }
    });
    co_return text;
}

} // namespace Veyra::Common
