// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/account/ThirdPartyLoginHelper.h"

#include "web-service/client/CurrentInstance.h"

#include "ui-kit/view-models/ViewModels.h"

#include "ui-kit/texts/Strings.h"
#include "web-service/models/ApiRspExtensions.h"

namespace Veyra::Zentrix::Client::Account {

using Resources::Strings;
using WebService::ExternalSignInCallback;

namespace {

QString FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace

ThirdPartyLoginHelper::ThirdPartyLoginHelper(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    ExternalSignInCallback::Options callback = options_.Callback;
    callback.DecryptFailedText = Strings::Login_WebSocketOnMessage();
    QPointer<ThirdPartyLoginHelper> self(this);
    callback.OnOutcome = [self](const ExternalSignInCallback::Outcome& outcome) {
        if (self) {
            self->HandleAsync(outcome);
        }
    };
    callback_ = std::make_unique<ExternalSignInCallback>(std::move(callback), this);
}

ThirdPartyLoginHelper::~ThirdPartyLoginHelper()
{
    WebService::CurrentInstance<ThirdPartyLoginHelper>::Clear(this);
}

ThirdPartyLoginHelper* ThirdPartyLoginHelper::Current()
{
    return WebService::CurrentInstance<ThirdPartyLoginHelper>::Get();
}

void ThirdPartyLoginHelper::SetCurrent(ThirdPartyLoginHelper* helper)
{
    WebService::CurrentInstance<ThirdPartyLoginHelper>::Set(helper);
}

QCoro::Task<void> ThirdPartyLoginHelper::StartAsync(QObject* window, WebService::ExternalLoginChannel channel,
                                                    bool binding, std::optional<QByteArray> authorizationHeader)
{
    window_ = window;
    QUrl address;
    std::exception_ptr failure;
    try {
        address = callback_->Start(channel, binding, std::move(authorizationHeader));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (options_.Toast) {
            options_.Toast->Show(Common::ToastIcon::Error, FailureText(failure));
        }
        co_return;
    }
    if (options_.OpenBrowser) {
        options_.OpenBrowser(address);
    }
}

void ThirdPartyLoginHelper::LoginForStr(const QString& text)
{
    const ExternalSignInCallback::Outcome outcome = callback_->LoginForStr(text);
    Q_UNUSED(outcome); // handed over through the callback's OnOutcome
}

void ThirdPartyLoginHelper::ManualLogin()
{
    ManualLoginAsync();
}

QCoro::Task<void> ThirdPartyLoginHelper::ManualLoginAsync()
{
    if (!options_.PromptManualText) {
        co_return;
    }
    QPointer<ThirdPartyLoginHelper> self(this);
    const std::optional<QString> text = co_await options_.PromptManualText();
    if (!self || !text) {
        co_return;
    }
    if (text->trimmed().isEmpty()) {
        if (self->options_.Toast) {
            self->options_.Toast->Show(Common::ToastIcon::Warning, Strings::Login_ManualLoginEmpt());
        }
        co_return;
    }
    self->LoginForStr(*text);
}

void ThirdPartyLoginHelper::CloseWindow()
{
    auto* window = dynamic_cast<WindowViewModel*>(window_.data());
    if (window && window->Close) {
        const std::function<void(bool)> close = window->Close;
        close(false);
    }
}

QCoro::Task<void> ThirdPartyLoginHelper::HandleAsync(ExternalSignInCallback::Outcome outcome)
{
    using Kind = ExternalSignInCallback::OutcomeKind;
    QPointer<ThirdPartyLoginHelper> self(this);
    std::exception_ptr failure;
    try {
        switch (outcome.Kind) {
        case Kind::Ignored:
            break;
        case Kind::DecryptFailed:
            if (options_.Toast) {
                options_.Toast->Show(Common::ToastIcon::Error, Strings::Login_WebSocketOnMessage());
            }
            break;
        case Kind::NoContent:
            if (options_.Toast) {
                options_.Toast->Show(Common::ToastIcon::None,
                                     QString::fromStdString(WebService::ApiRspExtensions::GetMessage(
                                         WebService::ApiRspCode::NoResponseContent)));
            }
            break;
        case Kind::Failed:
            CloseWindow();
            if (options_.ShowResponseError) {
                options_.ShowResponseError(outcome.Response);
            }
            break;
        case Kind::Completed: {
            const WebService::LoginOrRegisterResponse response = *outcome.Response.Content;
            if (!outcome.Binding) {
                if (options_.RecordSignIn) {
                    co_await options_.RecordSignIn(response);
                }
                if (self) {
                    std::function<void(bool)> close = [self](bool) {
                        if (self) {
                            self->CloseWindow();
                        }
                    };
                    SignInCompletion completion = self->options_.Completion;
                    QCoro::Task<void> done = CompleteSignInAsync(std::move(completion), response, std::move(close));
                    co_await std::move(done);
                }
            } else if (response.ExternalLoginChannel) {
                if (options_.BindAccount) {
                    co_await options_.BindAccount(*response.ExternalLoginChannel, response);
                }
                if (self) {
                    if (auto* bind = dynamic_cast<IBindWindowViewModel*>(self->window_.data())) {
                        bind->OnAccountBound();
                    }
                    if (self->options_.Toast) {
                        self->options_.Toast->Show(Common::ToastIcon::None,
                                                   Strings::Format(u"Success_", Strings::User_AccountBind()));
                    }
                }
            }
            break;
        }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        // A failure while recording or completing: shown as the client error it is.
        WebService::ApiRsp<> rsp(WebService::ApiRspCode::ClientException);
        rsp.ClientException = failure;
        self->CloseWindow();
        if (self->options_.ShowResponseError) {
            self->options_.ShowResponseError(rsp);
        }
    }
}

} // namespace Veyra::Zentrix::Client::Account
