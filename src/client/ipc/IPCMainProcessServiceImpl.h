// SPDX-License-Identifier: GPL-3.0-or-later
// The main process's hub of the inter-process channel: its endpoint, the elevated service process
// (module "Administrator") started on first need, and the peers of sub-processes by module name.
//
// The elevated process is started only when a privileged operation first asks for it (never at
// every start: that would put a password prompt in front of every launch), through pkexec unless
// this process is root, as this program's executable with "-clt sudo -n <pipe> -p <pid>". Its
// connection details and the per-run token reach it on its standard input, never on its command
// line. It is admitted by uid 0, the pid its start returned and the token; it ends itself when
// this process ends (its connection closes).
//
// Thread: the main thread (the endpoint's thread).
#pragma once

#include "ipc/IpcEndpoint.h"
#include "ipc/IpcRemoteInterfaces.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

class IPCMainProcessServiceImpl
{
public:
    explicit IPCMainProcessServiceImpl(std::shared_ptr<IpcServiceTable> served);
    ~IPCMainProcessServiceImpl();

    // "ipc_" + six letters a-z + the tick count + pid / 3 + pid % 3, all in decimal.
    static QString BuildPipeName(const QString& letters, quint64 tickCount, qint64 pid);

    // Builds the pipe name and starts listening; false with `error` set when it cannot.
    bool Run(QString* error);
    IpcEndpoint* Endpoint() const { return endpoint_.get(); }

    // The peer of a module once it has connected (null after `timeout`).
    QCoro::Task<IpcPeer*> GetPeerAsync(QString module, std::chrono::milliseconds timeout);

    // The elevated process's peer, starting that process the first time (callers that come while
    // it starts wait for the same start). Null when it could not be started, refused elevation,
    // or did not connect in time; `error` then says why.
    QCoro::Task<IpcPeer*> AdministratorAsync(QString* error);

    // Where the elevated process keeps and may touch the program's files (handed to it at start).
    QString AppDataDirectory;
    QString CacheDirectory;
    // The hosts file that the service works on when it was not elevated through pkexec (tests);
    // a pkexec-elevated service always uses /etc/hosts.
    QString HostsPathForTesting;

    // Tests only: start the elevated process without pkexec, and admit this executable as peer.
    void SetStartWithoutElevationForTesting(bool direct) { startDirect_ = direct; }
    void SetExecutableForTesting(const QString& path) { executable_ = path; }
    void SetConnectTimeoutForTesting(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    QProcess* AdministratorProcess() const { return administrator_.get(); }

private:
    std::shared_ptr<IpcServiceTable> served_;
    std::unique_ptr<IpcEndpoint> endpoint_;
    std::unique_ptr<QProcess> administrator_;
    std::optional<QString> administratorFailure_;
    bool administratorStarting_ = false;
    bool startDirect_ = false;
    QString executable_;
    std::chrono::milliseconds connectTimeout_{std::chrono::minutes(5)};
};

} // namespace Veyra::Zentrix::Client
