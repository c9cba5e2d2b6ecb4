// SPDX-License-Identifier: GPL-3.0-or-later
// The value records of the game window tool: exchanged between the window pick, the window
// engine, the page's view model, the settings file and the CPU tool's pick-a-window. Every record
// is immutable once built; a change is a copy with one member replaced.
#pragma once

#include "common/base/serialization/Record.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Models {

enum class NativeWindowBackgroundPriority : std::int32_t { Unchanged = 0, BelowNormal = 1, Idle = 2 };

// The owning process of a window. Identity is the object: two models that name the same handle
// through different process objects are different picks. The pair (ProcessId, StartTime) tells
// whether the process still is the one that owned the window (process ids are reused); StartTime
// is the start time in clock ticks since boot, as /proc/<pid>/stat field 22 gives it.
class NativeWindowProcess
{
public:
    NativeWindowProcess(std::uint32_t processId, std::uint64_t startTime) : processId_(processId), startTime_(startTime)
    {
    }

    // The process as it runs now, or nullptr when /proc has no such process.
    static std::shared_ptr<NativeWindowProcess> Open(std::uint32_t processId);

    std::uint32_t ProcessId() const { return processId_; }
    std::uint64_t StartTime() const { return startTime_; }

    // True when the process is gone or its id now belongs to a younger process.
    bool HasExited() const;
    // True when the process runs under this program's real user id.
    bool BelongsToCurrentUser() const;
    // Full path of the executable (empty when it cannot be read).
    QString ExecutablePath() const;
    // Terminates the process (SIGKILL) when it is still this process and belongs to this user;
    // false otherwise or when the signal could not be sent.
    bool Kill() const;

private:
    std::uint32_t processId_;
    std::uint64_t startTime_;
};

// One top-level window that the user picked. Handle is the client window (the one carrying
// WM_STATE), never the window manager's frame.
struct NativeWindowModel {
    std::uint32_t Handle = 0;
    QString Title;
    QString ClassName;
    std::shared_ptr<NativeWindowProcess> Process;
    QString Path;
    QString Name;

    std::uint32_t ProcessId() const { return Process ? Process->ProcessId() : 0; }
    friend bool operator==(const NativeWindowModel&, const NativeWindowModel&) = default;
};

// One monitor as RandR lists it (name of the monitor, its full rectangle).
struct NativeWindowMonitor {
    QString DeviceName;
    bool IsPrimary = false;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    // "<name> (<width> × <height>)", shown in the monitor list.
    QString ToString() const;
    friend bool operator==(const NativeWindowMonitor&, const NativeWindowMonitor&) = default;
};

// A window rectangle in root-window pixels, frame included.
struct NativeWindowBounds {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const NativeWindowBounds&, const NativeWindowBounds&) = default;
};

struct NativeWindowToolOptions {
    bool Topmost = false;
    std::int32_t Opacity = 100; // percent, the engine keeps 20..100
    bool ClickThrough = false;
    bool ConfineCursor = false;
    bool MuteInBackground = false;
    NativeWindowBackgroundPriority BackgroundPriority = NativeWindowBackgroundPriority::Unchanged;
    friend bool operator==(const NativeWindowToolOptions&, const NativeWindowToolOptions&) = default;
};

struct NativeWindowToolInfo {
    NativeWindowBounds Bounds;
    NativeWindowToolOptions Options;
    bool Borderless = false;
    // On X11 the wallpaper layer is "keep below": the window lies below every normal window.
    bool WallpaperAttached = false;
    bool WallpaperPaused = false;
    friend bool operator==(const NativeWindowToolInfo&, const NativeWindowToolInfo&) = default;
};

// The saved settings of one process, applied by the engine to that process's windows. The field
// list is the order of the settings file.
struct NativeWindowRule {
    static constexpr std::string_view TypeName = "NativeWindowRule";

    QString ProcessName;
    bool AutoApply = false;
    bool Borderless = false;
    bool Topmost = false;
    std::int32_t Opacity = 0;
    std::optional<QString> FitMonitor;
    bool MuteInBackground = false;
    NativeWindowBackgroundPriority BackgroundPriority = NativeWindowBackgroundPriority::Unchanged;

    static constexpr auto Fields =
        std::make_tuple(Veyra::Common::Field("ProcessName", &NativeWindowRule::ProcessName),
                        Veyra::Common::Field("AutoApply", &NativeWindowRule::AutoApply),
                        Veyra::Common::Field("Borderless", &NativeWindowRule::Borderless),
                        Veyra::Common::Field("Topmost", &NativeWindowRule::Topmost),
                        Veyra::Common::Field("Opacity", &NativeWindowRule::Opacity),
                        Veyra::Common::Field("FitMonitor", &NativeWindowRule::FitMonitor),
                        Veyra::Common::Field("MuteInBackground", &NativeWindowRule::MuteInBackground),
                        Veyra::Common::Field("BackgroundPriority", &NativeWindowRule::BackgroundPriority));
    friend bool operator==(const NativeWindowRule&, const NativeWindowRule&) = default;
};

// A defined member stays, anything else becomes Unchanged.
NativeWindowBackgroundPriority NormalizedPriority(NativeWindowBackgroundPriority priority);

} // namespace Veyra::Zentrix::Models
