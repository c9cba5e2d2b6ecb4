// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU rules file lies in a user-writable folder: any bytes are read or refused, every rule
// read is valid, and what was read writes to a text that reads back to the same settings.
#include "plugins/game-tools/cpu-tool/CpuSchedulingRule.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Services::GameTools;
    if (size > 64 * 1024)
        return 0;
    const auto first = ParseCpuSchedulingRules(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.Error.empty())
        return 0;
    if (first.Settings.Rules) {
        for (const CpuSchedulingRule& rule : *first.Settings.Rules) {
            if (!IsValidRule(rule))
                std::abort();
        }
    }
    const auto second = ParseCpuSchedulingRules(SerializeCpuSchedulingRules(first.Settings));
    if (!second.Error.empty() || !(second.Settings == first.Settings))
        std::abort();
    return 0;
}
