// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/http/CookiesHelper.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <charconv>
#include <coroutine>
#include <deque>
#include <exception>

namespace Veyra::Zentrix::UI::ViewModels {

using Common::CancellationToken;
using Common::CancellationTokenSource;
namespace P = lumora::steam;

namespace {

const QString VmTag = QStringLiteral("SteamLoginViewModel");

// One permit, shared by every sign-in screen of the process, held while a remembered session is
// saved. UI thread only; waiters are resumed in arrival order.
class SessionSaveGate
{
public:
    struct Awaiter {
        bool await_ready() const noexcept
        {
            if (!busy_) {
                busy_ = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> handle) const { waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    static Awaiter Acquire() { return {}; }
    static void Release()
    {
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        const auto next = waiters_.front();
        waiters_.pop_front();
        next.resume();
    }

private:
    static inline bool busy_ = false;
    static inline std::deque<std::coroutine_handle<>> waiters_;
};

bool Blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

std::optional<std::string> Std(const QString& text)
{
    return text.toStdString();
}

} // namespace

SteamLoginViewModel::SteamLoginViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), working_(std::make_shared<SteamLoginState>())
{
    state_ = options_.State ? options_.State : std::make_shared<SteamLoginState>();
    if (!options_.AccountService) {
        options_.AccountService = Common::Ioc::Get<SteamClient::SteamAccountService>();
    }
    if (!options_.SessionService) {
        options_.SessionService = Common::Ioc::Get<SteamClient::ISteamSessionService>();
    }
    allowCookieLogin_ = options_.AllowCookieLogin;
    rememberLogin_ = options_.RememberLogin;
    requireMobileSession_ = options_.RequireMobileSession;
    TokenPlatform = options_.TokenPlatform;
    if (options_.QrShortLinkHost.isEmpty()) {
        options_.QrShortLinkHost = QString::fromStdString(options_.AccountService->Hosts().QrShortLinkHost);
    }
    if (!options_.RenderQr) {
        options_.RenderQr = &SteamLoginViewModel::RenderQrCode;
    }
    if (!options_.SteamLanguage) {
        options_.SteamLanguage = [] { return Services::ResourceService::GetCurrentCultureSteamLanguageName(); };
    }
    userName_ = QString::fromStdString(state_->Username.value_or(std::string()));
}

SteamLoginViewModel::~SteamLoginViewModel()
{
    alive_.End();
    if (loginSource_) {
        loginSource_->Cancel();
    }
    if (qrSource_) {
        qrSource_->Cancel();
    }
}

QString SteamLoginViewModel::Text(const char* key) const
{
    return Client::Resources::Strings::GetString(QString::fromLatin1(key)).value_or(QString::fromLatin1(key));
}

void SteamLoginViewModel::Start(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            Common::Log::Error(VmTag, std::current_exception(), QStringLiteral("A sign-in operation failed."));
        }
    }(std::move(task));
}

QCoro::Task<> SteamLoginViewModel::Delay(std::chrono::milliseconds delay, CancellationToken token)
{
    if (options_.Wait) {
        co_await options_.Wait(delay, token);
        co_return;
    }
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!token.IsCancellationRequested() && std::chrono::steady_clock::now() < until) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

// ---- properties ----

void SteamLoginViewModel::SetUserName(const QString& value)
{
    if (value == userName_) {
        return;
    }
    userName_ = value;
    emit UserNameChanged();
    // Another account while Steam waits for a code: that sign-in is over.
    if (working_->ClientId) {
        ResetLogin();
    }
}

void SteamLoginViewModel::SetPassword(const QString& value)
{
    if (Veyra::Common::SetProperty(password_, value)) {
        emit PasswordChanged();
    }
}

void SteamLoginViewModel::SetGuardCode(const QString& value)
{
    if (Veyra::Common::SetProperty(guardCode_, value)) {
        emit GuardCodeChanged();
    }
}

void SteamLoginViewModel::SetRememberLogin(bool value)
{
    if (Veyra::Common::SetProperty(rememberLogin_, value)) {
        emit RememberLoginChanged();
    }
}

void SteamLoginViewModel::SetSessionId(const QString& value)
{
    if (Veyra::Common::SetProperty(sessionId_, value)) {
        emit SessionIdChanged();
    }
}

void SteamLoginViewModel::SetSteamLoginSecure(const QString& value)
{
    if (Veyra::Common::SetProperty(steamLoginSecure_, value)) {
        emit SteamLoginSecureChanged();
    }
}

void SteamLoginViewModel::SetRequireMobileSession(bool value)
{
    if (value == requireMobileSession_ || isBusy_ || disposed_) {
        return;
    }
    requireMobileSession_ = value;
    emit RequireMobileSessionChanged();
    SetStatus({});
    ResetLogin();
}

void SteamLoginViewModel::SetStatus(const QString& text)
{
    if (text != statusMessage_ || text.isNull() != statusMessage_.isNull()) {
        statusMessage_ = text;
        emit StatusMessageChanged();
    }
}

void SteamLoginViewModel::SetQrStatus(const QString& text)
{
    if (text != qrStatusMessage_ || text.isNull() != qrStatusMessage_.isNull()) {
        qrStatusMessage_ = text;
        emit QrStatusMessageChanged();
    }
}

void SteamLoginViewModel::SetBusy(bool value)
{
    if (Veyra::Common::SetProperty(isBusy_, value)) {
        emit IsBusyChanged();
    }
}

void SteamLoginViewModel::SetQrBusy(bool value)
{
    if (Veyra::Common::SetProperty(isQrBusy_, value)) {
        emit IsQrBusyChanged();
    }
}

void SteamLoginViewModel::SetHasQrError(bool value)
{
    if (Veyra::Common::SetProperty(hasQrError_, value)) {
        emit HasQrErrorChanged();
    }
}

void SteamLoginViewModel::TakeQrImage()
{
    if (!qrCodeImage_.isNull()) {
        qrCodeImage_ = QByteArray();
        emit QrCodeImageChanged();
    }
}

QStringList SteamLoginViewModel::SavedAccountNames() const
{
    QStringList names;
    for (const auto& account : savedAccounts_) {
        names.append(account.DisplayName());
    }
    return names;
}

void SteamLoginViewModel::SelectSavedAccount(std::optional<std::size_t> index)
{
    selectedSavedAccount_ = index && *index < savedAccounts_.size() ? index : std::nullopt;
}

void SteamLoginViewModel::selectSavedAccount(int index)
{
    SelectSavedAccount(index < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(index)));
}

