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

#include <cstdlib>
#include <unistd.h>

namespace Veyra::Zentrix::Client::Update {

namespace {

const QString SwitchTag = QStringLiteral("AppUpdateS");

QString Canonical(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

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
    record.Failed = object.value(QStringLiteral("Failed")).toBool();
    if (record.Folder.isEmpty() || !QDir::isAbsolutePath(record.Folder) || record.Digest.size() != 96) {
        return std::nullopt;
    }
    return record;
}

bool UpdateSwitch::Write(const QString& recordPath, const SwitchRecord& record, QString* error)
{
    QJsonObject object;
    object.insert(QStringLiteral("Folder"), record.Folder);
    object.insert(QStringLiteral("Digest"), record.Digest);
    object.insert(QStringLiteral("Previous"), record.Previous);
    object.insert(QStringLiteral("PreviousIsUpdate"), record.PreviousIsUpdate);
    object.insert(QStringLiteral("Started"), record.Started);
    object.insert(QStringLiteral("Tried"), record.Tried);
    object.insert(QStringLiteral("Failed"), record.Failed);
    return WriteJsonRecord(recordPath, object, true, error);
}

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
    const auto save = [&recordPath, &record] {
        QString error;
        const bool written = Write(recordPath, *record, &error);
        if (!written) {
            Common::Log::Error(SwitchTag, QStringLiteral("The update switch record cannot be written: ") + error);
        }
        return written;
    };
    if (own == folder) {
        if (!record->Started) {
            record->Started = true;
            record->Tried = false;
            record->Failed = false;
            save();
            if (record->PreviousIsUpdate && !record->Previous.isEmpty() && Canonical(record->Previous) != own) {
                QDir(record->Previous).removeRecursively();
            }
        }
        return {};
    }
    if (switched || record->Failed) {
        return {};
    }
    const QFileInfo executable(QDir(folder).filePath(executableName));
    const bool usable = executable.isFile() && executable.isExecutable() && (record->Started || MatchesDigest(*record));
    if (!usable) {
        Common::Log::Error(SwitchTag, QStringLiteral("The installed update in '") + record->Folder +
                                          QStringLiteral("' is missing or was changed; this version goes on."));
        static_cast<void>(Common::IOPath::FileTryDelete(recordPath));
        return {};
    }
    const QString program = executable.absoluteFilePath();
    if (!record->Started) {
        // A start handed over before that never marked itself, unless it is still on its way up.
        const bool neverCameUp = record->Tried && !IsRunning(program);
        if (neverCameUp || !AnswersVersion(program)) {
            Common::Log::Error(SwitchTag, QStringLiteral("The installed update '") + program +
                                              (neverCameUp ? QStringLiteral("' was started and never came up")
                                                           : QStringLiteral("' cannot start")) +
                                              QStringLiteral("; this version goes on."));
            record->Failed = true;
            save();
            return {};
        }
        record->Tried = true;
        // A hand-over that cannot be recorded could not be told from a failure later.
        if (!save()) {
            return {};
        }
    }
    return {program};
}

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
    ReplaceProcess(plan.Executable, arguments);
    ::unsetenv(SwitchedVariable);
    Common::Log::Error(SwitchTag, QStringLiteral("The installed update '") + plan.Executable +
                                      QStringLiteral("' could not be started; this version goes on."));
}

} // namespace Veyra::Zentrix::Client::Update
