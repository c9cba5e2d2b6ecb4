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
    return WriteJsonRecord(recordPath, object, true, error);
}

UpdateSwitch::StartPlan UpdateSwitch::PlanStart(const QString& recordPath, const QString& ownFolder,
                                                const QString& executableName, bool asRoot)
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
    if (own == folder) {
        if (!record->Started) {
            record->Started = true;
            QString error;
            if (!Write(recordPath, *record, &error)) {
                Common::Log::Error(SwitchTag, QStringLiteral("The update switch record cannot be written: ") + error);
            }
            if (record->PreviousIsUpdate && !record->Previous.isEmpty() && Canonical(record->Previous) != own) {
                QDir(record->Previous).removeRecursively();
            }
        }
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
    return {executable.absoluteFilePath()};
}

void UpdateSwitch::SwitchAtStart(const QString& dataFolder, const QStringList& arguments)
{
    if (qEnvironmentVariableIsSet(SwitchedVariable)) {
        return;
    }
    // The running image (the application object may not exist yet at this step).
    const QString program = RunningExecutable();
    if (program.isEmpty()) {
        return;
    }
    const QFileInfo self(program);
    const StartPlan plan = PlanStart(RecordPath(dataFolder), self.absolutePath(), self.fileName(), ::geteuid() == 0);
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
