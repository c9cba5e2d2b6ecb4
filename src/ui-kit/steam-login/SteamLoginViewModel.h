// SPDX-License-Identifier: GPL-3.0-or-later
// The state and logic behind the Steam sign-in control: account name and password with a Steam
// Guard code, a QR code scanned with the Steam mobile app, a saved session of a stored
// authenticator, and an imported pair of browser cookies. It collects input, drives the passes
// of a sign-in through the sign-in service, turns outcomes into status texts and hands the
// finished sign-in to its creator.
//
// Threads: the UI thread only; every operation is a coroutine of its event loop. Each running
// operation has its own cancellation source, which ResetLogin, StopQrLogin and disposal cancel.
// Saving a remembered session is serialised across all instances.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebModels.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

using Veyra::SteamClient::Models::SteamLoginState;
using Veyra::SteamClient::Models::SteamSession;

// One saved session offered for the saved-account method.
struct SteamSavedLoginAccount {
    QString AccountName;
    std::function<QCoro::Task<std::shared_ptr<SteamSession>>(Common::CancellationToken)> SessionProvider;
    std::uint64_t SteamId = 0;
    // "alice (7)".
    QString DisplayName() const
    {
        return AccountName + QStringLiteral(" (") + QString::number(SteamId) + QLatin1Char(')');
    }
};

class SteamLoginViewModel : public QObject, public Client::ViewModelBase
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ UserName WRITE SetUserName NOTIFY UserNameChanged)
    Q_PROPERTY(QString password READ Password WRITE SetPassword NOTIFY PasswordChanged)
    Q_PROPERTY(QString guardCode READ GuardCode WRITE SetGuardCode NOTIFY GuardCodeChanged)
    Q_PROPERTY(bool rememberLogin READ RememberLogin WRITE SetRememberLogin NOTIFY RememberLoginChanged)
    Q_PROPERTY(QString statusMessage READ StatusMessage NOTIFY StatusMessageChanged)
    Q_PROPERTY(QString qrStatusMessage READ QrStatusMessage NOTIFY QrStatusMessageChanged)
    Q_PROPERTY(QByteArray qrCodeImage READ QrCodeImage NOTIFY QrCodeImageChanged)
    Q_PROPERTY(bool hasQrError READ HasQrError NOTIFY HasQrErrorChanged)
    Q_PROPERTY(bool isBusy READ IsBusy NOTIFY IsBusyChanged)
    Q_PROPERTY(bool isQrBusy READ IsQrBusy NOTIFY IsQrBusyChanged)
    Q_PROPERTY(QString sessionId READ SessionId WRITE SetSessionId NOTIFY SessionIdChanged)
    Q_PROPERTY(QString steamLoginSecure READ SteamLoginSecure WRITE SetSteamLoginSecure NOTIFY SteamLoginSecureChanged)
    Q_PROPERTY(bool requireMobileSession READ RequireMobileSession WRITE SetRequireMobileSession NOTIFY
                   RequireMobileSessionChanged)
    Q_PROPERTY(bool requires2FA READ Requires2FA NOTIFY ChallengeChanged)
    Q_PROPERTY(bool requiresEmailAuth READ RequiresEmailAuth NOTIFY ChallengeChanged)
    Q_PROPERTY(bool requiresGuardCode READ RequiresGuardCode NOTIFY ChallengeChanged)
    Q_PROPERTY(bool requiresManualGuardCode READ RequiresManualGuardCode NOTIFY ChallengeChanged)
    Q_PROPERTY(QStringList savedAccountNames READ SavedAccountNames NOTIFY SavedAccountsChanged)
    Q_PROPERTY(bool allowCookieLogin READ AllowCookieLogin CONSTANT)

