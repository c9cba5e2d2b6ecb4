// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/page/IdleSteamLoginPageViewModel.h"

#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "common/base/system/Exceptions.h"
#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::UI::ViewModels {

using Veyra::Zentrix::Plugins::PluginTexts;

// Wraps a shared sign-in view model for the idle page, taking ownership of it, relaying its QR
// image changes and hooking its callbacks. `login` must not be null, as it is dereferenced at
// once.
IdleSteamLoginPageViewModel::IdleSteamLoginPageViewModel(std::unique_ptr<SteamLoginViewModel> login,
                                                         std::function<void(const QString&)> showSuccess,
                                                         QObject* parent)
    : QObject(parent), login_(std::move(login)), showSuccess_(std::move(showSuccess))
{
    login_->SetRememberLogin(true);
    connect(login_.get(), &SteamLoginViewModel::QrCodeImageChanged, this,
            &IdleSteamLoginPageViewModel::QrImageSourceChanged);
    // A loader that is already set is kept; only an empty one gets this fallback.
    if (!login_->SavedAccountsLoader) {
        login_->SavedAccountsLoader =
            [](Common::CancellationToken) -> QCoro::Task<std::vector<SteamSavedLoginAccount>> {
            throw Veyra::Common::InvalidOperationException(
                PluginTexts::Get(u"L10nAuthIdle_Text034",
                                 u"The Authenticator plugin is unavailable. Enable it and read the authenticator "
                                 u"again, or use another login method.")
                    .toStdString());
            // Never reached, but it makes the lambda a coroutine, so the exception is held in the
            // task and surfaces when awaited, not at the call.
            co_return {};
        };
    }
    login_->LoginSucceeded = [this](std::shared_ptr<SteamLoginState>) -> QCoro::Task<> {
        if (showSuccess_) {
            showSuccess_(SuccessText());
        }
        // Closing comes last, after the success message; nothing of this object is used
        // afterwards.
        if (Close) {
            Close(false);
        }
        co_return;
    };
}

IdleSteamLoginPageViewModel::~IdleSteamLoginPageViewModel()
{
    // Runs while all members still exist; `login_` itself is freed after this body.
    login_->Dispose();
}

QObject* IdleSteamLoginPageViewModel::LoginObject() const
{
    return login_.get();
}

QString IdleSteamLoginPageViewModel::QrImageSource() const
{
    const QByteArray& png = login_->QrCodeImage();
    // Without an image the source is empty, not a data URL with no content.
    if (png.isEmpty()) {
        return {};
    }
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString IdleSteamLoginPageViewModel::SuccessText()
{
    // With both fallback texts this gives "Log in success".
    return PluginTexts::Get(u"Success_", u"{0} success")
        .replace(QStringLiteral("{0}"), PluginTexts::Get(u"User_Login", u"Log in"));
}

} // namespace Veyra::Zentrix::UI::ViewModels
