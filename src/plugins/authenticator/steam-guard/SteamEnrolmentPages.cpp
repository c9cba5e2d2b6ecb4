// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamEnrolmentPages.h"

#include "plugins/authenticator/core/ProcessDumps.h"
#include "plugins/authenticator/core/SecretText.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SecretMemory.h"
#include "authenticator-library/SteamFiles.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClient.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTimer>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include "common/core/common/SignalWait.h"
#include <qcoro/qcorotimer.h>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

using Veyra::Common::ToastIcon;
using Veyra::SteamClient::Models::SteamLoginState;

QString DoNotOperateFrequently()
{
    return GuardText(u"Warning_DoNotOperateFrequently", u"Do not operate frequently");
}

QString EnterPhoneText()
{
    return GuardText(u"Warning_PleaseEnterTel", u"Please enter your phone number correctly.");
}

QString EnterCodeText()
{
    return GuardText(u"Error_PleaseEnterCode", u"Please enter the verification code.");
}

QString SteamUserError()
{
    return GuardText(u"LocalAuth_SteamUser_Error",
                     u"Failed to add Steam Guard Authenticator to your account. Please try again later.");
}

QString UnsavedText()
{
    return GuardText(u"L10nAuthIdle_SteamGuardUnsaved",
                     u"The new authenticator is not saved yet. Save it to the vault or to a .maFile first, or it is "
                     u"lost.");
}

QString SaveFailedText()
{
    return GuardText(u"LocalAuth_JoinSteamAuthenticator_SaveLocalAuthenticatorError", u"Failed to save token");
}

Entry NewEntry(std::string name, std::shared_ptr<SteamAuthenticator> value)
{
    Entry entry;
    entry.Name = std::move(name);
    entry.Value = std::move(value);
    entry.Created = Veyra::Common::DateTimeOffset::Now();
    return entry;
}

// The sign-in's session in the client, so that its requests may be made.
void InstallSetupSession(VovOzoz::SteamClient& client, const SetupState& state, const std::string& sessionId)
{
    Veyra::Zentrix::Models::SteamSession session;
    session.SteamID = state.SteamId;
    session.AccessToken = state.AccessToken;
    session.RefreshToken = state.RefreshToken;
    if (!sessionId.empty())
        session.SessionID = sessionId;
    client.SessionSet(session);
}

} // namespace

