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

#include "settings/SettingsEnums.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsProperty.h"

#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

namespace Veyra::Zentrix::Client {

struct SteamSettings_ {
    static constexpr std::string_view Name = "SteamSettings";
    static constexpr std::string_view TypeName = "SteamSettings_";

    std::optional<QString> SteamStratParameter;
    std::optional<QString> SteamSkin;
    std::optional<QString> SteamProgramPath;
    bool IsAutoRunSteam = false;
    bool IsRunSteamMinimized = false;
    bool IsRunSteamNoCheckUpdate = false;
    bool IsRunSteamChina = false;
    bool IsRunSteamVGUI = false;
    bool IsEnableSteamLaunchNotification = true;
    OSExitMode DownloadCompleteSystemEndMode = OSExitMode::Sleep;
    bool IsRunSteamAdministrator = false;

    static constexpr auto Fields = std::make_tuple(
        Field("SteamStratParameter", &SteamSettings_::SteamStratParameter),
        Field("SteamSkin", &SteamSettings_::SteamSkin),
        Field("SteamProgramPath", &SteamSettings_::SteamProgramPath),
        Field("IsAutoRunSteam", &SteamSettings_::IsAutoRunSteam),
        Field("IsRunSteamMinimized", &SteamSettings_::IsRunSteamMinimized),
        Field("IsRunSteamNoCheckUpdate", &SteamSettings_::IsRunSteamNoCheckUpdate),
        Field("IsRunSteamChina", &SteamSettings_::IsRunSteamChina),
        Field("IsRunSteamVGUI", &SteamSettings_::IsRunSteamVGUI),
        Field("IsEnableSteamLaunchNotification", &SteamSettings_::IsEnableSteamLaunchNotification),
        Field("DownloadCompleteSystemEndMode", &SteamSettings_::DownloadCompleteSystemEndMode),
        Field("IsRunSteamAdministrator", &SteamSettings_::IsRunSteamAdministrator));
};

class SteamSettings {
public:
    SteamSettings() = delete;

    template <typename T>
    using Struct = SettingsStructProperty<T, SteamSettings_>;
    using Text = SettingsProperty<std::optional<QString>, SteamSettings_>;

    static Text& SteamStratParameter();
    static Text& SteamSkin();
    // At start-up the host sets the default to the detected Steam executable (SetDefault), so
    // an unset key reads as that path while the file keeps null.
    static Text& SteamProgramPath();
    static Struct<bool>& IsAutoRunSteam();
    static Struct<bool>& IsRunSteamMinimized();
    static Struct<bool>& IsRunSteamNoCheckUpdate();
    static Struct<bool>& IsRunSteamChina();
    static Struct<bool>& IsRunSteamVGUI();
    static Struct<bool>& IsEnableSteamLaunchNotification();
    static Struct<OSExitMode>& DownloadCompleteSystemEndMode();
    static Struct<bool>& IsRunSteamAdministrator();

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

} // namespace Veyra::Zentrix::Client
