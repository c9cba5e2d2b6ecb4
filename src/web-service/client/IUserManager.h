// SPDX-License-Identifier: GPL-3.0-or-later
// The signed-in user of the web service as the client object reads and writes it: the current
// user record with its token pairs and the user's profile. The user store implements it; the
// client object and the request pipeline reach it only through this interface.
//
// Threads: every member may be called from any coroutine; implementations must not block.
// Failures of the store (an unreadable secure storage, a failed write) are raised from the task.
#pragma once

#include "common/base/primitives/JWTEntity.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/SessionRecords.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace Veyra::Zentrix::WebService {

class IUserManager
{
public:
    virtual ~IUserManager() = default;

    // The signed-in user, or nothing. With `copy` the caller gets its own record to change.
    virtual QCoro::Task<std::optional<CurrentUser>> GetCurrentUserAsync(bool copy = false) = 0;
    // Replaces the signed-in user (nothing signs out locally) and raises the store's change.
    virtual QCoro::Task<void> SetCurrentUserAsync(std::optional<CurrentUser> user) = 0;
    // The signed-in user's profile, or nothing.
    virtual QCoro::Task<std::optional<IdentityUserInfoDTO>> GetCurrentUserInfoAsync() = 0;
    // Keeps the profile; with `updateToDataBase` it is also written to the user table.
    virtual QCoro::Task<void> SetCurrentUserInfoAsync(std::optional<IdentityUserInfoDTO> info,
                                                      bool updateToDataBase) = 0;
    // The signed-in user's web-service token pair, or nothing.
    virtual QCoro::Task<std::optional<Common::JWTEntity>> GetAuthTokenAsync() = 0;
    // Forgets the signed-in user locally; always succeeds locally, whatever the service says.
    virtual QCoro::Task<void> SignOutAsync() = 0;
};

} // namespace Veyra::Zentrix::WebService