public:
    using QrRenderer = std::function<std::optional<QByteArray>(const QString& text)>;

    struct Options {
        std::shared_ptr<SteamLoginState> State;
        bool AllowCookieLogin = false;
        bool RememberLogin = false;
        std::shared_ptr<SteamClient::SteamAccountService> AccountService;
        std::shared_ptr<SteamClient::ISteamSessionService> SessionService;
        bool RequireMobileSession = false;
        std::optional<lumora::steam::EAuthTokenPlatformType> TokenPlatform;
        // The QR code of a text as PNG bytes (nothing, or a failure, when it cannot be made);
        // the built-in renderer when empty.
        QrRenderer RenderQr;
        // The host of the sign-in QR codes' addresses; the account service's setting when empty.
        QString QrShortLinkHost;
        // Steam's language name of the UI culture; the host's when empty.
        std::function<QString()> SteamLanguage;
        // Waits between QR attempts; a timer when empty.
        SteamClient::SteamAccountService::Delay Wait;
        // The domains of an imported cookie pair.
        std::string CommunityCookieDomain = "steamcommunity.com";
        std::string StoreCookieDomain = "steampowered.com";
    };

    explicit SteamLoginViewModel(Options options, QObject* parent = nullptr);
    ~SteamLoginViewModel() override;

    // --- bound properties ---
    const QString& UserName() const noexcept { return userName_; }
    void SetUserName(const QString& value);
    const QString& Password() const noexcept { return password_; }
    void SetPassword(const QString& value);
    const QString& GuardCode() const noexcept { return guardCode_; }
    void SetGuardCode(const QString& value);
    bool RememberLogin() const noexcept { return rememberLogin_; }
    void SetRememberLogin(bool value);
    const QString& StatusMessage() const noexcept { return statusMessage_; }
    const QString& QrStatusMessage() const noexcept { return qrStatusMessage_; }
    const QByteArray& QrCodeImage() const noexcept { return qrCodeImage_; }
    bool HasQrError() const noexcept { return hasQrError_; }
    bool IsBusy() const noexcept { return isBusy_; }
    bool IsQrBusy() const noexcept { return isQrBusy_; }
    const QString& SessionId() const noexcept { return sessionId_; }
    void SetSessionId(const QString& value);
    const QString& SteamLoginSecure() const noexcept { return steamLoginSecure_; }
    void SetSteamLoginSecure(const QString& value);
    bool RequireMobileSession() const noexcept { return requireMobileSession_; }
    void SetRequireMobileSession(bool value);
    bool Requires2FA() const noexcept { return working_->Requires2FA; }
    bool RequiresEmailAuth() const noexcept { return working_->RequiresEmailAuth; }
    bool RequiresGuardCode() const noexcept { return working_->Requires2FA || working_->RequiresEmailAuth; }
    bool RequiresManualGuardCode() const noexcept
    {
        return working_->RequiresEmailAuth || (working_->Requires2FA && !AutomaticGuardCodeProvider);
    }
    QStringList SavedAccountNames() const;
    bool AllowCookieLogin() const noexcept { return allowCookieLogin_; }

    // --- for the creator ---
    const std::shared_ptr<SteamLoginState>& State() const noexcept { return state_; }
    std::optional<lumora::steam::EAuthTokenPlatformType> TokenPlatform;
    QString TwoFactorCodeMismatchMessage;
    QString LoginThrottledMessage;
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<SteamLoginState>, Common::CancellationToken)>
        AutomaticGuardCodeProvider;
    std::function<QCoro::Task<std::vector<SteamSavedLoginAccount>>(Common::CancellationToken)> SavedAccountsLoader;
    std::function<QCoro::Task<>(std::shared_ptr<SteamLoginState>)> LoginSucceeded;
    bool UsedAutomaticTwoFactor = false;
    bool TwoFactorRequired() const noexcept { return twoFactorRequired_; }
    bool SignedInWithQrCode() const noexcept { return signedInWithQrCode_; }
    const std::vector<SteamSavedLoginAccount>& SavedAccounts() const noexcept { return savedAccounts_; }
    void SelectSavedAccount(std::optional<std::size_t> index);

    // --- operations (the commands and the view's calls) ---
    QCoro::Task<> LoginAsync();
    QCoro::Task<> LoginWithQrCodeAsync();
    QCoro::Task<> CookieLoginAsync();
    QCoro::Task<> SavedAccountLoginAsync();
    QCoro::Task<> LoadSavedAccountsAsync();
    Q_INVOKABLE void ResetLogin();
    Q_INVOKABLE void SetQrLoginVisible(bool visible);
    Q_INVOKABLE void StopQrLogin();
    Q_INVOKABLE void ClearSavedAccounts();
    Q_INVOKABLE void login() { Start(LoginAsync()); }
    Q_INVOKABLE void qrLogin() { Start(LoginWithQrCodeAsync()); }
    Q_INVOKABLE void cookieLogin() { Start(CookieLoginAsync()); }
    Q_INVOKABLE void savedAccountLogin() { Start(SavedAccountLoginAsync()); }
    Q_INVOKABLE void loadSavedAccounts() { Start(LoadSavedAccountsAsync()); }
    Q_INVOKABLE void selectSavedAccount(int index);

    bool Deactivation() override;
    void Dispose();
    bool IsDisposed() const noexcept { return disposed_; }

    // The built-in renderer: a QR code of the text as a PNG image, or nothing when the image
    // cannot be written; the encoder's failure reaches the caller.
    static std::optional<QByteArray> RenderQrCode(const QString& text);
    // A sign-in challenge's address is shown only when it is an absolute https address on the
    // QR short-link host (letter case ignored) whose path begins with "/q/".
    static bool IsValidQrChallengeUrl(const QString& address, const QString& shortLinkHost);

