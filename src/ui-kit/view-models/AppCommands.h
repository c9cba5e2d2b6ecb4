// SPDX-License-Identifier: GPL-3.0-or-later
// The two commands every view can bind: open a link (in the desktop's browser) and copy a
// text to the clipboard. An empty argument shows a warning toast; a failure is logged and
// shown; the commands themselves never fail.
//
// Threads: UI thread.
#pragma once

#include "common/core/toast/ToastIcon.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Veyra::Zentrix::Client {

class AppCommands
{
public:
    AppCommands() = delete;

    using ShowToast = std::function<void(Veyra::Common::ToastIcon icon, const QString& text)>;
    // The container's toast service; nothing is shown without one.
    static ShowToast ContainerToast();

    static QCoro::Task<> OpenBrowserCommandCore(QString argument, ShowToast toast = ContainerToast());
    static QCoro::Task<> CopyToClipboardCommandCore(QString argument, ShowToast toast = ContainerToast());
};

} // namespace Veyra::Zentrix::Client
