// SPDX-License-Identifier: GPL-3.0-or-later
// The running processes of this user as the game tools see them: each with the executable that
// the game really is. A Windows game under Wine or Proton runs from the Wine loader, so its
// executable is the first argument of its command line ("C:\games\game.exe") rather than the
// loader's path; every other process is its /proc/<pid>/exe.
//
// Only this user's processes are listed, never this process. Thread: any.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Services::GameTools {

struct GameProcess {
    std::int64_t ProcessId = 0;
    // The file name of ImagePath ("hl2_linux", "game.exe").
    QString Name;
    // A path of this system, or for a Windows program under Wine the Windows path it was started
    // with.
    QString ImagePath;
    // /proc/<pid>/exe (the Wine loader for a Windows program).
    QString ExecutablePath;
};

class GameProcesses
{
public:
    GameProcesses() = delete;

    // The executable of a process whose /proc/<pid>/exe is `executable` and whose command line
    // is `arguments`: the Windows program for the Wine loader, `executable` otherwise; none for
    // an empty executable.
    static std::optional<GameProcess> Describe(std::int64_t processId, const QString& executable,
                                               const QStringList& arguments);
    // The file name of a path with either kind of separator.
    static QString FileNameOf(const QString& path);
    // The path of this system of a Windows program path on Wine's drive Z: (the root folder):
    // "Z:\home\me\game.exe" is "/home/me/game.exe"; none for other drives.
    static std::optional<QString> UnixPathOf(const QString& windowsPath);

    // This user's processes in /proc order (not this process; kernel threads and processes whose
    // executable cannot be read are left out).
    static std::vector<GameProcess> Snapshot();
    // Whether the process runs now under another user than this process's; false when it has
    // ended.
    static bool BelongsToAnotherUser(std::int64_t processId);
    // Whether this process may bring its user's processes down to the nice value `nice` itself:
    // as root, with CAP_SYS_NICE, or with an RLIMIT_NICE that reaches it (20 - nice).
    static bool MayUseNice(int nice);
};

} // namespace Veyra::Zentrix::Services::GameTools
