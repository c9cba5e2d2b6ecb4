// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/SteamPlatformSwitcher.h"

#include "plugins/game-account/SwitchTexts.h"

#include "steam-client/local/SteamLocalFiles.h"

namespace Veyra::Zentrix::Plugins::GameAccount {

SteamPlatformSwitcher::SteamPlatformSwitcher(Veyra::Zentrix::Client::ISteamService& steam, PersonaWriter writePersona,
                                             std::function<std::optional<QString>()> startParameter)
    : steam_(steam), writePersona_(std::move(writePersona)), startParameter_(std::move(startParameter))
{
}

SteamPlatformSwitcher::PersonaWriter
SteamPlatformSwitcher::LocalConfigPersonaWriter(std::function<std::string()> steamDir)
{
    return [steamDir = std::move(steamDir)](const std::string& accountNumber, std::int32_t state) {
        const auto folder = steamDir ? steamDir() : std::string();
        return !folder.empty() && Veyra::SteamClient::SetPersonaState(
                                      folder, accountNumber, static_cast<Veyra::SteamClient::PersonaState>(state));
    };
}

std::string SteamPlatformSwitcher::AccountNumber(std::uint64_t steamId64)
{
    return std::to_string(static_cast<std::uint32_t>(steamId64 & 0xFFFFFFFFu));
}

QCoro::Task<bool> SteamPlatformSwitcher::SwapToAccount(std::optional<SteamSwitchTarget> target,
                                                       std::function<bool()> stillValid)
{
    int idle = 0;
    if (!switching_.compare_exchange_strong(idle, 1)) {
        co_return false;
    }
    struct Reset {
        std::atomic<int>& flag;
        ~Reset() { flag.store(0); }
    } reset{switching_};
    QCoro::Task<bool> core = SwapCore(std::move(target), std::move(stillValid));
    const bool switched = co_await std::move(core);
    co_return switched;
}

QCoro::Task<bool> SteamPlatformSwitcher::SwapCore(std::optional<SteamSwitchTarget> target,
                                                  std::function<bool()> stillValid)
{
    message_.clear();
    if (stillValid && !stillValid()) {
        co_return false;
    }
    const QString program = steam_.SteamProgramPath();
    if (!co_await steam_.TryKillSteamProcess()) {
        message_ = EndProcessFailedText(QStringLiteral("Steam"));
        co_return false;
    }
    if (steam_.SteamProgramPath() != program) {
        message_ = QStringLiteral("The Steam program changed while Steam was ended");
        co_return false;
    }
    if (stillValid && !stillValid()) {
        co_return false;
    }
    const auto start = [this] { return steam_.StartSteam(startParameter_ ? startParameter_() : std::nullopt); };
    const bool toAccount = target.has_value() && !target->AccountName.isEmpty();
    // (No conditional expression of class type inside a coroutine: gcc 12 destroys its temporary
    // twice.)
    QString autoLoginUser;
    if (toAccount) {
        autoLoginUser = target->AccountName;
    }
    // Steam's account list and its auto-login user change together or not at all.
    Veyra::Zentrix::Client::SteamSignInChoice choice;
    if (toAccount) {
        choice.WantsOfflineMode = target->WantsOfflineMode;
        choice.SkipOfflineModeWarning = target->SkipOfflineModeWarning;
    }
    const QString failure = co_await steam_.SwitchCurrentAccountAsync(autoLoginUser, choice);
    if (!failure.isEmpty()) {
        message_ = failure;
        start(); // Steam was ended for the switch: it comes back with the account it had
        co_return false;
    }
    WritePersona(target, toAccount);
    if (!start()) {
        // Steam's files are switched: the account signs in at Steam's next start.
        message_ = StartProcessFailedText(QStringLiteral("Steam"));
        co_return false;
    }
    co_return true;
}

void SteamPlatformSwitcher::WritePersona(const std::optional<SteamSwitchTarget>& target, bool toAccount)
{
    // The account number is the unsigned low half of the SteamID64, so numbers at or above 2^31
    // name their own folder rather than a negative one.
    if (toAccount && target->PersonaState != -1 && writePersona_ &&
        !writePersona_(AccountNumber(target->SteamId64), target->PersonaState)) {
        message_ = QStringLiteral("The persona state could not be written");
    }
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
