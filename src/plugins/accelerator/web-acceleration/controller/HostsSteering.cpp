// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/HostsSteering.h"

#include "common/base/hosts-file/HostsFile.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool CoveredByProject(const WebService::AccelerateProjectDTO& project, const std::string& host)
{
    const std::string lowered = Lower(host);
    for (const std::string& domain : project.DomainNamesArray()) {
        if (Veyra::Zentrix::Accelerator::DomainMatches(Lower(domain), lowered)) {
            return true;
        }
    }
    return false;
}

} // namespace

HostsSteeringPlan BuildHostsSteeringPlan(const std::vector<WebService::AccelerateProjectDTO>& projects,
                                         const QString& address, const QString& extraHost)
{
    namespace HostsFile = Veyra::Zentrix::Client::HostsFile;
    HostsSteeringPlan plan;
    for (const WebService::AccelerateProjectDTO& project : projects) {
        for (const std::string& entry : project.ListeningDomainNamesArray()) {
            std::string host = entry;
            std::string target = address.toStdString();
            if (entry.find(' ') != std::string::npos) {
                const std::size_t space = entry.find(' ');
                target = entry.substr(0, space);
                host = entry.substr(space + 1);
            }
            const bool valid = HostsFile::IsValidAddress(target) && HostsFile::IsValidDomain(host) &&
                               host.find('.') != std::string::npos && CoveredByProject(project, host);
            if (!valid) {
                plan.Refused.push_back(QString::fromStdString(project.Name.value_or(std::string())) +
                                       QStringLiteral(": ") + QString::fromStdString(entry));
                continue;
            }
            plan.DomainToAddress.try_emplace(QString::fromStdString(host), QString::fromStdString(target));
        }
    }
    if (!extraHost.isEmpty()) {
        plan.DomainToAddress.try_emplace(extraHost, address);
    }
    return plan;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
