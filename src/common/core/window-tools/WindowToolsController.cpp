// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/WindowToolsController.h"

#include "common/core/window-tools/WindowToolsAudio.h"

#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"
#include "common/base/system/ProcessStat.h"

#include <xcb/xcb.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace Veyra::Zentrix::Client::WindowTools {

using Models::NativeWindowBackgroundPriority;
using Models::NativeWindowBounds;
using Models::NativeWindowModel;
using Models::NativeWindowMonitor;
using Models::NativeWindowRule;
using Models::NativeWindowToolInfo;
using Models::NativeWindowToolOptions;

namespace {

constexpr std::uint32_t kMotifFlagDecorations = 2;
constexpr int kBelowNormalNice = 10;
constexpr int kIdleNice = 19;
// How long the start and the end wait for the sound server in all: what it has not done by then
// stays in the journal, for the end or the next start.
constexpr std::chrono::milliseconds kSoundPatience{1500};
// What the start could not put back of the sound within that is asked again from the sound
// thread, which holds up nothing, this many times, each within a call's own time limit and the
// next a while after the last.
constexpr int kSoundAttemptsAfterTheStart = 3;
constexpr std::chrono::milliseconds kSoundAttemptPause{1000};

std::int32_t OpacityFromProperty(std::optional<std::uint32_t> value)
{
    if (!value)
        return 100;
    const double alpha = static_cast<double>(*value >> 24);
    const auto percent = static_cast<std::int32_t>(std::nearbyint(alpha * (100.0 / 255.0)));
    return std::clamp(percent, 20, 100);
}

std::uint32_t PropertyFromOpacity(std::int32_t opacity)
{
    const auto alpha = static_cast<std::uint32_t>(std::clamp(std::nearbyint(opacity * 2.55), 0.0, 255.0));
    return alpha * 0x01010101u;
}

bool IsBorderlessHints(const std::optional<MotifHints>& hints)
{
    return hints && ((*hints)[0] & kMotifFlagDecorations) && (*hints)[2] == 0;
}

std::int64_t OverlapArea(const NativeWindowBounds& r, const NativeWindowMonitor& m)
{
    const std::int64_t w = std::max<std::int64_t>(0, std::min<std::int64_t>(r.X + r.Width, m.X + m.Width) -
                                                         std::max<std::int64_t>(r.X, m.X));
    const std::int64_t h = std::max<std::int64_t>(0, std::min<std::int64_t>(r.Y + r.Height, m.Y + m.Height) -
                                                         std::max<std::int64_t>(r.Y, m.Y));
    return w * h;
}

std::vector<std::int32_t> ThreadsOf(std::uint32_t processId)
{
    std::vector<std::int32_t> threads;
    const auto entries =
        QDir(QStringLiteral("/proc/%1/task").arg(processId)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const auto& entry : entries) {
        bool ok = false;
        const int tid = entry.toInt(&ok);
        if (ok)
            threads.push_back(tid);
    }
    return threads;
}

// The nice value a process had before it was lowered: its main thread's, else the lowest saved.
int BaseNiceOf(const ProcessRecord& effects)
{
    if (const auto main = effects.SavedNice.find(static_cast<std::int32_t>(effects.ProcessId));
        main != effects.SavedNice.end())
        return main->second.Nice;
    int base = 19;
    for (const auto& [tid, saved] : effects.SavedNice)
        base = std::min(base, saved.Nice);
    return base;
}

// Whether the thread of that number is still the one recorded: a thread of the process (under
// /proc/<pid>/task) that started when it did. A record without a start time (an older journal)
// takes the process's thread of that number.
bool IsSameThread(std::uint32_t processId, std::int32_t tid, const SavedThread& saved)
{
    const auto start = Veyra::Common::ReadThreadStartTicks(processId, tid);
    return start && (saved.StartTime == 0 || *start == saved.StartTime);
}

// Whether this process may set a thread's nice value back to `nice` once it was raised.
bool MayReturnToNice(int nice)
{
    if (::geteuid() == 0)
        return true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || 20 - static_cast<long long>(limit.rlim_cur) <= nice;
}

std::optional<int> NiceOf(std::int32_t tid)
{
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0)
        return std::nullopt;
    return value;
}

QString FoldedName(const QString& name)
{
    return name.toCaseFolded();
}

} // namespace

WindowToolsController::WindowToolsController(Config config) : config_(std::move(config))
{
    if (WindowToolsNative::IsWaylandOnly() && config_.DisplayName.empty())
        return;
    native_ = std::make_unique<WindowToolsNative>(config_.DisplayName);
    if (!native_->Ok())
        return;
    Recover();
    watcherStopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (config_.Audio) {
        soundFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        soundBusy_ = true; // until the stream watch is made
        sound_ = std::thread([this] { SoundLoop(); });
    }
    watcher_ = std::thread([this] { WatcherLoop(); });
}

WindowToolsController::~WindowToolsController()
{
    ShutDown();
    if (watcherStopFd_ >= 0)
        ::close(watcherStopFd_);
    if (soundFd_ >= 0)
        ::close(soundFd_);
}

bool WindowToolsController::IsSupported() const
{
    return native_ && native_->Ok();
}

QString WindowToolsController::Failure() const
{
    if (!native_)
        return QStringLiteral("The game window tool needs an X11 session; this Wayland session has no X server");
    return native_->Failure();
}

bool WindowToolsController::CanRestoreLoweredPriority()
{
    if (::geteuid() == 0)
        return true;
    // Going back from a raised nice value to 0 (the usual start) needs RLIMIT_NICE of at least 20.
    rlimit limit{};
    return ::getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20);
}

void WindowToolsController::ReportFailure(const QString& text)
{
    if (recovering_)
        recoveryDetails_.push_back(text);
    else if (config_.OnFailure)
        config_.OnFailure(text);
}

// --- identification and tracking ---

std::optional<std::uint32_t> WindowToolsController::Identify(const NativeWindowModel& window) const
{
    if (!IsSupported() || !window.Process)
        return std::nullopt;
    const std::uint32_t pid = window.Process->ProcessId();
    if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid()))
        return std::nullopt;
    if (!Matches(window.Handle, pid, window.Process->StartTime()))
        return std::nullopt;
    return pid;
}

bool WindowToolsController::Matches(WindowId window, std::uint32_t processId, std::uint64_t startTime) const
{
    const auto owner = native_->ProcessIdOf(window);
    if (!owner || *owner != processId)
        return false;
    const auto process = Models::NativeWindowProcess::Open(processId);
    return process && process->StartTime() == startTime;
}

