// SPDX-License-Identifier: GPL-3.0-or-later
// The stats schema from any bytes: the load either fails or gives a tree that the walk reads
// without failing, and achievements whose API names are unique.
#include "steam-client/bridge/StatsSchema.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    using namespace Veyra::SteamClient::Bridge;
    const auto root = LoadAsBinary(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!root)
        return 0;
    const auto* apps = AchievementSchema::GetChildren(&*root);
    if (apps == nullptr)
        std::abort();
    for (const auto& app : *apps) {
        const auto achievements = AchievementSchema::ReadAchievements(&app, 1, "english", "german");
        std::set<std::string> ids;
        for (const auto& achievement : achievements)
            if (achievement.Id.empty() || !ids.insert(achievement.Id).second)
                std::abort();
        static_cast<void>(AchievementSchema::ReadStats(&app, "english", "german"));
    }
    return 0;
}
