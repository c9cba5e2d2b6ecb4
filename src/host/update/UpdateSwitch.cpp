// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/UpdateSwitch.h"

#include "host/update/JsonRecord.h"
#include "host/update/UpdatePackage.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace Veyra::Zentrix::Client::Update {

namespace {

// Decides at program start whether an installed update takes over, and keeps the JSON record
// through which the old and the new version tell each other how that went. SwitchAtStart asks
// PlanStart for an executable, and for an update that has not been up yet PlanStart writes the try
// into the record before the process is replaced. The new version settles that try with MarkUp
// once it is up, or with HandedOver when it passed its request on. A try left unsettled is judged
// by a later PlanStart from the process id and start mark in the record.
const QString SwitchTag = QStringLiteral("AppUpdateS");

// Folders are compared as text, so links are resolved first. The canonical path is empty for a
// folder that does not exist; the cleaned path then stands in, so a vanished folder can still be
// compared.
QString Canonical(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

std::atomic<std::int64_t> upBoundForTestingMs{0};

std::chrono::milliseconds CurrentUpBound()
{
    const std::int64_t testing = upBoundForTestingMs.load();
    return testing > 0 ? std::chrono::milliseconds(testing) : std::chrono::milliseconds(UpdateSwitch::UpBound);
}

// Hashes the whole folder on each call. The 48 raw digest bytes become 96 lower-case hexadecimal
// characters, hence the lowering of the recorded text. A folder that cannot be read completely has
// no digest and counts as not matching.
bool MatchesDigest(const SwitchRecord& record)
{
    const auto digest = FolderDigest(record.Folder.toStdString());
    return digest && QByteArray::fromStdString(*digest).toHex() == record.Digest.toLatin1().toLower();
}

} // namespace

QString UpdateSwitch::RecordPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("UpdateSwitch.json"));
}

// A missing key or a value of another type reads as the field's default; only the folder and the
// digest are required.
std::optional<SwitchRecord> UpdateSwitch::Read(const QString& recordPath)
{
    const std::optional<QJsonObject> read = ReadJsonRecord(recordPath);
    if (!read) {
        return std::nullopt;
    }
    const QJsonObject& object = *read;
    SwitchRecord record;
    record.Folder = object.value(QStringLiteral("Folder")).toString();
    record.Digest = object.value(QStringLiteral("Digest")).toString();
    record.Previous = object.value(QStringLiteral("Previous")).toString();
    record.PreviousIsUpdate = object.value(QStringLiteral("PreviousIsUpdate")).toBool();
    record.Started = object.value(QStringLiteral("Started")).toBool();
    record.Tried = object.value(QStringLiteral("Tried")).toBool();
    // Clamped before the narrowing to int: 5000000000 becomes 1000 instead of wrapping, and a
    // negative count becomes 0.
    record.Tries = static_cast<int>(std::clamp<qint64>(object.value(QStringLiteral("Tries")).toInteger(0), 0, 1000));
    record.TriedProcess = object.value(QStringLiteral("TriedProcess")).toInteger(0);
    record.TriedProcessStart = object.value(QStringLiteral("TriedProcessStart")).toString();
    record.Failed = object.value(QStringLiteral("Failed")).toBool();
    record.Told = object.value(QStringLiteral("Told")).toBool();
    // A record of an earlier version tells a try only by its mark.
    if (record.Tried && record.Tries == 0) {
        record.Tries = 1;
    }
    // SHA-384 has 48 bytes, so 96 hexadecimal characters. A relative folder would mean something
    // else in each process's working directory.
    if (record.Folder.isEmpty() || !QDir::isAbsolutePath(record.Folder) || record.Digest.size() != 96) {
        return std::nullopt;
    }
    return record;
}

// The keys must stay the same as in Read: a field missing from either side is lost at the next
// rewrite of the record.
bool UpdateSwitch::Write(const QString& recordPath, const SwitchRecord& record, QString* error)
{
    QJsonObject object;
    object.insert(QStringLiteral("Folder"), record.Folder);
    object.insert(QStringLiteral("Digest"), record.Digest);
    object.insert(QStringLiteral("Previous"), record.Previous);
    object.insert(QStringLiteral("PreviousIsUpdate"), record.PreviousIsUpdate);
    object.insert(QStringLiteral("Started"), record.Started);
    object.insert(QStringLiteral("Tried"), record.Tried);
    object.insert(QStringLiteral("Tries"), record.Tries);
    object.insert(QStringLiteral("TriedProcess"), record.TriedProcess);
    object.insert(QStringLiteral("TriedProcessStart"), record.TriedProcessStart);
    object.insert(QStringLiteral("Failed"), record.Failed);
    object.insert(QStringLiteral("Told"), record.Told);
    return WriteJsonRecord(recordPath, object, true, error);
}

