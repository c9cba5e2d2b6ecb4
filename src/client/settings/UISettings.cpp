// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UISettings.h"

#include "settings/SettingsPropertySet.h"

namespace Veyra::Zentrix::Client {

namespace {

using U = UISettings_;

bool IsWindows11OrLater()
{
    return false; // not a Windows system
}

struct Properties {
    UISettings::Struct<AppTheme> Theme{AppTheme::FollowingSystem, true, QStringLiteral("Theme")};
    UISettings::Reference<std::optional<QString>> ThemeAccent{QStringLiteral("#FF0078D7"), true,
                                                              QStringLiteral("ThemeAccent")};
    UISettings::Struct<bool> UseSystemThemeAccent{true, true, QStringLiteral("UseSystemThemeAccent")};
    UISettings::Reference<std::optional<QString>> Language{std::nullopt, true, QStringLiteral("Language")};
    SettingsCollectionProperty<DontPromptType, OrderedSet<DontPromptType>, U> MessageBoxDontPrompts{
        nullptr, true, QStringLiteral("MessageBoxDontPrompts")};
    UISettings::Struct<bool> IsShowAdvertisement{true, true, QStringLiteral("IsShowAdvertisement")};
    SettingsDictionaryProperty<QString, std::shared_ptr<SizePosition>, UISettings::WindowSizePositionMap, U>
        WindowSizePositions{nullptr, true, QStringLiteral("WindowSizePositions")};
    UISettings::Reference<std::optional<QString>> FontName{std::nullopt, true, QStringLiteral("FontName")};
    UISettings::Struct<std::int32_t> GameListGridSize{150, true, QStringLiteral("GameListGridSize")};
    UISettings::Struct<bool> Fillet{false, true, QStringLiteral("Fillet")};
    UISettings::Struct<double> WindowBackgroundOpacity{IUISettings::DefaultWindowBackgroundOpacity(), true,
                                                       QStringLiteral("WindowBackgroundOpacity")};
    UISettings::Struct<Client::WindowBackgroundMaterial> WindowBackgroundMaterial{
        IUISettings::DefaultWindowBackgroundMaterial(), true, QStringLiteral("WindowBackgroundMaterial")};
    UISettings::Struct<bool> WindowBackgroundDynamic{false, true, QStringLiteral("WindowBackgroundDynamic")};
    UISettings::Struct<bool> WindowBackgroundCustomImage{false, true, QStringLiteral("WindowBackgroundCustomImage")};
    UISettings::Reference<std::optional<QString>> WindowBackgroundCustomImagePath{
        IUISettings::DefaultWindowBackgroundCustomImagePath(), true, QStringLiteral("WindowBackgroundCustomImagePath")};
    UISettings::Struct<double> WindowBackgroundCustomImageOpacity{0.8, true,
                                                                  QStringLiteral("WindowBackgroundCustomImageOpacity")};
    UISettings::Struct<ImageStretchMode> WindowBackgroundCustomImageStretch{
        ImageStretchMode::UniformToFill, true, QStringLiteral("WindowBackgroundCustomImageStretch")};
    SettingsCollectionProperty<QString, OrderedSet<QString>, U> SortMenuTabs{nullptr, true,
                                                                             QStringLiteral("SortMenuTabs")};
    UISettings::Reference<std::optional<QString>> StartDefaultPageName{std::nullopt, true,
                                                                       QStringLiteral("StartDefaultPageName")};
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

double IUISettings::DefaultWindowBackgroundOpacity()
{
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
    return QStringLiteral("qrc:/Veyra.Zentrix.Client.Desktop/UI/Assets/back.png");
}

UISettings::Struct<AppTheme>& UISettings::Theme() { return P().Theme; }
UISettings::Reference<std::optional<QString>>& UISettings::ThemeAccent() { return P().ThemeAccent; }
UISettings::Struct<bool>& UISettings::UseSystemThemeAccent() { return P().UseSystemThemeAccent; }
UISettings::Reference<std::optional<QString>>& UISettings::Language() { return P().Language; }
SettingsCollectionProperty<DontPromptType, OrderedSet<DontPromptType>, UISettings_>& UISettings::MessageBoxDontPrompts()
{
    return P().MessageBoxDontPrompts;
}
UISettings::Struct<bool>& UISettings::IsShowAdvertisement() { return P().IsShowAdvertisement; }
SettingsDictionaryProperty<QString, std::shared_ptr<SizePosition>, UISettings::WindowSizePositionMap, UISettings_>&
UISettings::WindowSizePositions()
{
    return P().WindowSizePositions;
}
UISettings::Reference<std::optional<QString>>& UISettings::FontName() { return P().FontName; }
UISettings::Struct<std::int32_t>& UISettings::GameListGridSize() { return P().GameListGridSize; }
UISettings::Struct<bool>& UISettings::Fillet() { return P().Fillet; }
UISettings::Struct<double>& UISettings::WindowBackgroundOpacity() { return P().WindowBackgroundOpacity; }
UISettings::Struct<WindowBackgroundMaterial>& UISettings::WindowBackgroundMaterial()
{
    return P().WindowBackgroundMaterial;
}
UISettings::Struct<bool>& UISettings::WindowBackgroundDynamic() { return P().WindowBackgroundDynamic; }
UISettings::Struct<bool>& UISettings::WindowBackgroundCustomImage() { return P().WindowBackgroundCustomImage; }
UISettings::Reference<std::optional<QString>>& UISettings::WindowBackgroundCustomImagePath()
{
    return P().WindowBackgroundCustomImagePath;
}
UISettings::Struct<double>& UISettings::WindowBackgroundCustomImageOpacity()
{
    return P().WindowBackgroundCustomImageOpacity;
}
UISettings::Struct<ImageStretchMode>& UISettings::WindowBackgroundCustomImageStretch()
{
    return P().WindowBackgroundCustomImageStretch;
}
SettingsCollectionProperty<QString, OrderedSet<QString>, UISettings_>& UISettings::SortMenuTabs()
{
    return P().SortMenuTabs;
}
UISettings::Reference<std::optional<QString>>& UISettings::StartDefaultPageName() { return P().StartDefaultPageName; }

void UISettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Client
