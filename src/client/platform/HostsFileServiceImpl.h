// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts-file service: the program's mappings in its own block of the hosts file (HostsFile.h),
// the file rewritten atomically, a file above 50 MiB never touched, and the block re-applied when
// another program rewrites or deletes the file.
//
// Where it runs: in the elevated process (or any process that may write the file) it works on the
// file itself; in the unelevated main process, construct it with a `forward` source and every
// writing member goes to the elevated process's service, reading members stay local.
//
// Thread: the thread that made it (its watcher delivers there); members are not re-entrant.
#pragma once

#include "client/ipc/IpcRemoteInterfaces.h"

#include <QFileSystemWatcher>
#include <QString>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Client {

class HostsFileServiceImpl final : public IHostsFileService
{
public:
    // The most the service reads or rewrites: 50 MiB.
    static constexpr qint64 MaxHostsFileBytes = 52428800;

    // Gives the elevated process's service, or null when there is none (the call then fails
    // with "Ipc call error").
    using ForwardSource = std::function<QCoro::Task<std::shared_ptr<IHostsFileService>>()>;

    // `hostsPath`: the file to manage. `forward`: empty to work locally.
    explicit HostsFileServiceImpl(QString hostsPath, ForwardSource forward = {});
    ~HostsFileServiceImpl() override;

    void OpenFile() override;
    void OpenFileDir() override;
    QCoro::Task<bool> ResetFile() override;
    OperationResultPairs ReadHostsAllLines() override;
    QCoro::Task<OperationResult> UpdateHosts(QString address, QString domain) override;
    QCoro::Task<OperationResult> UpdateHosts(std::vector<TextPair> pairs) override;
    QCoro::Task<OperationResult> UpdateHosts(std::map<QString, QString> domainToAddress) override;
    QCoro::Task<OperationResult> RemoveHosts(QString address, QString domain) override;
    QCoro::Task<OperationResult> RemoveHosts(QString domain) override;
    QCoro::Task<OperationResult> RemoveHostsByTag() override;
    QCoro::Task<> OnExitRestoreHosts() override;
    bool ContainsHostsByTag() override;

    const QString& HostsPath() const { return hostsPath_; }
    // The default content of this system's hosts file (the distribution's, with this machine's
    // name), written by a reset and by the recovery from duplicated markers.
    static QString DefaultHostsContent();
    // Tests only: the number of times the watcher re-applied the block.
    int WatcherReapplicationsForTesting() const { return reapplications_; }

private:
    struct Entry {
        QString Domain;
        QString Address;
    };
    OperationResult Pass(bool update, const std::vector<Entry>& entries, bool allowRecovery = true);
    OperationResult UpdateLocal(std::vector<Entry> entries);
    void StartWatcher();
    void StopWatcher();
    void OnWatched();
    bool WriteDefaultContent(QString* error);

    QString hostsPath_;
    ForwardSource forward_;
    std::vector<Entry> current_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    bool reapplying_ = false;
    bool reapplyQueued_ = false;
    bool removedAtExit_ = false;
    int reapplications_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Veyra::Zentrix::Client
