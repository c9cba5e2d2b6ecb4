// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractMapping.h"

namespace Veyra::Zentrix::Accelerator {

namespace Wire = Plugins::Accelerator;

namespace {

AcceleratorProject ToProject(const WebService::AccelerateProjectDTO& dto)
{
    AcceleratorProject project;
    project.MatchDomainNames = dto.MatchDomainNames.value_or(std::string());
    project.ForwardDomainNames = dto.ForwardDomainNames;
    project.Port = dto.Port;
    project.IgnoreSSLCertVerification = dto.IgnoreSSLCertVerification;
    project.FakeServerName = dto.FakeServerName;
    project.ProxyType = static_cast<ProjectProxyType>(dto.ProxyType);
    project.FakeUserAgent = dto.FakeUserAgent;
    if (dto.Items) {
        for (const WebService::AccelerateProjectDTO& item : *dto.Items) {
            project.Items.push_back(ToProject(item));
        }
    }
    return project;
}

} // namespace

AcceleratorStartSettings ToStartSettings(const Wire::ReverseProxySettings& settings, std::uint16_t hostsHttpPort,
                                         std::uint16_t hostsHttpsPort)
{
    AcceleratorStartSettings start;
    if (settings.ProxyDomains) {
        for (const WebService::AccelerateProjectDTO& project : *settings.ProxyDomains) {
            start.ProxyDomains.push_back(ToProject(project));
        }
    }
    start.IsEnableScript = settings.IsEnableScript;
    start.ProxyPort = settings.ProxyPort;
    start.ProxyIp = settings.ProxyIp;
    start.ProxyMode = static_cast<StartProxyMode>(settings.ProxyMode);
    start.Socks5ProxyEnable = settings.Socks5ProxyEnable;
    start.EnableHttpProxyToHttps = settings.EnableHttpProxyToHttps;
    start.Socks5ProxyPortId = settings.Socks5ProxyPortId;
    start.HostsHttpPort = hostsHttpPort;
    start.HostsHttpsPort = hostsHttpsPort;
    start.TwoLevelAgentEnable = settings.TwoLevelAgentEnable;
    start.TwoLevelAgentProxyType = static_cast<std::uint8_t>(settings.TwoLevelAgentProxyType);
    start.TwoLevelAgentIp = settings.TwoLevelAgentIp;
    start.TwoLevelAgentPortId = settings.TwoLevelAgentPortId;
    start.TwoLevelAgentUserName = settings.TwoLevelAgentUserName;
    start.TwoLevelAgentPassword = settings.TwoLevelAgentPassword;
    start.TwoLevelAgentBypass = settings.TwoLevelAgentBypass;
    start.TwoLevelAgentFromDesktop = settings.TwoLevelAgentFromDesktop;
    return start;
}

Wire::StartProxyResultCode ToResultCode(ProxyStartCode code)
{
    switch (code) {
    case ProxyStartCode::Ok:
        return Wire::StartProxyResultCode::Ok;
    case ProxyStartCode::GenerateCertificateFail:
        return Wire::StartProxyResultCode::GenerateCertificateFail;
    case ProxyStartCode::ListenerBindFailed:
        return Wire::StartProxyResultCode::ListenerBindFailed;
    case ProxyStartCode::TooManySites:
        return Wire::StartProxyResultCode::TooManySites;
    case ProxyStartCode::Exception:
        break;
    }
    return Wire::StartProxyResultCode::Exception;
}

Wire::StartProxyResult ToStartProxyResult(const ProxyStartOutcome& outcome)
{
    Wire::StartProxyResult result;
    result.Code = ToResultCode(outcome.Code);
    if (outcome.Code == ProxyStartCode::TooManySites) {
        // The counts the main process words in the person's language (the log has the sentence).
        result.Exception = std::to_string(outcome.Sites) + ' ' + std::to_string(outcome.SitesAtOnce);
    } else if (!outcome.Error.empty()) {
        result.Exception = outcome.Error;
    }
    return result;
}

Wire::FlowStatistics ToFlowStatistics(const FlowSnapshot& snapshot)
{
    return {snapshot.TotalRead, snapshot.TotalWrite, snapshot.ReadRate, snapshot.WriteRate};
}

Wire::ProxyLogUpdate ToProxyLogUpdate(const ProxyLogPiece& piece)
{
    Wire::ProxyLogUpdate update;
    update.StreamId = piece.StreamId;
    update.End = piece.End;
    update.Reset = piece.Reset;
    const auto* bytes = reinterpret_cast<const std::byte*>(piece.Utf8.data());
    update.Utf8.assign(bytes, bytes + piece.Utf8.size());
    return update;
}

} // namespace Veyra::Zentrix::Accelerator
