// SPDX-License-Identifier: GPL-3.0-or-later
// What every completed sign-in does, by phone or through the browser: reload the signed-in user
// with the phone fields, close the sign-in window, say "Log in success" (or "Sign up success" for
// a new account) and start the shop-token refresh.
//
// Threads: the UI thread.
#pragma once

#ifndef Q_MOC_RUN
#include "common/core/toast/IToast.h"
#include "web-service/models/AccountRecords.h"
#endif

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client::Account {

struct SignInCompletion {
    std::function<QCoro::Task<void>()> ReloadUser;
    std::function<void()> RefreshShopToken;
    std::shared_ptr<Common::IToast> Toast;
};

QCoro::Task<void> CompleteSignInAsync(SignInCompletion completion,
                                      std::optional<WebService::LoginOrRegisterResponse> response,
                                      std::function<void(bool)> close);

} // namespace Veyra::Zentrix::Client::Account
