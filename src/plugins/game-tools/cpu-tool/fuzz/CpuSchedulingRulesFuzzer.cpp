// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU rules file lies in a user-writable folder: any bytes are read or refused, every rule
// read is valid, and what was read writes to a text that reads back to the same settings.
#include "plugins/game-tools/cpu-tool/CpuSchedulingRule.h"

#include <cstdint>
#include <cstdlib>
#include <string>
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
    // Rules are written in no more room than they were read in (the root's two members aside),
    // so that a file that was read can always be written with rules removed.
    const std::string written = SerializeCpuSchedulingRules(first.Settings);
    if (written.size() > size + 32)
        std::abort();
    const auto second = ParseCpuSchedulingRules(written);
    if (!second.Error.empty() || !(second.Settings == first.Settings))
        std::abort();
    return 0;
}