std::optional<WindowRecord> WindowToolsController::Capture(WindowId window, std::uint32_t processId,
                                                           std::uint64_t startTime) const
{
    const auto outer = native_->OuterBounds(window);
    const auto client = native_->ClientBounds(window);
    if (!outer || !client)
        return std::nullopt;
    WindowRecord state;
    state.Handle = window;
    state.ProcessId = processId;
    state.StartTime = startTime;
    state.Motif = native_->ReadMotifHints(window);
    for (auto s : native_->States(window)) {
        switch (s) {
        case WindowStateAtom::Above:
            state.Above = true;
            break;
        case WindowStateAtom::Below:
            state.Below = true;
            break;
        case WindowStateAtom::MaximizedVert:
            state.MaximizedVert = true;
            break;
        case WindowStateAtom::MaximizedHorz:
            state.MaximizedHorz = true;
            break;
        case WindowStateAtom::Fullscreen:
            state.Fullscreen = true;
            break;
        case WindowStateAtom::Hidden:
            break;
        }
    }
    state.Opacity = native_->ReadOpacity(window);
    state.InputShapeEmpty = native_->InputShapeEmpty(window);
    state.Bounds = *outer;
    state.ClientWidth = client->Width;
    state.ClientHeight = client->Height;
    state.Visible = native_->IsViewable(window);
    state.Options = ReadOptions(window);
    return state;
}

NativeWindowToolOptions WindowToolsController::ReadOptions(WindowId window) const
{
    NativeWindowToolOptions options;
    options.Topmost = native_->HasState(window, WindowStateAtom::Above);
    options.Opacity = OpacityFromProperty(native_->ReadOpacity(window));
    options.ClickThrough = native_->InputShapeEmpty(window);
    return options;
}

WindowRecord* WindowToolsController::Track(WindowId window, std::uint32_t processId, std::uint64_t startTime)
{
    if (shutDown_ || !Matches(window, processId, startTime))
        return nullptr;
    if (auto found = tracked_.find(window); found != tracked_.end()) {
        if (found->second.ProcessId == processId && found->second.StartTime == startTime)
            return &found->second;
        tracked_.erase(found); // the handle now belongs to another process
    }
    auto state = Capture(window, processId, startTime);
    if (!state)
        return nullptr;
    auto& entry = tracked_[window] = std::move(*state);
    WriteJournal();
    return &entry;
}

bool WindowToolsController::Apply(const NativeWindowModel& window, const std::function<bool(WindowRecord&)>& action)
{
    std::lock_guard lock(lock_);
    const auto pid = Identify(window);
    if (!pid)
        return false;
    WindowRecord* state = Track(window.Handle, *pid, window.Process->StartTime());
    if (!state)
        return false;
    const bool result = action(*state);
    native_->Sync();
    WriteJournal();
    return result;
}

// --- monitors and information ---

std::vector<NativeWindowMonitor> WindowToolsController::GetMonitors() const
{
    if (!IsSupported())
        return {};
    auto monitors = native_->Monitors();
    std::stable_sort(monitors.begin(), monitors.end(), [](const auto& a, const auto& b) {
        if (a.IsPrimary != b.IsPrimary)
            return a.IsPrimary;
        return a.DeviceName < b.DeviceName;
    });
    return monitors;
}

std::optional<NativeWindowMonitor> WindowToolsController::ResolveMonitor(const QString& deviceName) const
{
    const auto monitors = GetMonitors();
    for (const auto& m : monitors)
        if (m.DeviceName.compare(deviceName, Qt::CaseInsensitive) == 0)
            return m;
    if (monitors.empty())
        return std::nullopt;
    return monitors.front();
}

std::optional<NativeWindowToolInfo> WindowToolsController::GetInfo(const NativeWindowModel& window)
{
    std::lock_guard lock(lock_);
    const auto pid = Identify(window);
    if (!pid)
        return std::nullopt;
    const auto outer = native_->OuterBounds(window.Handle);
    if (!outer)
        return std::nullopt;
    NativeWindowToolInfo info;
    info.Bounds = *outer;
    const auto found = tracked_.find(window.Handle);
    const bool tracked = found != tracked_.end() && found->second.ProcessId == *pid;
    info.Options = tracked ? found->second.Options : ReadOptions(window.Handle);
    info.Borderless = IsBorderlessHints(native_->ReadMotifHints(window.Handle));
    info.WallpaperAttached = tracked && found->second.KeepBelow;
    info.WallpaperPaused = tracked && found->second.Paused;
    return info;
}

// --- operations ---

bool WindowToolsController::SetBorderless(WindowRecord& state)
{
    MotifHints hints = state.Motif.value_or(MotifHints{});
    hints[0] |= kMotifFlagDecorations;
    hints[2] = 0;
    const auto current = native_->ReadMotifHints(state.Handle);
    if (current && *current == hints)
        return true;
    return native_->WriteMotifHints(state.Handle, hints);
}

bool WindowToolsController::Borderless(const NativeWindowModel& window)
{
    return Apply(window, [this](WindowRecord& state) { return SetBorderless(state); });
}

bool WindowToolsController::Show(const NativeWindowModel& window, std::int32_t command)
{
    return Apply(window, [this, command](WindowRecord& state) {
        switch (command) {
        case SW_HIDE:
            return native_->Unmap(state.Handle);
        case SW_MAXIMIZE:
            return native_->Map(state.Handle) &&
                   native_->ChangeStates(state.Handle, true, WindowStateAtom::MaximizedVert,
                                         WindowStateAtom::MaximizedHorz);
        case SW_RESTORE:
            return native_->ChangeStates(state.Handle, false, WindowStateAtom::MaximizedVert,
                                         WindowStateAtom::MaximizedHorz) &&
                   native_->Map(state.Handle);
        case SW_SHOW:
        default:
            return native_->Map(state.Handle);
        }
    });
}

bool WindowToolsController::Resize(WindowRecord& state, const NativeWindowBounds& bounds)
{
    if (bounds.Width <= 0 || bounds.Height <= 0)
        return false;
    const auto states = native_->States(state.Handle);
    auto has = [&](WindowStateAtom s) { return std::find(states.begin(), states.end(), s) != states.end(); };
    if (has(WindowStateAtom::Fullscreen) && !native_->ChangeStates(state.Handle, false, WindowStateAtom::Fullscreen))
        return false;
    if ((has(WindowStateAtom::MaximizedVert) || has(WindowStateAtom::MaximizedHorz)) &&
        !native_->ChangeStates(state.Handle, false, WindowStateAtom::MaximizedVert, WindowStateAtom::MaximizedHorz))
        return false;
    return native_->MoveResize(state.Handle, bounds);
}

bool WindowToolsController::SetBounds(const NativeWindowModel& window, const NativeWindowBounds& bounds)
{
    if (bounds.Width <= 0 || bounds.Height <= 0)
        return false;
    return Apply(window, [this, bounds](WindowRecord& state) { return Resize(state, bounds); });
}

