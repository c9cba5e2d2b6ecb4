// SPDX-License-Identifier: GPL-3.0-or-later
// Script versions on arbitrary text: the order is antisymmetric and reflexive.
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Splits the input at its first line feed into two versions and aborts when swapping them does not
// reverse the result, or when one differs from itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Veyra::Zentrix::Plugins::Accelerator::ScriptVersionComparer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string_view left = text.substr(0, split);
    // Without a line feed, left is the whole input and right is empty.
    const std::string_view right = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const int a = ScriptVersionComparer::Compare(left, right);
    const int b = ScriptVersionComparer::Compare(right, left);
    // Together the two tests leave only opposite signs or two zeros.
    if ((a > 0) != (b < 0) || (a == 0) != (b == 0))
        std::abort();
    if (ScriptVersionComparer::Compare(left, left) != 0)
        std::abort();
    (void)ScriptVersionComparer::FormatVersionDisplay(std::string(left));
    return 0;
}
