// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/account/LoginOrRegisterWindowViewModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/modelvalidator/ModelValidator.h"
#include "ui-kit/texts/Strings.h"

#include <QPointer>

#include <algorithm>

namespace Veyra::Zentrix::Client::Account {

using Resources::Strings;
using WebService::ApiRsp;
using WebService::ApiRspCode;
using WebService::ExternalLoginChannel;

namespace {

std::optional<ExternalLoginChannel> ChannelNamed(const QString& text)
{
    static const std::pair<const char16_t*, ExternalLoginChannel> names[] = {
        {u"Steam", ExternalLoginChannel::Steam},    {u"Microsoft", ExternalLoginChannel::Microsoft},
        {u"Xbox", ExternalLoginChannel::Microsoft}, {u"QQ", ExternalLoginChannel::QQ},
        {u"Apple", ExternalLoginChannel::Apple},    {u"Alipay", ExternalLoginChannel::Alipay},
        {u"Weixin", ExternalLoginChannel::Weixin}};
    for (const auto& [name, value] : names) {
        if (text == QStringView(name)) {
            return value;
        }
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok && number >= 0 && number <= static_cast<int>(ExternalLoginChannel::Weixin)) {
        return static_cast<ExternalLoginChannel>(number);
    }
    return std::nullopt;
}

bool IsSixDigitCode(const QString& code)
{
    if (code.size() != 6) {
        return false;
    }
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

LoginOrRegisterWindowViewModel::LoginOrRegisterWindowViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    btnSendSmsCodeText_ = Strings::User_GetSMSCode();
    SetTitle(Strings::LoginAndRegister());
    channels_ = GetFastLoginChannels();
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &LoginOrRegisterWindowViewModel::Tick);
}

LoginOrRegisterWindowViewModel::~LoginOrRegisterWindowViewModel()
{
    // The end of the window ends its countdown without touching its captions.
    countdown_.stop();
}

QString LoginOrRegisterWindowViewModel::DisplayName() const
{
    return Strings::LoginAndRegister();
}

void LoginOrRegisterWindowViewModel::SetLoginState(int state)
{
    if (loginState_ != state) {
        loginState_ = state;
        Q_EMIT LoginStateChanged();
    }
}

void LoginOrRegisterWindowViewModel::SetPhoneNumber(const QString& value)
{
    if (phoneNumber_ != value) {
        phoneNumber_ = value;
        Q_EMIT PhoneNumberChanged();
    }
}

void LoginOrRegisterWindowViewModel::SetSmsCode(const QString& value)
{
    if (smsCode_ != value) {
        smsCode_ = value;
        Q_EMIT SmsCodeChanged();
    }
}

void LoginOrRegisterWindowViewModel::SetIsLoading(bool value)
{
    if (isLoading_ != value) {
        isLoading_ = value;
        Q_EMIT IsLoadingChanged();
    }
}

void LoginOrRegisterWindowViewModel::Toast(Common::ToastIcon icon, const QString& text)
{
    if (options_.Toast && !text.isEmpty()) {
        options_.Toast->Show(icon, text);
    }
}

QVariantList LoginOrRegisterWindowViewModel::ExternalLoginChannelsForView() const
{
    QVariantList list;
    for (const ExternalLoginChannelViewModel& channel : channels_) {
        list.append(channel.ToVariant());
    }
    return list;
}

std::vector<ExternalLoginChannelViewModel> LoginOrRegisterWindowViewModel::GetFastLoginChannels()
{
    // The fast-login list is QQ, Steam, Microsoft, Apple; only the first three have a button.
    std::vector<ExternalLoginChannelViewModel> channels;
    for (const ExternalLoginChannel channel : {ExternalLoginChannel::QQ, ExternalLoginChannel::Steam,
                                               ExternalLoginChannel::Microsoft, ExternalLoginChannel::Apple}) {
        switch (channel) {
        case ExternalLoginChannel::QQ:
            channels.emplace_back(QStringLiteral("QQ"));
            break;
        case ExternalLoginChannel::Steam:
            channels.emplace_back(QStringLiteral("Steam"));
            break;
        case ExternalLoginChannel::Microsoft:
            channels.emplace_back(QStringLiteral("Xbox"));
            break;
        default:
            break;
        }
    }
    return channels;
}

QCoro::Task<void> LoginOrRegisterWindowViewModel::ChooseChannelAsync(QString id)
{
    if (const std::optional<ExternalLoginChannel> channel = ChannelNamed(id)) {
        if (currentSelectChannel_ != id) {
            currentSelectChannel_ = id;
            Q_EMIT CurrentSelectChannelChanged();
        }
        SetLoginState(2);
        if (options_.StartExternal) {
            co_await options_.StartExternal(*this, *channel);
        }
    } else if (id == u"PhoneNumber") {
        SetLoginState(1);
    }
}

QString LoginOrRegisterWindowViewModel::text(const QString& key)
{
    return Strings::GetString(key).value_or(key);
}

bool LoginOrRegisterWindowViewModel::SetBtnSendSmsCodeText(int seconds)
{
    if (seconds <= 0) {
        timeLimit_ = NoCountdown;
        btnSendSmsCodeText_ = Strings::User_GetSMSCode();
        Q_EMIT TimeLimitChanged();
        return false;
    }
    timeLimit_ = seconds;
    btnSendSmsCodeText_ = Strings::Format(u"User_LoginCodeTimeLimitTip_", timeLimit_);
    Q_EMIT TimeLimitChanged();
    return true;
}

void LoginOrRegisterWindowViewModel::StartSendSmsTimer(int seconds)
{
    countdown_.stop();
    timeLimit_ = NoCountdown;
    if (SetBtnSendSmsCodeText(seconds)) {
        countdown_.start();
    }
}

void LoginOrRegisterWindowViewModel::CancelSendSmsTimer()
{
    if (countdown_.isActive() || timeLimit_ != NoCountdown) {
        countdown_.stop();
        SetBtnSendSmsCodeText(0);
    }
}

void LoginOrRegisterWindowViewModel::Tick()
{
    if (!SetBtnSendSmsCodeText(timeLimit_ - 1)) {
        countdown_.stop();
    }
}

QCoro::Task<ApiRsp<>> LoginOrRegisterWindowViewModel::SendSmsAsync()
{
    if (timeLimit_ != NoCountdown) {
        co_return ApiRsp<>();
    }
    WebService::SendSmsRequest request;
    request.PhoneNumber = phoneNumber_.toStdString();
    request.Type = WebService::SmsCodeType::LoginOrRegister;
    if (!Common::ModelValidatorProvider::IsPhoneNumberCorrect(phoneNumber_)) {
        // Refused before any request: the service would only answer the same.
        const QString message = Common::ModelValidatorTexts::Get(QStringLiteral("请输入正确的手机号码哦"));
        Toast(Common::ToastIcon::Error, message);
        if (TbPhoneNumberFocus) {
            TbPhoneNumberFocus();
        }
        co_return ApiRsp<>(ApiRspCode::RequestModelValidateFail, message.toStdString());
    }
    StartSendSmsTimer();
    if (TbSmsCodeFocus) {
        TbSmsCodeFocus();
    }
    QPointer<LoginOrRegisterWindowViewModel> self(this);
    // Named results: gcc 12 mishandles a co_await inside a conditional expression.
    ApiRsp<> rsp(ApiRspCode::ClientException);
    if (options_.SendSms) {
        ApiRsp<> answer = co_await options_.SendSms(std::move(request));
        rsp = std::move(answer);
    }
    if (!self) {
        co_return rsp;
    }
    if (rsp.Code == ApiRspCode::SmsCodeAlreadySent) {
        // The code sent moments ago is still valid: count down the seconds until another may be
        // asked for, which can be longer than the usual countdown.
        bool ok = false;
        const int left = QString::fromStdString(rsp.InternalMessage.value_or(std::string())).toInt(&ok);
        // The countdown holds at most 59 seconds; a longer wait shows the rest at the next press.
        if (ok && left > 0) {
            self->StartSendSmsTimer(std::min(left, NoCountdown - 1));
        }
    }
    if (!rsp.IsSuccess()) {
        self->CancelSendSmsTimer();
        if (rsp.Code == ApiRspCode::BadRequest || rsp.Code == ApiRspCode::RequestModelValidateFail ||
            rsp.Code == ApiRspCode::Fail) {
            if (self->TbPhoneNumberFocus) {
                self->TbPhoneNumberFocus();
            }
        }
    }
    co_return rsp;
}

QCoro::Task<void> LoginOrRegisterWindowViewModel::SubmitAsync()
{
    if (isLoading_) {
        co_return;
    }
    QPointer<LoginOrRegisterWindowViewModel> self(this);
    SetIsLoading(true);
    std::exception_ptr failure;
    try {
        if (!Common::ModelValidatorProvider::IsPhoneNumberCorrect(phoneNumber_) || !IsSixDigitCode(smsCode_)) {
            Toast(Common::ToastIcon::Error,
                  Common::ModelValidatorTexts::Get(IsSixDigitCode(smsCode_) ? QStringLiteral("请输入正确的手机号码哦")
                                                                            : QStringLiteral("短信验证码不正确")));
        } else {
            WebService::LoginOrRegisterRequest request;
            request.PhoneNumber = phoneNumber_.toStdString();
            request.SmsCode = smsCode_.toStdString();
            request.Channel = WebService::LoginChannel::Client;
            ApiRsp<WebService::LoginOrRegisterResponse> rsp(ApiRspCode::ClientException);
            if (options_.LoginOrRegister) {
                ApiRsp<WebService::LoginOrRegisterResponse> answer =
                    co_await options_.LoginOrRegister(std::move(request));
                rsp = std::move(answer);
            }
            if (self && rsp.IsSuccess()) {
                std::optional<WebService::LoginOrRegisterResponse> content = rsp.Content;
                QCoro::Task<void> done = self->SuccessAsync(std::move(content));
                co_await std::move(done);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        QString message = QStringLiteral("SubmitAsync Error");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        } catch (...) {
        }
        self->Toast(Common::ToastIcon::Error, message);
    }
    self->SetIsLoading(false);
}

QCoro::Task<void>
LoginOrRegisterWindowViewModel::SuccessAsync(std::optional<WebService::LoginOrRegisterResponse> response)
{
    QPointer<LoginOrRegisterWindowViewModel> self(this);
    // Named arguments: gcc 12 mishandles temporaries in a co_await expression.
    std::function<void(bool)> close = [self](bool confirmed) {
        if (self && self->Close) {
            const std::function<void(bool)> windowClose = self->Close;
            windowClose(confirmed);
        }
    };
    SignInCompletion completion = options_.Completion;
    QCoro::Task<void> done = CompleteSignInAsync(std::move(completion), std::move(response), std::move(close));
    co_await std::move(done);
}

void LoginOrRegisterWindowViewModel::OpenHyperlink_(const QString& text)
{
    if (text.trimmed().isEmpty() || !options_.OpenBrowser) {
        return;
    }
    QUrl address;
    if (text == QLatin1String(Agreement) || text == QLatin1String(Privacy)) {
        const QString scheme = options_.OfficialSite.scheme().toLower();
        if (!options_.OfficialSite.isValid() || options_.OfficialSite.host().isEmpty() ||
            (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            // Said, not silent: the page lies on the maker's site, whose address is a setting.
            Toast(
                Common::ToastIcon::Warning,
                Strings::Format(u"Site_LinkNoSite__",
                                text == QLatin1String(Agreement) ? Strings::User_Agreement() : Strings::User_Privacy(),
                                options_.SiteSettingsFile));
            return;
        }
        address = options_.OfficialSite.resolved(
            QUrl(text == QLatin1String(Agreement) ? QStringLiteral("/AgreementBox") : QStringLiteral("/PrivacyBox")));
    } else {
        address = QUrl(text, QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
            return;
        }
    }
    options_.OpenBrowser(address);
}

void LoginOrRegisterWindowViewModel::OnLoaded()
{
    SetLoginState(0);
    if (options_.IsSignedIn && options_.IsSignedIn()) {
        Toast(Common::ToastIcon::Info, Strings::L10nApp_AlreadyLoggedIn());
        if (Close) {
            const std::function<void(bool)> close = Close;
            close(false);
        }
    }
}

void LoginOrRegisterWindowViewModel::AttachView()
{
    TbPhoneNumberFocus = [this] { Q_EMIT focusPhoneNumberRequested(); };
    TbSmsCodeFocus = [this] { Q_EMIT focusSmsCodeRequested(); };
}

void LoginOrRegisterWindowViewModel::DetachView()
{
    TbPhoneNumberFocus = nullptr;
    TbSmsCodeFocus = nullptr;
}

void LoginOrRegisterWindowViewModel::chooseChannel(const QString& id)
{
    [](QPointer<LoginOrRegisterWindowViewModel> self, QString channel) -> QCoro::Task<void> {
        if (self) {
            co_await self->ChooseChannelAsync(std::move(channel));
        }
    }(QPointer<LoginOrRegisterWindowViewModel>(this), id);
}

void LoginOrRegisterWindowViewModel::manualLogin()
{
    if (options_.ManualLogin) {
        options_.ManualLogin();
    }
}

void LoginOrRegisterWindowViewModel::sendSms()
{
    [](QPointer<LoginOrRegisterWindowViewModel> self) -> QCoro::Task<void> {
        if (self) {
            const ApiRsp<> rsp = co_await self->SendSmsAsync();
            Q_UNUSED(rsp);
        }
    }(QPointer<LoginOrRegisterWindowViewModel>(this));
}

void LoginOrRegisterWindowViewModel::submit()
{
    [](QPointer<LoginOrRegisterWindowViewModel> self) -> QCoro::Task<void> {
        if (self) {
            co_await self->SubmitAsync();
        }
    }(QPointer<LoginOrRegisterWindowViewModel>(this));
}

} // namespace Veyra::Zentrix::Client::Account
