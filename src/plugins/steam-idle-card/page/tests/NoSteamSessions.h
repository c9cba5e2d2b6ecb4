// SPDX-License-Identifier: GPL-3.0-or-later
// A session service with only what the sign-in view model's constructor needs; no test signs in
// through it.
#pragma once

#include "steam-client/web/SteamSessionService.h"

namespace IdleCardTest {

class NoSessions final : public Veyra::SteamClient::ISteamSessionService
{
public:
    using SteamSession = Veyra::SteamClient::Models::SteamSession;
    bool AddOrSetSeesion(std::shared_ptr<SteamSession>) override { return true; }
    std::shared_ptr<SteamSession> RentSession(const std::string&) const override { return nullptr; }
    bool RemoveSession(const std::string&) override { return true; }
    QCoro::Task<bool> SaveSession(std::shared_ptr<SteamSession>) override { co_return true; }
    QCoro::Task<std::shared_ptr<SteamSession>> LoadSession() override { co_return std::shared_ptr<SteamSession>(); }
    QCoro::Task<bool> UnlockParental(std::string, std::string) override { co_return true; }
};

} // namespace IdleCardTest