std::optional<QString> WriteMaFile(const SteamAuthenticator& authenticator, const QString& path)
{
    std::string text;
    try {
        text = Veyra::Zentrix::Models::MaFileFromSteamAuthenticator(authenticator);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    Veyra::Common::AtomicReplaceOptions options;
    options.Mode = 0600;
    const auto written = Veyra::Common::ReplaceFileAtomically(path.toStdString(), text, options);
    std::fill(text.begin(), text.end(), '\0');
    if (!written)
        return QString::fromStdString(written.Error().Message);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Adding a Steam authenticator after a password sign-in

JoinSteamAuthenticatorPageViewModel::JoinSteamAuthenticatorPageViewModel(std::shared_ptr<SteamGuardServices> services,
                                                                         QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    SetTitle(GuardText(u"LocalAuth_JoinSteamAuthenticator", u"Add Steam Authenticator"));
}

JoinSteamAuthenticatorPageViewModel::~JoinSteamAuthenticatorPageViewModel()
{
    alive_.End();
}

void JoinSteamAuthenticatorPageViewModel::SetUserNameText(const QString& value)
{
    if (Veyra::Common::SetProperty(userName_, value)) {
        emit Changed();
    }
}

void JoinSteamAuthenticatorPageViewModel::SetPasswordText(const QString& value)
{
    if (Veyra::Common::SetProperty(password_, value)) {
        emit Changed();
    }
}

void JoinSteamAuthenticatorPageViewModel::SetVerifyCodeText(const QString& value)
{
    if (Veyra::Common::SetProperty(verifyCode_, value)) {
        emit Changed();
    }
}

void JoinSteamAuthenticatorPageViewModel::SetCode(const QString& value)
{
    if (Veyra::Common::SetProperty(code_, value)) {
        emit Changed();
    }
}

void JoinSteamAuthenticatorPageViewModel::SetLoading(bool value)
{
    loading_ = value;
    emit Changed();
}

QCoro::Task<> JoinSteamAuthenticatorPageViewModel::LoginAsync()
{
    if (loading_)
        co_return;
    if (userName_.isEmpty() || password_.isEmpty()) {
        services_->ShowToast(ToastIcon::Error, GuardText(u"Error_PleaseEnterUsernamePassword",
                                                         u"Please enter your username and password."));
        co_return;
    }
    if (authenticator_) {
        // A created authenticator is kept until it is saved: a second one would replace it.
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetLoading(true);
    try {
        if (!state_)
            state_ = std::make_shared<SteamLoginState>();
        state_->Username = userName_.toStdString();
        state_->Password = password_.toStdString();
        state_->Language = services_->Language().toStdString();
        if (requireVerifyCode_ && state_->RequiresEmailAuth)
            state_->EmailCode = verifyCode_.toStdString();
        bool requestFailed = false;
        try {
            co_await services_->Accounts->DoLoginV2Async(state_, std::nullopt);
        } catch (const Veyra::Common::HttpRequestException&) {
            requestFailed = true;
        }
        if (!alive)
            co_return;
        if (requestFailed) {
            services_->ShowToast(ToastIcon::Error, GuardText(u"LocalAuth_JoinSteamAuthenticator_LoginRequestError",
                                                             u"Login request error"));
        } else if (!state_->Success) {
            if (state_->RequiresEmailAuth) {
                requireVerifyCode_ = true;
                emit Changed();
                services_->ShowToast(ToastIcon::Info,
                                     GuardText(u"LocalAuth_EmailCodeTip",
                                               u"Please enter the verification code sent to your email address to "
                                               u"allow acccess from the new device. "));
            } else if (state_->Requires2FA) {
                services_->ShowToast(ToastIcon::Error,
                                     GuardText(u"LocalAuth_SteamUser_Requires2FA",
                                               u"There is an existing Authenticator for your Steam account. Please "
                                               u"remove the current Authenticator before importing."));
            } else {
                services_->ShowToast(ToastIcon::Error, QString::fromStdString(state_->Message.value_or("")));
            }
        } else {
            const auto [message, ok] = co_await InitTwoFASteamAuthenticatorAsync(state_);
            if (!alive)
                co_return;
            if (!ok) {
                services_->ShowToast(ToastIcon::Error, message);
            } else {
                revocationCode_ = QString::fromStdString(authenticator_->RecoveryCode().value_or(""));
                selectIndex_ = 1;
                emit Changed();
            }
        }
    } catch (...) {
        if (!alive)
            co_return;
        services_->LogAndShow(std::current_exception(), QStringLiteral("LoginAsync"));
    }
    if (alive)
        SetLoading(false);
}

QCoro::Task<std::pair<QString, bool>>
JoinSteamAuthenticatorPageViewModel::InitTwoFASteamAuthenticatorAsync(std::shared_ptr<SteamLoginState> state)
{
    auto authenticator = std::make_shared<SteamAuthenticator>();
    const QString initError =
        GuardText(u"LocalAuth_JoinSteamAuthenticator_InitLocalAuthenticatorError", u"Error initializing local token");
    if (state->SteamId == 0)
        co_return std::pair(initError + QStringLiteral(":steamId"), false);
    const QString requestError = GuardText(u"LocalAuth_JoinSteamAuthenticator_RequestUser2FAInfoError",
                                           u"Failed to get user Steam Guard information");
    SetupState setup;
    setup.SteamId = state->SteamId;
    setup.AccessToken = state->AccessToken.value_or("");
    setup.RefreshToken = state->RefreshToken.value_or("");
    auto& client = services_->Clients->GetClient(authenticator);
    InstallSetupSession(client, setup, state->SessionId.value_or(""));
    bool added = false;
    try {
        // The add call's status is checked by the client: only an explicit OK stores secrets.
        added = co_await client.AddAuthenticatorAsync(setup);
    } catch (const std::exception& error) {
        co_return std::pair(requestError + QStringLiteral(":") + QString::fromUtf8(error.what()), false);
    }
    if (!added) {
        if (setup.Error.empty())
            co_return std::pair(GuardText(u"LocalAuth_JoinSteamAuthenticator_ParseUser2FAInfoError",
                                          u"Failed to parse user Steam Guard information"),
                                false);
        co_return std::pair(QString::fromStdString(setup.Error), false);
    }
    authenticator_ = std::move(authenticator);
    co_return std::pair(QString(), true);
}

QCoro::Task<> JoinSteamAuthenticatorPageViewModel::VerifyCodeAsync()
{
    if (loading_)
        co_return;
    if (code_.trimmed().isEmpty()) {
        services_->ShowToast(ToastIcon::Error,
                             GuardText(u"LocalAuth_JoinSteamAuthenticator_SteamGuardCodeEmptyError",
                                       u"Please enter the current token verification code of the token bound to the "
                                       u"Steam App"));
        co_return;
    }
    SetLoading(true);
    QString current;
    bool same = false;
    try {
        if (authenticator_) {
            current = QString::fromStdString(authenticator_->CurrentCode());
            same = code_.compare(current, Qt::CaseInsensitive) == 0;
        }
    } catch (...) {
        services_->LogAndShow(std::current_exception(), QStringLiteral("CompareCodeAsync"));
    }
    if (!same) {
        services_->ShowToast(
            ToastIcon::Warning,
            GuardText(u"LocalAuth_JoinSteamAuthenticator_VerifySteamGuardCodeError", u"Verification token error") +
                QStringLiteral(": ") + code_ + QStringLiteral(" != ") + current);
    } else {
        revocationCode_ = QString::fromStdString(authenticator_->RecoveryCode().value_or(""));
        selectIndex_ = 2;
        emit Changed();
    }
    SetLoading(false);
    co_return;
}

QCoro::Task<> JoinSteamAuthenticatorPageViewModel::SaveAsync()
{
    if (loading_)
        co_return;
    if (!authenticator_) {
        services_->ShowToast(ToastIcon::Error,
                             GuardText(u"LocalAuth_JoinSteamAuthenticator_InitLocalAuthenticatorError",
                                       u"Error initializing local token"));
        selectIndex_ = 0;
        emit Changed();
        co_return;
    }
    if (code_.isEmpty()) {
        services_->ShowToast(ToastIcon::Error,
                             GuardText(u"LocalAuth_JoinSteamAuthenticator_SteamGuardCodeEmptyError",
                                       u"Please enter the current token verification code of the token bound to the "
                                       u"Steam App"));
        selectIndex_ = 1;
        emit Changed();
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetLoading(true);
    bool saved = false;
    try {
        Entry entry = NewEntry("Steam(" + userName_.toStdString() + ")", authenticator_);
        saved = (co_await services_->Vault->SaveAuthenticatorAsync(entry)).has_value();
    } catch (...) {
        if (!alive)
            co_return;
        services_->LogAndShow(std::current_exception(), QStringLiteral("SaveAsync"));
    }
    if (!alive)
        co_return;
    SetLoading(false);
    if (saved) {
        authenticator_.reset();
        Reset();
    } else {
        services_->ShowToast(ToastIcon::Error, SaveFailedText());
    }
}

void JoinSteamAuthenticatorPageViewModel::Clear()
{
    userName_.clear();
    password_.clear();
    code_.clear();
    verifyCode_.clear();
    revocationCode_.clear();
    requireVerifyCode_ = false;
    selectIndex_ = 0;
    authenticator_.reset();
    state_.reset();
    emit Changed();
}

bool JoinSteamAuthenticatorPageViewModel::Reset()
{
    if (authenticator_) {
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
        return false;
    }
    Clear();
    return true;
}

bool JoinSteamAuthenticatorPageViewModel::SaveMaFile(const QString& path)
{
    if (!authenticator_)
        return false;
    if (const auto error = WriteMaFile(*authenticator_, path)) {
        services_->ShowToast(ToastIcon::Error, SaveFailedText() + QStringLiteral(": ") + *error);
        return false;
    }
    authenticator_.reset();
    Clear();
    return true;
}

void JoinSteamAuthenticatorPageViewModel::OnClosing(bool& cancel)
{
    if (!cancel && authenticator_) {
        cancel = true;
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
    }
}

// ---------------------------------------------------------------------------------------------
// Phone number binding

AddSteamAccountPhoneNumberPageViewModel::AddSteamAccountPhoneNumberPageViewModel(
    std::shared_ptr<SteamGuardServices> services, std::shared_ptr<SetupState> state,
    std::shared_ptr<SteamAuthenticator> authenticator, QObject* parent)
    : QObject(parent), services_(std::move(services)), state_(std::move(state)),
      authenticator_(std::move(authenticator))
{
}

AddSteamAccountPhoneNumberPageViewModel::~AddSteamAccountPhoneNumberPageViewModel()
{
    alive_.End();
}

void AddSteamAccountPhoneNumberPageViewModel::SetPhoneNumberText(const QString& value)
{
    if (Veyra::Common::SetProperty(phone_, value)) {
        emit Changed();
    }
}

void AddSteamAccountPhoneNumberPageViewModel::SetCodeText(const QString& value)
{
    if (Veyra::Common::SetProperty(code_, value)) {
        emit Changed();
    }
}

void AddSteamAccountPhoneNumberPageViewModel::SetLoading(bool value)
{
    isLoading_ = value;
    emit Changed();
}

VovOzoz::SteamClient& AddSteamAccountPhoneNumberPageViewModel::Client()
{
    auto& client = services_->Clients->GetClient(authenticator_);
    if (!client.Session() || client.Session()->SteamID != state_->SteamId)
        InstallSetupSession(client, *state_, {});
    return client;
}

bool AddSteamAccountPhoneNumberPageViewModel::Guard(bool warnWhenBusy)
{
    if (isLoading_) {
        if (warnWhenBusy)
            services_->ShowToast(ToastIcon::Warning, DoNotOperateFrequently());
        return false;
    }
    if (phone_.isEmpty()) {
        services_->ShowToast(ToastIcon::Warning, EnterPhoneText());
        return false;
    }
    return true;
}

QCoro::Task<> AddSteamAccountPhoneNumberPageViewModel::StartBindingAsync()
{
    if (!Guard(true))
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetLoading(true);
    try {
        const auto message = co_await Client().AddPhoneNumberAsync(*state_, phone_.toStdString(), "");
        if (!alive)
            co_return;
        if (message)
            services_->ShowToast(ToastIcon::Info, QString::fromStdString(*message));
        selectIndex_ = state_->WaitingForEmail ? 1 : 2;
        emit Changed();
    } catch (...) {
        if (!alive)
            co_return;
        services_->LogAndShow(std::current_exception(), QStringLiteral("CreateCommand"));
    }
    SetLoading(false);
}

QCoro::Task<> AddSteamAccountPhoneNumberPageViewModel::ConfirmBindingEmailAsync()
{
    if (!Guard(true))
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetLoading(true);
    try {
        const auto message = co_await Client().AddPhoneNumberAsync(*state_, phone_.toStdString(), "");
        if (!alive)
            co_return;
        if (!state_->WaitingForEmail && !message) {
            selectIndex_ = 2;
            emit Changed();
        }
    } catch (...) {
        if (!alive)
            co_return;
        services_->LogAndShow(std::current_exception(), QStringLiteral("CreateCommand"));
    }
    SetLoading(false);
}

QCoro::Task<> AddSteamAccountPhoneNumberPageViewModel::VerifyAccountPhoneWithCodeAsync()
{
    if (isLoading_)
        co_return;
    if (phone_.isEmpty()) {
        services_->ShowToast(ToastIcon::Warning, EnterPhoneText());
        co_return;
    }
    if (code_.isEmpty()) {
        services_->ShowToast(ToastIcon::Warning,
                             GuardText(u"Error_PleaseEnterTelCode", u"Please enter the mobile verification code."));
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetLoading(true);
    try {
        const bool answered = co_await Client().VerifyPhoneNumberAsync(code_.toStdString(), state_->AccessToken);
        if (!alive)
            co_return;
        // Steam answers the code request whatever the code was: the account must now report a
        // verified phone before the dialog counts as confirmed.
        std::optional<bool> verified;
        if (answered)
            verified = co_await services_->Accounts->CheckAccountPhoneStatus(state_->AccessToken);
        if (!alive)
            co_return;
        if (verified == true) {
            SetLoading(false);
            if (Close)
                Close(true);
            co_return;
        }
        services_->ShowToast(ToastIcon::Error, GuardText(u"L10nAuthIdle_SteamPhoneNotVerified",
                                                         u"Steam did not confirm the phone number. Check the SMS code "
                                                         u"and try again."));
    } catch (...) {
        if (!alive)
            co_return;
        services_->LogAndShow(std::current_exception(), QStringLiteral("CreateCommand"));
    }
    SetLoading(false);
}

// ---------------------------------------------------------------------------------------------
// Adding or moving an authenticator after sign-in

SteamLoginImportPageViewModel::SteamLoginImportPageViewModel(std::shared_ptr<SteamGuardServices> services,
                                                             QObject* parent)
    : QObject(parent), services_(std::move(services)), authenticator_(std::make_shared<SteamAuthenticator>()),
      state_(std::make_shared<SetupState>())
{
    SetTitle(GuardText(u"LocalAuth_SteamLoginImport", u"Sign in to Steam to add or move an authenticator"));
    CreateLogin();
}

SteamLoginImportPageViewModel::~SteamLoginImportPageViewModel()
{
    // First: a step resumed by the disposal below must see that this object is going.
    alive_.End();
    Dispose();
}

void SteamLoginImportPageViewModel::Dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    source_.Cancel();
    cancelPhoneBinding();
    if (login_) {
        login_->LoginSucceeded = nullptr;
        login_->Dispose();
    }
}

void SteamLoginImportPageViewModel::CreateLogin()
{
    Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel::Options options;
    options.AccountService = services_->Accounts;
    options.SessionService = services_->Sessions;
    options.RequireMobileSession = true;
    options.SteamLanguage = [services = services_] { return services->Language(); };
    if (login_)
        login_->Dispose();
    login_ = std::make_unique<Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel>(std::move(options));
    login_->LoginSucceeded = [this](std::shared_ptr<SteamLoginState> state) {
        return OnLoginSucceededAsync(state, login_->TwoFactorRequired(), login_->SignedInWithQrCode());
    };
    emit LoginChanged();
}

bool SteamLoginImportPageViewModel::Deactivation()
{
    if (login_)
        login_->ResetLogin();
    return WindowViewModel::Deactivation();
}

void SteamLoginImportPageViewModel::SetPhoneCodeText(const QString& value)
{
    // Steam's codes are upper case (an e-mailed code is letters); what is typed is taken so.
    const QString code = value.trimmed().toUpper();
    if (Veyra::Common::SetProperty(phoneCode_, code)) {
        emit Changed();
    }
}

void SteamLoginImportPageViewModel::SetPhoneNumberText(const QString& value)
{
    if (Veyra::Common::SetProperty(phoneNumber_, value)) {
        emit Changed();
    }
}

void SteamLoginImportPageViewModel::SetLoading(bool value)
{
    isLoading_ = value;
    emit Changed();
}

VovOzoz::SteamClient& SteamLoginImportPageViewModel::Client()
{
    auto& client = services_->Clients->GetClient(authenticator_);
    if (!client.Session() || client.Session()->SteamID != state_->SteamId)
        InstallSetupSession(client, *state_, sessionId_);
    return client;
}

void SteamLoginImportPageViewModel::ShowStateError()
{
    services_->ShowToast(ToastIcon::Error,
                         state_->Error.empty() ? SteamUserError() : QString::fromStdString(state_->Error));
}

QCoro::Task<> SteamLoginImportPageViewModel::OnLoginSucceededAsync(std::shared_ptr<SteamLoginState> state,
                                                                   bool usedMobileCode, bool byQrCode)
{
    if (disposed_ || !state || !state->Success || !state->AccessToken || state->AccessToken->empty() ||
        state->SteamId == 0)
        co_return;
    if (unsaved_) {
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
        co_return;
    }
    state_ = std::make_shared<SetupState>();
    state_->SteamId = state->SteamId;
    state_->AccessToken = *state->AccessToken;
    state_->RefreshToken = state->RefreshToken.value_or("");
    userName_ = state->Username.value_or("");
    language_ = state->Language.value_or("");
    sessionId_ = state->SessionId.value_or("");
    authenticator_ = std::make_shared<SteamAuthenticator>();
    entry_ = Entry();
    signedIn_ = true;
    askStatus_ = byQrCode;
    hasAuthenticator_ = usedMobileCode;
    selectIndex_ = 1;
    emit Changed();
    co_await LoginSteamImport();
}

QCoro::Task<> SteamLoginImportPageViewModel::LoginSteamImport()
{
    if (disposed_ || !signedIn_ || state_->AccessToken.empty() || (selectIndex_ != 1 && selectIndex_ != 2))
        co_return;
    if (isLoading_) {
        services_->ShowToast(ToastIcon::Warning, DoNotOperateFrequently());
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    SetLoading(true);
    try {
        co_await RunStepAsync();
    } catch (const VovOzoz::VovOzozSteamTooManyRequestsException& error) {
        if (alive)
            services_->ShowToast(ToastIcon::Error, QString::fromUtf8(error.what()));
    } catch (const VovOzoz::VovOzozInvalidRequestException& error) {
        if (alive)
            services_->ShowToast(ToastIcon::Error, QString::fromUtf8(error.what()));
    } catch (...) {
        if (alive && !(IsCancellation(std::current_exception()) && token.IsCancellationRequested()))
            services_->LogAndShow(std::current_exception(), QStringLiteral("LoginSteamImport"));
    }
    if (alive)
        SetLoading(false);
}

QCoro::Task<> SteamLoginImportPageViewModel::RunStepAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // A secret that a failed save left behind is stored before anything else happens, and a
    // finished enrolment whose last save failed is saved again, never enrolled twice.
    if (unsaved_ || state_->Completed) {
        if (!co_await SaveAuthenticatorAsync() || !alive)
            co_return;
        selectIndex_ = state_->Completed ? 3 : 2;
        emit Changed();
        co_return;
    }
    if (askStatus_) {
        const auto [valid, has] = co_await HasAuthenticatorAsync();
        if (!alive)
            co_return;
        if (!valid) {
            services_->ShowToast(ToastIcon::Error, SteamUserError());
            co_return;
        }
        hasAuthenticator_ = has;
        askStatus_ = false;
    }
    if (!hasAuthenticator_) {
        if (state_->RequiresActivation) {
            if (phoneCode_.isEmpty()) {
                services_->ShowToast(ToastIcon::Error, EnterCodeText());
                co_return;
            }
            if (!co_await FinalizeAddAuthenticatorAsync()) {
                if (alive)
                    ShowStateError();
                co_return;
            }
            if (!alive)
                co_return;
            if (co_await SaveAuthenticatorAsync() && alive) {
                selectIndex_ = 3;
                emit Changed();
            }
            co_return;
        }
        if (state_->PhoneRequired) {
            if (phoneNumber_.isEmpty()) {
                services_->ShowToast(ToastIcon::Warning, EnterPhoneText());
                co_return;
            }
            auto message = co_await Client().AddPhoneNumberAsync(*state_, phoneNumber_.toStdString(), "");
            while (alive && state_->WaitingForEmail) {
                const QString text = FillText(
                    GuardText(
                        u"Steam_EmailConfirmation",
                        u"The phone number added is {0}. Please check your {1} mailbox. After receiving the Steam "
                        u"email, click \"Add phone number\" in the email to confirm, and then click the "
                        u"confirmation button."),
                    {QString::fromStdString(state_->PhoneNumberFormatted),
                     QString::fromStdString(state_->ConfirmationEmailAddress)});
                if (!co_await services_->Prompts->ConfirmAsync(QStringLiteral("Zentra Dadodev"), text))
                    break;
                if (!alive)
                    co_return;
                message = co_await Client().AddPhoneNumberAsync(*state_, phoneNumber_.toStdString(), "");
            }
            if (!alive)
                co_return;
            if (message) {
                services_->ShowToast(ToastIcon::Info, QString::fromStdString(*message));
                co_return;
            }
            state_->PhoneRequired = false;
        }
        co_await Client().AddAuthenticatorAsync(*state_);
        if (!alive)
            co_return;
        co_await CheckAddAuthenticatorResult();
        co_return;
    }
    if (selectIndex_ == 1) {
        if (!co_await Client().RemoveAuthenticatorViaChallengeStartSync(state_->AccessToken)) {
            if (alive)
                ShowStateError();
            co_return;
        }
        if (!alive)
            co_return;
        if (!co_await CheckAccountPhoneStatus()) {
            // No answer is no "no phone": nothing is assumed about the account.
            if (alive)
                services_->ShowToast(ToastIcon::Error, SteamUserError());
            co_return;
        }
        if (!alive)
            co_return;
        selectIndex_ = 2;
        emit Changed();
        if (!isVerifyAccountPhone_)
            co_await PhoneDetourAsync();
        co_return;
    }
    if (phoneCode_.isEmpty()) {
        services_->ShowToast(ToastIcon::Error, EnterCodeText());
        co_return;
    }
    if (!co_await Client().RemoveAuthenticatorViaChallengeContinueSync(phoneCode_.toStdString(), state_->AccessToken,
                                                                       true)) {
        if (alive)
            ShowStateError();
        co_return;
    }
    if (!alive)
        co_return;
    // The old authenticator is gone at Steam: this one is the account's only copy.
    unsaved_ = entry_.Id == 0;
    state_->Completed = true;
    revocationCode_ = QString::fromStdString(authenticator_->RecoveryCode().value_or(""));
    emit Changed();
    if (co_await SaveAuthenticatorAsync() && alive) {
        selectIndex_ = 3;
        emit Changed();
    }
}

QCoro::Task<> SteamLoginImportPageViewModel::PhoneDetourAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    services_->ShowToast(
        ToastIcon::Warning,
        GuardText(u"L10nAuthIdle_Text081",
                  u"The authenticator cannot be replaced directly when only an email address is linked"));
    auto phone = std::make_shared<AddSteamAccountPhoneNumberPageViewModel>(services_, state_, authenticator_);
    bool confirmed = false;
    if (services_->ShowPhoneDialog) {
        confirmed = co_await services_->ShowPhoneDialog(phone);
    } else {
        // Shown on this page until the phone page closes it (confirmed after a verified SMS code).
        phoneResult_ = false;
        phone->Close = [this](bool result) {
            phoneResult_ = result;
            emit PhoneDialogClosed();
        };
        phonePage_ = phone;
        emit Changed();
        co_await Veyra::Common::WaitForSignal(this, &SteamLoginImportPageViewModel::PhoneDialogClosed);
        if (!alive)
            co_return;
        confirmed = phoneResult_;
        phonePage_.reset();
        emit Changed();
    }
    if (!alive)
        co_return;
    const bool queried = co_await CheckAccountPhoneStatus();
    if (!alive)
        co_return;
    if (!confirmed || !queried || !isVerifyAccountPhone_) {
        Reset();
        co_return;
    }
    const auto token = source_.Token();
    if (services_->Wait) {
        co_await services_->Wait(std::chrono::seconds(30), token);
    } else {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::seconds(30));
        co_await timer;
    }
    if (!alive)
        co_return;
    token.ThrowIfCancellationRequested();
    if (!co_await Client().RemoveAuthenticatorViaChallengeStartSync(state_->AccessToken)) {
        if (alive)
            ShowStateError();
    }
}

QCoro::Task<std::pair<bool, bool>> SteamLoginImportPageViewModel::HasAuthenticatorAsync()
{
    Veyra::Common::CurlHttpHandlerOptions options;
    options.UseCookies = false;
    Veyra::Common::HttpClient client(std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(options)));
    client.SetTimeout(std::chrono::seconds(30));
    auto request = std::make_shared<Veyra::Common::HttpRequestMessage>(
        "POST", Veyra::SteamClient::SteamWebHosts::Join(services_->Hosts.WebApi,
                                                        QStringLiteral("/ITwoFactorService/QueryStatus/v1/")));
    request->Headers.Set("Content-Type", "application/x-www-form-urlencoded");
    request->Content = "steamid=" + QByteArray::number(static_cast<qulonglong>(state_->SteamId)) +
                       "&access_token=" + QUrl::toPercentEncoding(QString::fromStdString(state_->AccessToken));
    const auto response = co_await client.SendAsync(request, source_.Token());
    client.Dispose();
    response->EnsureSuccessStatusCode();
    const auto eresult = response->Headers.Value("x-eresult");
    if (eresult && eresult->trimmed() != "1")
        co_return std::pair(false, false);
    co_return ParseAuthenticatorStatus(response->Content.toStdString());
}

std::pair<bool, bool> SteamLoginImportPageViewModel::ParseAuthenticatorStatus(const std::string& json)
{
    const auto root = VovOzoz::JsonText::ParseOrDiscarded<nlohmann::json>(json);
    if (root.is_discarded() || !root.is_object())
        return {false, false};
    const auto response = root.find("response");
    if (response == root.end() || !response->is_object())
        return {false, false};
    const auto integer = [&](const char* name) -> std::optional<std::optional<std::int32_t>> {
        const auto member = response->find(name);
        if (member == response->end())
            return std::optional<std::int32_t>();
        if (!member->is_number_integer())
            return std::nullopt;
        const auto value = member->get<std::int64_t>();
        if (value < INT32_MIN || value > INT32_MAX ||
            (member->is_number_unsigned() && member->get<std::uint64_t>() > INT32_MAX))
            return std::nullopt;
        return std::optional<std::int32_t>(static_cast<std::int32_t>(value));
    };
    const auto state = integer("state");
    const auto type = integer("authenticator_type");
    const auto scheme = integer("steamguard_scheme");
    if (!state || !*state || !type || !scheme)
        return {false, false};
    const int typeValue = type->value_or(-1);
    const int schemeValue = scheme->value_or(-1);
    if (**state == 0 && (typeValue == -1 || typeValue == 0) &&
        (schemeValue == -1 || schemeValue == 0 || schemeValue == 1))
        return {true, false};
    if (**state == 1 && (typeValue == -1 || typeValue == 1) && (schemeValue == -1 || schemeValue == 2))
        return {true, true};
    return {false, false};
}

QCoro::Task<> SteamLoginImportPageViewModel::CheckAddAuthenticatorResult()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (!state_->Error.empty()) {
        const QString error = QString::fromStdString(state_->Error);
        if (error.size() < 51)
            services_->ShowToast(ToastIcon::Info, error);
        else
            co_await services_->Prompts->ShowMessageAsync(QString(), error);
        if (!alive)
            co_return;
    }
    if (state_->PhoneRequired) {
        state_->Error.clear();
        emit Changed();
        co_return;
    }
    if (!state_->RequiresActivation)
        co_return;
    // The secret exists only here now: it is stored before Steam is asked to finalise it.
    unsaved_ = true;
    revocationCode_ = QString::fromStdString(state_->RevocationCode);
    emit Changed();
    if (!co_await SaveAuthenticatorAsync() || !alive)
        co_return;
    co_await CheckAccountPhoneStatus();
    if (!alive)
        co_return;
    state_->Error.clear();
    selectIndex_ = 2;
    emit Changed();
}

