// SPDX-License-Identifier: GPL-3.0-or-later
// The one translation between the records of the controller's remote contract and the
// accelerator service's own: the decoded start settings become AcceleratorStartSettings, the
// service's outcomes, counters and log pieces become the contract's results. Pure functions.
#pragma once

#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/ProxyLog.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"
#include "plugins/accelerator/web-acceleration/proxy/FlowCounters.h"

#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include <cstdint>

namespace Veyra::Zentrix::Accelerator {

// The ports that stand for 80 and 443 in hosts mode are the process's own choice (a socket the
// elevated helper handed over, or test ports), not the controller's: they are passed here.
AcceleratorStartSettings ToStartSettings(const Plugins::Accelerator::ReverseProxySettings& settings,
                                         std::uint16_t hostsHttpPort = 80, std::uint16_t hostsHttpsPort = 443);

Plugins::Accelerator::StartProxyResultCode ToResultCode(ProxyStartCode code);
Plugins::Accelerator::StartProxyResult ToStartProxyResult(const ProxyStartOutcome& outcome);
Plugins::Accelerator::FlowStatistics ToFlowStatistics(const FlowSnapshot& snapshot);
Plugins::Accelerator::ProxyLogUpdate ToProxyLogUpdate(const ProxyLogPiece& piece);

} // namespace Veyra::Zentrix::Accelerator
