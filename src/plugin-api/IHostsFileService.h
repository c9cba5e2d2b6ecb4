// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts file as the host offers it to plugins: the program's own block of mappings in it,
// which the elevated process changes. The host registers IHostsFileService in the service
// container; its members mean what the host's hosts-file service defines.
//
// Thread: the main thread (the elevated call lives there).
#pragma once

#include "common/core/ipc/IpcPayloads.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <vector>

namespace Veyra::Zentrix::Client {

class IHostsFileService
{
public:
    virtual ~IHostsFileService() = default;
    virtual void OpenFile() = 0;
    virtual void OpenFileDir() = 0;
    virtual QCoro::Task<bool> ResetFile() = 0;
    virtual OperationResultPairs ReadHostsAllLines() = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(QString address, QString domain) = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(std::vector<TextPair> pairs) = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(std::map<QString, QString> domainToAddress) = 0;
    virtual QCoro::Task<OperationResult> RemoveHosts(QString address, QString domain) = 0;
    virtual QCoro::Task<OperationResult> RemoveHosts(QString domain) = 0;
    virtual QCoro::Task<OperationResult> RemoveHostsByTag() = 0;
    // RemoveHostsByTag, where `written` (domain to address) are the entries that a run wrote into
    // the block and `backups` the backup lines it found written (ReadBackupLines): its lines are
    // found by that record even where every marker is gone.
    virtual QCoro::Task<OperationResult> RemoveHostsByTag(std::map<QString, QString> written, QStringList backups) = 0;
    // The person's lines kept aside, read in this process: the backup lines of the file's backup
    // section as they stand, and those that an update with `entries` would keep aside over the file
    // as it is now (`knownBackups`: backup lines written before, found where a marker is gone). A
    // record taken before the rewrite that keeps them, for a journal that must outlive a kill.
    virtual QStringList ReadBackupLines(std::map<QString, QString> entries, QStringList knownBackups) = 0;
    // The hosts file as this process reads it, for a watch on it.
    virtual QString HostsPath() const = 0;
    virtual QCoro::Task<> OnExitRestoreHosts() = 0;
    virtual bool ContainsHostsByTag() = 0;

protected:
    IHostsFileService() = default;
    IHostsFileService(const IHostsFileService&) = default;
    IHostsFileService& operator=(const IHostsFileService&) = default;
};

} // namespace Veyra::Zentrix::Client
