// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files are read from disk, where anyone with the user's rights may have changed them:
// any bytes must either be rejected with SettingsJsonException or read into a model that
// writes and reads back to the same settings.
#include "common/core/settings/ISettings.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace Veyra::Zentrix::Client;

template <typename T>
void RoundTrip(const QByteArray& bytes)
{
    std::shared_ptr<T> first;
    try {
        first = SettingsExtensions::ReadFromBytes<T>(bytes);
    } catch (const SettingsJsonException&) {
        return;
    }
    if (!first) {
        return;
    }
    // Doubles that JSON cannot hold cannot come out of a file.
    const QByteArray written = SettingsExtensions::SaveToBytes(*first, SettingsJsonMode::Comparison);
    const auto second = SettingsExtensions::ReadFromBytes<T>(written);
    if (!second || SettingsExtensions::SaveToBytes(*second, SettingsJsonMode::Comparison) != written) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RoundTrip<GeneralSettings_>(bytes);
    RoundTrip<UISettings_>(bytes);
    RoundTrip<SteamSettings_>(bytes);
    return 0;
}
