// SPDX-License-Identifier: GPL-3.0-or-later
// The window engine of the game window tool on X11. It changes windows of other programs
// (frame, position, size, monitor, keep above or below, opacity, click-through) and can always put
// a window back as it found it: the first operation on a window captures its state, every
// restore returns to that capture. Changed windows and lowered or muted processes are written to
// a journal file as they change, so that the next start after a crash puts them back.
//
// Threads: every public member may be called from any thread; one re-entrant lock serialises
// them with the focus watcher's thread. The sound server is asked on a thread of its own, never
// under that lock, so that a server that does not answer holds up neither the callers nor the
// focus watcher. Failures are false or nullopt, never exceptions; the texts of failures that the
// user must see (a restore that did not work) go to the failure handler.
#pragma once

#include "common/core/window-tools/NativeWindowRecords.h"
#include "common/core/window-tools/WindowToolsAudio.h"
#include "common/core/window-tools/WindowToolsJournal.h"
#include "common/core/window-tools/WindowToolsNative.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Veyra::Zentrix::Client::WindowTools {

// How MoveToMonitor places the window; any other value centres.
enum class NativeWindowMonitorAction : std::int32_t { Center = 0, KeepPosition = 1, Fit = 2 };

// Show commands the page passes (the values of the original design).
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_MAXIMIZE = 3;
inline constexpr std::int32_t SW_SHOW = 5;
inline constexpr std::int32_t SW_RESTORE = 9;

class WindowToolsController
{
public:
    struct Config {
        std::string DisplayName; // empty: DISPLAY
        std::string JournalPath; // where changed windows are recorded; empty: no journal
        std::shared_ptr<WindowToolsAudio> Audio; // null: no mute
        std::function<void(const QString&)> OnFailure; // user-visible failures, any thread
    };

    explicit WindowToolsController(Config config);
    ~WindowToolsController(); // ShutDown()

    // False on Wayland without X, or when the X server cannot be used; Failure() says why.
    bool IsSupported() const;
    QString Failure() const;

    // Lowering a background process is offered only where it can be undone: raising the nice
    // value back needs CAP_SYS_NICE or a high enough RLIMIT_NICE.
    static bool CanRestoreLoweredPriority();

    std::vector<Models::NativeWindowMonitor> GetMonitors() const; // primary first, then by name
    std::optional<Models::NativeWindowToolInfo> GetInfo(const Models::NativeWindowModel& window);
    bool Borderless(const Models::NativeWindowModel& window);
    bool Show(const Models::NativeWindowModel& window, std::int32_t command);
    bool SetBounds(const Models::NativeWindowModel& window, const Models::NativeWindowBounds& bounds);
    bool SetOptions(const Models::NativeWindowModel& window, Models::NativeWindowToolOptions options);
    bool SetClickThrough(const Models::NativeWindowModel& window, bool clickThrough);
    bool MoveToMonitor(const Models::NativeWindowModel& window, const Models::NativeWindowMonitor& monitor,
                       NativeWindowMonitorAction action);
    // The wallpaper layer of X11: the window is kept below every other window and fills the
    // monitor. Input forwarding from the desktop has no X11 counterpart.
    bool SetWallpaper(const Models::NativeWindowModel& window, const Models::NativeWindowMonitor& monitor);
    bool PauseWallpaper(const Models::NativeWindowModel& window);
    void ResetWallpaper();
    bool Restore(const Models::NativeWindowModel& window);
    void SetRules(const std::vector<Models::NativeWindowRule>& rules);
    // Restores every window and process, stops the watcher; once. The sound server gets a bounded
    // time to put the sound back: what it has not done by then stays in the journal.
    void ShutDown();

    // The window pick on a connection of its own: blocks until a left-button release (or
    // CancelPick), then describes the client window under the pointer. Not this program's windows.
    // onGrabbed runs on the calling thread once the pointer is held (the cross cursor shows).
    std::optional<Models::NativeWindowModel> PickWindow(const std::function<void()>& onGrabbed = {});
    void CancelPick();
    // The window under the pointer now, described as PickWindow describes it (for a pick by
    // dragging: the caller already holds the pointer and calls this at the button release).
    std::optional<Models::NativeWindowModel> PickWindowUnderPointer() const;

    // Runs one pass of the rule watcher now, waiting for the lock (the watcher thread runs one on
    // every change of the client list and every 2 seconds, and skips a pass while the engine is
    // busy).
    void WatchRules();
    // Blocks until the focus watcher has handled a focus change to `active` and the sound server
    // has been asked what that change wants of it (tests).
    bool WaitForFocusUpdateForTesting(WindowId active, std::chrono::milliseconds timeout);
    // What the journal recovery at construction could not put back, for the person: whatever is
    // not put back stays in the journal and is tried again at shut-down and at the next start.
    struct RecoveryFailure {
        enum class Kind {
            JournalUnreadable, // Subject: the system's words
            JournalDamaged, // Subject: where the journal was kept
            ProcessOfAnotherUser, // Subject: "name (pid)"
            ProcessNotPutBack, // Subject: "name (pid)"; Detail: why, in the log's words
            WindowNotPutBack, // Subject: the window's title
        };
        Kind What;
        QString Subject;
        QString Detail;
    };
    std::vector<RecoveryFailure> RecoveryFailures() const;

private:
    struct ProcessEffects;

