// SPDX-License-Identifier: GPL-3.0-or-later
// A prefix's registry file is written by Wine and by anything else the user runs: any bytes are
// refused with std::runtime_error or parsed into a file that serialises to its own text, and a
// value set in it reads back.
#include "plugins/game-account/WineRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::GameAccount;
    if (size > 64 * 1024)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto file = WineRegistryFile::Parse(text);
        (void)file.Get("Software\\Epic Games\\Unreal Engine\\Identifiers", "AccountId");
        const auto again = WineRegistryFile::Parse(file.Serialize());
        if (again.Serialize() != file.Serialize())
            std::abort();
        file.SetString("Software\\Fuzz", "Value", text.substr(0, 64));
        const auto value = WineRegistryFile::Parse(file.Serialize()).Get("Software\\Fuzz", "Value");
        if (!value)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
