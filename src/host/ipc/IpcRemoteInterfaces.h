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

#include "common/core/ipc/IPCSubProcessService.h"
#include "common/core/ipc/IpcMethodTable.h"
#include "common/core/ipc/IpcPayloads.h"
#include "common/core/ipc/IpcPeer.h"

#include "plugin-api/CpuScheduling.h"
#include "plugin-api/IHostsFileService.h"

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

// The elevated helper's operations: the members that the elevated process carries out for the
// main process. A serving object refuses whatever lies outside what its caller may touch (other
// users' processes, the main process itself).
//
// ONE ROW PER OPERATION, and everything else comes from the rows: the interface IPCPlatformService
// below, the calling side's proxy (MakeIPCPlatformServiceProxy), the serving side's dispatch
// (ServeIPCPlatformService), the member names on the wire ("IPCPlatformService.<Name>") and the
// argument fuzzer's member list. A row is
//     X(Name, Result, (parameters), (parameter names), time-out in milliseconds)
// with Result what the caller gets: a result of the form std::optional<T>, bool or
// OperationResult, whose IpcCodec::Failure() (none, false, an error result) is what the caller
// gets when no answer came. No overloads (a name is the member on the wire); a type with a comma
// in it needs an alias first.
//
// To add an operation:
//   1. add its row here, with a comment above it on what it does and what it refuses;
//   2. give each new parameter or result type an IpcCodec: general ones in
//      common/core/ipc/IpcMethodTable.h, the types of these operations below (as CpuSchedulingRequest);
//   3. implement it in ElevatedPlatformService (host/platform): the elevated side, which checks
//      everything its caller sends;
//   4. call it from the main process through the proxy (see PlatformServiceImpl, which finds or
//      starts the elevated process);
//   5. test it across the channel with the real elevated process (IpcElevatedServiceTests) and
//      add a seed for it under host/ipc/fuzz/seeds-platform (first byte: its row's index).
// Nothing else is written per operation. (The hosts-file service, which the same process
// serves, keeps its own joint and proxy.)
#define LUMORA_ELEVATED_OPERATIONS(X)                                                                                  \
    /* A CPU scheduling change of one of the user's processes; the result code of the change */                        \
    /* (CpuScheduling::Success, a negative refusal, else an errno value). */                                           \
    X(SetCpuSchedulingAsync, std::optional<std::int32_t>, (CpuSchedulingRequest request), (request), 8000)             \
    /* Listening TCP sockets on the loopback ports of the hosts mode (HostsPortsRequest), passed to the */             \
    /* caller over its one-shot hand-over socket (IpcSocketHandOver.h) before the answer. Refused: an address */       \
    /* outside 127.0.0.0/8 and ::1, a port outside the hosts mode's, a hand-over socket that is not the */             \
    /* caller's. The outcome says what failed (a port in use names its process). */                                    \
    X(BindHostsPortsAsync, HostsPortsOutcome, (HostsPortsRequest request), (request), 10000)

// Which listening sockets the hosts mode needs: `Address` (loopback) and `Ports` (each once, in
// the order the sockets are handed over), sent over the hand-over socket named `HandOver`.
struct HostsPortsRequest {
    QString HandOver;
    QString Address;
    std::vector<std::uint16_t> Ports;
};

// What BindHostsPortsAsync answers: the sockets were handed over, the request was refused (it
// asks for more than the caller may have), a port is in use (with the process that holds it when
// the system names one), or the ports could not be opened for another reason.
struct HostsPortsOutcome {
    enum class Kind : std::int32_t { Done = 0, Refused = 1, InUse = 2, Failed = 3 };
    Kind Result = Kind::Failed;
    std::uint16_t Port = 0;
    std::int64_t HolderPid = 0;
    QString HolderName;
    // What went wrong, for the log.
    QString Detail;

    bool IsDone() const { return Result == Kind::Done; }
};

class IPCPlatformService
{
public:
    virtual ~IPCPlatformService() = default;
#define LUMORA_DECLARE_OPERATION(name, result, parameters, names, timeoutMs)                                           \
    virtual QCoro::Task<result> name parameters = 0;
    LUMORA_ELEVATED_OPERATIONS(LUMORA_DECLARE_OPERATION)
#undef LUMORA_DECLARE_OPERATION
};

// {"ProcessId","CreationTime","PriorityClass","AffinityMask","EfficiencyMode","MemoryPriority","Reset"},
// every field required.
template <>
struct IpcCodec<CpuSchedulingRequest> {
    static nlohmann::json Write(const CpuSchedulingRequest& request);
    static CpuSchedulingRequest Read(const nlohmann::json& value);
};

// {"HandOver","Address","Ports"}, every field required.
template <>
struct IpcCodec<HostsPortsRequest> {
    static nlohmann::json Write(const HostsPortsRequest& request);
    static HostsPortsRequest Read(const nlohmann::json& value);
};

// {"Result","Port","HolderPid","HolderName","Detail"}, every field required; no answer is Failed.
template <>
struct IpcCodec<HostsPortsOutcome> {
    static nlohmann::json Write(const HostsPortsOutcome& outcome);
    static HostsPortsOutcome Read(const nlohmann::json& value);
    static HostsPortsOutcome Failure();
};

// The fixed texts a sub-process may have the main process show; any other value is empty text.
enum class ToastText : std::int32_t {
    CreateCertificateFaild = 1,
    CommunityFix_DNSErrorNotify = 2,
    CommunityFix_OnRunCatch = 3,
    CommunityFix_DnsPollutionResponse = 4,
    // The hosts file's watcher gave up (formatted with the file's path).
    HostsWatchGivenUp = 5,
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

void ServeHostsFileService(IpcServiceTable& table, std::shared_ptr<IHostsFileService> service);
void ServeIPCPlatformService(IpcServiceTable& table, std::shared_ptr<IPCPlatformService> service);
void ServeIPCToastService(IpcServiceTable& table, std::shared_ptr<IPCToastService> service);

std::shared_ptr<IHostsFileService> MakeHostsFileServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCPlatformService> MakeIPCPlatformServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCToastService> MakeIPCToastServiceProxy(IpcPeerSource peer);

} // namespace Veyra::Zentrix::Client
