// SPDX-License-Identifier: GPL-3.0-or-later
// The pages that put a Steam authenticator into the vault: creating one after a password sign-in
// (JoinSteamAuthenticatorPageViewModel), the phone-number dialog
// (AddSteamAccountPhoneNumberPageViewModel), adding and finalising or moving one after a sign-in
// (SteamLoginImportPageViewModel), and importing one from the Steam mobile app's files
// (SteamGuardImportPageViewModel).
//
// A secret that Steam has handed out exists nowhere else: from the moment a page holds one until
// it is stored, the page cannot be reset or closed (closing asks to save first), a failed save
// keeps everything for another try, and the user may write a ".maFile" of their choosing
// instead. Adding stores the new authenticator before Steam is asked to finalise it; a move
// stores the received one before the page goes on. Steam's answers are checked: the add call's
// status, the phone verification (the account must then report a verified phone), the phone
// query (a failed query is an error, not "no phone") and the second challenge start.
//
// Threads: UI thread; operations are coroutines of its event loop.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

using SetupState = VovOzoz::SteamAuthenticatorSetupState;

// Writes the authenticator as a ".maFile" (atomically, owner-only); the error text, or nothing.
std::optional<QString> WriteMaFile(const SteamAuthenticator& authenticator, const QString& path);

class JoinSteamAuthenticatorPageViewModel : public QObject, public Veyra::Zentrix::Client::WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString userNameText READ UserNameText WRITE SetUserNameText NOTIFY Changed)
    Q_PROPERTY(QString passwordText READ PasswordText WRITE SetPasswordText NOTIFY Changed)
    Q_PROPERTY(bool requireVerifyCode READ RequireVerifyCode NOTIFY Changed)
    Q_PROPERTY(QString verifyCodeText READ VerifyCodeText WRITE SetVerifyCodeText NOTIFY Changed)
    Q_PROPERTY(QString code READ Code WRITE SetCode NOTIFY Changed)
    Q_PROPERTY(QString revocationCodeText READ RevocationCodeText NOTIFY Changed)
    Q_PROPERTY(int selectIndex READ SelectIndex NOTIFY Changed)
    Q_PROPERTY(bool loading READ Loading NOTIFY Changed)
    Q_PROPERTY(bool hasUnsavedAuthenticator READ HasUnsavedAuthenticator NOTIFY Changed)

public:
    explicit JoinSteamAuthenticatorPageViewModel(std::shared_ptr<SteamGuardServices> services,
                                                 QObject* parent = nullptr);
    ~JoinSteamAuthenticatorPageViewModel() override;

    const QString& UserNameText() const noexcept { return userName_; }
    void SetUserNameText(const QString& value);
    const QString& PasswordText() const noexcept { return password_; }
    void SetPasswordText(const QString& value);
    bool RequireVerifyCode() const noexcept { return requireVerifyCode_; }
    const QString& VerifyCodeText() const noexcept { return verifyCode_; }
    void SetVerifyCodeText(const QString& value);
    const QString& Code() const noexcept { return code_; }
    void SetCode(const QString& value);
    const QString& RevocationCodeText() const noexcept { return revocationCode_; }
    int SelectIndex() const noexcept { return selectIndex_; }
    bool Loading() const noexcept { return loading_; }
    bool HasUnsavedAuthenticator() const noexcept { return authenticator_ != nullptr; }
    const std::shared_ptr<SteamAuthenticator>& NewAuthenticator() const noexcept { return authenticator_; }

    QCoro::Task<> LoginAsync();
    QCoro::Task<> VerifyCodeAsync();
    QCoro::Task<> SaveAsync();
    // Refused (false, with a warning) while a new authenticator is not saved.
    bool Reset();
    // The unsaved authenticator written as a ".maFile"; afterwards the page may be closed.
    bool SaveMaFile(const QString& path);
    void OnClosing(bool& cancel) override;

    Q_INVOKABLE void login() { StartGuardTask(LoginAsync()); }
    Q_INVOKABLE void verifyCode() { StartGuardTask(VerifyCodeAsync()); }
    Q_INVOKABLE void save() { StartGuardTask(SaveAsync()); }
    Q_INVOKABLE bool reset() { return Reset(); }
    Q_INVOKABLE bool saveMaFile(const QString& path) { return SaveMaFile(path); }

signals:
    void Changed();

private:
    QCoro::Task<std::pair<QString, bool>>
    InitTwoFASteamAuthenticatorAsync(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state);
    void SetLoading(bool value);
    void Clear();

    std::shared_ptr<SteamGuardServices> services_;
    std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    QString userName_, password_, verifyCode_, code_, revocationCode_;
    bool requireVerifyCode_ = false;
    int selectIndex_ = 0;
    bool loading_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

