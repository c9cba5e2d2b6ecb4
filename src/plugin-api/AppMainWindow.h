// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of a per-app child process (achievements, cloud files): the plugin that serves
// the child subscribes a handler before the UI starts (from OnCommandRun); the desktop shell asks
// the last handler for the window once its engine exists. UI thread.
#pragma once

#include <functional>

class QQmlEngine;
class QWindow;

namespace Veyra::Zentrix::Plugins {

class AppMainWindow
{
public:
    AppMainWindow() = delete;
    // Makes the window in the engine; null when it could not be made.
    using InitializeHandler = std::function<QWindow*(QQmlEngine& engine)>;
    static void Subscribe(InitializeHandler handler);
    // The handler subscribed last; empty when none was.
    static InitializeHandler Current();
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Plugins
