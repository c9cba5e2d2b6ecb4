// SPDX-License-Identifier: GPL-3.0-or-later
// The journal is read back from a user-writable folder: any bytes decode or are refused, and
// what decodes encodes to a text that decodes to the same journal.
#include "common/core/window-tools/WindowToolsJournal.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Client::WindowTools;
    if (size > 64 * 1024)
        return 0;
    const auto first = DecodeJournal(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.Value)
        return 0;
    const std::string encoded = EncodeJournal(*first.Value);
    const auto second = DecodeJournal(encoded);
    if (!second.Value || EncodeJournal(*second.Value) != encoded)
        std::abort();
    return 0;
}
