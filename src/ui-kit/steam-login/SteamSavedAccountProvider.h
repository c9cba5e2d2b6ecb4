// SPDX-License-Identifier: GPL-3.0-or-later
// The saved Steam sign-ins that one feature offers to the sign-in control of another: the
// authenticator plugin registers its implementation in the service container, and features that
// sign in to Steam (card idling) look it up there to fill the control's saved-account list. The
// interface lives beside the control so that neither plugin depends on the other.
#pragma once

#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "common/core/common/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

class ISteamSavedAccountProvider
{
public:
    virtual ~ISteamSavedAccountProvider() = default;
    // May ask the user to unlock what holds the sessions; fails with a message for the user when
    // that is refused, and as cancelled when the token is.
    virtual QCoro::Task<std::vector<SteamSavedLoginAccount>>
    LoadAsync(Veyra::Common::CancellationToken cancellation) = 0;
};

} // namespace Veyra::Zentrix::UI::ViewModels
