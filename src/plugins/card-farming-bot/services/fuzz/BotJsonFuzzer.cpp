// SPDX-License-Identifier: GPL-3.0-or-later
// Bot configuration files and replies of the bot's interface: any input either fails with
// BotJsonException or gives records whose written form reads back to the same written form.
#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <class T>
void RoundTrip(std::string_view text)
{
    using ArchiSteamFarm::ArchiSteamFarmJson;
    std::optional<T> first;
    try {
        first = ArchiSteamFarmJson::Deserialize<T>(text);
    } catch (const ArchiSteamFarm::BotJsonException&) {
        return;
    }
    if (!first) {
        return;
    }
    const std::string written = ArchiSteamFarmJson::Serialize(*first);
    const std::optional<T> second = ArchiSteamFarmJson::Deserialize<T>(written);
    if (!second || ArchiSteamFarmJson::Serialize(*second) != written) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RoundTrip<ArchiSteamFarm::GlobalConfig>(text);
    RoundTrip<ArchiSteamFarm::BotConfig>(text);
    RoundTrip<ArchiSteamFarm::GenericResponseOf<ArchiSteamFarm::BotMap>>(text);
    RoundTrip<ArchiSteamFarm::GenericResponseOf<ArchiSteamFarm::VUZResponse>>(text);
    return 0;
}
