// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings/UISettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

namespace Veyra::Zentrix::Client {

namespace {

// The constant false sends both defaults below down their second branch: opacity 0.8 and
// AcrylicBlur.
bool IsWindows11OrLater()
{
    return false; // not a Windows system
}

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(UISettings_, VEYRA_UI_SETTINGS)
};

// The accessors and ResetForTesting share the one set behind this function. A reference from an
// accessor belongs to that set, so fetch it again after a reset.
Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

double IUISettings::DefaultWindowBackgroundOpacity()
{
    // A function-local static is initialised once, on the first call, even when threads race.
    static const double value = IsWindows11OrLater() ? 0.0 : 0.8;
    return value;
}

WindowBackgroundMaterial IUISettings::DefaultWindowBackgroundMaterial()
{
    static const WindowBackgroundMaterial value =
        IsWindows11OrLater() ? WindowBackgroundMaterial::Mica : WindowBackgroundMaterial::AcrylicBlur;
    return value;
}

QString IUISettings::DefaultWindowBackgroundCustomImagePath()
{
    // A "qrc:" URL into Qt's resources, not a path on disk.
    return QStringLiteral("qrc:/Veyra.Zentrix.Client.Desktop/UI/Assets/back.png");
}

// Expands to one accessor per key, so a new key needs no edit here. X(Fillet, bool, false) becomes
// UISettings::Fillet(), returning P().Fillet; the default falls into the unused "...".
#define VEYRA_UI_SETTINGS_ACCESSOR(Name, Type, ...)                                                                    \
    UISettings::Property<Type>& UISettings::Name()                                                                     \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_UI_SETTINGS(VEYRA_UI_SETTINGS_ACCESSOR)
#undef VEYRA_UI_SETTINGS_ACCESSOR

void UISettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

void UISettings_::KeepInRange(UISettings_& model)
{
    // Out of range means reset, not clamped: a stored 5 becomes 0.8, not 1.0. The text is the name
    // under which the load reports the reset.
    KeepSettingInRange(model, &UISettings_::WindowBackgroundOpacity, 0.0, 1.0, "WindowBackgroundOpacity");
    KeepSettingInRange(model, &UISettings_::WindowBackgroundCustomImageOpacity, 0.0, 1.0,
                       "WindowBackgroundCustomImageOpacity");
}

VEYRA_INSTANTIATE_SETTINGS_STORE(UISettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::UISettings_);
