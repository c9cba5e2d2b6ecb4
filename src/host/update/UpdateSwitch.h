// SPDX-License-Identifier: GPL-3.0-or-later
// The switch to an installed update at the next start. An update is unpacked into a new folder
// beside the program's folder while the program runs; nothing of the running version is
// touched. The switch record ("UpdateSwitch.json" in the data folder) names that folder and the
// digest of its content. At the next start of the UI main process the old version checks the
// folder against the digest and replaces itself (exec, same arguments) with the new version's
// executable; the new version marks the record as started. The old folder stays where it is, so
// a new version that cannot start leaves the old one working; an old folder that was itself an
// update folder is removed once its successor has started.
//
// A new version that never came up is not started again. Before its first start the old version
// runs it with `--version` and marks the record tried: a program that cannot even say its version
// (a missing library, a broken file) and one that was tried but never marked itself started are
// recorded as failed, and the old version goes on; its update service tells the person and removes
// the failed folder.
//
// Never done as root: a folder the user can write is not run with root's rights. Start thread.
#pragma once

#include <QString>
#include <QStringList>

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
    // The new version has started once.
    bool Started = false;
    // The old version handed a start to the new one, which had not started before.
    bool Tried = false;
    // The new version could not start: the old one goes on, and says so once.
    bool Failed = false;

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

    // What the start of the program in `ownFolder` does with the record: an executable to run
    // when a verified or already started new version exists elsewhere; nothing otherwise. Marks
    // the record started when `ownFolder` is the new version's, removes an old update folder then,
    // and drops a record whose folder is gone or no longer matches its digest. A new version that
    // was tried and never started, or that fails its `--version` probe, is marked failed and not
    // run. `switched`: this process was started by the switch and never switches again (it only
    // marks its own start). Nothing when `asRoot`.
    static StartPlan PlanStart(const QString& recordPath, const QString& ownFolder, const QString& executableName,
                               bool asRoot, bool switched = false);

    // The UI main process's step at start: PlanStart with this process's facts, then exec of the
    // planned executable with `arguments` (argv[1...]). Returns when this version goes on.
    static void SwitchAtStart(const QString& dataFolder, const QStringList& arguments);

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
    // A process of this user runs the executable now (a new version still on its way up).
    static bool IsRunning(const QString& executable);
};

} // namespace Veyra::Zentrix::Client::Update