void SteamLoginViewModel::ClearSavedAccounts()
{
    selectedSavedAccount_.reset();
    if (!savedAccounts_.empty()) {
        savedAccounts_.clear();
        emit SavedAccountsChanged();
    }
}

// ---- the frame ----

QCoro::Task<> SteamLoginViewModel::RunAsync(Operation operation)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto source = std::make_shared<CancellationTokenSource>();
    loginSource_ = source;
    SetBusy(true);
    StopQrLogin();
    SetStatus({});
    std::exception_ptr failure;
    try {
        co_await operation(source->Token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        bool quiet = false;
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const Common::OperationCanceledException&) {
            quiet = source->IsCancellationRequested();
            message = Text("L10nCore_SteamLoginNetwork");
        } catch (const SteamClient::SteamAuthenticationException& e) {
            if (e.Result() == 87 && !LoginThrottledMessage.isEmpty()) {
                message = LoginThrottledMessage;
            } else if (e.Result() == 88 && !TwoFactorCodeMismatchMessage.isEmpty()) {
                message = TwoFactorCodeMismatchMessage;
            } else {
                message = QString::fromUtf8(e.what());
            }
        } catch (const Common::InvalidOperationException& e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            Common::Log::Error(VmTag, failure, QStringLiteral("The Steam sign-in failed."));
            message = Text("L10nCore_SteamLoginNetwork");
        }
        if (!quiet) {
            const bool keepMobile =
                requireMobileSession_ && working_->ClientId &&
                (working_->Requires2FA || working_->RequiresEmailAuth ||
                 (working_->RefreshToken && !working_->RefreshToken->empty()) || UsedAutomaticTwoFactor);
            if (!keepMobile) {
                working_ = std::make_shared<SteamLoginState>();
                UsedAutomaticTwoFactor = false;
            }
            working_->EmailCode.reset();
            working_->TwofactorCode.reset();
            SetGuardCode({});
            NotifyChallenge();
            SetStatus(message);
        }
    }
    if (loginSource_ == source) {
        loginSource_.reset();
    }
    SetBusy(false);
    StartQrIfVisible();
}

