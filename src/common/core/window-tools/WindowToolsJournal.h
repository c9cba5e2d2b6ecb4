// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's restore points and the journal file that holds them. The journal lists every
// window the engine changed (with the state captured before its first change) and every process
// it lowered or muted (with what it had before), so that a start after a crash can put them back.
// The file is rewritten atomically whenever the list changes and removed when it is empty.
#pragma once

#include "common/core/window-tools/NativeWindowRecords.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client::WindowTools {

// One changed window: the restore point (captured once), then the engine's current settings.
struct WindowRecord {
    std::uint32_t Handle = 0;
    std::uint32_t ProcessId = 0;
    std::uint64_t StartTime = 0;
    std::optional<std::array<std::uint32_t, 5>> Motif;
    bool Above = false;
    bool Below = false;
    bool MaximizedVert = false;
    bool MaximizedHorz = false;
    bool Fullscreen = false;
    std::optional<std::uint32_t> Opacity;
    bool InputShapeEmpty = false;
    Models::NativeWindowBounds Bounds; // outer rectangle, frame included
    std::int32_t ClientWidth = 0;
    std::int32_t ClientHeight = 0;
    bool Visible = true;

    // Not journaled: what the engine keeps while it runs.
    Models::NativeWindowToolOptions Options;
    bool KeepBelow = false;
    bool Paused = false;
};

// A thread's nice value from before the first change, and when the thread started (the start
// time in /proc/<pid>/task/<tid>/stat; 0 in journals that did not record it): a thread number
// that the process's thread gave up may since belong to another program, or to a younger thread.
struct SavedThread {
    std::int32_t Nice = 0;
    std::uint64_t StartTime = 0;
    friend bool operator==(const SavedThread&, const SavedThread&) = default;
};

// One lowered or muted process. SavedNice holds each thread's nice value from before the first
// change; MuteStates each stream's mute state from before the engine muted it.
struct ProcessRecord {
    std::uint32_t ProcessId = 0;
    std::uint64_t StartTime = 0;
    bool PriorityChanged = false;
    std::map<std::int32_t, SavedThread> SavedNice;
    std::map<std::string, bool> MuteStates;
    // Written before the process is first muted: until its streams' states are recorded, a
    // recovery unmutes every stream of the process that it finds muted.
    bool MutePending = false;

    // Not journaled: what the sound server is to be asked next (mute, or put back) while the
    // question waits for the sound thread.
    std::optional<bool> SoundWanted;
};

struct Journal {
    std::vector<WindowRecord> Windows;
    std::vector<ProcessRecord> Processes;
};

// The bounds of a journal, the same for what is written and what is read back: no list is
// longer than kJournalMaxEntries, above what a system can have (a process has no more threads
// than the kernel has task ids, PID_MAX_LIMIT on 64-bit systems: 4,194,304), and no journal is
// larger than kJournalMaxBytes, what such lists take.
inline constexpr std::size_t kJournalMaxEntries = 4'194'304;
inline constexpr std::size_t kJournalMaxBytes = 256u * 1024 * 1024;

std::string EncodeJournal(const Journal& journal);
// Whether a journal and its text are within the bounds that DecodeJournal reads back.
bool WithinJournalBounds(const Journal& journal, std::size_t encodedSize);
// Refuses anything that is not a journal this program wrote (wrong shape, out-of-range values)
// with a message; never throws.
struct JournalDecodeResult {
    std::optional<Journal> Value;
    std::string Error;
};
JournalDecodeResult DecodeJournal(std::string_view text);

} // namespace Veyra::Zentrix::Client::WindowTools
