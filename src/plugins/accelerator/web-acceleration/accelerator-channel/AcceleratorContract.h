// SPDX-License-Identifier: GPL-3.0-or-later
// IReverseProxyService and ICertificateManager over the accelerator service: what the controller
// calls on the channel, answered by the process's own proxy.
//
// The root certificate is made (or renewed) for the names the start settings intercept, which
// are the catalogue's domains: a start does it, and the certificate members that need a root do
// it with the settings of the last start. Before any start there is no domain list, and those
// members answer with a failure rather than make a root that permits every name; except
// SetupRootCertificate, which the controller calls before each start: it answers Ok then and the
// root that the next start makes or renews is trusted right after that start (a failure to
// trust it is logged).
//
// No member hands out the root's private key: PfxPassword and PfxFilePath answer none, and
// RootCertificatePackable answers the certificate alone (PEM), never a key.
//
// Thread: the serving peer's thread. Starting and stopping the proxy block that thread for as
// long as binding the listeners and, once, making the root take.
#pragma once

#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractMapping.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"

#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace Veyra::Zentrix::Accelerator {

class AcceleratorContract final : public Plugins::Accelerator::IReverseProxyService,
                                  public Plugins::Accelerator::ICertificateManager
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Bytes = Plugins::Accelerator::Bytes;
    using ScriptList = Plugins::Accelerator::ScriptList;
    using ResultCode = Plugins::Accelerator::StartProxyResultCode;

    struct Options {
        // The ports that stand for 80 and 443 in hosts mode.
        std::uint16_t HostsHttpPort = 80;
        std::uint16_t HostsHttpsPort = 443;
        // The time of each traffic sample (the rates are measured between two calls).
        Clock Now = [] { return std::chrono::steady_clock::now(); };
        // Run once when the controller asks the process to end.
        std::function<void()> OnExit;
        // Run before each start with the decoded settings, e.g. to point the resolver at the
        // settings' DNS servers. The lines it answers go to the new start's log (each start
        // begins a new log stream, so lines written before it would be lost).
        std::function<std::vector<std::string>(const Plugins::Accelerator::ReverseProxySettings&)> OnSettings;
    };

    AcceleratorContract(AcceleratorService& service, Options options);

    // IReverseProxyService
    void Dispose() override;
    QCoro::Task<bool> ProxyRunning() override;
    QCoro::Task<ScriptList> Scripts() override;
    QCoro::Task<> SetScripts(ScriptList scripts) override;
    QCoro::Task<Plugins::Accelerator::StartProxyResult> StartProxyAsync(Bytes settings) override;
    void Exit() override;
    QCoro::Task<> StopProxyAsync() override;
    QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() override;
    QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() override;
    QCoro::Task<std::optional<Plugins::Accelerator::ProxyLogUpdate>> GetLogUpdateAsync(Common::Guid streamId,
                                                                                       std::int64_t offset) override;

    // ICertificateManager
    QCoro::Task<std::optional<Bytes>> PfxPassword() override;
    QCoro::Task<std::optional<std::string>> PfxFilePath() override;
    QCoro::Task<std::optional<std::string>> CerFilePath() override;
    QCoro::Task<std::optional<Bytes>> RootCertificatePackable() override;
    QCoro::Task<std::optional<std::string>> GetCerFilePathGeneratedWhenNoFileExists() override;
    void TrustRootCertificate() override;
    QCoro::Task<ResultCode> TrustRootCertificateWithResult() override;
    QCoro::Task<bool> SetupRootCertificate() override;
    QCoro::Task<ResultCode> SetupRootCertificateWithResult() override;
    QCoro::Task<bool> DeleteRootCertificate() override;
    QCoro::Task<ResultCode> DeleteRootCertificateWithResult() override;
    QCoro::Task<bool> IsRootCertificateInstalled() override;
    QCoro::Task<std::optional<bool>> IsRootCertificateInstalled2() override;
    QCoro::Task<std::optional<bool>> GenerateCertificate() override;
    QCoro::Task<std::optional<std::string>> GetCertificateInfo() override;

private:
    // Makes or renews the root for the last start's names; Ok or the failure's code.
    ResultCode EnsureRoot();
    ResultCode Trust();
    ResultCode Setup();

    AcceleratorService& service_;
    Options options_;
    std::mutex mutex_;
    ScriptList scripts_;
    std::optional<AcceleratorStartSettings> lastSettings_;
    bool exited_ = false;
    bool trustAfterStart_ = false;
};

} // namespace Veyra::Zentrix::Accelerator
