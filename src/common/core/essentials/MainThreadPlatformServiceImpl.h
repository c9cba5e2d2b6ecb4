// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread service over Qt: the UI thread is the thread of the
// QCoreApplication (or QGuiApplication) instance. Needs no GUI.
#pragma once

#include "common/core/essentials/IMainThreadPlatformService.h"

#include <atomic>

namespace Veyra::Common {

class MainThreadPlatformServiceImpl final : public IMainThreadPlatformService
{
public:
    // uiStarted: whether the application's event loop already serves posted
    // work; usually false at registration, then SetUIStarted once it does.
    explicit MainThreadPlatformServiceImpl(bool uiStarted = false);

    // Until the UI has started (or while no QCoreApplication exists) every
    // thread counts as the main thread and posted work runs inline: before
    // the event loop runs there is nowhere to post to.
    void SetUIStarted(bool started = true);
    bool IsUIStarted() const;

    // True before the UI has started; afterwards exactly on the
    // application's thread.
    bool PlatformIsMainThread() const override;

    // Before the UI has started: runs the action at once. Afterwards: posts
    // it to the application's thread as an event of the mapped priority
    // below, so that waiting work runs in priority order (higher first, in
    // posting order within one priority).
    void PlatformBeginInvokeOnMainThread(Action action, ThreadingDispatcherPriority priority) override;

    // The dispatcher priority of the desktop toolkit for a priority:
    // SystemIdle..Input -> -5..-1, Loaded -> 1, Render -> 4, DataBind -> 7,
    // Normal -> 8, Send and above -> 9, Inactive, Invalid and anything else
    // -> -6 (the toolkit's lowest, inactive priority).
    static int ToDispatcherPriority(ThreadingDispatcherPriority priority);

private:
    std::atomic_bool m_uiStarted;
};

} // namespace Veyra::Common
