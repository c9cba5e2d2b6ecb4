// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard of the desktop session (QClipboard), for processes with a UI. Any thread: the
// clipboard is only touched on the application's thread, a call from another thread waits for
// it there. Without a GUI application both operations fail with InvalidOperationException.
#pragma once

#include "common/core/utils/Browser.h"

namespace Veyra::Common {

class ClipboardPlatformServiceImpl final : public IClipboardPlatformService
{
public:
    // One plain-text item replaces the clipboard's content.
    QCoro::Task<void> PlatformSetTextAsync(QString text) override;
    // The clipboard's plain text; the empty text when it holds none (an image, nothing).
    QCoro::Task<QString> PlatformGetTextAsync() override;
};

} // namespace Veyra::Common
