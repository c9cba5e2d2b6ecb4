// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings/TelemetrySettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(TelemetrySettings_, VEYRA_TELEMETRY_SETTINGS)
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

#define VEYRA_TELEMETRY_SETTINGS_ACCESSOR(Name, Type, ...)                                                             \
    TelemetrySettings::Property<Type>& TelemetrySettings::Name()                                                       \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_TELEMETRY_SETTINGS(VEYRA_TELEMETRY_SETTINGS_ACCESSOR)
#undef VEYRA_TELEMETRY_SETTINGS_ACCESSOR

void TelemetrySettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(TelemetrySettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::TelemetrySettings_);
