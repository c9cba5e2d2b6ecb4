// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam settings: the Steam executable, the arguments with which the system starts Steam,
// starting Steam with the program and with which rights, the connect notification and what the
// computer does when watched downloads complete. Stored as "Settings/SteamSettings.json".
//
// Four switches edit the start arguments when they change: IsRunSteamMinimized "-silent",
// IsRunSteamNoCheckUpdate "-noverifyfiles", IsRunSteamChina "-steamchina", IsRunSteamVGUI
// "-vgui" (also when the change comes from an outside edit of the file; the stored switch states
// are not applied at start-up).
#pragma once

#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsEnumTraits.h"

#include <QString>

#include <array>
#include <cstdint>

#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Client {

// What the computer does when the watched Steam downloads complete.
enum class OSExitMode : std::uint8_t {
    Sleep = 0,
    Hibernate = 1,
    Shutdown = 2,
    Lock = 3,
    Logout = 4,
};

template <>
struct SettingsEnumTraits<OSExitMode> {
    using E = OSExitMode;
    static constexpr std::string_view TypeName = "OSExitMode";
    static constexpr std::array<SettingsEnumMember<E>, 5> Members{{
        {E::Sleep, "Sleep"},
        {E::Hibernate, "Hibernate"},
        {E::Shutdown, "Shutdown"},
        {E::Lock, "Lock"},
        {E::Logout, "Logout"},
    }};
};

// The keys of SteamSettings, in the order of the file.
// clang-format off
#define VEYRA_STEAM_SETTINGS(X)                                                                                       \
    X(SteamStratParameter, std::optional<QString>, std::nullopt)                                                      \
    X(SteamSkin, std::optional<QString>, std::nullopt)                                                                \
    /* At start-up the host sets the default to the detected Steam executable (SetDefault), so an   */                \
    /* unset key reads as that path while the file keeps null.                                      */                \
    X(SteamProgramPath, std::optional<QString>, std::nullopt)                                                         \
    X(IsAutoRunSteam, bool, false)                                                                                    \
    X(IsRunSteamMinimized, bool, false)                                                                               \
    X(IsRunSteamNoCheckUpdate, bool, false)                                                                           \
    X(IsRunSteamChina, bool, false)                                                                                   \
    X(IsRunSteamVGUI, bool, false)                                                                                    \
    X(IsEnableSteamLaunchNotification, bool, true)                                                                    \
    X(DownloadCompleteSystemEndMode, OSExitMode, OSExitMode::Sleep)                                                   \
    X(IsRunSteamAdministrator, bool, false)
// clang-format on

struct SteamSettings_ {
    static constexpr std::string_view Name = "SteamSettings";
    static constexpr std::string_view TypeName = "SteamSettings_";

    VEYRA_SETTINGS_MODEL(SteamSettings_, VEYRA_STEAM_SETTINGS)
};

class SteamSettings
{
public:
    SteamSettings() = delete;

    template <typename T>
    using Property = SettingsPropertyOf<T, SteamSettings_>;
    template <typename T>
    using Struct = SettingsStructProperty<T, SteamSettings_>;
    using Text = SettingsProperty<std::optional<QString>, SteamSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_STEAM_SETTINGS)

    // With enable set, appends a blank and the argument to SteamStratParameter (unset counts as
    // empty); otherwise removes every whole argument equal to it (arguments are separated by
    // blanks, a double-quoted part belongs to its argument, so "-silentX" or "\"-silent\"" stay)
    // and trims the ends. Saved through the property; nothing happens when the text stays the
    // same. Meant for the UI thread.
    static void SetRunSteamParameter(const QString& argument, bool enable);

    // The same edit on a text, for callers that hold one.
    static QString AddRunSteamParameter(const QString& parameters, const QString& argument);
    static QString RemoveRunSteamParameter(const QString& parameters, const QString& argument);

    // Called on every change of SteamProgramPath (the Steam connection service's notification
    // of a changed Steam path); installed by the host.
    static void SetSteamProgramPathChangedHandler(std::function<void()> handler);

    // Tests only: drops the properties and their handlers.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(SteamSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::SteamSettings_);