bool WindowToolsController::ApplyLayer(WindowRecord& state, const NativeWindowToolOptions& options)
{
    const std::int32_t capturedOpacity = OpacityFromProperty(state.Opacity);
    const std::optional<std::uint32_t> opacity =
        options.Opacity == capturedOpacity ? state.Opacity : std::optional(PropertyFromOpacity(options.Opacity));
    if (native_->ReadOpacity(state.Handle) != opacity && !native_->WriteOpacity(state.Handle, opacity))
        return false;
    // The input region of the client and of the window manager's frame around it: a click must
    // fall through both to reach the window below.
    const bool empty = options.ClickThrough || state.InputShapeEmpty;
    if (!native_->SetInputShapeEmpty(state.Handle, empty))
        return false;
    if (const auto frame = native_->TopLevelOf(state.Handle); frame && *frame != state.Handle)
        native_->SetInputShapeEmpty(*frame, options.ClickThrough);
    return true;
}

bool WindowToolsController::ApplyOptions(WindowRecord& state, NativeWindowToolOptions options)
{
    options.Opacity = std::clamp(options.Opacity, 20, 100);
    options.BackgroundPriority = Models::NormalizedPriority(options.BackgroundPriority);
    if (options.BackgroundPriority != NativeWindowBackgroundPriority::Unchanged && !CanRestoreLoweredPriority())
        options.BackgroundPriority = NativeWindowBackgroundPriority::Unchanged;
    const NativeWindowToolOptions previous = state.Options;
    if ((options.Opacity != previous.Opacity || options.ClickThrough != previous.ClickThrough) &&
        !ApplyLayer(state, options))
        return false;
    if (options.Topmost != previous.Topmost && !state.KeepBelow &&
        !native_->ChangeStates(state.Handle, options.Topmost, WindowStateAtom::Above)) {
        ApplyLayer(state, previous);
        return false;
    }
    state.Options = options;
    if (options.ConfineCursor != previous.ConfineCursor || options.MuteInBackground != previous.MuteInBackground ||
        options.BackgroundPriority != previous.BackgroundPriority)
        UpdateFocusBehaviors();
    return true;
}

bool WindowToolsController::SetOptions(const NativeWindowModel& window, NativeWindowToolOptions options)
{
    return Apply(window, [this, options](WindowRecord& state) { return ApplyOptions(state, options); });
}

bool WindowToolsController::SetClickThrough(const NativeWindowModel& window, bool clickThrough)
{
    return Apply(window, [this, clickThrough](WindowRecord& state) {
        auto options = state.Options;
        options.ClickThrough = clickThrough;
        return ApplyOptions(state, options);
    });
}

bool WindowToolsController::MoveToMonitorState(WindowRecord& state, const std::optional<NativeWindowMonitor>& target,
                                               NativeWindowMonitorAction action)
{
    const auto r = native_->OuterBounds(state.Handle);
    if (!target || !r)
        return false;
    const NativeWindowMonitor& t = *target;
    if (action == NativeWindowMonitorAction::Fit) {
        // Without decorations the client fills the monitor (the frame extents are about to be 0).
        if (!SetBorderless(state))
            return false;
        const auto states = native_->States(state.Handle);
        if (!states.empty())
            native_->ChangeStates(state.Handle, false, WindowStateAtom::MaximizedVert, WindowStateAtom::MaximizedHorz);
        return native_->MoveResizeClient(state.Handle, t.X, t.Y, t.Width, t.Height);
    }
    std::optional<NativeWindowMonitor> source;
    std::int64_t best = 0;
    for (const auto& m : GetMonitors()) {
        const auto area = OverlapArea(*r, m);
        if (!source || area > best) {
            source = m;
            best = area;
        }
    }
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    if (action == NativeWindowMonitorAction::KeepPosition && source) {
        dx = std::clamp(r->X - source->X, 0, std::max(t.Width - r->Width, 0));
        dy = std::clamp(r->Y - source->Y, 0, std::max(t.Height - r->Height, 0));
    } else {
        dx = (t.Width - r->Width) / 2;
        dy = (t.Height - r->Height) / 2;
    }
    return Resize(state, {t.X + dx, t.Y + dy, r->Width, r->Height});
}

bool WindowToolsController::MoveToMonitor(const NativeWindowModel& window, const NativeWindowMonitor& monitor,
                                          NativeWindowMonitorAction action)
{
    const auto target = ResolveMonitor(monitor.DeviceName);
    return Apply(window, [&](WindowRecord& state) { return MoveToMonitorState(state, target, action); });
}

bool WindowToolsController::SetWallpaper(const NativeWindowModel& window, const NativeWindowMonitor& monitor)
{
    const auto target = ResolveMonitor(monitor.DeviceName);
    if (!target)
        return false;
    return Apply(window, [&](WindowRecord& state) {
        if (native_->HasState(state.Handle, WindowStateAtom::Above) &&
            !native_->ChangeStates(state.Handle, false, WindowStateAtom::Above))
            return false;
        if (!native_->ChangeStates(state.Handle, true, WindowStateAtom::Below) ||
            !Resize(state, {target->X, target->Y, target->Width, target->Height}))
            return false;
        state.KeepBelow = true;
        state.Paused = false;
        UpdateFocusBehaviors();
        return true;
    });
}

bool WindowToolsController::PauseWallpaper(const NativeWindowModel& window)
{
    return Apply(window, [&](WindowRecord& state) {
        if (!state.KeepBelow || !native_->ChangeStates(state.Handle, false, WindowStateAtom::Below))
            return false;
        if (state.Options.Topmost)
            native_->ChangeStates(state.Handle, true, WindowStateAtom::Above);
        state.KeepBelow = false;
        state.Paused = true;
        UpdateFocusBehaviors();
        return true;
    });
}

void WindowToolsController::ResetWallpaper()
{
    std::lock_guard lock(lock_);
    if (!IsSupported())
        return;
    std::vector<WindowId> windows;
    for (const auto& [handle, state] : tracked_)
        if (state.KeepBelow || state.Paused)
            windows.push_back(handle);
    for (WindowId handle : windows)
        RestoreState(handle);
    UpdateFocusBehaviors();
    WriteJournal();
}

// --- restore ---

