// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator process's two remote contracts, IReverseProxyService (start, stop and observe
// the proxy) and ICertificateManager (the proxy's root certificate), at both ends of the
// inter-process channel:
//   - the calling side (this program): MakeReverseProxyServiceProxy / MakeCertificateManagerProxy
//     give objects that send each call to the accelerator peer;
//   - the serving side (the accelerator process): AcceleratorServiceTable binds implementations
//     of the two interfaces to the member table, for the channel to serve.
//
// Each member is identified on the channel by "<Interface>.<Member>@<member id in 16 lower-case
// hexadecimal digits>" (AcceleratorMembers below); both ends use that one table. Arguments and
// results are JSON (AcceleratorIpcJsonSerializerContext); the start settings and the traffic
// counters travel as byte arrays (Base64) holding their compact binary forms.
//
// Every call has its member's time limit. A call that gets no answer within it (time-out, broken
// connection, or the accelerator failed the call) fails with Common::TimeoutException naming the
// member and the limit; a late reply is discarded. With no accelerator connected a call fails at
// once with Common::InvalidOperationException. Members without a result that the caller does not
// wait for (Dispose, Exit, TrustRootCertificate) return at once and never report failure.
//
// Thread: proxies are called on the thread of the accelerator's peer (the channel's thread) and
// never block it; they hand back tasks. Implementations behind the serving table run on the
// serving peer's thread, as coroutines.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"

#include "common/core/ipc/IpcMethodTable.h"
#include "common/core/ipc/IpcPeer.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

using Bytes = std::vector<std::byte>;
using ScriptList = WebService::List<WebService::ScriptIPCDTO>;

class IReverseProxyService
{
public:
    virtual ~IReverseProxyService() = default;
    // Not awaited by the caller.
    virtual void Dispose() = 0;
    virtual QCoro::Task<bool> ProxyRunning() = 0;
    virtual QCoro::Task<ScriptList> Scripts() = 0;
    virtual QCoro::Task<> SetScripts(ScriptList scripts) = 0;
    // `settings`: the ReverseProxySettings in their binary form.
    virtual QCoro::Task<StartProxyResult> StartProxyAsync(Bytes settings) = 0;
    // Not awaited by the caller.
    virtual void Exit() = 0;
    virtual QCoro::Task<> StopProxyAsync() = 0;
    virtual QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() = 0;
    // The FlowStatistics in their compact form, or none.
    virtual QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() = 0;
    // The live log from `offset` of stream `streamId` on (see ProxyLogUpdate), or none.
    virtual QCoro::Task<std::optional<ProxyLogUpdate>> GetLogUpdateAsync(Common::Guid streamId,
                                                                         std::int64_t offset) = 0;
};

// None of its members takes arguments. The contract never hands out a usable private key: an
// implementation answers PfxPassword and RootCertificatePackable without the key material.
class ICertificateManager
{
public:
    virtual ~ICertificateManager() = default;
    virtual QCoro::Task<std::optional<Bytes>> PfxPassword() = 0;
    virtual QCoro::Task<std::optional<std::string>> PfxFilePath() = 0;
    virtual QCoro::Task<std::optional<std::string>> CerFilePath() = 0;
    virtual QCoro::Task<std::optional<Bytes>> RootCertificatePackable() = 0;
    virtual QCoro::Task<std::optional<std::string>> GetCerFilePathGeneratedWhenNoFileExists() = 0;
    // Not awaited by the caller.
    virtual void TrustRootCertificate() = 0;
    virtual QCoro::Task<StartProxyResultCode> TrustRootCertificateWithResult() = 0;
    virtual QCoro::Task<bool> SetupRootCertificate() = 0;
    virtual QCoro::Task<StartProxyResultCode> SetupRootCertificateWithResult() = 0;
    virtual QCoro::Task<bool> DeleteRootCertificate() = 0;
    virtual QCoro::Task<StartProxyResultCode> DeleteRootCertificateWithResult() = 0;
    virtual QCoro::Task<bool> IsRootCertificateInstalled() = 0;
    virtual QCoro::Task<std::optional<bool>> IsRootCertificateInstalled2() = 0;
    virtual QCoro::Task<std::optional<bool>> GenerateCertificate() = 0;
    virtual QCoro::Task<std::optional<std::string>> GetCertificateInfo() = 0;
};

// One member of the contracts: its interface, name, id, kind and time limit.
struct AcceleratorMember {
    enum class Kind : std::uint8_t { PropertyRead, PropertyWrite, Method, AsyncMethod, FireAndForget };

    std::string_view Interface;
    std::string_view Name;
    std::uint64_t Id;
    Kind Type;
    std::chrono::milliseconds Limit;

    // "<Interface>.<Member>@<id>", the member's key on the channel.
    QString ChannelName() const;
};

struct AcceleratorMembers {
    static constexpr std::chrono::milliseconds Default{8000};
    static constexpr std::chrono::milliseconds Short{2000};
    static constexpr std::chrono::milliseconds Certificate{330000};
    using K = AcceleratorMember::Kind;

