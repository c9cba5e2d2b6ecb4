// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DnsAnalysis.h"

#include "common/base/system/Ascii.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

std::string IDnsAnalysisService::NormalizeLegacyDohEndpoint(std::string_view endpoint)
{
    constexpr std::string_view oldWord = "resolve";
    for (const std::string_view legacy : LegacyDohEndpoints) {
        if (Common::Ascii::EqualsIgnoreCase(endpoint, legacy)) {
            std::string result(endpoint.substr(0, endpoint.size() - oldWord.size()));
            result += "dns-query";
            return result;
        }
    }
    return std::string(endpoint);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
