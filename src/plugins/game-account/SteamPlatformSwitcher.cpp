// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-account/SteamPlatformSwitcher.h"

namespace Veyra::Zentrix::Plugins::GameAccount {

SteamPlatformSwitcher::SteamPlatformSwitcher(Veyra::Zentrix::Client::ISteamService& steam, PersonaWriter writePersona,
                                             std::function<std::optional<QString>()> startParameter)
    : steam_(steam), writePersona_(std::move(writePersona)), startParameter_(std::move(startParameter))
{
}

std::string SteamPlatformSwitcher::AccountNumber(std::uint64_t steamId64)
{
    return std::to_string(static_cast<std::uint32_t>(steamId64 & 0xFFFFFFFFu));
}

QCoro::Task<bool> SteamPlatformSwitcher::SwapToAccount(std::optional<SteamSwitchTarget> target)
{
    int idle = 0;
    if (!switching_.compare_exchange_strong(idle, 1)) {
        co_return false;
    }
    struct Reset {
        std::atomic<int>& flag;
        ~Reset() { flag.store(0); }
    } reset{switching_};
    co_return co_await SwapCore(std::move(target));
}

QCoro::Task<bool> SteamPlatformSwitcher::SwapCore(std::optional<SteamSwitchTarget> target)
{
    message_.clear();
    const QString program = steam_.SteamProgramPath();
    if (!co_await steam_.TryKillSteamProcess()) {
        message_ = QStringLiteral("Failed to finish Steam process");
        co_return false;
    }
    if (steam_.SteamProgramPath() != program) {
        message_ = QStringLiteral("The Steam program changed while Steam was ended");
        co_return false;
    }
    std::vector<Veyra::Zentrix::Client::SteamRememberedUser> users;
    if (!steam_.TryGetRememberUserList(users) || users.empty()) {
        message_ = QStringLiteral("Failed to retrieve Steam user information");
        steam_.StartSteam(startParameter_ ? startParameter_() : std::nullopt);
        co_return true;
    }
    const bool toAccount = target.has_value() && !target->AccountName.isEmpty();
    QString autoLoginUser;
    if (toAccount) {
        autoLoginUser = target->AccountName;
    }
    co_await steam_.SetSteamCurrentUserAsync(autoLoginUser);
    for (auto& user : users) {
        const bool chosen = toAccount && user.AccountName == target->AccountName;
        user.AutoLogin = chosen;
        user.MostRecent = chosen;
    }
    if (toAccount && target->PersonaState != -1 && writePersona_ &&
        !writePersona_(AccountNumber(target->SteamId64), target->PersonaState)) {
        message_ = QStringLiteral("The persona state could not be written");
    }
    steam_.UpdateLocalUserData(users);
    steam_.StartSteam(startParameter_ ? startParameter_() : std::nullopt);
    co_return true;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
