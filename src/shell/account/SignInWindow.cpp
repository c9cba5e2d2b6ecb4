// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/account/SignInWindow.h"

#include "shell/account/LoginOrRegisterWindowViewModel.h"
#include "shell/account/ThirdPartyLoginHelper.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/settings/ISettings.h"
#include "common/core/utils/Browser.h"
#include "host/startup/IApplication.h"
#include "host/startup/Startup.h"
#include "shell/shell/NavigationService.h"
#include "ui-kit/texts/Strings.h"
#include "ui-kit/view-models/Dialogs.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/UserService.h"
#include "web-service/client/WebServiceSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

namespace Veyra::Zentrix::Client::Account {

namespace {

using WebService::MicroServiceClient;
using WebService::UserService;

// Everything the sign-in window needs for one UI loop; the host's hooks are let go with it.
struct SignInState {
    explicit SignInState(ShellContext& shell) : Context(shell) {}
    ~SignInState()
    {
        Context.Host.ShowSignInWindowAsync = nullptr;
        if (Helper) {
            // The helper's end stops a pending sign-in without telling anyone: the host's gate
            // closes here.
            Helper->Callback().blockSignals(true);
            if (Helper->Callback().IsPending()) {
                Context.Host.EndPendingSignIn();
            }
        }
        Window.reset();
        Helper.reset();
    }
    SignInState(const SignInState&) = delete;
    SignInState& operator=(const SignInState&) = delete;