QCoro::Task<bool> SteamLoginImportPageViewModel::FinalizeAddAuthenticatorAsync()
{
    if (phoneCode_.isEmpty()) {
        services_->ShowToast(ToastIcon::Error, EnterCodeText());
        co_return false;
    }
    state_->ActivationCode = phoneCode_.toStdString();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    co_await Client().FinalizeAddAuthenticatorAsync(*state_);
    if (!alive)
        co_return false;
    phoneCode_.clear();
    emit Changed();
    co_return state_->Completed;
}

QCoro::Task<bool> SteamLoginImportPageViewModel::SaveAuthenticatorAsync()
{
    Veyra::Zentrix::Models::SteamSession session;
    session.SteamID = state_->SteamId;
    session.AccessToken = state_->AccessToken;
    session.RefreshToken = state_->RefreshToken;
    if (!sessionId_.empty())
        session.SessionID = sessionId_;
    authenticator_->SessionData = session.ToJson();
    auto& client = services_->Clients->GetClient(authenticator_);
    session.Language = language_;
    client.SessionSet(session);
    std::string name = authenticator_->AccountName().value_or("");
    if (QString::fromStdString(name).trimmed().isEmpty())
        name = userName_;
    if (QString::fromStdString(name).trimmed().isEmpty())
        name = std::to_string(state_->SteamId);
    if (entry_.Id == 0)
        entry_ = NewEntry("Steam(" + name + ")", authenticator_);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto id = co_await services_->Vault->SaveAuthenticatorAsync(entry_);
    if (!alive)
        co_return false;
    const bool saved = id.has_value();
    if (id)
        entry_.Id = *id;
    if (saved)
        unsaved_ = false;
    else
        services_->ShowToast(ToastIcon::Error, SaveFailedText());
    emit Changed();
    co_return saved;
}

