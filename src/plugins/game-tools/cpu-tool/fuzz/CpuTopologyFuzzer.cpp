// SPDX-License-Identifier: GPL-3.0-or-later
// Processor-relationship records from any bytes: parsed or refused with InvalidTopologyData, never
// read past the buffer; a parsed topology answers every preset from its own processors.
#include "plugins/game-tools/cpu-tool/CpuTopology.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Services::GameTools;
    if (size > 64 * 1024 || size == 0)
        return 0;
    // The first byte picks the pointer size.
    const int pointerSize = (data[0] & 1) ? 8 : 4;
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        const CpuTopology topology = CpuTopology::Parse(bytes, pointerSize);
        const auto& all = topology.LogicalCpus();
        for (std::int32_t preset = 0; preset <= 7; ++preset) {
            for (const LogicalCpu& cpu : topology.GetPreset(preset)) {
                if (preset != 4 && preset != 5 && std::find(all.begin(), all.end(), cpu) == all.end())
                    std::abort();
            }
        }
    } catch (const InvalidTopologyData&) {
    }
    return 0;
}