bool WindowToolsController::RestoreNative(const WindowRecord& state)
{
    if (!Matches(state.Handle, state.ProcessId, state.StartTime))
        return true; // closed, or the handle now belongs to someone else: nothing to put back
    const WindowId w = state.Handle;
    bool ok = true;
    if (native_->ReadMotifHints(w) != state.Motif)
        ok = native_->WriteMotifHints(w, state.Motif) && ok;
    if (native_->ReadOpacity(w) != state.Opacity)
        ok = native_->WriteOpacity(w, state.Opacity) && ok;
    ok = native_->SetInputShapeEmpty(w, state.InputShapeEmpty) && ok;
    if (const auto frame = native_->TopLevelOf(w); frame && *frame != w)
        native_->SetInputShapeEmpty(*frame, false);
    const auto states = native_->States(w);
    auto has = [&](WindowStateAtom s) { return std::find(states.begin(), states.end(), s) != states.end(); };
    const std::pair<WindowStateAtom, bool> wanted[] = {{WindowStateAtom::Above, state.Above},
                                                       {WindowStateAtom::Below, state.Below},
                                                       {WindowStateAtom::Fullscreen, state.Fullscreen},
                                                       {WindowStateAtom::MaximizedVert, state.MaximizedVert},
                                                       {WindowStateAtom::MaximizedHorz, state.MaximizedHorz}};
    // Leave maximised and full-screen states first so that the size below applies.
    for (const auto& [atom, on] : wanted)
        if (!on && has(atom))
            ok = native_->ChangeStates(w, false, atom) && ok;
    const bool viewable = native_->IsViewable(w);
    const bool unmaximised = !state.MaximizedVert && !state.MaximizedHorz && !state.Fullscreen;
    if (state.Visible && !viewable) {
        // Hidden (withdrawn): the window manager ignores messages about it, so it is placed
        // through the X server before it is mapped, or it would come back wherever the window
        // manager likes (the screen's corner).
        if (unmaximised)
            ok =
                native_->ConfigureWithdrawn(w, state.Bounds.X, state.Bounds.Y, state.ClientWidth, state.ClientHeight) &&
                ok;
        ok = native_->Map(w) && ok;
        // A window without position hints is placed by the window manager's own rule when it is
        // mapped: once the window manager manages it again, it is moved back (bounded wait).
        if (unmaximised) {
            native_->Sync();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!native_->HasWmState(w) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ok = native_->MoveResizeClient(w, state.Bounds.X, state.Bounds.Y, state.ClientWidth, state.ClientHeight) &&
                 ok;
        }
    } else if (unmaximised) {
        ok = native_->MoveResizeClient(w, state.Bounds.X, state.Bounds.Y, state.ClientWidth, state.ClientHeight) && ok;
    }
    for (const auto& [atom, on] : wanted)
        if (on && !has(atom))
            ok = native_->ChangeStates(w, true, atom) && ok;
    if (!state.Visible && viewable)
        ok = native_->Unmap(w) && ok;
    native_->Sync();
    return ok;
}

bool WindowToolsController::RestoreState(WindowId window)
{
    auto found = tracked_.find(window);
    if (found == tracked_.end())
        return true;
    if (!RestoreNative(found->second)) {
        ReportFailure(QStringLiteral("Could not put the window \"%1\" back as it was").arg(native_->Title(window)));
        return false;
    }
    tracked_.erase(found);
    return true;
}

bool WindowToolsController::Restore(const NativeWindowModel& window)
{
    std::lock_guard lock(lock_);
    const auto pid = Identify(window);
    if (!pid)
        return false;
    const auto found = tracked_.find(window.Handle);
    if (found != tracked_.end() && found->second.ProcessId == *pid) {
        const bool ok = RestoreState(window.Handle);
        UpdateFocusBehaviors();
        WriteJournal();
        return ok;
    }
    const bool ok =
        native_->ChangeStates(window.Handle, false, WindowStateAtom::MaximizedVert, WindowStateAtom::MaximizedHorz) &&
        native_->Map(window.Handle);
    native_->Sync();
    return ok;
}

void WindowToolsController::ShutDown()
{
    {
        std::lock_guard lock(lock_);
        if (shutDown_ || !IsSupported())
            return;
        shutDown_ = true;
        rules_.clear();
    }
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(watcherStopFd_, &one, sizeof one);
        watcher_.join();
    }
    CancelPick();
    {
        std::lock_guard lock(lock_);
        ReleaseCursor();
        RestoreProcessEffects();
        std::vector<WindowId> windows;
        for (const auto& [handle, state] : tracked_)
            windows.push_back(handle);
        for (WindowId handle : windows)
            RestoreState(handle);
        WriteJournal();
    }
    if (sound_.joinable()) {
        // The sound thread puts back what it can within the end's patience; what the server has
        // not done by then stays in the journal for the next start.
        config_.Audio->GiveUpAt(std::chrono::steady_clock::now() + kSoundPatience);
        {
            std::lock_guard lock(soundMutex_);
            soundStop_ = true;
        }
        soundWake_.notify_all();
        sound_.join();
        config_.Audio->GiveUpAt(std::chrono::steady_clock::time_point::max());
    }
}

// --- pick ---

std::optional<NativeWindowModel> WindowToolsController::PickWindow(const std::function<void()>& onGrabbed)
{
    if (!IsSupported())
        return std::nullopt;
    std::unique_ptr<WindowToolsNative> picker;
    {
        std::lock_guard lock(pickerMutex_);
        if (picker_ || shutDown_)
            return std::nullopt;
        picker_ = std::make_unique<WindowToolsNative>(config_.DisplayName);
        if (!picker_->Ok()) {
            picker_.reset();
            return std::nullopt;
        }
    }
    const auto window = picker_->PickWindow(onGrabbed);
    {
        std::lock_guard lock(pickerMutex_);
        picker_.reset();
    }
    return window ? DescribePicked(*window) : std::nullopt;
}

std::optional<NativeWindowModel> WindowToolsController::PickWindowUnderPointer() const
{
    if (!IsSupported())
        return std::nullopt;
    const auto at = native_->PointerPosition();
    const auto window = at ? native_->ClientWindowAt(at->first, at->second) : std::nullopt;
    return window ? DescribePicked(*window) : std::nullopt;
}

std::optional<NativeWindowModel> WindowToolsController::DescribePicked(WindowId window) const
{
    auto model = native_->Describe(window);
    if (model && model->ProcessId() == static_cast<std::uint32_t>(::getpid()))
        return std::nullopt; // this program's own windows are not picked
    return model;
}

void WindowToolsController::CancelPick()
{
    std::lock_guard lock(pickerMutex_);
    if (picker_)
        picker_->CancelPick();
}

// --- rules ---

void WindowToolsController::SetRules(const std::vector<NativeWindowRule>& rules)
{
    std::lock_guard lock(lock_);
    if (shutDown_)
        return;
    rules_.clear();
    for (const auto& rule : rules)
        if (rule.AutoApply && !rule.ProcessName.trimmed().isEmpty())
            rules_[FoldedName(rule.ProcessName)] = rule;
    if (rules_.empty())
        handled_.clear();
    if (watcher_.joinable()) {
        const std::uint64_t two = 2; // wake the watcher for a pass
        [[maybe_unused]] auto ignored = ::write(watcherStopFd_, &two, sizeof two);
    }
}

void WindowToolsController::WatchRules()
{
    std::lock_guard lock(lock_);
    WatchRulesPass();
}