QCoro::Task<bool> SteamLoginImportPageViewModel::CheckAccountPhoneStatus()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto verified = co_await services_->Accounts->CheckAccountPhoneStatus(state_->AccessToken);
    if (!alive)
        co_return false;
    isVerifyAccountPhone_ = verified.value_or(false);
    emit Changed();
    co_return verified.has_value();
}

void SteamLoginImportPageViewModel::cancelPhoneBinding()
{
    if (phonePage_ && phonePage_->Close)
        phonePage_->Close(false);
}

void SteamLoginImportPageViewModel::Clear()
{
    CreateLogin();
    authenticator_ = std::make_shared<SteamAuthenticator>();
    state_ = std::make_shared<SetupState>();
    entry_ = Entry();
    signedIn_ = false;
    askStatus_ = false;
    hasAuthenticator_ = false;
    sessionId_.clear();
    phoneCode_.clear();
    phoneNumber_.clear();
    revocationCode_.clear();
    isVerifyAccountPhone_ = false;
    selectIndex_ = 0;
    emit Changed();
}

bool SteamLoginImportPageViewModel::Reset()
{
    if (unsaved_) {
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
        return false;
    }
    Clear();
    return true;
}

bool SteamLoginImportPageViewModel::SaveMaFile(const QString& path)
{
    if (!unsaved_)
        return false;
    if (const auto error = WriteMaFile(*authenticator_, path)) {
        services_->ShowToast(ToastIcon::Error, SaveFailedText() + QStringLiteral(": ") + *error);
        return false;
    }
    unsaved_ = false;
    emit Changed();
    return true;
}