class AddSteamAccountPhoneNumberPageViewModel : public QObject, public Veyra::Zentrix::Client::WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString phoneNumberText READ PhoneNumberText WRITE SetPhoneNumberText NOTIFY Changed)
    Q_PROPERTY(QString codeText READ CodeText WRITE SetCodeText NOTIFY Changed)
    Q_PROPERTY(int selectIndex READ SelectIndex NOTIFY Changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY Changed)

public:
    AddSteamAccountPhoneNumberPageViewModel(std::shared_ptr<SteamGuardServices> services,
                                            std::shared_ptr<SetupState> state,
                                            std::shared_ptr<SteamAuthenticator> authenticator,
                                            QObject* parent = nullptr);
    ~AddSteamAccountPhoneNumberPageViewModel() override;

    const QString& PhoneNumberText() const noexcept { return phone_; }
    void SetPhoneNumberText(const QString& value);
    const QString& CodeText() const noexcept { return code_; }
    void SetCodeText(const QString& value);
    int SelectIndex() const noexcept { return selectIndex_; }
    bool IsLoading() const noexcept { return isLoading_; }

    QCoro::Task<> StartBindingAsync();
    QCoro::Task<> ConfirmBindingEmailAsync();
    QCoro::Task<> VerifyAccountPhoneWithCodeAsync();

    Q_INVOKABLE void startBinding() { StartGuardTask(StartBindingAsync()); }
    Q_INVOKABLE void confirmEmail() { StartGuardTask(ConfirmBindingEmailAsync()); }
    Q_INVOKABLE void verifyCode() { StartGuardTask(VerifyAccountPhoneWithCodeAsync()); }

signals:
    void Changed();

private:
    bool Guard(bool warnWhenBusy);
    void SetLoading(bool value);
    VovOzoz::SteamClient& Client();

    std::shared_ptr<SteamGuardServices> services_;
    std::shared_ptr<SetupState> state_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    QString phone_, code_;
    int selectIndex_ = 0;
    bool isLoading_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

class SteamLoginImportPageViewModel : public QObject, public Veyra::Zentrix::Client::WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* login READ LoginObject NOTIFY LoginChanged)
    Q_PROPERTY(int selectIndex READ SelectIndex NOTIFY Changed)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY Changed)
    Q_PROPERTY(QString phoneCodeText READ PhoneCodeText WRITE SetPhoneCodeText NOTIFY Changed)
    Q_PROPERTY(QString phoneNumberText READ PhoneNumberText WRITE SetPhoneNumberText NOTIFY Changed)
    Q_PROPERTY(QString revocationCodeText READ RevocationCodeText NOTIFY Changed)
    Q_PROPERTY(bool isVerifyAccountPhone READ IsVerifyAccountPhone NOTIFY Changed)
    Q_PROPERTY(bool requiresPhoneNumber READ RequiresPhoneNumber NOTIFY Changed)
    Q_PROPERTY(bool hasUnsavedAuthenticator READ HasUnsavedAuthenticator NOTIFY Changed)
    Q_PROPERTY(QObject* phonePage READ PhonePage NOTIFY Changed)

public:
    explicit SteamLoginImportPageViewModel(std::shared_ptr<SteamGuardServices> services, QObject* parent = nullptr);
    ~SteamLoginImportPageViewModel() override;

    QObject* LoginObject() const { return login_.get(); }
    Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel& Login() const { return *login_; }
    int SelectIndex() const noexcept { return selectIndex_; }
    bool IsLoading() const noexcept { return isLoading_; }
    const QString& PhoneCodeText() const noexcept { return phoneCode_; }
    void SetPhoneCodeText(const QString& value);
    const QString& PhoneNumberText() const noexcept { return phoneNumber_; }
    void SetPhoneNumberText(const QString& value);
    const QString& RevocationCodeText() const noexcept { return revocationCode_; }
    bool IsVerifyAccountPhone() const noexcept { return isVerifyAccountPhone_; }
    bool RequiresPhoneNumber() const { return state_->PhoneRequired; }
    // A secret from Steam that is not yet stored (the page cannot be reset or closed).
    bool HasUnsavedAuthenticator() const noexcept { return unsaved_; }
    const std::shared_ptr<SteamAuthenticator>& Authenticator() const noexcept { return authenticator_; }
    const SetupState& State() const noexcept { return *state_; }
    const Entry& SavedEntry() const noexcept { return entry_; }

    QCoro::Task<> OnLoginSucceededAsync(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state,
                                        bool usedMobileCode, bool byQrCode);
    QCoro::Task<> LoginSteamImport();
    // Refused (false, with a warning) while a secret is not stored.
    bool Reset();
    bool SaveMaFile(const QString& path);
    void OnClosing(bool& cancel) override;
    bool Deactivation() override;
    void Dispose();

    // (query valid, has authenticator) of Steam's QueryStatus answer.
    static std::pair<bool, bool> ParseAuthenticatorStatus(const std::string& json);

    // The phone-number dialog while it is shown on this page (when no dialog service shows it).
    QObject* PhonePage() const { return phonePage_.get(); }
    Q_INVOKABLE void cancelPhoneBinding();

    Q_INVOKABLE void continueImport() { StartGuardTask(LoginSteamImport()); }
    Q_INVOKABLE bool reset() { return Reset(); }
    Q_INVOKABLE bool saveMaFile(const QString& path) { return SaveMaFile(path); }

