// SPDX-License-Identifier: GPL-3.0-or-later
// What the host calls of the local Steam integration: the remembered accounts of the Steam
// client, ending and starting Steam, and the detected Steam program. The Steam integration
// implements it and registers it in the container of processes that carry the Steam services.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

// A Steam account remembered on this computer.
struct SteamRememberedUser {
    QString AccountName;
    bool MostRecent = false;
    bool AutoLogin = false;

    friend bool operator==(const SteamRememberedUser&, const SteamRememberedUser&) = default;
};

// How the account a switch chooses signs in; an absent value stays as Steam has it.
struct SteamSignInChoice {
    std::optional<bool> WantsOfflineMode;
    std::optional<bool> SkipOfflineModeWarning;
};

class ISteamService
{
public:
    virtual ~ISteamService() = default;

    // The remembered users; false when Steam's file could not be read.
    virtual bool TryGetRememberUserList(std::vector<SteamRememberedUser>& users) = 0;
    // The path of that file (Steam's config/loginusers.vdf); empty when Steam was not found.
    virtual QString RememberedUsersFile() const { return {}; }
    // Ends the Steam processes; false when that failed.
    virtual QCoro::Task<bool> TryKillSteamProcess() = 0;
    // Writes the remembered users back to Steam's file.
    virtual void UpdateLocalUserData(const std::vector<SteamRememberedUser>& users) = 0;
    // Makes the account Steam's auto-login user.
    virtual QCoro::Task<> SetSteamCurrentUserAsync(QString accountName) = 0;
    // Makes the remembered account the one Steam signs in with, in one step: Steam's account
    // list and its auto-login user both change, or neither does. No account (the empty name)
    // leaves nobody to sign in by itself, so Steam shows its sign-in. The empty text when done,
    // else why not (for the user). Steam must not be running.
    virtual QCoro::Task<QString> SwitchCurrentAccountAsync(QString accountName, SteamSignInChoice choice = {})
    {
        static_cast<void>(accountName);
        static_cast<void>(choice);
        co_return QStringLiteral("This Steam integration cannot switch the account.");
    }
    // Starts Steam with the start parameters (the Steam setting as the user wrote it; the
    // service splits it into arguments). False when Steam was to be started and could not be
    // (its program, or flatpak for Steam from Flathub, did not run); where no Steam program is
    // found nothing is started, and that is no failure.
    virtual bool StartSteam(const std::optional<QString>& arguments) = 0;
    // The detected path of the Steam executable; empty when none was found.
    virtual QString SteamProgramPath() const = 0;
};

} // namespace Veyra::Zentrix::Client
