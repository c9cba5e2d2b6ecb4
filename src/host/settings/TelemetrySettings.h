// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry settings, stored as "Settings/TelemetrySettings.json": where usage records go
// (the analytics base address of the web service and the app secret, both supplied by the
// deployment; with either missing telemetry does not start) and the user's switch, shown on the
// settings page as "Settings_General_SendUsageStatistics". The secret is stored protected like
// the other secret settings; a clear value written by a deployment is read as it is and sealed
// at the next save.
#pragma once

#include "common/core/settings/SettingsDeclaration.h"

#include <QString>

#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Client {

// The keys of TelemetrySettings, in the order of the file.
// clang-format off
#define VEYRA_TELEMETRY_SETTINGS(X)                                                                                   \
    X(AnalyticsBaseAddress, std::optional<QString>, std::nullopt)                                                     \
    X(AppSecret, std::optional<QString>, std::nullopt, Secret)                                                        \
    X(SendUsageStatistics, bool, true)
// clang-format on

struct TelemetrySettings_ {
    static constexpr std::string_view Name = "TelemetrySettings";
    static constexpr std::string_view TypeName = "TelemetrySettings_";

    VEYRA_SETTINGS_MODEL(TelemetrySettings_, VEYRA_TELEMETRY_SETTINGS)
};

class TelemetrySettings
{
public:
    TelemetrySettings() = delete;

    // The localised label of the user's switch (a key of the host's texts).
    static constexpr const char* SendUsageStatisticsLabelKey = "Settings_General_SendUsageStatistics";

    template <typename T>
    using Property = SettingsPropertyOf<T, TelemetrySettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_TELEMETRY_SETTINGS)

    // Tests only: drops the properties.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(TelemetrySettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::TelemetrySettings_);
