// SPDX-License-Identifier: GPL-3.0-or-later
// The switch to an installed update at the next start. An update is unpacked into a new folder
// beside the program's folder while the program runs; nothing of the running version is
// touched. The switch record ("UpdateSwitch.json" in the data folder) names that folder and the
// digest of its content. At the next start of the UI main process the old version checks the
// folder against the digest and replaces itself (exec, same arguments) with the new version's
// executable; the new version marks the record as started once it is up. The old folder stays
// where it is, so a new version that cannot start leaves the old one working.
//
// A start counts once the new version is really up: its start-up tasks are done in a running UI
// loop, or its UI loop has run for some seconds (MarkUpAtStart); a start that hands its request
// to a running instance counts as nothing either way (HandedOverAtStart). Before handing a start
// over, the old version runs the new one with `--version` and records the try with the process
// it hands over (its id and start time). A later start finds what came of it: a try whose process
// still runs is waited for, up to UpBound from that process's start, and is judged failed if it
// is not up by then; a try whose process ended without coming up (killed, the session's end, a
// crash while the window was built) is tried once more, and after MaxTries such tries the
// version is recorded as failed. A program that cannot even say its version is failed at once.
// A failed version is not handed further starts: the old version goes on, and its update service
// tells the person and removes the failed folder once nothing runs from it.
//
// A folder something runs from is never removed: an old update folder goes once its successor is
// up and no process runs from it any more.
//
// Never done as root: a folder the user can write is not run with root's rights. Start thread.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Veyra::Zentrix::Client::Update {

struct SwitchRecord {
    // The new version's folder and the hexadecimal SHA-384 digest of its content.
    QString Folder;
    QString Digest;
    // The folder of the version that installed it.
    QString Previous;
    // The previous folder was an update folder of its own and may go once the new one started.
    bool PreviousIsUpdate = false;
    // The new version has been up once.
    bool Started = false;
    // The old version handed a start to the new one, which has not been up since.
    bool Tried = false;
    // How many starts were handed to the new version without it coming up.
    int Tries = 0;
    // The process the last try was handed to, and its start ("<boot id>/<start time in ticks>"),
    // so that another process with the same id is not taken for it.
    qint64 TriedProcess = 0;
    QString TriedProcessStart;
    // The new version could not start: the old one goes on, and says so once.
    bool Failed = false;
    // The person was told; the failed folder waits for the processes that run from it to end.
    bool Told = false;

    bool operator==(const SwitchRecord&) const = default;
};

class UpdateSwitch
{
public:
    UpdateSwitch() = delete;

    // "UpdateSwitch.json" in the folder.
    static QString RecordPath(const QString& dataFolder);

    // The record, or none when there is none or it is not a record (a bad file is ignored).
    static std::optional<SwitchRecord> Read(const QString& recordPath);
    // Replaces the record atomically; false with a message on failure.
    static bool Write(const QString& recordPath, const SwitchRecord& record, QString* error = nullptr);

    struct StartPlan {
        // The executable to run instead of this one, or empty to go on with this one.
        QString Executable;
    };

    // How long a try may take from the start of its process to being up.
    static constexpr std::chrono::seconds UpBound{60};
    // Tries that ended without coming up before the version counts as failed: one interrupted
    // try is tried again.
    static constexpr int MaxTries = 2;
    // How long the UI loop of a new version runs before it counts as up without its start-up
    // tasks being done.
    static constexpr std::chrono::seconds UpAfterRunning{5};

    // What the start of the program in `ownFolder` does with the record: an executable to run
    // when a verified or already started new version exists elsewhere; nothing otherwise. Drops a
    // record whose folder is gone or no longer matches its digest. A try still on its way up is
    // waited for (within UpBound); a new version that fails its `--version` probe, that was not
    // up within UpBound, or whose MaxTries tries ended without coming up, is marked failed and
    // not run. `switched`: this process was started by the switch and never switches again. The
    // new version's own start changes nothing here. Nothing when `asRoot`.
    static StartPlan PlanStart(const QString& recordPath, const QString& ownFolder, const QString& executableName,
                               bool asRoot, bool switched = false);

    // The UI main process's step at start: PlanStart with this process's facts, then exec of the
    // planned executable with `arguments` (argv[1...]). Returns when this version goes on.
    static void SwitchAtStart(const QString& dataFolder, const QStringList& arguments);

    // The program in `ownFolder` is up: when it is the new version, the record says it started
    // (its tries are over), and the update folder it replaced goes once no process runs from it.
    static void MarkUp(const QString& recordPath, const QString& ownFolder);
    // MarkUp for this process (once per process; never as root).
    static void MarkUpAtStart(const QString& dataFolder);
    // The program in `ownFolder` handed its start to a running instance: when it is the new
    // version and not up yet, that try is not one that failed.
    static void HandedOver(const QString& recordPath, const QString& ownFolder);
    static void HandedOverAtStart(const QString& dataFolder);

    // A process of this user runs an executable inside the folder (a link to it counts as the
    // folder).
    static bool FolderInUse(const QString& folder);

    // Tests only: the bound a try has to come up in (zero restores UpBound).
    static void SetUpBoundForTesting(std::chrono::milliseconds bound);

    // The program's folder belongs to the system's package manager (under /usr but not
    // /usr/local, or a folder whose parent this user cannot write): updates are never installed
    // there.
    static bool IsSystemInstall(const QString& programFolder);

    // The environment variable that marks a process started by the switch; a process that has it
    // never switches again (no loop between two versions).
    static constexpr const char* SwitchedVariable = "LUMORA_UPDATE_SWITCHED";

private:
    // The file of the running image; empty when it cannot be told.
    static QString RunningExecutable();
    // exec of the executable with the arguments; returns only on failure.
    static void ReplaceProcess(const QString& executable, const QStringList& arguments);
    // Runs the executable with `--version` (and the switched mark, so that it switches nowhere)
    // and tells whether it ended with 0 in time.
    static bool AnswersVersion(const QString& executable);
    // "<boot id>/<start time in ticks>" of a process of this user; empty when it does not run.
    static QString ProcessStartMark(qint64 processId);
    // How long the process has run; none when it does not run.
    static std::optional<std::chrono::milliseconds> ProcessAge(qint64 processId);
};

} // namespace Veyra::Zentrix::Client::Update