// ---- password sign-in ----

QCoro::Task<QString> SteamLoginViewModel::GetAutomaticCode(std::shared_ptr<SteamLoginState> state,
                                                           CancellationToken token)
{
    const std::optional<QString> code = co_await AutomaticGuardCodeProvider(state, token);
    if (!code || Blank(*code)) {
        throw Common::InvalidOperationException(Text("L10nCore_SteamGuardUnavailable").toStdString());
    }
    co_return code->trimmed().toUpper();
}

QCoro::Task<> SteamLoginViewModel::SubmitCredentialAsync(std::shared_ptr<SteamLoginState> state,
                                                         std::optional<P::EAuthTokenPlatformType> platform,
                                                         bool providedCode, CancellationToken token)
{
    co_await options_.AccountService->DoLoginV2Async(state, platform, token);
    if (providedCode && !state->Requires2FA && !state->RequiresEmailAuth) {
        UsedAutomaticTwoFactor = true;
    }
    token.ThrowIfCancellationRequested();
}

QCoro::Task<> SteamLoginViewModel::LoginAsync()
{
    if (isBusy_ || disposed_) {
        co_return;
    }
    const bool inProgress = working_->ClientId || working_->Requires2FA || working_->RequiresEmailAuth;
    if (!inProgress && (Blank(userName_) || password_.isEmpty())) {
        SetStatus(Text("Error_PleaseEnterUsernamePassword"));
        co_return;
    }
    if (RequiresManualGuardCode() && Blank(guardCode_)) {
        SetStatus(Text("Error_PleaseEnterCode"));
        co_return;
    }
    signedInWithQrCode_ = false;
    if (working_->Requires2FA) {
        if (!AutomaticGuardCodeProvider) {
            working_->TwofactorCode = guardCode_.isNull() ? std::nullopt : Std(guardCode_.trimmed().toUpper());
        }
    } else if (working_->RequiresEmailAuth || working_->ClientId) {
        if (working_->RequiresEmailAuth) {
            working_->EmailCode = guardCode_.isNull() ? std::nullopt : Std(guardCode_.trimmed());
        }
    } else {
        twoFactorRequired_ = false;
        UsedAutomaticTwoFactor = false;
        working_ = std::make_shared<SteamLoginState>();
        working_->Username = userName_.trimmed().toStdString();
        working_->Password = password_.toStdString();
    }
    working_->Language = options_.SteamLanguage().toStdString();
    const auto state = working_;
    // Named, not a temporary of the awaited call: gcc 12 destroys such temporaries twice.
    const Operation pass = [this, state](CancellationToken token) { return PasswordPassAsync(state, token); };
    co_await RunAsync(pass);
}