void WindowToolsController::WatchRulesPass()
{
    if (shutDown_ || rules_.empty() || !IsSupported())
        return;
    for (auto it = handled_.begin(); it != handled_.end();) {
        const auto owner = native_->ProcessIdOf(it->first);
        it = (!owner || *owner != it->second) ? handled_.erase(it) : std::next(it);
    }
    std::map<std::uint32_t, std::optional<NativeWindowRule>> cache;
    for (WindowId w : native_->ClientList()) {
        if (!native_->IsViewable(w) || native_->IsTransient(w) || native_->Title(w).isEmpty())
            continue;
        const auto pid = native_->ProcessIdOf(w);
        if (!pid || *pid == static_cast<std::uint32_t>(::getpid()) || handled_.count({w, *pid}))
            continue;
        auto cached = cache.find(*pid);
        if (cached == cache.end()) {
            const auto model = native_->Describe(w);
            if (!model)
                continue;
            const auto rule = rules_.find(FoldedName(model->Name));
            cached = cache.emplace(*pid, rule == rules_.end() ? std::nullopt : std::optional(rule->second)).first;
        }
        if (!cached->second)
            continue;
        const auto process = Models::NativeWindowProcess::Open(*pid);
        if (!process)
            continue;
        WindowRecord* state = Track(w, *pid, process->StartTime());
        if (!state)
            continue;
        handled_.insert({w, *pid});
        const NativeWindowRule& rule = *cached->second;
        auto options = state->Options;
        options.Topmost = rule.Topmost;
        options.Opacity = rule.Opacity;
        options.MuteInBackground = rule.MuteInBackground;
        options.BackgroundPriority = rule.BackgroundPriority;
        ApplyOptions(*state, options);
        if (rule.FitMonitor)
            MoveToMonitorState(*state, ResolveMonitor(*rule.FitMonitor), NativeWindowMonitorAction::Fit);
        else if (rule.Borderless)
            SetBorderless(*state);
    }
    native_->Sync();
    UpdateFocusBehaviors();
    WriteJournal();
}

// --- focus behaviours ---

std::optional<WindowId> WindowToolsController::UpdateFocusBehaviors()
{
    std::lock_guard lock(lock_);
    if (!IsSupported())
        return std::nullopt;
    const auto active = native_->ActiveWindow();
    const std::uint32_t activePid = active ? native_->ProcessIdOf(*active).value_or(0) : 0;
    UpdateCursor(active);

    struct Wanted {
        bool Mute = false;
        NativeWindowBackgroundPriority Priority = NativeWindowBackgroundPriority::Unchanged;
        std::uint64_t StartTime = 0;
    };
    std::map<std::uint32_t, Wanted> wanted;
    for (const auto& [handle, state] : tracked_) {
        const auto& o = state.Options;
        if (!o.MuteInBackground && o.BackgroundPriority == NativeWindowBackgroundPriority::Unchanged)
            continue;
        if (!Matches(handle, state.ProcessId, state.StartTime))
            continue;
        auto& w = wanted[state.ProcessId];
        w.Mute = w.Mute || o.MuteInBackground;
        w.Priority = std::max(w.Priority, o.BackgroundPriority);
        w.StartTime = state.StartTime;
    }
    for (auto it = effects_.begin(); it != effects_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        PutBackOrKeep(std::move(it->second));
        it = effects_.erase(it);
    }
    for (const auto& [pid, w] : wanted) {
        if (!effects_.count(pid)) {
            // What an earlier change left behind stays the process's own state to go back to.
            if (auto kept = unrestored_.find(pid); kept != unrestored_.end() && kept->second.StartTime == w.StartTime) {
                effects_[pid] = std::move(kept->second);
                unrestored_.erase(kept);
            }
        }
        auto& effects = effects_[pid];
        effects.ProcessId = pid;
        effects.StartTime = w.StartTime;
        if (pid == activePid)
            ApplyProcessEffects(effects, false, NativeWindowBackgroundPriority::Unchanged);
        else
            ApplyProcessEffects(effects, w.Mute, w.Priority);
    }
    WriteJournal();
    return active;
}

bool WindowToolsController::ApplyProcessEffects(ProcessRecord& effects, bool mute,
                                                NativeWindowBackgroundPriority priority)
{
    const Models::NativeWindowProcess process(effects.ProcessId, effects.StartTime);
    // A process id from the X server, checked against /proc: the process must still be the one
    // that owned the window, and must be this user's.
    if (!process.BelongsToCurrentUser()) {
        // Gone: its streams ended with it, but the sound server still remembers them muted.
        if (!mute && !effects.MuteStates.empty() && config_.Audio && process.HasExited())
            AskSound(effects, false);
        return false;
    }
    bool ok = true;
    if (priority != NativeWindowBackgroundPriority::Unchanged) {
        const int target = priority == NativeWindowBackgroundPriority::Idle ? kIdleNice : kBelowNormalNice;
        std::vector<std::pair<std::int32_t, int>> lower;
        bool recorded = false;
        for (std::int32_t tid : ThreadsOf(effects.ProcessId)) {
            const auto current = NiceOf(tid);
            const auto start = Veyra::Common::ReadThreadStartTicks(effects.ProcessId, tid);
            if (!current || !start)
                continue;
            auto saved = effects.SavedNice.find(tid);
            if (saved != effects.SavedNice.end() && saved->second.StartTime != *start) {
                if (saved->second.StartTime == 0) {
                    saved->second.StartTime = *start; // a journal that did not say: the thread of that number
                } else {
                    // A younger thread under the number of one that ended: a thread of its own.
                    effects.SavedNice.erase(saved);
                    saved = effects.SavedNice.end();
                }
            }
            if (saved == effects.SavedNice.end() && effects.PriorityChanged) {
                // Started since the process was lowered: it inherited the lowered value from the
                // thread that made it, so it goes back to the process's own value.
                saved = effects.SavedNice.emplace(tid, SavedThread{BaseNiceOf(effects), *start}).first;
                recorded = true;
            } else if (saved == effects.SavedNice.end()) {
                if (!MayReturnToNice(*current)) {
                    // Lowering it now could not be undone: left alone, and said so.
                    ReportFailure(QStringLiteral("Did not lower process %1: its priority could not be raised back")
                                      .arg(effects.ProcessId));
                    ok = false;
                    continue;
                }
                saved = effects.SavedNice.emplace(tid, SavedThread{*current, *start}).first;
                recorded = true;
            }
            const int value = std::max(saved->second.Nice, target); // never raised
            if (*current != value)
                lower.emplace_back(tid, value);
        }
        effects.PriorityChanged = !effects.SavedNice.empty();
        // What each thread goes back to is journaled before any thread is lowered: a kill in
        // between can then only leave a record of a change not yet made.
        if (recorded)
            WriteJournal();
        for (const auto& [tid, value] : lower)
            if (IsSameThread(effects.ProcessId, tid, effects.SavedNice.at(tid)) &&
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), value) != 0)
                ok = false;
    } else if (effects.PriorityChanged) {
        // Threads started while the process was lowered inherited the lowered value: they are
        // put back to the process's own value with the others. A thread that ended is forgotten:
        // its number may be another program's now, or a younger thread's of this one.
        const int base = BaseNiceOf(effects);
        for (auto it = effects.SavedNice.begin(); it != effects.SavedNice.end();)
            it = IsSameThread(effects.ProcessId, it->first, it->second) ? std::next(it) : effects.SavedNice.erase(it);
        for (std::int32_t tid : ThreadsOf(effects.ProcessId)) {
            if (effects.SavedNice.count(tid))
                continue;
            const auto start = Veyra::Common::ReadThreadStartTicks(effects.ProcessId, tid);
            if (const auto current = NiceOf(tid); start && current && *current > base)
                effects.SavedNice[tid] = SavedThread{base, *start};
        }
        for (auto it = effects.SavedNice.begin(); it != effects.SavedNice.end();) {
            const auto current = NiceOf(it->first);
            if (!current || *current == it->second.Nice || !IsSameThread(effects.ProcessId, it->first, it->second) ||
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(it->first), it->second.Nice) == 0) {
                it = effects.SavedNice.erase(it);
            } else {
                ReportFailure(QStringLiteral("Could not raise the priority of process %1 back to nice %2")
                                  .arg(effects.ProcessId)
                                  .arg(it->second.Nice));
                ok = false;
                ++it;
            }
        }
        effects.PriorityChanged = !effects.SavedNice.empty();
    }
    if (config_.Audio && (mute || !effects.MuteStates.empty() || effects.MutePending))
        ok = AskSound(effects, mute) && ok;
    return ok;
}

