// SPDX-License-Identifier: GPL-3.0-or-later
// The application object of a UI main process while there is no desktop UI: it keeps the Qt event
// loop of the process running until Shutdown, and has no window to restore.
#pragma once

#include "host/startup/IApplication.h"

#include <atomic>

namespace Veyra::Zentrix::Client {

class HeadlessApplication final : public IApplication
{
public:
    // Writes a notice to standard output (there is no window to show).
    void RestoreMainWindow() override;
    // Posts the end of the event loop with the exit code; false when there is no Qt application.
    bool Shutdown(int exitCode) override;
    AppTheme Theme() const override { return theme_.load(); }
    void SetTheme(AppTheme theme) override { theme_.store(theme); }

    // Runs the Qt event loop until Shutdown; its exit code.
    int Run();

private:
    std::atomic<AppTheme> theme_{AppTheme::FollowingSystem};
};

} // namespace Veyra::Zentrix::Client