signals:
    void UserNameChanged();
    void PasswordChanged();
    void GuardCodeChanged();
    void RememberLoginChanged();
    void StatusMessageChanged();
    void QrStatusMessageChanged();
    void QrCodeImageChanged();
    void HasQrErrorChanged();
    void IsBusyChanged();
    void IsQrBusyChanged();
    void SessionIdChanged();
    void SteamLoginSecureChanged();
    void RequireMobileSessionChanged();
    void ChallengeChanged();
    void SavedAccountsChanged();

private:
    using Operation = std::function<QCoro::Task<>(Common::CancellationToken)>;

    static void Start(QCoro::Task<> task);
    QCoro::Task<> RunAsync(Operation operation);
    QCoro::Task<> PasswordPassAsync(std::shared_ptr<SteamLoginState> state, Common::CancellationToken token);
    QCoro::Task<> SubmitCredentialAsync(std::shared_ptr<SteamLoginState> state,
                                        std::optional<lumora::steam::EAuthTokenPlatformType> platform,
                                        bool providedCode, Common::CancellationToken token);
    QCoro::Task<QString> GetAutomaticCode(std::shared_ptr<SteamLoginState> state, Common::CancellationToken token);
    QCoro::Task<> CompleteAsync(std::shared_ptr<SteamLoginState> result, Common::CancellationToken token);
    void StartQrIfVisible();
    void NotifyChallenge() { emit ChallengeChanged(); }
    void SetStatus(const QString& text);
    void SetQrStatus(const QString& text);
    void SetBusy(bool value);
    void SetQrBusy(bool value);
    void SetHasQrError(bool value);
    void TakeQrImage();
    QString Text(const char* key) const;
    QCoro::Task<> Delay(std::chrono::milliseconds delay, Common::CancellationToken token);

    Options options_;
    std::shared_ptr<SteamLoginState> state_;
    std::shared_ptr<SteamLoginState> working_;
    bool allowCookieLogin_ = false;
    bool rememberLogin_ = false;
    bool requireMobileSession_ = false;
    QString userName_;
    QString password_;
    QString guardCode_;
    QString statusMessage_;
    QString qrStatusMessage_;
    QByteArray qrCodeImage_;
    bool hasQrError_ = false;
    bool isBusy_ = false;
    bool isQrBusy_ = false;
    QString sessionId_;
    QString steamLoginSecure_;
    std::vector<SteamSavedLoginAccount> savedAccounts_;
    std::optional<std::size_t> selectedSavedAccount_;
    bool twoFactorRequired_ = false;
    bool signedInWithQrCode_ = false;
    bool isQrLoginVisible_ = false;
    bool isLoginCompleted_ = false;
    bool disposed_ = false;
    std::shared_ptr<Common::CancellationTokenSource> loginSource_;
    std::shared_ptr<Common::CancellationTokenSource> qrSource_;
    // Lives as long as this object; coroutines check it after each wait.
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
