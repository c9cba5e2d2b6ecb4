// SPDX-License-Identifier: GPL-3.0-or-later
// The window rules file lies in a user-writable folder: any bytes decode or are refused, and what
// decodes encodes to a text that decodes to the same rules.
#include "window-tools/GameWindowToolsSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Settings;
    if (size > 64 * 1024)
        return 0;
    const auto first = DecodeGameWindowToolsSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.Ok)
        return 0;
    auto rules = first.Rules;
    // A priority number that is not a member is written as "Unchanged": compare after that step.
    if (rules)
        for (auto& r : *rules)
            r.BackgroundPriority = Veyra::Zentrix::Models::NormalizedPriority(r.BackgroundPriority);
    const auto encoded = EncodeGameWindowToolsSettings(rules);
    const auto second = DecodeGameWindowToolsSettings(encoded);
    if (!second.Ok || second.Rules != rules)
        std::abort();
    return 0;
}
