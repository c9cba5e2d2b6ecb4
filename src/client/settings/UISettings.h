// SPDX-License-Identifier: GPL-3.0-or-later
// The UI settings: theme and accent colour, language and font, window backdrop and background
// image, the saved placement of each window, the order of the main menu tabs, the start page,
// message-box prompts that the user switched off, and advertisements. Stored as
// "Settings/UISettings.json".
#pragma once

#include "settings/SettingsCollectionProperty.h"
#include "settings/SettingsCollections.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsProperty.h"
#include "settings/SizePosition.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Client {

// The two defaults that depend on the platform, decided once per process. The translucent
// Windows 11 backdrop (Mica, opacity 0) is not available here, so the other column applies:
// opacity 0.8 with AcrylicBlur.
class IUISettings {
public:
    IUISettings() = delete;
    static double DefaultWindowBackgroundOpacity();
    static WindowBackgroundMaterial DefaultWindowBackgroundMaterial();
    // The built-in background image: the desktop UI's embedded asset UI/Assets/back.png.
    static QString DefaultWindowBackgroundCustomImagePath();
};

struct UISettings_ {
    using WindowSizePositionMap = OrderedMap<QString, std::shared_ptr<SizePosition>>;

    static constexpr std::string_view Name = "UISettings";
    static constexpr std::string_view TypeName = "UISettings_";

    AppTheme Theme = AppTheme::FollowingSystem;
    std::optional<QString> ThemeAccent = QStringLiteral("#FF0078D7");
    bool UseSystemThemeAccent = true;
    std::optional<QString> Language;
    std::shared_ptr<OrderedSet<DontPromptType>> MessageBoxDontPrompts;
    bool IsShowAdvertisement = true;
    std::shared_ptr<WindowSizePositionMap> WindowSizePositions;
    std::optional<QString> FontName;
    std::int32_t GameListGridSize = 150;
    bool Fillet = false;
    double WindowBackgroundOpacity = IUISettings::DefaultWindowBackgroundOpacity();
    Client::WindowBackgroundMaterial WindowBackgroundMaterial = IUISettings::DefaultWindowBackgroundMaterial();
    bool WindowBackgroundDynamic = false;
    bool WindowBackgroundCustomImage = false;
    std::optional<QString> WindowBackgroundCustomImagePath = IUISettings::DefaultWindowBackgroundCustomImagePath();
    double WindowBackgroundCustomImageOpacity = 0.8;
    ImageStretchMode WindowBackgroundCustomImageStretch = ImageStretchMode::UniformToFill;
    // Insertion-ordered: the order of the main menu's tabs.
    std::shared_ptr<OrderedSet<QString>> SortMenuTabs;
    std::optional<QString> StartDefaultPageName;

    static constexpr auto Fields = std::make_tuple(
        Field("Theme", &UISettings_::Theme),
        Field("ThemeAccent", &UISettings_::ThemeAccent),
        Field("UseSystemThemeAccent", &UISettings_::UseSystemThemeAccent),
        Field("Language", &UISettings_::Language),
        Field("MessageBoxDontPrompts", &UISettings_::MessageBoxDontPrompts),
        Field("IsShowAdvertisement", &UISettings_::IsShowAdvertisement),
        Field("WindowSizePositions", &UISettings_::WindowSizePositions),
        Field("FontName", &UISettings_::FontName),
        Field("GameListGridSize", &UISettings_::GameListGridSize),
        Field("Fillet", &UISettings_::Fillet),
        Field("WindowBackgroundOpacity", &UISettings_::WindowBackgroundOpacity),
        Field("WindowBackgroundMaterial", &UISettings_::WindowBackgroundMaterial),
        Field("WindowBackgroundDynamic", &UISettings_::WindowBackgroundDynamic),
        Field("WindowBackgroundCustomImage", &UISettings_::WindowBackgroundCustomImage),
        Field("WindowBackgroundCustomImagePath", &UISettings_::WindowBackgroundCustomImagePath),
        Field("WindowBackgroundCustomImageOpacity", &UISettings_::WindowBackgroundCustomImageOpacity),
        Field("WindowBackgroundCustomImageStretch", &UISettings_::WindowBackgroundCustomImageStretch),
        Field("SortMenuTabs", &UISettings_::SortMenuTabs),
        Field("StartDefaultPageName", &UISettings_::StartDefaultPageName));
};

class UISettings {
public:
    UISettings() = delete;

    using WindowSizePositionMap = UISettings_::WindowSizePositionMap;
    template <typename T>
    using Struct = SettingsStructProperty<T, UISettings_>;
    template <typename T>
    using Reference = SettingsProperty<T, UISettings_>;

    static Struct<AppTheme>& Theme();
    static Reference<std::optional<QString>>& ThemeAccent();
    static Struct<bool>& UseSystemThemeAccent();
    static Reference<std::optional<QString>>& Language();
    static SettingsCollectionProperty<DontPromptType, OrderedSet<DontPromptType>, UISettings_>& MessageBoxDontPrompts();
    static Struct<bool>& IsShowAdvertisement();
    static SettingsDictionaryProperty<QString, std::shared_ptr<SizePosition>, WindowSizePositionMap, UISettings_>&
    WindowSizePositions();
    static Reference<std::optional<QString>>& FontName();
    static Struct<std::int32_t>& GameListGridSize();
    static Struct<bool>& Fillet();
    static Struct<double>& WindowBackgroundOpacity();
    static Struct<Client::WindowBackgroundMaterial>& WindowBackgroundMaterial();
    static Struct<bool>& WindowBackgroundDynamic();
    static Struct<bool>& WindowBackgroundCustomImage();
    static Reference<std::optional<QString>>& WindowBackgroundCustomImagePath();
    static Struct<double>& WindowBackgroundCustomImageOpacity();
    static Struct<ImageStretchMode>& WindowBackgroundCustomImageStretch();
    static SettingsCollectionProperty<QString, OrderedSet<QString>, UISettings_>& SortMenuTabs();
    static Reference<std::optional<QString>>& StartDefaultPageName();

    // Tests only: drops the properties so that the next use creates them again.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Client