// --- sound ---

bool WindowToolsController::AskSound(ProcessRecord& effects, bool mute)
{
    if (recovering_) {
        // Before the engine's threads run: asked now, within the start's patience.
        const bool done = SoundNow(effects, mute);
        if (!done)
            ReportSoundFailure(effects.ProcessId, mute);
        return done;
    }
    effects.SoundWanted = mute;
    {
        std::lock_guard lock(soundMutex_);
        soundQueue_.insert({effects.ProcessId, effects.StartTime});
    }
    soundWake_.notify_all();
    return true;
}

bool WindowToolsController::SoundNow(ProcessRecord& effects, bool mute,
                                     const WindowToolsAudio::MuteRecorder& beforeMute)
{
    const Models::NativeWindowProcess process(effects.ProcessId, effects.StartTime);
    if (!process.BelongsToCurrentUser()) {
        // Gone: the sound server still remembers its streams muted.
        if (!mute && !effects.MuteStates.empty() && process.HasExited())
            return config_.Audio->SetProcessMute(0, false, effects.MuteStates);
        return true;
    }
    if (mute) {
        const bool done = config_.Audio->SetProcessMute(effects.ProcessId, true, effects.MuteStates, beforeMute);
        // Still pending while no stream was there to record (nothing to journal again).
        if (done)
            effects.MutePending = effects.MuteStates.empty();
        return done;
    }
    bool done = true;
    if (effects.MutePending) {
        // The last run was ended between its note and the mute's record.
        done = config_.Audio->UnmuteEveryStream(effects.ProcessId);
        if (done)
            effects.MutePending = false;
    }
    return config_.Audio->SetProcessMute(effects.ProcessId, false, effects.MuteStates) && done;
}

void WindowToolsController::ReportSoundFailure(std::uint32_t processId, bool mute)
{
    ReportFailure(mute ? QStringLiteral("Could not mute process %1 in the background").arg(processId)
                       : QStringLiteral("Could not unmute process %1").arg(processId));
}

ProcessRecord* WindowToolsController::FindEffects(std::uint32_t processId, std::uint64_t startTime)
{
    for (auto* table : {&effects_, &unrestored_})
        if (auto found = table->find(processId); found != table->end() && found->second.StartTime == startTime)
            return &found->second;
    return nullptr;
}

void WindowToolsController::SoundTurn(std::uint32_t processId, std::uint64_t startTime)
{
    ProcessRecord asked;
    bool mute = false;
    {
        std::lock_guard lock(lock_);
        ProcessRecord* effects = FindEffects(processId, startTime);
        if (!effects || !effects->SoundWanted)
            return;
        mute = *effects->SoundWanted;
        effects->SoundWanted.reset();
        if (!mute && effects->MuteStates.empty() && !effects->MutePending)
            return; // nothing of ours left to put back
        // Journaled before the mute is begun, as the priority is: until the streams' own states
        // are recorded (below, before the first of them is muted), a recovery unmutes what it
        // finds muted.
        if (mute && effects->MuteStates.empty() && !effects->MutePending) {
            effects->MutePending = true;
            WriteJournal();
        }
        asked.ProcessId = processId;
        asked.StartTime = startTime;
        asked.MuteStates = effects->MuteStates;
        asked.MutePending = effects->MutePending;
    }
    // What the mute found (each stream's state, what the server remembered of each name) is
    // journaled before the first stream is muted: a run killed while the server stalls in the
    // middle of the mute, the game ending meanwhile, leaves the next start what to put back of
    // the server's memory of the game's sound name, or every program of that name would start
    // muted.
    const WindowToolsAudio::MuteRecorder journal = [this, processId,
                                                    startTime](const std::map<std::string, bool>& states) {
        std::lock_guard hold(lock_);
        if (ProcessRecord* effects = FindEffects(processId, startTime)) {
            effects->MuteStates = states;
            effects->MutePending = states.empty();
            WriteJournal();
        }
    };
    // Outside the lock: a sound server that does not answer holds up nothing but this thread.
    const bool done = SoundNow(asked, mute, journal);
    std::lock_guard lock(lock_);
    bool again = false;
    bool left = !done;
    const auto retry = soundRetries_.find({processId, startTime});
    const bool fromTheStart = retry != soundRetries_.end();
    if (ProcessRecord* effects = FindEffects(processId, startTime)) {
        effects->MuteStates = std::move(asked.MuteStates);
        effects->MutePending = asked.MutePending;
        // What the start left to this thread is asked again, a while later, while it has attempts
        // left: a call that failed, or a server that still lists an ended game's streams.
        left = !done || (!effects->MuteStates.empty() && Models::NativeWindowProcess(processId, startTime).HasExited());
        if (left && !shutDown_ && !effects->SoundWanted && fromTheStart && --retry->second > 0) {
            effects->SoundWanted = false;
            again = true;
        }
        // A process that was put back and has nothing of ours left leaves the list.
        if (auto kept = unrestored_.find(processId);
            kept != unrestored_.end() && &kept->second == effects && !effects->SoundWanted && IsPutBack(*effects))
            unrestored_.erase(kept);
    }
    if (!again && fromTheStart)
        soundRetries_.erase(retry);
    WriteJournal();
    if (again) {
        std::lock_guard queue(soundMutex_);
        soundLater_.emplace(std::chrono::steady_clock::now() + kSoundAttemptPause,
                            std::make_pair(processId, startTime));
        return;
    }
    // At the end the journal keeps what the server did not do; the next start says so.
    if ((!done || (left && fromTheStart)) && !shutDown_)
        ReportSoundFailure(processId, mute);
}