    // IReverseProxyService
    static constexpr AcceleratorMember Dispose{"IReverseProxyService", "Dispose", 0xf0ce2ee8e3f881b5, K::FireAndForget,
                                               Default};
    static constexpr AcceleratorMember ProxyRunning{"IReverseProxyService", "ProxyRunning", 0x1a73ce565e182ebd,
                                                    K::PropertyRead, Default};
    static constexpr AcceleratorMember ScriptsGet{"IReverseProxyService", "Scripts", 0x020a9e6542ddafee,
                                                  K::PropertyRead, Default};
    static constexpr AcceleratorMember ScriptsSet{"IReverseProxyService", "Scripts", 0xd248305003f9d9d7,
                                                  K::PropertyWrite, Default};
    static constexpr AcceleratorMember StartProxyAsync{"IReverseProxyService", "StartProxyAsync", 0xc381ade116ca989b,
                                                       K::AsyncMethod, Default};
    static constexpr AcceleratorMember Exit{"IReverseProxyService", "Exit", 0x644d817be8c3dc3a, K::FireAndForget,
                                            Default};
    static constexpr AcceleratorMember StopProxyAsync{"IReverseProxyService", "StopProxyAsync", 0xee419c1df44c2873,
                                                      K::AsyncMethod, Default};
    static constexpr AcceleratorMember WirtePemCertificateToGoGSteamPlugins{
        "IReverseProxyService", "WirtePemCertificateToGoGSteamPlugins", 0x76e777fef5e48f80, K::Method, Default};
    static constexpr AcceleratorMember GetFlowStatistics_Bytes{"IReverseProxyService", "GetFlowStatistics_Bytes",
                                                               0xfcb0947b0e533c41, K::Method, Short};
    static constexpr AcceleratorMember GetLogUpdateAsync{"IReverseProxyService", "GetLogUpdateAsync",
                                                         0x4fcdcebb64149c45, K::AsyncMethod, Short};

    // ICertificateManager
    static constexpr AcceleratorMember PfxPassword{"ICertificateManager", "PfxPassword", 0x569c6f3e2a60452e,
                                                   K::PropertyRead, Default};
    static constexpr AcceleratorMember PfxFilePath{"ICertificateManager", "PfxFilePath", 0xb60ca98bd5ebe52e,
                                                   K::PropertyRead, Default};
    static constexpr AcceleratorMember CerFilePath{"ICertificateManager", "CerFilePath", 0xf7016a84e0194944,
                                                   K::PropertyRead, Default};
    static constexpr AcceleratorMember RootCertificatePackable{"ICertificateManager", "RootCertificatePackable",
                                                               0x100040c79d576d6f, K::PropertyRead, Default};
    static constexpr AcceleratorMember GetCerFilePathGeneratedWhenNoFileExists{
        "ICertificateManager", "GetCerFilePathGeneratedWhenNoFileExists", 0xe7c3db200fab8351, K::Method, Default};
    static constexpr AcceleratorMember TrustRootCertificate{"ICertificateManager", "TrustRootCertificate",
                                                            0xeeb32f2cb77345b2, K::FireAndForget, Certificate};
    static constexpr AcceleratorMember TrustRootCertificateWithResult{
        "ICertificateManager", "TrustRootCertificateWithResult", 0x318fc4ea9493552e, K::Method, Certificate};
    static constexpr AcceleratorMember SetupRootCertificate{"ICertificateManager", "SetupRootCertificate",
                                                            0x3d4a5a5521755bf8, K::Method, Certificate};
    static constexpr AcceleratorMember SetupRootCertificateWithResult{
        "ICertificateManager", "SetupRootCertificateWithResult", 0x8801b1b5739383f6, K::Method, Certificate};
    static constexpr AcceleratorMember DeleteRootCertificate{"ICertificateManager", "DeleteRootCertificate",
                                                             0xce570cb034876590, K::Method, Certificate};
    static constexpr AcceleratorMember DeleteRootCertificateWithResult{
        "ICertificateManager", "DeleteRootCertificateWithResult", 0x670ec484b5da5327, K::Method, Certificate};
    static constexpr AcceleratorMember IsRootCertificateInstalled{"ICertificateManager", "IsRootCertificateInstalled",
                                                                  0x3de2c9c33680c1d8, K::PropertyRead, Default};
    static constexpr AcceleratorMember IsRootCertificateInstalled2{"ICertificateManager", "IsRootCertificateInstalled2",
                                                                   0x1e55007770aa0542, K::PropertyRead, Default};
    static constexpr AcceleratorMember GenerateCertificate{"ICertificateManager", "GenerateCertificate",
                                                           0x44215ff111cc7f4a, K::Method, Default};
    static constexpr AcceleratorMember GetCertificateInfo{"ICertificateManager", "GetCertificateInfo",
                                                          0x992364de663afce2, K::Method, Default};
};

// The calling side. `peer` is asked at each call (the accelerator may have reconnected).
std::shared_ptr<IReverseProxyService> MakeReverseProxyServiceProxy(Zentrix::Client::IpcPeerSource peer);
std::shared_ptr<ICertificateManager> MakeCertificateManagerProxy(Zentrix::Client::IpcPeerSource peer);

// The serving side: both contracts bound to their implementations (either may be null: its
// members are then not served).
void ServeReverseProxyService(Zentrix::Client::IpcServiceTable& table, std::shared_ptr<IReverseProxyService> service);
void ServeCertificateManager(Zentrix::Client::IpcServiceTable& table, std::shared_ptr<ICertificateManager> service);
std::shared_ptr<Zentrix::Client::IpcServiceTable>
AcceleratorServiceTable(std::shared_ptr<IReverseProxyService> proxy, std::shared_ptr<ICertificateManager> certificates);

// Calls GetFlowStatistics_Bytes and decodes the answer: none for no answer bytes or the marker of
// an absent record. Failures of the call and of decoding propagate.
struct ReverseProxyServiceExtensions {
    static QCoro::Task<std::optional<FlowStatistics>> GetFlowStatistics(IReverseProxyService& service);
};

// Tests only: every limit becomes this one (zero restores the members' own).
void SetAcceleratorTimeoutForTesting(std::chrono::milliseconds timeout);

} // namespace Veyra::Zentrix::Plugins::Accelerator
