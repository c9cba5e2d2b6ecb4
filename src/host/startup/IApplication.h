// SPDX-License-Identifier: GPL-3.0-or-later
// The application abstraction that services reach without knowing the UI toolkit: the UI
// application object implements it (the desktop shell's App; HeadlessApplication until the
// desktop UI exists), and the statics hold the process-wide facts and switches around it.
#pragma once

#include "host/settings/SettingsEnums.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace Veyra::Zentrix::Client {

class IApplication
{
public:
    virtual ~IApplication() = default;

    // Shows and activates the main window (creating it when none is alive). May be called on the
    // UI thread only.
    virtual void RestoreMainWindow() = 0;
    // Posts the end of the UI with the exit code to the UI thread; false when there is no UI
    // loop to end. Any thread.
    virtual bool Shutdown(int exitCode) = 0;

    // The theme chosen for the application.
    virtual AppTheme Theme() const = 0;
    virtual void SetTheme(AppTheme theme) = 0;

    // The system's theme: true light, false dark, nothing when unknown.
    virtual std::optional<bool> IsLightOrDarkTheme() const { return std::nullopt; }

    // True when a window of the program is shown and not minimised; nothing otherwise (never
    // false). UI thread.
    virtual std::optional<bool> IsAnyWindowNotMinimized() const { return std::nullopt; }
    // The primary screen's size in pixels; nothing without a window or a screen. UI thread.
    virtual std::optional<QSize> GetScreenSize() const { return std::nullopt; }
    // The screens as the usage record counts them, in pixels: how many, the primary one's scale
    // and size, and the sums of all widths and of all heights. Nothing without a window or a
    // screen. UI thread.
    struct ScreenFigures {
        int Count = 0;
        double PrimaryPixelDensity = 0;
        int PrimaryWidth = 0;
        int PrimaryHeight = 0;
        int SumWidth = 0;
        int SumHeight = 0;
    };
    virtual std::optional<ScreenFigures> GetScreenFigures() const { return std::nullopt; }

    // Theme() resolved: FollowingSystem gives GetActualThemeByFollowingSystem(), Light and Dark
    // themselves, any other value FollowingSystem.
    AppTheme ActualTheme() const;
    // Light or Dark as the system reports, FollowingSystem when it does not say.
    AppTheme GetActualThemeByFollowingSystem() const;

    // ---- process-wide ----

    // Posts the end of the Qt event loop with the exit code to the UI thread; false when there
    // is no Qt application. Any thread. The application objects' Shutdown.
    static bool PostExit(int exitCode);

    // Client platform value sent to the web service: LinuxX64 (bit 32) for this build.
    static std::int64_t ClientPlatform();
    static constexpr std::int64_t ClientPlatformLinuxX64 = 32;

    // The file name of the running executable. Throws InvalidOperationException when the
    // process path is unknown (no QCoreApplication).
    static QString ProgramName();

    // The folder of the log files; empty until the start sequence has set up logging.
    static QString LogDirPath();
    static void SetLogDirPath(const QString& path);

    // Minimum level of the host's log: 0 trace, 1 debug (and any other value), 2 information,
    // 3 warning, 4 error, 5 critical, 6 none. Sets the threshold of the log factory that the
    // start sequence installed and the host's copy of it. Any thread.
    static void SetLoggerMinLevel(int level);
    // The host's copy; Error (4) until changed.
    static int LoggerMinLevel();

    // Developer switches set by the `devtools` command before the UI starts.
    static inline bool EnableDevtools = false;
    static inline bool DisableGPU = false;
    static inline bool UseWgl = false;
};

} // namespace Veyra::Zentrix::Client