    ShellContext& Context;
    std::shared_ptr<MicroServiceClient> Client;
    std::shared_ptr<UserService> Users;
    std::shared_ptr<Common::IToast> Toast;
    std::unique_ptr<ThirdPartyLoginHelper> Helper;
    std::unique_ptr<LoginOrRegisterWindowViewModel> Window;
};

void OpenInBrowser(const QUrl& address)
{
    Common::Browser::Open(address.toString());
}

SignInCompletion CompletionOf(const std::shared_ptr<UserService>& users, const std::shared_ptr<Common::IToast>& toast)
{
    SignInCompletion completion;
    const std::weak_ptr<UserService> weakUsers = users;
    completion.ReloadUser = [weakUsers]() -> QCoro::Task<void> {
        if (const std::shared_ptr<UserService> current = weakUsers.lock()) {
            co_await current->RefreshUserAsync(true);
        }
    };
    completion.RefreshShopToken = [weakUsers] {
        if (const std::shared_ptr<UserService> current = weakUsers.lock()) {
            Common::TaskExtensions::ForgetAndDispose(current->RefreshShopTokenAsync(true));
        }
    };
    completion.Toast = toast;
    return completion;
}

std::unique_ptr<ThirdPartyLoginHelper> MakeHelper(SignInState& state)
{
    ThirdPartyLoginHelper::Options options;
    const std::shared_ptr<MicroServiceClient> client = state.Client;
    options.Callback.ServiceBase = client->BaseAddress();
    options.Callback.Rsa = [client] { return client->RSA(); };
    options.Callback.DeviceIds = [client] { return client->GetDeviceIds(); };
    options.Callback.ClientVersion = QStringLiteral(LUMORA_VERSION);
    options.OpenBrowser = &OpenInBrowser;
    options.RecordSignIn = [client](WebService::LoginOrRegisterResponse response) -> QCoro::Task<void> {
        co_await client->OnLoginedAsync(std::move(response));
    };
    options.Completion = CompletionOf(state.Users, state.Toast);
    const std::weak_ptr<UserService> users = state.Users;
    options.BindAccount = [users](WebService::ExternalLoginChannel channel,
                                  WebService::LoginOrRegisterResponse response) -> QCoro::Task<void> {
        if (const std::shared_ptr<UserService> current = users.lock()) {
            co_await current->BindAccountAfterUpdateAsync(channel, std::move(response));
        }
    };
    options.ShowResponseError = [client](const WebService::ApiRsp<>& response) {
        client->ShowResponseErrorMessage(QString(), response, std::nullopt, true);
    };
    IDialogPresenter* dialogs = &state.Context.Dialogs;
    options.PromptManualText = [dialogs]() -> QCoro::Task<std::optional<QString>> {
        TextBoxWindowViewModel input;
        input.SetTitle(Resources::Strings::GetString(u"LoginInputManualLoginToken").value_or(QString()));
        input.InputType = 0;
        std::optional<QString> text = TextBoxWindowViewModel::ShowDialog(*dialogs, input);
        co_return text;
    };
    options.Toast = state.Toast;
    auto helper = std::make_unique<ThirdPartyLoginHelper>(std::move(options));
    ThirdPartyLoginHelper::SetCurrent(helper.get());
    SignInWindow::ConnectToHost(state.Context.Host, *helper);
    return helper;
}

LoginOrRegisterWindowViewModel* WindowOf(SignInState& state)
{
    if (state.Window) {
        return state.Window.get();
    }
    LoginOrRegisterWindowViewModel::Options options;
    const std::shared_ptr<MicroServiceClient> client = state.Client;
    options.SendSms = [client](WebService::SendSmsRequest request) -> QCoro::Task<WebService::ApiRsp<>> {
        WebService::ApiRsp<> response = co_await client->SendSms(std::move(request));
        co_return response;
    };
    options.LoginOrRegister = [client](WebService::LoginOrRegisterRequest request)
        -> QCoro::Task<WebService::ApiRsp<WebService::LoginOrRegisterResponse>> {
        WebService::ApiRsp<WebService::LoginOrRegisterResponse> response =
            co_await client->LoginOrRegister(std::move(request));
        co_return response;
    };
    ThirdPartyLoginHelper* helper = state.Helper.get();
    options.StartExternal = [helper](LoginOrRegisterWindowViewModel& window,
                                     WebService::ExternalLoginChannel channel) -> QCoro::Task<void> {
        co_await helper->StartAsync(&window, channel);
    };
    options.ManualLogin = [helper] { helper->ManualLogin(); };
    options.Completion = CompletionOf(state.Users, state.Toast);
    options.OpenBrowser = &OpenInBrowser;
    options.OfficialSite = QUrl(WebServiceSettings::OfficialSiteUrl().Value().value_or(QString()).trimmed());
    options.SiteSettingsFile = QDir::toNativeSeparators(
        SettingsStoreDetail::FileLocation(typeid(WebServiceSettings_), WebServiceSettings_::Name, std::nullopt));
    const std::weak_ptr<UserService> users = state.Users;
    options.IsSignedIn = [users] {
        const std::shared_ptr<UserService> current = users.lock();
        return current && current->IsAuthenticated();
    };
    options.Toast = state.Toast;
    state.Window = std::make_unique<LoginOrRegisterWindowViewModel>(std::move(options));
    // The window is a page of the frame: closing it goes back to the page shown before.
    NavigationService* navigation = &state.Context.Navigation;
    state.Window->Close = [navigation](bool) { navigation->GoBack(SignInWindow::PageType()); };
    return state.Window.get();
}

} // namespace

void SignInWindow::Install()
{
    AddShellExtension(&SignInWindow::Make);
}

ShellExtension SignInWindow::Make(ShellContext& context)
{
    ShellExtension extension;
    auto state = std::make_shared<SignInState>(context);
    state->Client = Common::Ioc::Get_Nullable<MicroServiceClient>();
    state->Users = Common::Ioc::Get_Nullable<UserService>();
    if (!state->Client || !state->Users) {
        return extension;
    }
    state->Toast = Common::Ioc::Get_Nullable<Common::IToast>();
    state->Helper = MakeHelper(*state);

    const std::weak_ptr<SignInState> weak = state;
    Veyra::Zentrix::Plugins::Abstractions::PluginPage page;
    page.PageType = PageType();
    page.View = QUrl(QStringLiteral("qrc:/Lumora/Account/LoginOrRegisterPage.qml"));
    page.ViewModel = [weak]() -> QObject* {
        const std::shared_ptr<SignInState> current = weak.lock();
        return current ? WindowOf(*current) : nullptr;
    };
    extension.Pages.push_back(std::move(page));

    Startup& host = context.Host;
    host.ShowSignInWindowAsync = [weak]() -> QCoro::Task<> {
        if (const std::shared_ptr<SignInState> current = weak.lock()) {
            if (const std::shared_ptr<IApplication> app = current->Context.Host.App) {
                app->RestoreMainWindow();
            }
            current->Context.Navigation.Navigate(PageType());
        }
        co_return;
    };
    extension.State = std::move(state);
    return extension;
}

void SignInWindow::ConnectToHost(Startup& host, ThirdPartyLoginHelper& helper)
{
    // The pipe's payloads pass the host's gate only while the callback waits for one.
    Startup* gate = &host;
    QObject::connect(&helper.Callback(), &WebService::ExternalSignInCallback::PendingChanged, &helper,
                     [gate](bool pending) {
                         if (pending) {
                             gate->BeginPendingSignIn();
                         } else {
                             gate->EndPendingSignIn();
                         }
                     });
    // Read by the pipe's thread only while a sign-in is pending, so it is set once, before any
    // can be, and never changed; the payload goes to whichever helper is current on the UI thread.
    if (!host.SignInWithPayloadAsync) {
        host.SignInWithPayloadAsync = [](QString payload) -> QCoro::Task<> {
            // A browser may hand the address over percent-encoded; Base64 has no "%" of its own.
            const QString text = QUrl::fromPercentEncoding(payload.toUtf8());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [text] {
                    if (ThirdPartyLoginHelper* current = ThirdPartyLoginHelper::Current()) {
                        current->LoginForStr(text);
                    }
                },
                Qt::QueuedConnection);
            co_return;
        };
    }
}

} // namespace Veyra::Zentrix::Client::Account