QCoro::Task<> SteamLoginViewModel::PasswordPassAsync(std::shared_ptr<SteamLoginState> state, CancellationToken token)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    bool provided = false;
    if (state->Requires2FA && AutomaticGuardCodeProvider) {
        state->TwofactorCode = (co_await GetAutomaticCode(state, token)).toStdString();
        provided = true;
    }
    const auto platform = requireMobileSession_ ? std::optional(P::k_EAuthTokenPlatformType_MobileApp) : TokenPlatform;
    co_await SubmitCredentialAsync(state, platform, provided, token);
    if (!alive) {
        co_return;
    }
    twoFactorRequired_ = twoFactorRequired_ || state->Requires2FA || provided;
    if (!provided && state->Requires2FA && AutomaticGuardCodeProvider) {
        state->TwofactorCode = (co_await GetAutomaticCode(state, token)).toStdString();
        state->Message.reset();
        co_await SubmitCredentialAsync(state, platform, true, token);
        if (!alive) {
            co_return;
        }
    }
    state->EmailCode.reset();
    state->TwofactorCode.reset();
    SetGuardCode({});
    NotifyChallenge();
    // The password is not kept once a pass has sent it.
    SetPassword({});
    if (state->Success) {
        co_await CompleteAsync(state, token);
        co_return;
    }
    if (state->Message) {
        SetStatus(QString::fromStdString(*state->Message));
    } else if (RequiresManualGuardCode()) {
        SetStatus(Text("L10nCore_SteamManualGuard"));
    } else if (working_->Requires2FA || working_->RequiresEmailAuth) {
        SetStatus(Text("L10nCore_SteamAutomaticGuard"));
    } else {
        SetStatus(Text("L10nCore_SteamLoginFailed"));
    }
}

// ---- completion ----

QCoro::Task<> SteamLoginViewModel::CompleteAsync(std::shared_ptr<SteamLoginState> result, CancellationToken token)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    token.ThrowIfCancellationRequested();
    if (result->SteamId == 0 || !result->AccessToken || result->AccessToken->empty()) {
        throw Common::InvalidOperationException(Text("L10nCore_SteamSessionInvalid").toStdString());
    }
    bool saved = true;
    if (rememberLogin_) {
        const auto session = options_.SessionService->RentSession(std::to_string(result->SteamId));
        if (!session) {
            saved = false;
        } else {
            co_await SessionSaveGate::Acquire();
            try {
                token.ThrowIfCancellationRequested();
                saved = co_await options_.SessionService->SaveSession(session);
            } catch (...) {
                SessionSaveGate::Release();
                throw;
            }
            SessionSaveGate::Release();
        }
    }
    if (!alive) {
        co_return;
    }
    token.ThrowIfCancellationRequested();
    SteamLoginState& target = *state_;
    target.Username = result->Username;
    target.SteamId = result->SteamId;
    target.SteamIdText = std::to_string(result->SteamId);
    target.AccessToken = result->AccessToken;
    target.RefreshToken = result->RefreshToken;
    target.Cookies = result->Cookies;
    target.SessionId = result->SessionId;
    target.ClientId = result->ClientId;
    target.RequestId = result->RequestId;
    target.Language = result->Language;
    target.PendingFlag = false;
    target.Requires2FA = false;
    target.RequiresEmailAuth = false;
    target.EmailCode.reset();
    target.TwofactorCode.reset();
    target.ClearPassword();
    target.Message.reset();
    target.Success = true;
    SetGuardCode({});
    SetPassword({});
    working_ = std::make_shared<SteamLoginState>();
    NotifyChallenge();
    SetStatus(Text(saved ? "L10nCore_SteamLoginSuccess" : "L10nCore_SteamLoginSaveFailed"));
    TakeQrImage();
    if (LoginSucceeded) {
        try {
            co_await LoginSucceeded(state_);
        } catch (...) {
            if (alive) {
                state_->Success = false;
            }
            throw;
        }
    }
    if (alive) {
        isLoginCompleted_ = true;
    }
}

// ---- QR sign-in ----

void SteamLoginViewModel::SetQrLoginVisible(bool visible)
{
    if (visible == isQrLoginVisible_) {
        return;
    }
    isQrLoginVisible_ = visible;
    if (visible) {
        isLoginCompleted_ = false;
        StartQrIfVisible();
    } else {
        StopQrLogin();
    }
}