void SteamLoginImportPageViewModel::OnClosing(bool& cancel)
{
    if (!cancel && unsaved_) {
        cancel = true;
        services_->ShowToast(ToastIcon::Warning, UnsavedText());
    }
}

// ---------------------------------------------------------------------------------------------
// Import from the Steam mobile app's files

SteamGuardImportPageViewModel::SteamGuardImportPageViewModel(std::shared_ptr<SteamGuardServices> services,
                                                             QObject* parent)
    : QObject(parent), services_(std::move(services))
{
}

void SteamGuardImportPageViewModel::SetPhoneImportUuid(std::optional<QString> value)
{
    if (value == uuid_)
        return;
    if (value && !value->startsWith(QLatin1String("android:")) && !value->contains(QLatin1String("?xml"))) {
        if (value->left(8).compare(QLatin1String("android:"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("android:") + value->mid(8);
        else
            value = QStringLiteral("android:") + *value;
    }
    WipeText(uuid_);
    uuid_ = std::move(value);
    NoteInput();
    emit Changed();
}

void SteamGuardImportPageViewModel::SetPhoneImportSteamGuard(std::optional<QString> value)
{
    if (value == guard_)
        return;
    WipeText(guard_);
    guard_ = std::move(value);
    NoteInput();
    emit Changed();
}

void SteamGuardImportPageViewModel::NoteInput()
{
    if ((uuid_ && !uuid_->isEmpty()) || (guard_ && !guard_->isEmpty()))
        SetSecretsHeld(SecretHolder::ImportInput, true);
}

void SteamGuardImportPageViewModel::WipeInput()
{
    WipeText(uuid_);
    WipeText(guard_);
    uuid_.reset();
    guard_.reset();
    name_.reset();
    emit Changed();
    SetSecretsHeld(SecretHolder::ImportInput, false);
}

void SteamGuardImportPageViewModel::SetImportAuthNewName(std::optional<QString> value)
{
    if (value == name_)
        return;
    if (value && value->size() > 32)
        value = value->left(32);
    name_ = std::move(value);
    emit Changed();
}

QString SteamGuardImportPageViewModel::DeviceIdFromPreferences(const QString& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("string") &&
            reader.attributes().value(QLatin1String("name")) == QLatin1String("uuidKey"))
            return reader.readElementText();
    }
    if (reader.hasError())
        throw Veyra::Common::FormatException("The pasted steam_uuid.xml could not be read.");
    return {};
}

QCoro::Task<> SteamGuardImportPageViewModel::Import()
{
    try {
        if (!uuid_)
            throw Veyra::Common::ArgumentNullException("PhoneImportUuid");
        if (!guard_)
            throw Veyra::Common::ArgumentNullException("PhoneImportSteamGuard");
        if (!name_)
            throw Veyra::Common::ArgumentNullException("ImportAuthNewName");
        QString deviceId = *uuid_;
        if (deviceId.contains(QLatin1String("?xml"))) {
            deviceId = DeviceIdFromPreferences(deviceId);
            if (deviceId.isEmpty())
                co_return;
        }
        if (deviceId.isEmpty())
            co_return;
        static const QRegularExpression pattern(QStringLiteral("android:[0-9abcdef-]+"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (!pattern.match(deviceId).hasMatch())
            co_return;
        // Every copy of the pasted data made here is wiped on the way out, whatever happens.
        std::string pasted;
        std::optional<Veyra::Zentrix::Models::SteamGuardModel> model;
        QByteArray encoded, decoded;
        std::shared_ptr<SteamAuthenticator> authenticator;
        const auto wipe = qScopeGuard([&] {
            VovOzoz::WipeString(pasted);
            if (model) {
                VovOzoz::WipeString(model->SharedSecret);
                VovOzoz::WipeString(model->SerialNumber);
            }
            for (QByteArray* bytes : {&encoded, &decoded})
                if (!bytes->isEmpty() && bytes->isDetached())
                    std::fill(bytes->data(), bytes->data() + bytes->size(), '\0');
            // The vault keeps what it saved in its own form: a value no one else holds is wiped.
            if (authenticator && authenticator.use_count() == 1)
                authenticator->WipeSecrets();
        });
        // Straight into the wiped text: toStdString would leave a UTF-8 copy behind in freed memory.
        QStringEncoder utf8(QStringEncoder::Utf8);
        pasted.resize(static_cast<std::size_t>(utf8.requiredSpace(guard_->size())));
        pasted.resize(static_cast<std::size_t>(utf8.appendToBuffer(pasted.data(), *guard_) - pasted.data()));
        model = Veyra::Zentrix::Models::SteamGuardModel::Parse(pasted);
        if (!model)
            co_return;
        if (!model->SharedSecret || model->SharedSecret->empty())
            throw Veyra::Common::ApplicationException("no shared_secret");
        encoded = QByteArray::fromStdString(*model->SharedSecret);
        auto secret = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        decoded = std::move(secret.decoded);
        if (!secret)
            throw Veyra::Common::FormatException("The shared_secret is not valid Base64.");
        if (!model->SerialNumber || model->SerialNumber->empty())
            throw Veyra::Common::ApplicationException("no serial_number");
        authenticator = std::make_shared<SteamAuthenticator>();
        authenticator->SetSecretKey(std::vector<std::uint8_t>(decoded.begin(), decoded.end()));
        authenticator->Serial = model->SerialNumber;
        authenticator->SteamData = pasted;
        authenticator->DeviceId = deviceId.toStdString();
        Entry entry = NewEntry("(Steam)" + name_->toStdString(), authenticator);
        co_await services_->Vault->SaveAuthenticatorAsync(std::move(entry));
    } catch (...) {
        services_->LogAndShow(std::current_exception(), QStringLiteral("Import"));
    }
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
