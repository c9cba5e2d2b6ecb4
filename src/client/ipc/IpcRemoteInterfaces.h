// SPDX-License-Identifier: GPL-3.0-or-later
// The interfaces that cross the inter-process channel, with a joint (the serving side: binds an
// interface's members to a local object on an IpcServiceTable) and a proxy (the calling side:
// implements the interface over an IpcPeer) for each.
//
// Every proxy call has its member's time-out. When no answer comes (time-out, broken channel,
// the serving side failed) the proxy returns the member's explicit failure: IpcCallErrorResult()
// for operation results, false for booleans, none for optional values - never something that
// reads like a real answer.
//
// Thread: proxies are used on the thread of their peer; local objects behind joints are called
// on the thread of the peer that serves them.
#pragma once

#include "ipc/IpcPayloads.h"
#include "ipc/IpcPeer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

// The hosts-file service's contract; its members mean what the hosts-file service defines.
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
    virtual QCoro::Task<> OnExitRestoreHosts() = 0;
    virtual bool ContainsHostsByTag() = 0;
};

// The platform members that the elevated process carries out for the main process: file work
// inside the program's own folders. A serving object refuses any path outside what it allows.
class IPCPlatformService
{
public:
    virtual ~IPCPlatformService() = default;
    virtual QCoro::Task<std::optional<QString>> ReadAllText(QString path) = 0;
    virtual QCoro::Task<bool> FileTryDelete(QString path) = 0;
    virtual QCoro::Task<bool> WriteAllText(QString path, QString contents) = 0;
    virtual QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) = 0;
};

// The fixed texts a sub-process may have the main process show; any other value is empty text.
enum class ToastText : std::int32_t {
    CreateCertificateFaild = 1,
    CommunityFix_DNSErrorNotify = 2,
    CommunityFix_OnRunCatch = 3,
    CommunityFix_DnsPollutionResponse = 4,
};

// Served by the main process: toasts of fixed texts for sub-processes (which have no window).
// A sub-process chooses the text, never free text: only format arguments and an appended text
// travel, and they are shown as plain text. Icons and durations are numbers on the wire.
class IPCToastService
{
public:
    virtual ~IPCToastService() = default;
    virtual QCoro::Task<QString> GetTextAsync(ToastText text) = 0;
    // The text formatted with `formatArguments` ({0}, {1}, ...) when there are any.
    virtual void Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                      QStringList formatArguments) = 0;
    virtual void ShowAppend(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                            QString appended) = 0;
};

// Served by every sub-process: Dispose ends it.
class IPCSubProcessModuleService
{
public:
    virtual ~IPCSubProcessModuleService() = default;
    virtual void Dispose() = 0;
};

void ServeHostsFileService(IpcServiceTable& table, std::shared_ptr<IHostsFileService> service);
void ServeIPCPlatformService(IpcServiceTable& table, std::shared_ptr<IPCPlatformService> service);
void ServeIPCToastService(IpcServiceTable& table, std::shared_ptr<IPCToastService> service);
void ServeIPCSubProcessModuleService(IpcServiceTable& table, std::shared_ptr<IPCSubProcessModuleService> service);

// How a proxy finds its peer at each call (the peer may be replaced by a reconnection); null
// means no peer now, and the call fails at once.
using IpcPeerSource = std::function<IpcPeer*()>;

// Tests only: every proxy time-out becomes this one (zero restores the members' own).
void SetIpcTimeoutForTesting(std::chrono::milliseconds timeout);

std::shared_ptr<IHostsFileService> MakeHostsFileServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCPlatformService> MakeIPCPlatformServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCToastService> MakeIPCToastServiceProxy(IpcPeerSource peer);
// Asks the sub-process to end; false when it did not confirm.
QCoro::Task<bool> DisposeSubProcessAsync(IpcPeer* peer);

} // namespace Veyra::Zentrix::Client
