// SPDX-License-Identifier: GPL-3.0-or-later
// The main process's hub of the inter-process channel as the host offers it to plugins: the
// endpoint their sub-processes connect to, starting a sub-process that the hub keeps running
// (started again whenever its connection breaks), and the peers of connected modules. The host
// registers IChannelHub in the service container of the main process; none elsewhere.
//
// Thread: the main thread (the endpoint's thread).
#pragma once

#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/ipc/IpcPeer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

class IChannelHub
{
public:
    virtual ~IChannelHub() = default;

    // The endpoint, null while the channel does not run.
    virtual IpcEndpoint* Endpoint() const = 0;

    // The peer of a module once it has connected (null after `timeout`).
    virtual QCoro::Task<IpcPeer*> GetPeerAsync(QString module, std::chrono::milliseconds timeout) = 0;

    // Starts `program` with `arguments` (an argument vector, no shell) and hands it the channel's
    // connection details and token on its standard input. Null, with `error` set, when the
    // channel is not running, the system is shutting down, or no attempt started it.
    // The descriptors `inherited` (close-on-exec here) stay open in it under their numbers.
    virtual std::unique_ptr<QProcess> StartSubProcess(const QString& program, const QStringList& arguments,
                                                      QString* error, std::vector<int> inherited = {}) = 0;
    // The process the hub keeps for `module`, null when none.
    virtual QProcess* SubProcess(const QString& module) const = 0;

    // Listening sockets that the elevated process opened on the hosts mode's loopback ports and
    // handed over (starting that process on first need): one descriptor per port, in order,
    // close-on-exec, owned by the caller. Empty, with `error` saying what failed (no elevated
    // process, elevation refused, a refusal, a port in use and by whom), otherwise.
    virtual QCoro::Task<std::vector<int>> BindHostsPortsAsync(QString address, std::vector<std::uint16_t> ports,
                                                              QString* error) = 0;

    // How a daemon is (re)started: returns the started process, or null.
    using DaemonStarter = std::function<QCoro::Task<std::unique_ptr<QProcess>>(IChannelHub&)>;
    // Records `starter` for `module` (replacing an older one), runs it and records its process.
    // Whenever the module's connection later breaks, its process is given 3700 ms to end (then
    // killed with its children) and the starter runs again.
    virtual QCoro::Task<QProcess*> AddDaemonWithStartSubProcessAsync(QString module, DaemonStarter starter) = 0;

    // Run on the main thread when a module's connection breaks (before its daemon restarts).
    virtual void WatchModuleBroken(std::function<void(const QString& module)> callback) = 0;

protected:
    IChannelHub() = default;
    IChannelHub(const IChannelHub&) = default;
    IChannelHub& operator=(const IChannelHub&) = default;
};

} // namespace Veyra::Zentrix::Client