void WindowToolsController::SoundLoop()
{
    // New streams wake the watcher thread, which mutes them when their program is muted in the
    // background. Watched from here, so that a server that does not answer holds up no start.
    std::unique_ptr<WindowToolsAudio::StreamWatch> watch;
    if (soundFd_ >= 0)
        watch = config_.Audio->WatchNewStreams([fd = soundFd_] {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto ignored = ::write(fd, &one, sizeof one);
        });
    for (;;) {
        std::pair<std::uint32_t, std::uint64_t> next;
        {
            std::unique_lock lock(soundMutex_);
            soundBusy_ = false;
            soundIdle_.notify_all();
            // What is to be asked again later joins the queue when its time comes.
            while (!soundStop_ && soundQueue_.empty()) {
                if (soundLater_.empty()) {
                    soundWake_.wait(lock);
                    continue;
                }
                const auto due = soundLater_.begin()->first;
                if (std::chrono::steady_clock::now() < due) {
                    soundWake_.wait_until(lock, due);
                    continue;
                }
                soundQueue_.insert(soundLater_.begin()->second);
                soundLater_.erase(soundLater_.begin());
            }
            // What is asked before the end is still done (within the end's patience).
            if (soundQueue_.empty())
                break;
            next = *soundQueue_.begin();
            soundQueue_.erase(soundQueue_.begin());
            soundBusy_ = true;
        }
        SoundTurn(next.first, next.second);
    }
}

void WindowToolsController::UpdateCursor(std::optional<WindowId> active)
{
    // Confined while the focused window itself is tracked with ConfineCursor, is not kept below,
    // still belongs to its process, is shown and has a readable rectangle.
    std::optional<NativeWindowBounds> area;
    if (active) {
        const auto found = tracked_.find(*active);
        if (found != tracked_.end() && found->second.Options.ConfineCursor && !found->second.KeepBelow &&
            Matches(*active, found->second.ProcessId, found->second.StartTime) && native_->IsViewable(*active) &&
            !native_->HasState(*active, WindowStateAtom::Hidden))
            area = native_->OuterBounds(*active);
    }
    if (!area) {
        ReleaseCursor();
        return;
    }
    if (clipWindow_ == active && clipArea_ == *area)
        return;
    ReleaseCursor();
    barriers_ = native_->ConfinePointer(*area);
    if (!barriers_.empty()) {
        clipWindow_ = active;
        clipArea_ = *area;
    }
}

void WindowToolsController::ReleaseCursor()
{
    if (!barriers_.empty())
        native_->ReleaseBarriers(barriers_);
    barriers_.clear();
    clipWindow_.reset();
}

bool WindowToolsController::IsPutBack(const ProcessRecord& effects)
{
    if (!effects.PriorityChanged && effects.MuteStates.empty() && !effects.MutePending)
        return true;
    // A process that has ended took its threads' priorities with it; only the sound server's
    // memory of its mute can be left (putting the sound back does that, and empties the states).
    return Models::NativeWindowProcess(effects.ProcessId, effects.StartTime).HasExited() && effects.MuteStates.empty();
}

bool WindowToolsController::PutBackOrKeep(ProcessRecord effects)
{
    // The sound is put back on the sound thread (at once while recovering): until then the
    // process stays on the list, and the journal, of what is to be put back.
    ApplyProcessEffects(effects, false, NativeWindowBackgroundPriority::Unchanged);
    if (!effects.SoundWanted && IsPutBack(effects)) {
        unrestored_.erase(effects.ProcessId);
        return true;
    }
    unrestored_[effects.ProcessId] = std::move(effects);
    return false;
}

void WindowToolsController::RestoreProcessEffects()
{
    for (auto& [pid, effects] : effects_)
        PutBackOrKeep(std::move(effects));
    effects_.clear();
    std::vector<ProcessRecord> kept;
    for (auto& [pid, effects] : unrestored_)
        kept.push_back(effects);
    for (auto& effects : kept)
        PutBackOrKeep(std::move(effects));
}

// --- journal ---

void WindowToolsController::WriteJournal()
{
    if (config_.JournalPath.empty())
        return;
    Journal journal;
    for (const auto& [handle, state] : tracked_)
        journal.Windows.push_back(state);
    for (const auto& [pid, effects] : effects_)
        if (effects.PriorityChanged || !effects.MuteStates.empty() || effects.MutePending)
            journal.Processes.push_back(effects);
    for (const auto& [pid, effects] : unrestored_)
        if (!effects_.count(pid))
            journal.Processes.push_back(effects);
    if (journal.Windows.empty() && journal.Processes.empty()) {
        if (::unlink(config_.JournalPath.c_str()) == 0 || errno == ENOENT)
            journalFailureSaid_ = false;
        return;
    }
    const std::string text = EncodeJournal(journal);
    std::string failure;
    if (!WithinJournalBounds(journal, text.size())) {
        // Never written where the next start would refuse it as damaged.
        failure = "the list would be larger than the program reads back";
    } else {
        QDir().mkpath(QFileInfo(QString::fromStdString(config_.JournalPath)).absolutePath());
        auto written = Veyra::Common::ReplaceFileAtomically(config_.JournalPath, text);
        if (!written)
            failure = written.Error().Message;
    }
    // Said once until the journal can be written again (on a full disk every change fails alike).
    if (!failure.empty() && !journalFailureSaid_)
        ReportFailure(QStringLiteral("Could not record the changed windows: %1").arg(QString::fromStdString(failure)));
    journalFailureSaid_ = !failure.empty();
}