void SteamLoginViewModel::StartQrIfVisible()
{
    if (isQrLoginVisible_ && !isBusy_ && !isLoginCompleted_ && !disposed_ && !qrSource_) {
        Start(LoginWithQrCodeAsync());
    }
}

void SteamLoginViewModel::StopQrLogin()
{
    SetHasQrError(false);
    SetQrStatus({});
    TakeQrImage();
    if (qrSource_) {
        qrSource_->Cancel();
    }
}

std::optional<QByteArray> SteamLoginViewModel::RenderQrCode(const QString& text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(2);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 256, 256);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png;
}

bool SteamLoginViewModel::IsValidQrChallengeUrl(const QString& address, const QString& shortLinkHost)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") && !shortLinkHost.isEmpty() &&
           url.host().compare(shortLinkHost, Qt::CaseInsensitive) == 0 && url.path().startsWith(QLatin1String("/q/"));
}

QCoro::Task<> SteamLoginViewModel::LoginWithQrCodeAsync()
{
    if (isBusy_ || isQrBusy_ || disposed_) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto source = std::make_shared<CancellationTokenSource>();
    qrSource_ = source;
    const CancellationToken token = source->Token();
    SetQrBusy(true);
    SetHasQrError(false);
    SetQrStatus(Text("L10nCore_SteamQrLoading"));
    TakeQrImage();
    std::exception_ptr failure;
    try {
        while (true) {
            bool shown = false;
            auto attempt = std::make_shared<SteamLoginState>();
            auto display = [this, alive, token, &shown](
                               const P::CAuthentication_BeginAuthSessionViaQR_Response& reply) -> QCoro::Task<bool> {
                token.ThrowIfCancellationRequested();
                if (!alive) {
                    throw Common::OperationCanceledException("The sign-in screen is gone.");
                }
                const QString address = QString::fromStdString(reply.challenge_url());
                if (!IsValidQrChallengeUrl(address, options_.QrShortLinkHost)) {
                    throw Common::InvalidOperationException(Text("L10nCore_SteamQrInvalid").toStdString());
                }
                std::optional<QByteArray> image;
                try {
                    image = options_.RenderQr(QUrl(address, QUrl::StrictMode).toString());
                } catch (...) {
                    // The renderer's failure goes along as the inner error.
                    std::throw_with_nested(
                        Common::InvalidOperationException(Text("L10nCore_SteamQrCreateFailed").toStdString()));
                }
                if (!image || image->isEmpty()) {
                    throw Common::InvalidOperationException(Text("L10nCore_SteamQrCreateFailed").toStdString());
                }
                // The new image replaces the one shown (its bytes are released with it).
                qrCodeImage_ = *std::move(image);
                emit QrCodeImageChanged();
                shown = true;
                SetQrStatus(Text("L10nCore_SteamQrScan"));
                co_return true;
            };
            // Named arguments, not temporaries of the awaited call (see LoginAsync).
            const SteamClient::SteamAccountService::QrDisplay displayFunction = display;
            const std::optional<std::string> deviceName = std::string("Desktop");
            const auto platform =
                requireMobileSession_ ? P::k_EAuthTokenPlatformType_MobileApp : P::k_EAuthTokenPlatformType_WebBrowser;
            co_await options_.AccountService->DoLoginWithQRCodeAsync(attempt, displayFunction, platform, deviceName, 0,
                                                                     20, token);
            token.ThrowIfCancellationRequested();
            if (!alive) {
                co_return;
            }
            if (attempt->Success) {
                SetBusy(true);
                twoFactorRequired_ = false;
                UsedAutomaticTwoFactor = false;
                signedInWithQrCode_ = true;
                working_ = std::make_shared<SteamLoginState>();
                NotifyChallenge();
                std::exception_ptr completion;
                try {
                    co_await CompleteAsync(attempt, token);
                } catch (...) {
                    completion = std::current_exception();
                }
                if (alive) {
                    SetBusy(false);
                }
                if (completion) {
                    std::rethrow_exception(completion);
                }
                break;
            }
            if (shown) {
                TakeQrImage();
                SetQrStatus(Text("L10nCore_SteamQrExpired"));
                co_await Delay(std::chrono::seconds(1), token);
                token.ThrowIfCancellationRequested();
                continue;
            }
            SetQrStatus(attempt->Message ? QString::fromStdString(*attempt->Message)
                                         : Text("L10nCore_SteamQrUnavailable"));
            SetHasQrError(true);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    const bool canceled = source->IsCancellationRequested();
    if (failure && !canceled) {
        try {
            std::rethrow_exception(failure);
        } catch (const Common::InvalidOperationException& e) {
            if (dynamic_cast<const std::nested_exception*>(&e) != nullptr) {
                Common::Log::Error(VmTag, failure, QStringLiteral("The QR code could not be made."));
            }
            SetQrStatus(QString::fromUtf8(e.what()));
        } catch (...) {
            Common::Log::Error(VmTag, failure, QStringLiteral("The QR sign-in failed."));
            SetQrStatus(Text("L10nCore_SteamQrNetwork"));
        }
        SetHasQrError(true);
    }
    if (qrSource_ == source) {
        qrSource_.reset();
        SetQrBusy(false);
        TakeQrImage();
        if (canceled) {
            StartQrIfVisible();
        }
    }
}

// ---- saved accounts and cookies ----

QCoro::Task<> SteamLoginViewModel::LoadSavedAccountsAsync()
{
    if (isBusy_ || disposed_ || !SavedAccountsLoader) {
        co_return;
    }
    const Operation operation = [this](CancellationToken token) -> QCoro::Task<> {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        ClearSavedAccounts();
        auto accounts = co_await SavedAccountsLoader(token);
        token.ThrowIfCancellationRequested();
        if (!alive) {
            co_return;
        }
        savedAccounts_ = std::move(accounts);
        emit SavedAccountsChanged();
        if (savedAccounts_.empty()) {
            SetStatus(Text("L10nCore_SteamNoSavedAccount"));
        }
    };
    co_await RunAsync(operation);
}

QCoro::Task<> SteamLoginViewModel::SavedAccountLoginAsync()
{
    if (isBusy_ || disposed_ || !selectedSavedAccount_) {
        co_return;
    }
    const SteamSavedLoginAccount account = savedAccounts_.at(*selectedSavedAccount_);
    const Operation operation = [this, account](CancellationToken token) -> QCoro::Task<> {
        const auto session = co_await account.SessionProvider(token);
        token.ThrowIfCancellationRequested();
        if (!session || session->SteamId != std::to_string(account.SteamId) ||
            Blank(QString::fromStdString(session->AccessToken))) {
            throw Common::InvalidOperationException(Text("L10nCore_SteamAccountMismatch").toStdString());
        }
        if (!options_.SessionService->AddOrSetSeesion(session)) {
            throw Common::InvalidOperationException(Text("L10nCore_SteamSessionCreateFailed").toStdString());
        }
        UsedAutomaticTwoFactor = false;
        twoFactorRequired_ = false;
        signedInWithQrCode_ = false;
        auto result = std::make_shared<SteamLoginState>();
        result->Success = true;
        result->SteamId = account.SteamId;
        result->Username = account.AccountName.toStdString();
        result->AccessToken = session->AccessToken;
        result->RefreshToken = session->RefreshToken;
        Common::CookieCollection cookies;
        const Common::CookieContainer held = session->CookieContainer->Snapshot();
        for (const Common::Cookie& cookie : held.GetAllCookies()) {
            cookies.Add(cookie);
        }
        result->Cookies = std::move(cookies);
        const auto sessionId = Common::CookiesHelper::GetCookieValue(
            session->CookieContainer,
            QUrl(QStringLiteral("https://") + QString::fromStdString(options_.CommunityCookieDomain) +
                 QLatin1Char('/')),
            QStringLiteral("sessionid"));
        if (sessionId) {
            result->SessionId = sessionId->toStdString();
        }
        co_await CompleteAsync(result, token);
    };
    co_await RunAsync(operation);
}

QCoro::Task<> SteamLoginViewModel::CookieLoginAsync()
{
    if (isBusy_ || disposed_ || !allowCookieLogin_) {
        co_return;
    }
    if (Blank(sessionId_) || Blank(steamLoginSecure_)) {
        SetStatus(Text("L10nCore_SteamCookieRequired"));
        co_return;
    }
    const Operation operation = [this](CancellationToken token) -> QCoro::Task<> {
        const QString typed = steamLoginSecure_.trimmed();
        const QString decoded = QUrl::fromPercentEncoding(typed.toUtf8());
        const QStringList pieces = decoded.split(QStringLiteral("||"));
        std::uint64_t steamId = 0;
        bool valid = pieces.size() == 2 && !Blank(pieces[1]);
        if (valid) {
            std::string first = pieces[0].trimmed().toStdString();
            if (!first.empty() && first[0] == '+') {
                first.erase(0, 1);
            }
            const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), steamId);
            valid = !first.empty() && error == std::errc() && end == first.data() + first.size() && steamId != 0;
        }
        if (!valid) {
            SetStatus(Text("L10nCore_SteamCookieInvalid"));
            co_return;
        }
        const std::string sessionId = sessionId_.trimmed().toStdString();
        auto session = std::make_shared<SteamSession>();
        for (const std::string& domain : {options_.CommunityCookieDomain, options_.StoreCookieDomain}) {
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>("steamLoginSecure", typed.toStdString()),
                  std::pair<std::string, std::string>("sessionid", sessionId)}) {
                Common::Cookie cookie(name, value);
                cookie.SetPath("/");
                cookie.SetDomain(domain);
                cookie.SetSecure(true);
                session->CookieContainer->Add(cookie);
            }
        }
        session->SteamId = std::to_string(steamId);
        session->AccessToken = pieces[1].toStdString();
        if (!options_.SessionService->AddOrSetSeesion(session)) {
            throw Common::InvalidOperationException(Text("L10nCore_SteamSessionCreateFailed").toStdString());
        }
        twoFactorRequired_ = false;
        signedInWithQrCode_ = false;
        UsedAutomaticTwoFactor = false;
        auto result = std::make_shared<SteamLoginState>();
        result->Success = true;
        result->SteamId = steamId;
        result->AccessToken = session->AccessToken;
        result->SessionId = sessionId;
        Common::CookieCollection cookies;
        const Common::CookieContainer held = session->CookieContainer->Snapshot();
        for (const Common::Cookie& cookie : held.GetAllCookies()) {
            cookies.Add(cookie);
        }
        result->Cookies = std::move(cookies);
        co_await CompleteAsync(result, token);
    };
    co_await RunAsync(operation);
}

// ---- reset, deactivation, disposal ----

void SteamLoginViewModel::ResetLogin()
{
    if (loginSource_) {
        SetStatus(Text("L10nCore_SteamLoginCanceled"));
        loginSource_->Cancel();
    }
    working_ = std::make_shared<SteamLoginState>();
    UsedAutomaticTwoFactor = false;
    SetGuardCode({});
    NotifyChallenge();
    StopQrLogin();
    StartQrIfVisible();
}

bool SteamLoginViewModel::Deactivation()
{
    isQrLoginVisible_ = false;
    ResetLogin();
    return ViewModelBase::Deactivation();
}

void SteamLoginViewModel::Dispose()
{
    if (disposed_) {
        return;
    }
    isQrLoginVisible_ = false;
    ResetLogin();
    SetPassword({});
    LoginSucceeded = nullptr;
    AutomaticGuardCodeProvider = nullptr;
    NotifyChallenge();
    SavedAccountsLoader = nullptr;
    ClearSavedAccounts();
    disposed_ = true;
}

} // namespace Veyra::Zentrix::UI::ViewModels
