// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerations that the host's settings store, with their member names (SettingsEnumTraits).
#pragma once

#include "common/core/settings/SettingsEnumTraits.h"

#include "common/base/system/PlatformEnums.h"
#include "ui-kit/view-models/DontPrompt.h"
#include "web-service/models/UpdateChannelType.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace Veyra::Zentrix::Client {

// Client platforms, one bit each: shared with the web-service records.
using Veyra::Common::Platform;

// ---- GeneralSettings ----

// Preferred download source of update packages: the web service's own enumeration.
using Veyra::Zentrix::WebService::UpdateChannelType;

// Text encoding of the hosts file.
enum class EncodingType : std::uint8_t {
    Auto = 0,
    ANSICodePage = 1,
    UTF8 = 2,
    UTF8WithBOM = 3,
};

// Proxy of the program's own HTTP requests.
enum class AppWebProxyMode : std::uint8_t {
    FollowSystem = 0,
    NoProxy = 1,
    Custom = 2,
};

// The built-in programs that open text files.
enum class TextReaderProvider : std::int32_t {
    Notepad = 0,
    VSCode = 1,
};

// ---- UISettings ----

enum class AppTheme : std::uint8_t {
    FollowingSystem = 0,
    Light = 1,
    Dark = 2,
    HighContrast = 3,
    Custom = 4,
};

// Backdrop effect of the windows (there is no member 4).
enum class WindowBackgroundMaterial : std::uint8_t {
    None = 0,
    Transparent = 1,
    Blur = 2,
    AcrylicBlur = 3,
    Mica = 5,
};

// How the custom background image is fitted to its area.
enum class ImageStretchMode : std::uint8_t {
    None = 0,
    Fill = 1,
    Uniform = 2,
    UniformToFill = 3,
};

// ---- member tables ----

template <>
struct SettingsEnumTraits<UpdateChannelType> {
    using E = UpdateChannelType;
    static constexpr std::string_view TypeName = "UpdateChannelType";
    static constexpr std::array<SettingsEnumMember<E>, 9> Members{{
        {E::Auto, "Auto"},
        {E::GitHub, "GitHub"},
        {E::Gitee, "Gitee"},
        {E::TencentCloudCDN, "TencentCloudCDN"},
        {E::AlibabaCloudCDN, "AlibabaCloudCDN"},
        {E::AzureChinaCDN, "AzureChinaCDN"},
        {E::AzureGlobalCDN, "AzureGlobalCDN"},
        {E::UCloudCDN, "UCloudCDN"},
        {E::Official, "Official"},
    }};
};

template <>
struct SettingsEnumTraits<EncodingType> {
    using E = EncodingType;
    static constexpr std::string_view TypeName = "EncodingType";
    static constexpr std::array<SettingsEnumMember<E>, 4> Members{{
        {E::Auto, "Auto"},
        {E::ANSICodePage, "ANSICodePage"},
        {E::UTF8, "UTF8"},
        {E::UTF8WithBOM, "UTF8WithBOM"},
    }};
};

template <>
struct SettingsEnumTraits<AppWebProxyMode> {
    using E = AppWebProxyMode;
    static constexpr std::string_view TypeName = "AppWebProxyMode";
    static constexpr std::array<SettingsEnumMember<E>, 3> Members{{
        {E::FollowSystem, "FollowSystem"},
        {E::NoProxy, "NoProxy"},
        {E::Custom, "Custom"},
    }};
};

template <>
struct SettingsEnumTraits<TextReaderProvider> {
    using E = TextReaderProvider;
    static constexpr std::string_view TypeName = "TextReaderProvider";
    static constexpr std::array<SettingsEnumMember<E>, 2> Members{{
        {E::Notepad, "Notepad"},
        {E::VSCode, "VSCode"},
    }};
};

template <>
struct SettingsEnumTraits<Platform> {
    using E = Platform;
    static constexpr std::string_view TypeName = "Platform";
    static constexpr std::array<SettingsEnumMember<E>, 7> Members{{
        {E::Unknown, "Unknown"},
        {E::Windows, "Windows"},
        {E::Linux, "Linux"},
        {E::Android, "Android"},
        {E::Apple, "Apple"},
        {E::UWP, "UWP"},
        {E::WinUI, "WinUI"},
    }};
};

template <>
struct SettingsEnumTraits<AppTheme> {
    using E = AppTheme;
    static constexpr std::string_view TypeName = "AppTheme";
    static constexpr std::array<SettingsEnumMember<E>, 5> Members{{
        {E::FollowingSystem, "FollowingSystem"},
        {E::Light, "Light"},
        {E::Dark, "Dark"},
        {E::HighContrast, "HighContrast"},
        {E::Custom, "Custom"},
    }};
};

template <>
struct SettingsEnumTraits<WindowBackgroundMaterial> {
    using E = WindowBackgroundMaterial;
    static constexpr std::string_view TypeName = "WindowBackgroundMaterial";
    static constexpr std::array<SettingsEnumMember<E>, 5> Members{{
        {E::None, "None"},
        {E::Transparent, "Transparent"},
        {E::Blur, "Blur"},
        {E::AcrylicBlur, "AcrylicBlur"},
        {E::Mica, "Mica"},
    }};
    // No member has 4; a file that holds it keeps it and gets it back as the number.
    static constexpr std::array<E, 1> Kept{static_cast<E>(4)};
};

template <>
struct SettingsEnumTraits<ImageStretchMode> {
    using E = ImageStretchMode;
    static constexpr std::string_view TypeName = "ImageStretchMode";
    static constexpr std::array<SettingsEnumMember<E>, 4> Members{{
        {E::None, "None"},
        {E::Fill, "Fill"},
        {E::Uniform, "Uniform"},
        {E::UniformToFill, "UniformToFill"},
    }};
};

template <>
struct SettingsEnumTraits<DontPromptType> {
    using E = DontPromptType;
    static constexpr std::string_view TypeName = "DontPromptType";
    static constexpr std::array<SettingsEnumMember<E>, 6> Members{{
        {E::Undefined, "Undefined"},
        {E::UnLockAchievement, "UnLockAchievement"},
        {E::Donate, "Donate"},
        {E::ResetHostsFile, "ResetHostsFile"},
        {E::SaveEditAppInfo, "SaveEditAppInfo"},
        {E::AndroidCertificateTrustTip, "AndroidCertificateTrustTip"},
    }};
};

} // namespace Veyra::Zentrix::Client