signals:
    void Changed();
    void LoginChanged();
    void PhoneDialogClosed();

private:
    void CreateLogin();
    QCoro::Task<std::pair<bool, bool>> HasAuthenticatorAsync();
    QCoro::Task<bool> FinalizeAddAuthenticatorAsync();
    QCoro::Task<bool> SaveAuthenticatorAsync();
    QCoro::Task<> CheckAddAuthenticatorResult();
    // Whether the phone query succeeded; IsVerifyAccountPhone holds the answer.
    QCoro::Task<bool> CheckAccountPhoneStatus();
    QCoro::Task<> PhoneDetourAsync();
    QCoro::Task<> RunStepAsync();
    VovOzoz::SteamClient& Client();
    void ShowStateError();
    void SetLoading(bool value);
    void Clear();

    std::shared_ptr<SteamGuardServices> services_;
    std::unique_ptr<Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel> login_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    std::shared_ptr<SetupState> state_;
    Veyra::Common::CancellationTokenSource source_;
    std::string sessionId_;
    std::string userName_;
    std::string language_;
    bool signedIn_ = false;
    bool askStatus_ = false;
    bool hasAuthenticator_ = false;
    bool unsaved_ = false;
    bool disposed_ = false;
    Entry entry_;
    int selectIndex_ = 0;
    bool isLoading_ = false;
    QString phoneCode_, phoneNumber_, revocationCode_;
    bool isVerifyAccountPhone_ = false;
    std::shared_ptr<AddSteamAccountPhoneNumberPageViewModel> phonePage_;
    bool phoneResult_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

class SteamGuardImportPageViewModel : public QObject, public Veyra::Zentrix::Client::ViewModelBase
{
    Q_OBJECT
    Q_PROPERTY(QString phoneImportUuid READ PhoneImportUuidText WRITE SetPhoneImportUuidText NOTIFY Changed)
    Q_PROPERTY(
        QString phoneImportSteamGuard READ PhoneImportSteamGuardText WRITE SetPhoneImportSteamGuardText NOTIFY Changed)
    Q_PROPERTY(QString importAuthNewName READ ImportAuthNewNameText WRITE SetImportAuthNewNameText NOTIFY Changed)

public:
    explicit SteamGuardImportPageViewModel(std::shared_ptr<SteamGuardServices> services, QObject* parent = nullptr);

    const std::optional<QString>& PhoneImportUuid() const noexcept { return uuid_; }
    // "android:" in front (in lower case), unless the text is the pasted "steam_uuid.xml".
    void SetPhoneImportUuid(std::optional<QString> value);
    const std::optional<QString>& PhoneImportSteamGuard() const noexcept { return guard_; }
    void SetPhoneImportSteamGuard(std::optional<QString> value);
    const std::optional<QString>& ImportAuthNewName() const noexcept { return name_; }
    // At most 32 characters.
    void SetImportAuthNewName(std::optional<QString> value);
    QString PhoneImportUuidText() const { return uuid_.value_or(QString()); }
    void SetPhoneImportUuidText(const QString& value) { SetPhoneImportUuid(value); }
    QString PhoneImportSteamGuardText() const { return guard_.value_or(QString()); }
    void SetPhoneImportSteamGuardText(const QString& value) { SetPhoneImportSteamGuard(value); }
    QString ImportAuthNewNameText() const { return name_.value_or(QString()); }
    void SetImportAuthNewNameText(const QString& value) { SetImportAuthNewName(value); }

    QCoro::Task<> Import();
    Q_INVOKABLE void import() { StartGuardTask(Import()); }
    // Overwrites and empties the fields (the pasted data holds every secret of the
    // authenticator); the list page calls it when the page closes and when the vault locks. The
    // process stays undumpable from the first pasted text until this.
    void WipeInput();
    Q_INVOKABLE void wipeInput() { WipeInput(); }

    // The uuidKey of a pasted "steam_uuid.xml"; empty when it has none; FormatException for text
    // that is no XML.
    static QString DeviceIdFromPreferences(const QString& xml);

signals:
    void Changed();

private:
    void NoteInput();

    std::shared_ptr<SteamGuardServices> services_;
    std::optional<QString> uuid_, guard_, name_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
