// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts-file service: the program's mappings in its own block of the hosts file (HostsFile.h),
// the file rewritten atomically, a file above 50 MiB never touched, and the block re-applied when
// another program rewrites or deletes the file (once its changes have settled, and a bounded
// number of times in a row; an editor's save that lands in the file a rewrite of ours had just
// replaced, which it still held open, is taken up as the file's content). An update that a line
// above the block shadows (a line of several names that names one of ours: the resolver takes
// the first line that names a host) answers Warning with the line, never success. A link at the
// hosts path stays, and its target is written; root follows it only through folders that only
// root may change.
//
// Where it runs: in the elevated process (or any process that may write the file) it works on the
// file itself; in the unelevated main process, construct it with a `forward` source and every
// writing member goes to the elevated process's service, reading members stay local.
//
// Thread: the thread that made it (its watcher delivers there); members are not re-entrant.
#pragma once

#include "common/base/system/File.h"
#include "common/core/common/LifetimeGuard.h"
#include "host/ipc/IpcRemoteInterfaces.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Client {

class HostsFileServiceImpl final : public IHostsFileService
{
public:
    // The most the service reads or rewrites: 50 MiB.
    static constexpr qint64 MaxHostsFileBytes = 52428800;

    // The elevated process's service, or none with why not, in words for the person (the
    // elevation was refused, no pkexec, ...; empty: "Ipc call error").
    struct Elevated {
        std::shared_ptr<IHostsFileService> Service;
        QString Unavailable;
    };
    using ForwardSource = std::function<QCoro::Task<Elevated>()>;

    // What the main process asks and tells a person around a reset: the question (the backup
    // copy's path given; false leaves everything as it is) and the outcome (done, or why not;
    // the backup copy's path when done).
    struct ResetDialogs {
        std::function<bool(const QString& backupPath)> Confirm;
        std::function<void(bool done, const QString& detail)> Report;
    };

    // `hostsPath`: the file to manage. `forward`: empty to work locally.
    explicit HostsFileServiceImpl(QString hostsPath, ForwardSource forward = {}, ResetDialogs dialogs = {});

    // Called where the watcher gives up (see MaxReapplicationsInARow), with the hosts file's path:
    // the person is to be told, not only the log of a process without a window.
    void SetOnWatchGivenUp(std::function<void(const QString& hostsPath)> callback)
    {
        onWatchGivenUp_ = std::move(callback);
    }

    // The system's hosts file, "/etc/hosts". Test builds may point the UI main process (and the
    // unelevated service it starts with its own rights) at a stand-in; a service elevated
    // through pkexec always works on the system's file.
    static QString SystemHostsPath();
    static void SetSystemHostsPathForTesting(const QString& path);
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
    QCoro::Task<OperationResult> RemoveHostsByTag(std::map<QString, QString> written, QStringList backups) override;
    QStringList ReadBackupLines(std::map<QString, QString> entries, QStringList knownBackups) override;
    QCoro::Task<> OnExitRestoreHosts() override;
    bool ContainsHostsByTag() override;
    // Whether this process remembers lines it wrote into the file (its block's entries, the
    // backups it keeps): they are found by that record even where every marker is gone.
    bool HoldsRecord() const { return !current_.empty() || !backupsWritten_.empty(); }

    QString HostsPath() const override { return hostsPath_; }
    // Where a reset (and the recovery from duplicated markers) keeps the file as it was: the
    // hosts file's path + ".lmr.bak".
    QString BackupPath() const;
    // The default content of this system's hosts file (the distribution's, with this machine's
    // name), written by a reset and by the recovery from duplicated markers.
    static QString DefaultHostsContent();
    // The watcher waits for outside changes to settle, SettleMinMs plus up to SettleSpreadMs, then
    // re-applies the block; re-applications less than RowWindowMs apart count as in a row, and
    // after MaxReapplicationsInARow of them the watch ends until the next update.
    static constexpr int SettleMinMs = 550;
    static constexpr int SettleSpreadMs = 300;
    static constexpr qint64 RowWindowMs = 2650;
    static constexpr int MaxReapplicationsInARow = 5;
    // Tests only: the number of times the watcher re-applied the block; whether it gave up.
    int WatcherReapplicationsForTesting() const { return reapplications_; }
    bool WatchGivenUpForTesting() const { return watchGivenUp_; }
    // Tests only: a fixed settling time and the window of "in a row" (negative: the defaults).
    void SetWatcherTimingForTesting(int settleMilliseconds, qint64 rowWindowMilliseconds);

private:
    struct Entry {
        QString Domain;
        QString Address;
    };
    // `known`: the entries this process wrote last (the current ones when none are given), which
    // tell our lines from the person's in a block whose end marker is gone.
    // `knownBackups`: backup lines an earlier writer recorded, beside those this process wrote.
    // An answer of Warning: done, and lines of our form that no record names were left as the
    // person's (named in the message).
    // `over`: the text to work on in place of what the file holds (the person's save that landed in
    // the file this process had just replaced); the file is rewritten from it.
    OperationResult Pass(bool update, const std::vector<Entry>& entries, bool allowRecovery = true,
                         const std::vector<Entry>* known = nullptr, const std::vector<std::string>& knownBackups = {},
                         const std::string* over = nullptr);
    OperationResult UpdateLocal(std::vector<Entry> entries);
    // An update that went through, checked against the file as it is now: a mapping that a line
    // above the block shadows cannot take effect, and the result says so (Warning) instead of
    // reporting success.
    OperationResult CheckTakesEffect(OperationResult result, const std::vector<QString>& domains) const;
    QCoro::Task<OperationResult> UpdateForwarded(std::map<QString, QString> domainToAddress);
    void StartWatcher();
    void StopWatcher();
    void OnWatched();
    // (Re)starts the wait for changes to settle, after which OnWatched looks at the file.
    void Settle();
    // What another program wrote, after this process's last rewrite, into the file that rewrite
    // replaced, while the file holds what this process wrote: an editor that saves in place
    // (truncate, then write) and had the file open across our rename.
    std::optional<std::string> SaveThatMissedTheFile();
    bool WriteDefaultContent(QString* error);

    QString hostsPath_;
    ForwardSource forward_;
    ResetDialogs dialogs_;
    std::function<void(const QString&)> onWatchGivenUp_;
    std::vector<Entry> current_;
    // The backup section's lines as this process last wrote them: ours wherever they stand.
    std::vector<std::string> backupsWritten_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<QTimer> settle_;
    // The file as it was under the path, and which one the watch is on: a rewrite replaces it.
    dev_t watchedDevice_ = 0;
    ino_t watchedInode_ = 0;
    // The file this process's last rewrite replaced, kept open and watched (through its
    // /proc/self/fd path) while the watch runs, with the text the rewrite was made from, and what
    // was written in its place.
    struct Replaced {
        Veyra::Common::FileDescriptor File;
        QString WatchPath;
        std::string Base;
        std::string Written;
    };
    Replaced replaced_;
    void KeepReplaced(Veyra::Common::FileDescriptor file, std::string base, std::string written);
    void ForgetReplaced();
    bool reapplying_ = false;
    int settleMs_ = -1;
    qint64 rowWindowMs_ = -1;
    int reapplicationsInARow_ = 0;
    bool watchGivenUp_ = false;
    QElapsedTimer lastReapplication_;
    bool removedAtExit_ = false;
    int reapplications_ = 0;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Client
