// SPDX-License-Identifier: GPL-3.0-or-later
// The UI settings: theme and accent colour, language and font, window backdrop and background
// image, the saved placement of each window, the order of the main menu tabs, the start page,
// message-box prompts that the user switched off, and advertisements. Stored as
// "Settings/UISettings.json".
#pragma once

#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsDeclaration.h"
#include "host/settings/SettingsEnums.h"
#include "host/settings/SizePosition.h"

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
class IUISettings
{
public:
    IUISettings() = delete;
    static double DefaultWindowBackgroundOpacity();
    static WindowBackgroundMaterial DefaultWindowBackgroundMaterial();
    // The built-in background image: the desktop UI's embedded asset UI/Assets/back.png.
    static QString DefaultWindowBackgroundCustomImagePath();
};

// The keys of UISettings, in the order of the file.
// clang-format off
#define VEYRA_UI_SETTINGS(X)                                                                                          \
    X(Theme, AppTheme, AppTheme::FollowingSystem)                                                                     \
    X(ThemeAccent, std::optional<QString>, QStringLiteral("#FF0078D7"))                                               \
    X(UseSystemThemeAccent, bool, true)                                                                               \
    X(Language, std::optional<QString>, std::nullopt)                                                                 \
    X(MessageBoxDontPrompts, std::shared_ptr<OrderedSet<DontPromptType>>, nullptr)                                    \
    X(IsShowAdvertisement, bool, true)                                                                                \
    X(WindowSizePositions, std::shared_ptr<UISettings_::WindowSizePositionMap>, nullptr)                             \
    X(FontName, std::optional<QString>, std::nullopt)                                                                 \
    X(GameListGridSize, std::int32_t, 150)                                                                            \
    X(Fillet, bool, false)                                                                                            \
    X(WindowBackgroundOpacity, double, IUISettings::DefaultWindowBackgroundOpacity())                                 \
    X(WindowBackgroundMaterial, Client::WindowBackgroundMaterial, IUISettings::DefaultWindowBackgroundMaterial())     \
    X(WindowBackgroundDynamic, bool, false)                                                                           \
    X(WindowBackgroundCustomImage, bool, false)                                                                       \
    X(WindowBackgroundCustomImagePath, std::optional<QString>, IUISettings::DefaultWindowBackgroundCustomImagePath()) \
    X(WindowBackgroundCustomImageOpacity, double, 0.8)                                                                \
    X(WindowBackgroundCustomImageStretch, ImageStretchMode, ImageStretchMode::UniformToFill)                          \
    /* Insertion-ordered: the order of the main menu's tabs. */                                                       \
    X(SortMenuTabs, std::shared_ptr<OrderedSet<QString>>, nullptr)                                                    \
    X(StartDefaultPageName, std::optional<QString>, std::nullopt)
// clang-format on

struct UISettings_ {
    using WindowSizePositionMap = OrderedMap<QString, std::shared_ptr<SizePosition>>;

    static constexpr std::string_view Name = "UISettings";
    static constexpr std::string_view TypeName = "UISettings_";

    VEYRA_SETTINGS_MODEL(UISettings_, VEYRA_UI_SETTINGS)

    // The opacities lie between 0 and 1; a file's value outside that goes back to its default.
    static void KeepInRange(UISettings_& model);
};

class UISettings
{
public:
    UISettings() = delete;

    using WindowSizePositionMap = UISettings_::WindowSizePositionMap;
    template <typename T>
    using Property = SettingsPropertyOf<T, UISettings_>;
    template <typename T>
    using Struct = SettingsStructProperty<T, UISettings_>;
    template <typename T>
    using Reference = SettingsProperty<T, UISettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_UI_SETTINGS)

    // Tests only: drops the properties so that the next use creates them again.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(UISettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::UISettings_);
