// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in window: fast login through an external account (screen 0), the phone number with
// an SMS code (screen 1) and the wait for the browser (screen 2). One request signs in or signs
// up; the web service creates the account for a new number.
//
// The "send code" button runs a 60-second countdown ("Get (59)" ... "Get (1)", then "Send SMS
// code" again) that starts when the number passes the phone rule, before the code is sent, and
// stops at once when the send fails. A number that fails the rule is refused here (1014) without
// a request, and the focus goes back to the number.
//
// Threads: the UI thread; the countdown runs on a timer of that thread.
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#ifndef Q_MOC_RUN
#include "shell/account/ExternalLoginChannelViewModel.h"
#include "shell/account/SignInCompletion.h"

#include "common/core/toast/IToast.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"
#endif

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client::Account {

class LoginOrRegisterWindowViewModel final : public QObject, public WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString displayName READ DisplayName CONSTANT)
    Q_PROPERTY(QString title READ WindowTitle CONSTANT)
    Q_PROPERTY(int loginState READ LoginState WRITE SetLoginState NOTIFY LoginStateChanged)
    Q_PROPERTY(QString currentSelectChannel READ CurrentSelectChannel NOTIFY CurrentSelectChannelChanged)
    Q_PROPERTY(QString phoneNumber READ PhoneNumber WRITE SetPhoneNumber NOTIFY PhoneNumberChanged)
    Q_PROPERTY(QString smsCode READ SmsCode WRITE SetSmsCode NOTIFY SmsCodeChanged)
    Q_PROPERTY(int timeLimit READ TimeLimit NOTIFY TimeLimitChanged)
    Q_PROPERTY(bool isUnTimeLimit READ IsUnTimeLimit NOTIFY TimeLimitChanged)
    Q_PROPERTY(QString btnSendSmsCodeText READ BtnSendSmsCodeText NOTIFY TimeLimitChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY IsLoadingChanged)
    Q_PROPERTY(QVariantList externalLoginChannels READ ExternalLoginChannelsForView CONSTANT)

public:
    static constexpr const char* Agreement = "Agreement";
    static constexpr const char* Privacy = "Privacy";
    // The countdown's "no countdown" value.
    static constexpr int NoCountdown = 60;

    struct Options {
        std::function<QCoro::Task<WebService::ApiRsp<>>(WebService::SendSmsRequest)> SendSms;
        std::function<QCoro::Task<WebService::ApiRsp<WebService::LoginOrRegisterResponse>>(
            WebService::LoginOrRegisterRequest)>
            LoginOrRegister;
        // Starts the browser sign-in for a channel (the helper records this window as current).
        std::function<QCoro::Task<void>(LoginOrRegisterWindowViewModel&, WebService::ExternalLoginChannel)>
            StartExternal;
        std::function<void()> ManualLogin;
        // What a completed sign-in does besides closing this window (its toast included).
        SignInCompletion Completion;
        std::function<void(const QUrl&)> OpenBrowser;
        // The maker's web site, for the agreement and the privacy policy, and the settings file
        // where its address is set (named when there is none).
        QUrl OfficialSite;
        QString SiteSettingsFile;
        // Whether a user is signed in now (the page closes the window again when one is).
        std::function<bool()> IsSignedIn;
        // Errors of the window's own checks.
        std::shared_ptr<Common::IToast> Toast;
    };

    explicit LoginOrRegisterWindowViewModel(Options options, QObject* parent = nullptr);
    ~LoginOrRegisterWindowViewModel() override;

    QString DisplayName() const;
    QString WindowTitle() const { return Title(); }
    int LoginState() const noexcept { return loginState_; }
    void SetLoginState(int state);
    const QString& CurrentSelectChannel() const noexcept { return currentSelectChannel_; }
    const QString& PhoneNumber() const noexcept { return phoneNumber_; }
    void SetPhoneNumber(const QString& value);
    const QString& SmsCode() const noexcept { return smsCode_; }
    void SetSmsCode(const QString& value);
    int TimeLimit() const noexcept { return timeLimit_; }
    bool IsUnTimeLimit() const noexcept { return timeLimit_ != NoCountdown; }
    const QString& BtnSendSmsCodeText() const noexcept { return btnSendSmsCodeText_; }
    bool IsLoading() const noexcept { return isLoading_; }
    const std::vector<ExternalLoginChannelViewModel>& ExternalLoginChannels() const noexcept { return channels_; }
    QVariantList ExternalLoginChannelsForView() const;

    // Moves the keyboard focus; set by the page while it is shown.
    std::function<void()> TbPhoneNumberFocus;
    std::function<void()> TbSmsCodeFocus;

    // QQ, Steam, Xbox: the fast-login channels that have a button.
    static std::vector<ExternalLoginChannelViewModel> GetFastLoginChannels();

    QCoro::Task<void> ChooseChannelAsync(QString id);
    QCoro::Task<WebService::ApiRsp<>> SendSmsAsync();
    QCoro::Task<void> SubmitAsync();
    // After a sign-in: reload the user, close, say so, refresh the shop token.
    QCoro::Task<void> SuccessAsync(std::optional<WebService::LoginOrRegisterResponse> response);
    void OpenHyperlink_(const QString& text);
    void ChangeLoginState(int state) { SetLoginState(state); }

    // The countdown: starts (restarting a running one), and is cancelled by a failed send, a new
    // countdown or the window's end.
    // Counts down from `seconds` (at most NoCountdown - 1).
    void StartSendSmsTimer(int seconds = NoCountdown - 1);
    void CancelSendSmsTimer();
    // One second of the countdown passes (the timer's tick).
    void TickSendSmsTimerForTesting() { Tick(); }
    bool IsCountdownRunningForTesting() const { return countdown_.isActive(); }

    // The page was loaded: back to the fast-login screen, and closed again at once with "Already
    // signed in" when a user is signed in.
    void OnLoaded();
    // The page's view is attached (its text boxes take the focus through the signals below) or
    // detached (nothing keeps it).
    void AttachView();
    void DetachView();

    Q_INVOKABLE void onLoaded() { OnLoaded(); }
    // The page's texts: the text table's entry for the key in the UI language.
    Q_INVOKABLE static QString text(const QString& key);
    Q_INVOKABLE void attachView() { AttachView(); }
    Q_INVOKABLE void detachView() { DetachView(); }
    Q_INVOKABLE void chooseChannel(const QString& id);
    Q_INVOKABLE void manualLogin();
    Q_INVOKABLE void sendSms();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openHyperlink(const QString& text) { OpenHyperlink_(text); }
    Q_INVOKABLE void changeState(int state) { ChangeLoginState(state); }

Q_SIGNALS:
    void LoginStateChanged();
    void CurrentSelectChannelChanged();
    void PhoneNumberChanged();
    void SmsCodeChanged();
    void TimeLimitChanged();
    void IsLoadingChanged();
    void focusPhoneNumberRequested();
    void focusSmsCodeRequested();

private:
    // Sets the countdown to `seconds` (0 or less ends it); false when it ended.
    bool SetBtnSendSmsCodeText(int seconds);
    void Tick();
    void SetIsLoading(bool value);
    void Toast(Common::ToastIcon icon, const QString& text);

    Options options_;
    int loginState_ = 0;
    QString currentSelectChannel_;
    QString phoneNumber_;
    QString smsCode_;
    int timeLimit_ = NoCountdown;
    QString btnSendSmsCodeText_;
    bool isLoading_ = false;
    std::vector<ExternalLoginChannelViewModel> channels_;
    QTimer countdown_;
};

} // namespace Veyra::Zentrix::Client::Account
