// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop side of the external-account sign-in: starts the browser sign-in for a window,
// takes the callback's outcomes (and payloads from the "lmr://login/" URL or the manual dialog)
// and completes them on the UI thread - recording the sign-in, closing the window, the toasts -
// or, in binding mode, merges the newly linked account into the profile.
//
// Threads: the UI thread.
#pragma once

#ifndef Q_MOC_RUN
#include "shell/account/SignInCompletion.h"

#include "common/core/toast/IToast.h"
#include "web-service/client/ExternalSignInCallback.h"
#include "web-service/models/ApiRsp.h"
#endif

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client::Account {

class ThirdPartyLoginHelper final : public QObject
{
    Q_OBJECT

public:
    // A window that links an account; told when the link has been made.
    class IBindWindowViewModel
    {
    public:
        virtual ~IBindWindowViewModel() = default;
        virtual void OnAccountBound() = 0;
    };

    struct Options {
        // The callback's address, key and device identifiers (its OnOutcome is this helper's).
        WebService::ExternalSignInCallback::Options Callback;
        std::function<void(const QUrl&)> OpenBrowser;
        // Stores the signed-in profile and token pair (the client object's sign-in record).
        std::function<QCoro::Task<void>(WebService::LoginOrRegisterResponse)> RecordSignIn;
        SignInCompletion Completion;
        std::function<QCoro::Task<void>(WebService::ExternalLoginChannel, WebService::LoginOrRegisterResponse)>
            BindAccount;
        // The connection's display of a failed answer.
        std::function<void(const WebService::ApiRsp<>&)> ShowResponseError;
        // The single-line text dialog of "Log in manually"; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>()> PromptManualText;
        std::shared_ptr<Common::IToast> Toast;
    };

    explicit ThirdPartyLoginHelper(Options options, QObject* parent = nullptr);
    ~ThirdPartyLoginHelper() override;

    static ThirdPartyLoginHelper* Current();
    static void SetCurrent(ThirdPartyLoginHelper* helper);

    // Makes `window` (a window view model, which may also be an IBindWindowViewModel) the
    // current window and opens the page for the channel in the browser. A
    // failure to start (no address, unusable key, no listener) is shown as an error toast.
    QCoro::Task<void> StartAsync(QObject* window, WebService::ExternalLoginChannel channel, bool binding = false,
                                 std::optional<QByteArray> authorizationHeader = std::nullopt);
    // A payload from the single-instance pipe.
    void LoginForStr(const QString& text);
    QCoro::Task<void> ManualLoginAsync();
    void ManualLogin();

    WebService::ExternalSignInCallback& Callback() noexcept { return *callback_; }

private:
    QCoro::Task<void> HandleAsync(WebService::ExternalSignInCallback::Outcome outcome);
    void CloseWindow();

    Options options_;
    std::unique_ptr<WebService::ExternalSignInCallback> callback_;
    QPointer<QObject> window_;
};

} // namespace Veyra::Zentrix::Client::Account