void WindowToolsController::Recover()
{
    if (config_.JournalPath.empty())
        return;
    using Kind = RecoveryFailure::Kind;
    // A run killed while it wrote the journal left its temporary file beside it.
    Veyra::Common::RemoveLeftoverTemporaryFiles(config_.JournalPath);
    auto text = Veyra::Common::ReadRegularFile(config_.JournalPath, {true, kJournalMaxBytes, nullptr});
    if (!text) {
        if (text.Error().Errno != ENOENT)
            recoveryFailures_.push_back({Kind::JournalUnreadable, QString::fromStdString(text.Error().Message), {}});
        return;
    }
    auto decoded = DecodeJournal(text.Value());
    if (!decoded.Value) {
        // Kept aside, not lost: the user can still see what was there, and each damaged journal
        // gets a name of its own (an earlier copy may name the windows of an earlier session).
        const auto aside = Veyra::Common::MoveAsideWithoutReplacing(config_.JournalPath, ".unreadable");
        if (!aside) {
            recoveryFailures_.push_back({Kind::JournalUnreadable, QString::fromStdString(aside.Error().Message),
                                         QString::fromStdString(decoded.Error)});
            return;
        }
        recoveryFailures_.push_back(
            {Kind::JournalDamaged, QString::fromStdString(aside.Value()), QString::fromStdString(decoded.Error)});
        return;
    }
    std::lock_guard lock(lock_);
    recovering_ = true;
    // The start waits for the sound server only so long in all.
    const auto patience = std::chrono::steady_clock::now() + kSoundPatience;
    if (config_.Audio)
        config_.Audio->GiveUpAt(patience);
    for (auto& process : decoded.Value->Processes) {
        recoveryDetails_.clear();
        const std::uint32_t pid = process.ProcessId;
        const std::uint64_t start = process.StartTime;
        // A run ended between a mute and putting the sound server's memory back left our mute
        // there, where every new stream of the game's name would start with it.
        if (config_.Audio && !process.MuteStates.empty() && !config_.Audio->PutBackRemembered(process.MuteStates))
            recoveryDetails_.push_back(
                QStringLiteral("Could not put back the sound server's memory of process %1's mute").arg(pid));
        if (PutBackOrKeep(std::move(process)))
            continue;
        // Only the sound is left, and either the start's patience ran out before the sound server
        // answered (a busy one, or one still coming up with the session) or nothing failed but the
        // server still lists the streams of the ended game (it has not yet seen it go): it is asked
        // again from the sound thread, and said only if that does not do it either. A server that
        // is not there or that refused is said at once, in the list.
        if (const auto kept = unrestored_.find(pid);
            kept != unrestored_.end() && config_.Audio &&
            (std::chrono::steady_clock::now() >= patience || recoveryDetails_.empty()) &&
            !kept->second.PriorityChanged && (!kept->second.MuteStates.empty() || kept->second.MutePending)) {
            kept->second.SoundWanted = false;
            soundRetries_[{pid, start}] = kSoundAttemptsAfterTheStart;
            std::lock_guard queue(soundMutex_);
            soundQueue_.insert({pid, start});
            continue;
        }
        // Never dropped without a word: it stays in the journal, and the person is told.
        const Models::NativeWindowProcess owner(pid, start);
        QString name = QFileInfo(owner.ExecutablePath()).fileName();
        if (name.isEmpty())
            name = QStringLiteral("?");
        struct stat info = {};
        const bool otherUser = !owner.HasExited() && ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 &&
                               info.st_uid != ::getuid();
        recoveryFailures_.push_back({otherUser ? Kind::ProcessOfAnotherUser : Kind::ProcessNotPutBack,
                                     QStringLiteral("%1 (%2)").arg(name).arg(pid),
                                     recoveryDetails_.empty() ? QString() : recoveryDetails_.front()});
    }
    recovering_ = false;
    recoveryDetails_.clear();
    if (config_.Audio)
        config_.Audio->GiveUpAt(std::chrono::steady_clock::time_point::max());
    for (const auto& window : decoded.Value->Windows) {
        if (!RestoreNative(window)) {
            recoveryFailures_.push_back({Kind::WindowNotPutBack, native_->Title(window.Handle), {}});
            tracked_[window.Handle] = window; // tried again at shut-down
        }
    }
    WriteJournal();
}

std::vector<WindowToolsController::RecoveryFailure> WindowToolsController::RecoveryFailures() const
{
    std::lock_guard lock(lock_);
    return recoveryFailures_;
}

// --- watcher thread ---

void WindowToolsController::WatcherLoop()
{
    WindowToolsNative events(config_.DisplayName);
    if (!events.Ok())
        return;
    xcb_connection_t* c = events.Connection();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, events.Root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    auto atom = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const std::uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    const std::uint32_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    const std::uint32_t clientListAtom = atom("_NET_CLIENT_LIST");
    // A pass never waits for the engine: while an operation holds the lock it is skipped.
    auto tryPass = [this] {
        std::unique_lock lock(lock_, std::try_to_lock);
        if (lock.owns_lock())
            WatchRulesPass();
    };
    tryPass();
    auto recordFocus = [this](std::optional<WindowId> active) {
        std::lock_guard lock(focusMutex_);
        lastFocusHandled_ = active;
        ++focusUpdates_;
        focusChanged_.notify_all();
    };
    {
        std::unique_lock lock(lock_);
        const auto active = UpdateFocusBehaviors();
        lock.unlock();
        recordFocus(active);
    }
    for (;;) {
        bool focus = false;
        bool clients = false;
        while (auto* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
                focus = focus || p->atom == activeAtom;
                clients = clients || p->atom == clientListAtom;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return;
        if (clients) {
            std::lock_guard lock(lock_);
            for (auto it = tracked_.begin(); it != tracked_.end();)
                it = native_->Exists(it->first) ? std::next(it) : tracked_.erase(it);
            WriteJournal();
            // A game that closed in the background gets its sound and priority back now, not at
            // the next focus change.
            if (!focus && !shutDown_) {
                const auto active = UpdateFocusBehaviors();
                (void)active;
            }
        }
        if (clients)
            tryPass();
        if (focus) {
            std::unique_lock lock(lock_);
            if (shutDown_)
                return;
            const auto active = UpdateFocusBehaviors();
            lock.unlock();
            recordFocus(active);
        }
        pollfd fds[3] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {watcherStopFd_, POLLIN, 0}, {soundFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 3, 2000);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (fds[2].revents & POLLIN)) {
            std::uint64_t value = 0;
            [[maybe_unused]] auto ignored = ::read(soundFd_, &value, sizeof value);
            // A stream that a program muted in the background opens now is muted now, not at
            // the next focus change.
            std::lock_guard lock(lock_);
            if (shutDown_)
                return;
            const bool muting = std::any_of(effects_.begin(), effects_.end(), [](const auto& entry) {
                return !entry.second.MuteStates.empty() || entry.second.MutePending;
            });
            if (muting)
                UpdateFocusBehaviors();
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] auto ignored = ::read(watcherStopFd_, &value, sizeof value);
            {
                std::lock_guard lock(lock_);
                if (shutDown_)
                    return;
            }
            tryPass();
        }
        if (ready == 0)
            tryPass(); // the 2-second pass
    }
}

bool WindowToolsController::WaitForFocusUpdateForTesting(WindowId active, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        std::unique_lock lock(focusMutex_);
        if (!focusChanged_.wait_until(lock, deadline, [&] { return lastFocusHandled_ == active; }))
            return false;
    }
    // And what it asked of the sound server is done.
    std::unique_lock lock(soundMutex_);
    return soundIdle_.wait_until(lock, deadline, [this] { return soundQueue_.empty() && !soundBusy_; });
}

} // namespace Veyra::Zentrix::Client::WindowTools
