// SPDX-License-Identifier: GPL-3.0-or-later
// The library settings file lies in a user-writable folder: any bytes are refused with
// SettingsJsonException or read into a model that writes and reads back to the same text.
#include "plugins/game-list/services/GameLibrarySettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Client;
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::shared_ptr<GameLibrarySettings_> first;
    try {
        first = SettingsExtensions::ReadFromBytes<GameLibrarySettings_>(bytes);
    } catch (const SettingsJsonException&) {
        return 0;
    }
    if (!first)
        return 0;
    const QByteArray written = SettingsExtensions::SaveToBytes(*first, SettingsJsonMode::Comparison);
    const auto second = SettingsExtensions::ReadFromBytes<GameLibrarySettings_>(written);
    if (!second || SettingsExtensions::SaveToBytes(*second, SettingsJsonMode::Comparison) != written)
        std::abort();
    return 0;
}
