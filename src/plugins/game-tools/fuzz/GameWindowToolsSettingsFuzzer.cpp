// SPDX-License-Identifier: GPL-3.0-or-later
// The window rules file lies in a user-writable folder: any bytes are refused with
// SettingsJsonException or read into rules that write and read back to the same text.
#include "plugins/game-tools/GameWindowToolsSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Client;
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::shared_ptr<GameWindowToolsSettings_> first;
    try {
        first = SettingsExtensions::ReadFromBytes<GameWindowToolsSettings_>(bytes);
    } catch (const SettingsJsonException&) {
        return 0;
    }
    if (!first)
        return 0;
    const QByteArray written = SettingsExtensions::SaveToBytes(*first, SettingsJsonMode::Comparison);
    const auto second = SettingsExtensions::ReadFromBytes<GameWindowToolsSettings_>(written);
    if (!second || SettingsExtensions::SaveToBytes(*second, SettingsJsonMode::Comparison) != written ||
        (first->Rules == nullptr) != (second->Rules == nullptr) || (first->Rules && *first->Rules != *second->Rules))
        std::abort();
    return 0;
}