void UpdateSwitch::SetUpBoundForTesting(std::chrono::milliseconds bound)
{
    upBoundForTestingMs.store(bound.count());
}

// An update that was up before is planned without digest, wait or probe. One that was not passes,
// in this order, the digest, the wait for a live try, the count of tries and the version probe;
// only then is the new try recorded.
UpdateSwitch::StartPlan UpdateSwitch::PlanStart(const QString& recordPath, const QString& ownFolder,
                                                const QString& executableName, bool asRoot, bool switched)
{
    if (asRoot) {
        return {};
    }
    std::optional<SwitchRecord> record = Read(recordPath);
    if (!record) {
        return {};
    }
    const QString own = Canonical(ownFolder);
    const QString folder = Canonical(record->Folder);
    // Holds the record by reference, so it writes what the record contains at the time of the
    // call, also after the waiting loop has read it anew.
    const auto save = [&recordPath, &record] {
        QString error;
        const bool written = Write(recordPath, *record, &error);
        if (!written) {
            Common::Log::Error(SwitchTag, QStringLiteral("The update switch record cannot be written: ") + error);
        }
        return written;
    };
    // The new version's own start: it counts once it is up (MarkUp).
    if (own == folder || switched || record->Failed) {
        return {};
    }
    const QFileInfo executable(QDir(folder).filePath(executableName));
    // The digest comes last because it is the costly test, and it is skipped once the update has
    // been up.
    const bool usable = executable.isFile() && executable.isExecutable() && (record->Started || MatchesDigest(*record));
    if (!usable) {
        Common::Log::Error(SwitchTag, QStringLiteral("The installed update in '") + record->Folder +
                                          QStringLiteral("' is missing or was changed; this version goes on."));
        // Without the record, later starts go on at once instead of checking the same folder
        // again.
        static_cast<void>(Common::IOPath::FileTryDelete(recordPath));
        return {};
    }
    const QString program = executable.absoluteFilePath();
    // Failed makes later calls of PlanStart return early, until MarkUp clears it or another record
    // takes its place.
    const auto fail = [&](const QString& why) {
        Common::Log::Error(SwitchTag, QStringLiteral("The installed update '") + program + QStringLiteral("' ") + why +
                                          QStringLiteral("; this version goes on."));
        record->Failed = true;
        record->Tried = false;
        save();
        return StartPlan{};
    };
    // ProcessStartMark is empty for a process that does not run, so an empty recorded mark has to
    // be ruled out first, or it would equal that of a dead process.
    const auto tryAlive = [&record] {
        return record->Tried && record->TriedProcess > 0 && !record->TriedProcessStart.isEmpty() &&
               ProcessStartMark(record->TriedProcess) == record->TriedProcessStart;
    };
    if (!record->Started && tryAlive()) {
        // The last try is still on its way up: this start waits for it, within the bound.
        const std::chrono::milliseconds bound = CurrentUpBound();
        // A copy, because the loop replaces the record and must notice when it names another
        // folder.
        const QString tried = record->Folder;
        while (record && record->Folder == tried && !record->Started && !record->Failed && tryAlive()) {
            // The age counts from the start of the tried process, not from this wait: with a bound
            // of 60 s, a try that is 45 s old gets about 15 s more.
            const auto age = ProcessAge(record->TriedProcess);
            if (!age || *age >= bound) {
                break;
            }
            QThread::msleep(100);
            // The tried process reports through the file alone, so each round has to read it
            // again.
            record = Read(recordPath);
        }
        if (!record || record->Folder != tried || record->Failed) {
            return {}; // the record went or changed meanwhile: this version goes on
        }
        // A try that came up meanwhile goes on to the plan below; one whose process ended goes on
        // to the count of tries.
        if (!record->Started && tryAlive()) {
            return fail(QStringLiteral("was started and did not come up within ") +
                        QString::number(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                        QStringLiteral(" s"));
        }
    }
    if (!record->Started) {
        // Tries whose process ended without coming up: one interrupted try is tried again.
        if (record->Tried && record->Tries >= MaxTries) {
            // With MaxTries at 2, a first interrupted try leaves Tries at 1 and passes; the second
            // makes it 2 and ends here.
            return fail(QStringLiteral("was started ") + QString::number(record->Tries) +
                        QStringLiteral(" times and never came up"));
        }
        // Blocks this start until the probe has ended or its time limit has run out.
        if (!AnswersVersion(program)) {
            return fail(QStringLiteral("cannot start"));
        }
        record->Tried = true;
        record->Tries = std::max(record->Tries, 0) + 1;
        // exec keeps the process id and the start time, so the mark taken here, before the
        // hand-over, still names the new version afterwards.
        record->TriedProcess = ::getpid();
        record->TriedProcessStart = ProcessStartMark(::getpid());
        // A hand-over that cannot be recorded could not be told from a failure later.
        if (!save()) {
            return {};
        }
    }
    return {program};
}

void UpdateSwitch::MarkUp(const QString& recordPath, const QString& ownFolder)
{
    std::optional<SwitchRecord> record = Read(recordPath);
    if (!record || Canonical(ownFolder) != Canonical(record->Folder)) {
        return;
    }
    // Kept for the comparison below: a start that changes nothing does not rewrite the file.
    const SwitchRecord before = *record;
    record->Started = true;
    record->Tried = false;
    record->Tries = 0;
    record->TriedProcess = 0;
    record->TriedProcessStart.clear();
    // A failed version that is started directly and does come up is offered further starts again.
    record->Failed = false;
    record->Told = false;
    // The update folder this one replaced goes once nothing runs from it; until then it is
    // tried again at each start that is up.
    if (record->PreviousIsUpdate && !record->Previous.isEmpty()) {
        const QString previous = Canonical(record->Previous);
        // Both paths are canonical, so a link to the running folder is recognised and never
        // removed. A folder already gone needs no further attempts either.
        if (previous == Canonical(ownFolder) || !QFileInfo(previous).isDir()) {
            record->PreviousIsUpdate = false;
        } else if (!FolderInUse(previous)) {
            if (QDir(previous).removeRecursively()) {
                record->PreviousIsUpdate = false;
            } else {
                Common::Log::Error(SwitchTag, QStringLiteral("The replaced update folder '") + previous +
                                                  QStringLiteral("' could not be removed completely."));
            }
        }
    }
    if (*record == before) {
        return;
    }
    QString error;
    if (!Write(recordPath, *record, &error)) {
        Common::Log::Error(SwitchTag, QStringLiteral("The update switch record cannot be written: ") + error);
    }
}

// Sets the count back to 0 rather than down by one, so hand-overs do not add up to MaxTries. A
// record that is already up or has no open try stays as it is.
void UpdateSwitch::HandedOver(const QString& recordPath, const QString& ownFolder)
{
    std::optional<SwitchRecord> record = Read(recordPath);
    if (!record || record->Started || !record->Tried || Canonical(ownFolder) != Canonical(record->Folder)) {
        return;
    }
    record->Tried = false;
    record->Tries = 0;
    record->TriedProcess = 0;
    record->TriedProcessStart.clear();
    QString error;
    if (!Write(recordPath, *record, &error)) {
        Common::Log::Error(SwitchTag, QStringLiteral("The update switch record cannot be written: ") + error);
    }
}

void UpdateSwitch::MarkUpAtStart(const QString& dataFolder)
{
    static std::atomic<bool> marked{false};
    // The root test comes first, so a call as root does not use up the single marking.
    if (::geteuid() == 0 || marked.exchange(true)) {
        return;
    }
    const QString program = RunningExecutable();
    if (!program.isEmpty()) {
        MarkUp(RecordPath(dataFolder), QFileInfo(program).absolutePath());
    }
}

void UpdateSwitch::HandedOverAtStart(const QString& dataFolder)
{
    const QString program = RunningExecutable();
    if (::geteuid() != 0 && !program.isEmpty()) {
        HandedOver(RecordPath(dataFolder), QFileInfo(program).absolutePath());
    }
}

// Changes the environment of the whole process, so it belongs before other threads that may read
// it.
void UpdateSwitch::SwitchAtStart(const QString& dataFolder, const QStringList& arguments)
{
    // The running image (the application object may not exist yet at this step).
    const QString program = RunningExecutable();
    // A process the switch started marks its own start and never switches again; what it starts
    // in turn does not carry the mark.
    const bool switched = qEnvironmentVariableIsSet(SwitchedVariable);
    ::unsetenv(SwitchedVariable);
    if (program.isEmpty()) {
        return;
    }
    const QFileInfo self(program);
    const StartPlan plan =
        PlanStart(RecordPath(dataFolder), self.absolutePath(), self.fileName(), ::geteuid() == 0, switched);
    if (plan.Executable.isEmpty()) {
        return;
    }
    ::setenv(SwitchedVariable, "1", 1);
    // The mark is set just before, so that the new image inherits it. Coming back from this call
    // means that exec failed, and the mark is taken out again so that child processes do not carry
    // it.
    ReplaceProcess(plan.Executable, arguments);
    ::unsetenv(SwitchedVariable);
    Common::Log::Error(SwitchTag, QStringLiteral("The installed update '") + plan.Executable +
                                      QStringLiteral("' could not be started; this version goes on."));
}

} // namespace Veyra::Zentrix::Client::Update