    bool Apply(const Models::NativeWindowModel& window, const std::function<bool(WindowRecord&)>& action);
    std::optional<Models::NativeWindowModel> DescribePicked(WindowId window) const;
    std::optional<std::uint32_t> Identify(const Models::NativeWindowModel& window) const;
    bool Matches(WindowId window, std::uint32_t processId, std::uint64_t startTime) const;
    WindowRecord* Track(WindowId window, std::uint32_t processId, std::uint64_t startTime);
    std::optional<WindowRecord> Capture(WindowId window, std::uint32_t processId, std::uint64_t startTime) const;
    Models::NativeWindowToolOptions ReadOptions(WindowId window) const;
    bool SetBorderless(WindowRecord& state);
    bool Resize(WindowRecord& state, const Models::NativeWindowBounds& bounds);
    bool ApplyOptions(WindowRecord& state, Models::NativeWindowToolOptions options);
    bool ApplyLayer(WindowRecord& state, const Models::NativeWindowToolOptions& options);
    bool MoveToMonitorState(WindowRecord& state, const std::optional<Models::NativeWindowMonitor>& target,
                            NativeWindowMonitorAction action);
    bool RestoreNative(const WindowRecord& state);
    bool RestoreState(WindowId window);
    std::optional<Models::NativeWindowMonitor> ResolveMonitor(const QString& deviceName) const;
    void WatchRulesPass();
    // Returns the active window that the update went by.
    std::optional<WindowId> UpdateFocusBehaviors();
    bool ApplyProcessEffects(ProcessRecord& effects, bool mute, Models::NativeWindowBackgroundPriority priority);
    // Puts a process's sound and priority back; what could not be, and the sound until the sound
    // thread has put it back, is kept (unrestored_) for the journal and the next try. True when
    // nothing of ours is left.
    bool PutBackOrKeep(ProcessRecord effects);
    static bool IsPutBack(const ProcessRecord& effects);
    // Asks the sound thread to mute or put back a process's sound (or, while recovering, does it
    // now); false when it was done now and did not work.
    bool AskSound(ProcessRecord& effects, bool mute);
    // The sound server's calls for one process, on `effects`' mute states; a mute hands what it
    // recorded to beforeMute before it asks for the first change.
    bool SoundNow(ProcessRecord& effects, bool mute, const WindowToolsAudio::MuteRecorder& beforeMute = {});
    void ReportSoundFailure(std::uint32_t processId, bool mute);
    ProcessRecord* FindEffects(std::uint32_t processId, std::uint64_t startTime);
    void SoundTurn(std::uint32_t processId, std::uint64_t startTime);
    void SoundLoop();
    void RestoreProcessEffects();
    void UpdateCursor(std::optional<WindowId> active);
    void ReleaseCursor();
    void WriteJournal();
    void Recover();
    void ReportFailure(const QString& text);
    void WatcherLoop();

    Config config_;
    std::unique_ptr<WindowToolsNative> native_;
    mutable std::recursive_mutex lock_;
    std::map<WindowId, WindowRecord> tracked_;
    std::map<std::uint32_t, ProcessRecord> effects_;
    // Processes whose sound or priority could not be put back: kept in the journal until they are.
    std::map<std::uint32_t, ProcessRecord> unrestored_;
    // A journal that could not be written is said once, until it can be written again.
    bool journalFailureSaid_ = false;
    // While the journal is recovered, failures go to recoveryDetails_ rather than to OnFailure.
    bool recovering_ = false;
    std::vector<QString> recoveryDetails_;
    std::map<QString, Models::NativeWindowRule> rules_; // keys folded to lower case
    std::set<std::pair<WindowId, std::uint32_t>> handled_;
    // The cursor confinement: the window, the rectangle and the pointer barriers around it.
    std::optional<WindowId> clipWindow_;
    Models::NativeWindowBounds clipArea_;
    std::vector<std::uint32_t> barriers_;
    bool shutDown_ = false;
    std::vector<RecoveryFailure> recoveryFailures_;

    std::thread watcher_;
    int watcherStopFd_ = -1;
    // A new stream on the sound server wakes the watcher (soundFd_), which mutes it at once when
    // its program is muted in the background.
    int soundFd_ = -1;
    // The sound thread and what it is asked: the processes (id, start time) whose sound is to be
    // brought in line with their records' SoundWanted.
    std::thread sound_;
    std::mutex soundMutex_;
    std::condition_variable soundWake_;
    std::condition_variable soundIdle_;
    std::set<std::pair<std::uint32_t, std::uint64_t>> soundQueue_;
    // What the start left of the sound to the sound thread: the attempts it still has for each
    // (under lock_), and when each is next asked (under soundMutex_).
    std::map<std::pair<std::uint32_t, std::uint64_t>, int> soundRetries_;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<std::uint32_t, std::uint64_t>> soundLater_;
    bool soundStop_ = false;
    bool soundBusy_ = false;
    std::unique_ptr<WindowToolsNative> picker_;
    std::mutex pickerMutex_;

    std::mutex focusMutex_;
    std::condition_variable focusChanged_;
    std::optional<WindowId> lastFocusHandled_;
    std::uint64_t focusUpdates_ = 0;
};

} // namespace Veyra::Zentrix::Client::WindowTools
