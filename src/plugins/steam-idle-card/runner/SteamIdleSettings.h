// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling settings, stored as "Settings/SteamIdleSettings.json" in the plugin's data
// folder: the idle rule and the order of the games, the limits of multiple idling, the fast
// mode's switch time, the drop-check interval and the games left out of idling. The values are
// stored as given; the runner raises the switch time and the check interval to their minimums
// when it reads them.
#pragma once

#include "plugins/steam-idle-card/runner/IdleRunner.h"

#include "common/base/system/TimeSpan.h"
#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsEnumTraits.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

// The order of the idle-able games: as received, fewest or most cards remaining first, or the
// highest average card price first. The name is spelled so in the settings file.
enum class IdleSequentital : std::uint8_t { Default = 0, LeastCards = 1, Mostcards = 2, Mostvalue = 3 };

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard

namespace Veyra::Zentrix::Client {

template <>
struct SettingsEnumTraits<Plugins::SteamIdleCard::IdleRule> {
    using E = Plugins::SteamIdleCard::IdleRule;
    static constexpr std::string_view TypeName = "IdleRule";
    static constexpr std::array<SettingsEnumMember<E>, 4> Members{{
        {E::FastMode, "FastMode"},
        {E::OnlyOneGame, "OnlyOneGame"},
        {E::OneThenMany, "OneThenMany"},
        {E::ManyThenOne, "ManyThenOne"},
    }};
};

template <>
struct SettingsEnumTraits<Plugins::SteamIdleCard::IdleSequentital> {
    using E = Plugins::SteamIdleCard::IdleSequentital;
    static constexpr std::string_view TypeName = "IdleSequentital";
    static constexpr std::array<SettingsEnumMember<E>, 4> Members{{
        {E::Default, "Default"},
        {E::LeastCards, "LeastCards"},
        {E::Mostcards, "Mostcards"},
        {E::Mostvalue, "Mostvalue"},
    }};
};

} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Settings {

using IdleBlacklist = std::shared_ptr<Veyra::Zentrix::Client::OrderedMap<std::uint32_t, std::optional<QString>>>;

// clang-format off
#define VEYRA_STEAM_IDLE_SETTINGS(X)                                                                                  \
    /* Stored with the others; nothing reads it. */                                                                   \
    X(IdleTime, Veyra::Common::TimeSpan, Veyra::Common::TimeSpan(6 * Veyra::Common::TimeSpan::TicksPerMinute))        \
    X(IdleRule, Veyra::Zentrix::Plugins::SteamIdleCard::IdleRule, Veyra::Zentrix::Plugins::SteamIdleCard::IdleRule::FastMode) \
    X(IdleSequentital, Veyra::Zentrix::Plugins::SteamIdleCard::IdleSequentital,                                       \
      Veyra::Zentrix::Plugins::SteamIdleCard::IdleSequentital::Default)                                               \
    X(MaxIdleCount, std::int32_t, 30)                                                                                 \
    X(MinRunTime, double, 2.0)                                                                                        \
    X(SwitchTime, double, 5000.0)                                                                                     \
    X(RefreshBadgesTime, double, 6.0)                                                                                 \
    X(BlacklistAppList, IdleBlacklist, std::make_shared<IdleBlacklist::element_type>())
// clang-format on

struct SteamIdleSettings_ {
    static constexpr std::string_view Name = "SteamIdleSettings";
    static constexpr std::string_view TypeName = "SteamIdleSettings_";

    VEYRA_SETTINGS_MODEL(SteamIdleSettings_, VEYRA_STEAM_IDLE_SETTINGS)
};

class SteamIdleSettings
{
public:
    SteamIdleSettings() = delete;

    template <typename T>
    using Property = Veyra::Zentrix::Client::SettingsPropertyOf<T, SteamIdleSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_STEAM_IDLE_SETTINGS)

    // What the runner reads: the rule and the limits as they are now.
    static Veyra::Zentrix::Plugins::SteamIdleCard::IdleRunnerSettings RunnerSettings();
    // Whether the app is in the blacklist (its value, or the default when none is set).
    static bool IsBlacklistedApp(std::uint32_t appId);
    // Adds the app with its name when it is not in the blacklist, else removes it; saved.
    static void ToggleBlacklistedApp(std::uint32_t appId, const QString& name);

    // Tests only: drops the properties.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Settings

namespace Veyra::Zentrix::Client {
VEYRA_EXTERN_SETTINGS_STORE(Veyra::Zentrix::Settings::SteamIdleSettings_)
}

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Settings::SteamIdleSettings_);
