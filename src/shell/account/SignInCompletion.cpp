// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/account/SignInCompletion.h"

#include "ui-kit/texts/Strings.h"

namespace Veyra::Zentrix::Client::Account {

QCoro::Task<void> CompleteSignInAsync(SignInCompletion completion,
                                      std::optional<WebService::LoginOrRegisterResponse> response,
                                      std::function<void(bool)> close)
{
    using Resources::Strings;
    if (completion.ReloadUser) {
        co_await completion.ReloadUser();
    }
    const QString message = Strings::Format(
        u"Success_", response && response->IsLoginOrRegister ? Strings::User_Login() : Strings::User_Register());
    if (close) {
        close(false);
    }
    if (completion.Toast) {
        completion.Toast->Show(Common::ToastIcon::Success, message);
    }
    if (completion.RefreshShopToken) {
        completion.RefreshShopToken();
    }
}

} // namespace Veyra::Zentrix::Client::Account
