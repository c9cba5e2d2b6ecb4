// SPDX-License-Identifier: GPL-3.0-or-later
// Steam switching: Steam remembers its accounts itself, so a switch only decides which remembered
// account signs in next (auto-login user, the AutoLogin/MostRecent flags of "loginusers.vdf", the
// offline-mode choice, the persona state), ends Steam and starts it again. Ending, starting and the
// switch itself go through the Steam service, whose switch changes Steam's account list and its
// auto-login user together or not at all.
// One switch at a time: a second call while one runs answers false at once. The asynchronous
// steps resume on the awaiting thread.
#pragma once

#include "steam-client/service/ISteamService.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::GameAccount {

struct SteamSwitchTarget {
    QString AccountName;
    std::uint64_t SteamId64 = 0;
    // -1: leave the persona state as Steam has it.
    std::int32_t PersonaState = -1;
    bool WantsOfflineMode = false;
    bool SkipOfflineModeWarning = true;
};

class SteamPlatformSwitcher
{
public:
    // Writes a persona state for a 32-bit account number (decimal text); false when that failed.
    using PersonaWriter = std::function<bool(const std::string& accountNumber, std::int32_t state)>;

    SteamPlatformSwitcher(Veyra::Zentrix::Client::ISteamService& steam, PersonaWriter writePersona,
                          std::function<std::optional<QString>()> startParameter);

    // The persona writer over "userdata/<account number>/config/localconfig.vdf" of Steam's folder.
    static PersonaWriter LocalConfigPersonaWriter(std::function<std::string()> steamDir);

    // The 32-bit account number of a SteamID64 (its low 32 bits) as decimal text.
    static std::string AccountNumber(std::uint64_t steamId64);

    // Switches to `target`, or to no account (Steam shows its sign-in) when it is absent or has
    // no account name. False when another switch runs, when the Steam program changed while Steam
    // was ended, when Steam could not be ended, or when Steam's files could not be switched (then
    // neither changed, and Steam is started again all the same). A switch from the tray passes `stillValid`: it is
    // asked before Steam is ended and again after, and a false answer refuses the switch
    // without a message (the tray row went stale).
    QCoro::Task<bool> SwapToAccount(std::optional<SteamSwitchTarget> target, std::function<bool()> stillValid = {});

    // Clears the auto-login account and restarts Steam without one (Steam shows its sign-in).
    QCoro::Task<bool> NewUserLogin() { return SwapToAccount(std::nullopt); }

    // Steam remembers its accounts itself: nothing is saved here.
    static bool CurrnetUserAdd() { return false; }

    // The text of the last failure or warning ("" when none).
    const QString& LastMessage() const { return message_; }

private:
    QCoro::Task<bool> SwapCore(std::optional<SteamSwitchTarget> target, std::function<bool()> stillValid);
    void WritePersona(const std::optional<SteamSwitchTarget>& target, bool toAccount);

    Veyra::Zentrix::Client::ISteamService& steam_;
    PersonaWriter writePersona_;
    std::function<std::optional<QString>()> startParameter_;
    std::atomic<int> switching_{0};
    QString message_;
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
