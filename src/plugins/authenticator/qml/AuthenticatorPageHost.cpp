// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/qml/AuthenticatorPageHost.h"

#include "plugins/authenticator/viewmodels/InputActivityFilter.h"
#include "plugins/authenticator/viewmodels/PolkitActionCheck.h"
#include "plugins/authenticator/viewmodels/SecretClipboard.h"
#include "plugins/authenticator/viewmodels/SessionLockWatcher.h"

#include "plugins/authenticator/core/AuthenticatorSettings.h"
#include "plugins/authenticator/core/SteamClient.h"
#include "plugins/authenticator/core/VaultQuestions.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/FilePicker.h"
#include "plugin-api/IUserVerification.h"
#include "plugin-api/TrayMenuItem.h"
#include "steam-client/web/SteamAccountService.h"
#include "ui-kit/view-models/Dialogs.h"
#include "ui-kit/view-models/WindowManager.h"
#include "web-service/client/MicroServiceClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::ToastIcon;
using Veyra::Zentrix::Client::MessageBoxWindowViewModel;
using Veyra::Zentrix::Client::TaskDialogOptions;
using Veyra::Zentrix::Client::TextBoxWindowViewModel;

// ---- prompts ----

namespace {

// Closes the dialog that shows `question` with "no" (the dialog sets its Close while open).
std::function<void()> AnswerNo(Veyra::Zentrix::Client::WindowViewModel& question)
{
    return [&question] {
        if (question.Close)
            question.Close(false);
    };
}

// What the toolkit keeps of a paste once the page that took it is gone (freed memory is wiped
// meanwhile): the strings the script engines dropped, and the display connection's input buffer,
// which keeps the clipboard's transfer until later traffic overwrites it.
void ForgetDroppedInput()
{
    QSet<QQmlEngine*> engines;
    for (QWindow* window : QGuiApplication::allWindows())
        if (QQmlEngine* engine = qmlEngine(window))
            engines.insert(engine);
    for (QQmlEngine* engine : engines)
        engine->collectGarbage();
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection))
        return;
    // Steady replies larger than that buffer (4 KiB), which they pass through whole: the
    // keyboard's mapping, one key symbol list per key code.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto keys = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    for (int round = 0; round < 2; ++round)
        std::free(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, keys), nullptr));
}

// Calls `then` once every shown window has drawn a frame after now (each window's renderer,
// which may draw on a thread of its own, has let go of what it drew of views taken down before)
// and the view items whose deletion the shell holds back until the windows have laid themselves
// out again are gone (on a busy machine that takes a frame or more after this one; the shell
// keeps their count on the application object), or after 5 s when some window does not draw.
void AfterFramesDrawn(std::function<void()> then)
{
    struct Waiting : QObject {
        std::function<void()> Then;
        QSet<QQuickWindow*> Left;
        QElapsedTimer Since;
        static bool ItemsHeld()
        {
            const QCoreApplication* application = QCoreApplication::instance();
            return application != nullptr && application->property("lumoraSceneItemsHeld").toInt() > 0;
        }
        void Arm()
        {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                auto* quick = qobject_cast<QQuickWindow*>(window);
                if (quick == nullptr || !quick->isVisible())
                    continue;
                Left.insert(quick);
                QObject::connect(
                    quick, &QQuickWindow::frameSwapped, this,
                    [this, quick] {
                        if (Left.remove(quick) && Left.isEmpty())
                            Drawn();
                    },
                    Qt::QueuedConnection);
                QObject::connect(quick, &QObject::destroyed, this, [this, quick] {
                    if (Left.remove(quick) && Left.isEmpty())
                        Drawn();
                });
                quick->update();
            }
            if (Left.isEmpty())
                Drawn();
        }
        // Every window drew: again while the shell still holds items back (each new frame lets
        // it delete them), within the bound.
        void Drawn()
        {
            constexpr qint64 mostMilliseconds = 5000;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (auto* quick = qobject_cast<QQuickWindow*>(window))
                    QObject::disconnect(quick, nullptr, this, nullptr);
            if (ItemsHeld() && Since.elapsed() < mostMilliseconds && !QGuiApplication::topLevelWindows().isEmpty()) {
                QTimer::singleShot(0, this, [this] { Arm(); });
                return;
            }
            Finish();
        }
        void Finish()
        {
            if (!Then)
                return;
            auto then = std::move(Then);
            Then = nullptr;
            deleteLater();
            then();
        }
    };
    auto* waiting = new Waiting;
    waiting->Then = std::move(then);
    waiting->Since.start();
    constexpr int mostMilliseconds = 5000;
    QTimer::singleShot(mostMilliseconds, waiting, [waiting] { waiting->Finish(); });
    waiting->Arm();
}

// The system's verification, offered only where polkit knows the program's action.
std::shared_ptr<Veyra::Zentrix::Client::IUserVerification>
WithRegisteredAction(std::shared_ptr<Veyra::Zentrix::Client::IUserVerification> inner)
{
    if (!inner)
        return inner;
    return std::make_shared<RegisteredActionVerification>(std::move(inner), QDBusConnection::systemBus(),
                                                          QStringLiteral("org.lumora.authenticator.verify"));
}

} // namespace

ShellVaultPrompts::ShellVaultPrompts(std::shared_ptr<Veyra::Zentrix::Client::IWindowManager> windows,
                                     std::shared_ptr<Veyra::Zentrix::Client::IDialogPresenter> presenter,
                                     std::shared_ptr<Veyra::Common::IToast> toast)
    : windows_(std::move(windows)), presenter_(std::move(presenter)), toast_(std::move(toast))
{
}

QCoro::Task<std::optional<QString>> ShellVaultPrompts::RequestPasswordAsync(QString title, QString description,
                                                                            bool newPassword)
{
    TextBoxWindowViewModel input;
    input.SetTitle(title);
    input.Description = description;
    input.InputType = 1;
    input.MaxLength = newPassword ? 256 : 0;
    const VaultQuestions::Open question(AnswerNo(input), true);
    co_return TextBoxWindowViewModel::ShowDialog(*presenter_, input);
}

QCoro::Task<std::optional<QString>> ShellVaultPrompts::RequestTextAsync(QString title, QString subHeader,
                                                                        QString initialText)
{
    TextBoxWindowViewModel input;
    input.SetTitle(title);
    input.Description = subHeader;
    if (!initialText.isEmpty())
        input.Value = initialText;
    const VaultQuestions::Open question(AnswerNo(input), true);
    co_return TextBoxWindowViewModel::ShowDialog(*presenter_, input);
}

QCoro::Task<bool> ShellVaultPrompts::ConfirmAsync(QString title, QString content)
{
    auto message = std::make_shared<MessageBoxWindowViewModel>();
    message->Content = content;
    TaskDialogOptions options;
    options.Title = title;
    options.Content = content;
    options.ShowConfirm = true;
    options.ShowCancel = true;
    options.ConfirmText = AuthText(u"Confirm", u"Yes");
    const VaultQuestions::Open question(AnswerNo(*message), false);
    co_return co_await windows_->ShowTaskDialogAsync(message, std::move(options));
}

void ShellVaultPrompts::ShowSuccess(QString text)
{
    if (toast_)
        toast_->Show(ToastIcon::Success, text);
}

void ShellVaultPrompts::ShowWarning(QString text)
{
    if (toast_)
        toast_->Show(ToastIcon::Warning, text);
}

void ShellVaultPrompts::ShowError(QString text)
{
    if (toast_)
        toast_->Show(ToastIcon::Error, text);
}

// ---- files ----

namespace {

std::shared_ptr<Veyra::Zentrix::Client::DesktopFilePickerFileTypeFilter> FilterOf(const QString& name,
                                                                                  const QString& pattern)
{
    auto filter = std::make_shared<Veyra::Zentrix::Client::DesktopFilePickerFileTypeFilter>();
    filter->Items.push_back({name, {pattern}, std::nullopt, std::nullopt});
    return filter;
}

} // namespace

QCoro::Task<std::vector<QString>> DesktopAuthenticatorFiles::PickFilesAsync(QString extension, bool multiple)
{
    Veyra::Common::PickOptions options;
    options.FileTypes = FilterOf(extension, QLatin1Char('*') + extension);
    std::vector<QString> paths;
    if (multiple) {
        const auto picked = co_await Veyra::Common::FilePicker::PickMultipleAsync(options);
        if (picked)
            for (const auto& file : *picked)
                paths.push_back(file->FullPath());
    } else if (const auto file = co_await Veyra::Common::FilePicker::PickAsync(options)) {
        paths.push_back(file->FullPath());
    }
    co_return paths;
}

QCoro::Task<std::optional<QString>> DesktopAuthenticatorFiles::PickSaveFileAsync(QString title, QString suggestedName,
                                                                                 QString typeName, QString pattern)
{
    Veyra::Common::PickOptions options;
    options.Title = title;
    options.SuggestedName = suggestedName;
    options.FileTypes = FilterOf(typeName, pattern);
    const auto saved = co_await Veyra::Common::FilePicker::SaveAsync(options);
    if (!saved || saved->FilePath().isEmpty())
        co_return std::nullopt;
    co_return saved->FilePath();
}

// ---- cloud ----

MicroServiceAuthenticatorCloud::MicroServiceAuthenticatorCloud(
    std::shared_ptr<Veyra::Zentrix::WebService::MicroServiceClient> client)
    : client_(std::move(client))
{
}

QCoro::Task<MicroServiceAuthenticatorCloud::CloudList> MicroServiceAuthenticatorCloud::GetAuthenticators()
{
    co_return co_await client_->GetAuthenticators();
}

QCoro::Task<MicroServiceAuthenticatorCloud::PushResult> MicroServiceAuthenticatorCloud::SyncAuthenticatorsToCloud(
    Veyra::Zentrix::WebService::UserAuthenticatorPushRequest request)
{
    co_return co_await client_->SyncAuthenticatorsToCloud(std::move(request));
}

QCoro::Task<MicroServiceAuthenticatorCloud::DeletedList> MicroServiceAuthenticatorCloud::GetAuthenticatorDeleteBackups()
{
    co_return co_await client_->GetAuthenticatorDeleteBackups();
}

QCoro::Task<Veyra::Zentrix::WebService::ApiRsp<>>
MicroServiceAuthenticatorCloud::RecoverAuthenticatorsFromDeleteBackups(
    Veyra::Zentrix::WebService::UserAuthenticatorDeleteBackupRecoverRequest request)
{
    co_return co_await client_->RecoverAuthenticatorsFromDeleteBackups(std::move(request));
}

QCoro::Task<bool> MicroServiceAuthenticatorCloud::SyncOrderAsync(std::vector<CloudOrderItem> items, QString answer)
{
    Veyra::Zentrix::WebService::UserAuthenticatorPushRequest request;
    std::vector<Veyra::Zentrix::WebService::UserAuthenticatorPushItem> difference;
    for (const auto& item : items) {
        Veyra::Zentrix::WebService::UserAuthenticatorPushItem push;
        push.Id = item.Id;
        push.Name = item.Name.toStdString();
        push.Order = item.Order;
        difference.push_back(std::move(push));
    }
    request.Difference = std::move(difference);
    request.Answer = answer.toStdString();
    const auto response = co_await client_->SyncAuthenticatorsToCloud(std::move(request));
    co_return response.IsSuccess() && response.Content&& response.Content->Result;
}

QCoro::Task<SecurityQuestion> MicroServiceAuthenticatorCloud::GetIndependentPasswordQuestionAsync()
{
    const auto response = co_await client_->GetIndependentPasswordQuestion();
    SecurityQuestion question;
    question.ResponseCode = static_cast<int>(response.Code);
    if (response.IsSuccess() && response.Content)
        question.Question = QString::fromStdString(*response.Content);
    co_return question;
}

QCoro::Task<bool> MicroServiceAuthenticatorCloud::SetIndependentPasswordAsync(QString question, QString answer)
{
    Veyra::Zentrix::WebService::UserAuthenticatorIndependentPasswordSetRequest request;
    request.PwdQuestion = question.toStdString();
    request.Answer = answer.toStdString();
    const auto response = co_await client_->SetIndependentPassword(std::move(request));
    co_return response.IsSuccess();
}

QCoro::Task<bool> MicroServiceAuthenticatorCloud::ResetIndependentPasswordAsync(QString answer, QString newQuestion,
                                                                                QString newAnswer)
{
    Veyra::Zentrix::WebService::UserAuthenticatorIndependentPasswordResetRequest request;
    request.Answer = answer.toStdString();
    request.NewPwdQuestion = newQuestion.toStdString();
    request.NewAnswer = newAnswer.toStdString();
    const auto response = co_await client_->ResetIndependentPassword(std::move(request));
    co_return response.IsSuccess();
}

QCoro::Task<bool> MicroServiceAuthenticatorCloud::VerifyIndependentPasswordAsync(QString answer)
{
    Veyra::Zentrix::WebService::UserAuthenticatorIndependentPasswordVerifyRequest request;
    request.Answer = answer.toStdString();
    const auto response = co_await client_->VerifyIndependentPassword(std::move(request));
    co_return response.IsSuccess() && response.Content;
}

// ---- the page ----

namespace {

struct Held {
    decltype(AuthenticatorPageContext::SteamPages) SteamPages;
    decltype(AuthenticatorPageContext::VaultLocked) VaultLocked;
    decltype(AuthenticatorPageContext::VaultOpened) VaultOpened;
    std::unique_ptr<AuthenticatorHomePageViewModel> Page;
    std::unique_ptr<SecretClipboard> Clipboard;
    std::unique_ptr<SessionLockWatcher> Watcher;
    std::unique_ptr<InputActivityFilter> Activity;
};

Held& TheHeld()
{
    static Held held;
    return held;
}

} // namespace

std::shared_ptr<AuthenticatorHelper> AuthenticatorPageHost::MakeHelper(Veyra::Common::IServiceProvider& provider)
{
    auto prompts =
        std::make_shared<ShellVaultPrompts>(provider.GetRequiredService<Veyra::Zentrix::Client::IWindowManager>(),
                                            provider.GetRequiredService<Veyra::Zentrix::Client::IDialogPresenter>(),
                                            provider.GetService<Veyra::Common::IToast>());
    std::shared_ptr<MicroServiceAuthenticatorCloud> cloud;
    if (auto client = provider.GetService<Veyra::Zentrix::WebService::MicroServiceClient>())
        cloud = std::make_shared<MicroServiceAuthenticatorCloud>(std::move(client));
    return std::make_shared<AuthenticatorHelper>(
        provider.GetRequiredService<AccountPlatformAuthenticatorRepository>(), std::move(prompts),
        WithRegisteredAction(provider.GetService<Veyra::Zentrix::Client::IUserVerification>()),
        std::make_shared<AuthenticatorSettingsAccess>(), std::move(cloud));
}

void AuthenticatorPageHost::SetSteamPages(decltype(AuthenticatorPageContext::SteamPages) pages)
{
    TheHeld().SteamPages = std::move(pages);
}

void AuthenticatorPageHost::SetVaultListeners(decltype(AuthenticatorPageContext::VaultLocked) locked,
                                              decltype(AuthenticatorPageContext::VaultOpened) opened)
{
    TheHeld().VaultLocked = std::move(locked);
    TheHeld().VaultOpened = std::move(opened);
}

AuthenticatorHomePageViewModel* AuthenticatorPageHost::HomePage()
{
    auto& held = TheHeld();
    if (held.Page)
        return held.Page.get();
    try {
        using Veyra::Common::Ioc;
        auto repository = Ioc::Get_Nullable<AccountPlatformAuthenticatorRepository>();
        if (!repository)
            return nullptr;
        auto prompts = std::make_shared<ShellVaultPrompts>(Ioc::Get<Veyra::Zentrix::Client::IWindowManager>(),
                                                           Ioc::Get<Veyra::Zentrix::Client::IDialogPresenter>(),
                                                           Ioc::Get_Nullable<Veyra::Common::IToast>());
        std::shared_ptr<MicroServiceAuthenticatorCloud> cloud;
        if (auto client = Ioc::Get_Nullable<Veyra::Zentrix::WebService::MicroServiceClient>())
            cloud = std::make_shared<MicroServiceAuthenticatorCloud>(std::move(client));
        auto settings = std::make_shared<AuthenticatorSettingsAccess>();
        // The container's helper when it has one (shared with the Steam guard's pages).
        auto helper = Ioc::Get_Nullable<AuthenticatorHelper>();
        if (!helper)
            helper = std::make_shared<AuthenticatorHelper>(
                repository, prompts,
                WithRegisteredAction(Ioc::Get_Nullable<Veyra::Zentrix::Client::IUserVerification>()), settings, cloud);
        held.Clipboard = std::make_unique<SecretClipboard>(QGuiApplication::clipboard());
        AuthenticatorPageContext context;
        context.Repository = repository;
        context.Helper = helper;
        context.Prompts = prompts;
        context.Settings = settings;
        context.Cloud = cloud;
        // The clipboard lives in `held` beside the page; the page only borrows it.
        context.Clipboard = std::shared_ptr<ISecretClipboard>(std::shared_ptr<void>(), held.Clipboard.get());
        context.Files = std::make_shared<DesktopAuthenticatorFiles>();
        if (auto steamAccounts = Ioc::Get_Nullable<Veyra::SteamClient::SteamAccountService>()) {
            context.SteamSignIn = [steamAccounts](std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state) {
                return steamAccounts->DoLoginV2Async(std::move(state), std::nullopt);
            };
            context.RemoveSteamAuthenticator = [](std::shared_ptr<VovOzoz::SteamAuthenticator> steam,
                                                  std::string token) -> QCoro::Task<bool> {
                VovOzoz::SteamClient client(*steam, {});
                co_return co_await client.RemoveAuthenticatorAsync(std::move(token), 1);
            };
        }
        context.SteamPages = held.SteamPages;
        context.VaultLocked = held.VaultLocked;
        context.VaultOpened = held.VaultOpened;
        context.ForgetDroppedInput = ForgetDroppedInput;
        context.AfterFramesDrawn = AfterFramesDrawn;
        context.IdleLockMinutes = [] {
            return Veyra::Zentrix::Client::AuthenticatorSettings::AutoLockMinutes().Value();
        };
        context.SetIdleLockMinutes = [](int minutes) {
            Veyra::Zentrix::Client::AuthenticatorSettings::AutoLockMinutes().SetValue(minutes); // saved
        };
        held.Page = std::make_unique<AuthenticatorHomePageViewModel>(std::move(context));
        // Any input in the application keeps an open vault open; none for the lock's time locks it.
        held.Activity = std::make_unique<InputActivityFilter>([page = held.Page.get()] { page->noteActivity(); },
                                                              std::chrono::seconds(1));
        held.Activity->Watch(QCoreApplication::instance());
        held.Watcher = std::make_unique<SessionLockWatcher>(QDBusConnection::systemBus());
        QObject::connect(held.Watcher.get(), &SessionLockWatcher::locked, held.Page.get(),
                         [page = held.Page.get()] { page->ReLock(); });
        held.Watcher->Start(static_cast<quint32>(::getpid()));
        return held.Page.get();
    } catch (const std::exception& e) {
        Veyra::Common::Log::Error(QStringLiteral("AuthenticatorPageHost"), std::current_exception(),
                                  QStringLiteral("The authenticator page could not be made."));
        return nullptr;
    }
}

std::shared_ptr<Veyra::Zentrix::Client::TrayMenuItem> AuthenticatorPageHost::TrayMenu()
{
    auto* page = HomePage();
    if (!page)
        return nullptr;
    auto entry = std::make_shared<Veyra::Zentrix::Client::TrayMenuItem>();
    entry->Name = AuthText(u"LocalAuth", u"Steam Authenticator");
    entry->NameResourceKey = QStringLiteral("LocalAuth");
    for (const auto& [name, id] : page->TrayEntries()) {
        auto item = std::make_shared<Veyra::Zentrix::Client::TrayMenuItem>();
        item->Name = name;
        item->Command = [id = id] {
            if (auto* open = HomePage())
                open->copyFromTray(id);
        };
        entry->Items.push_back(std::move(item));
    }
    return entry;
}

void AuthenticatorPageHost::Shutdown()
{
    auto& held = TheHeld();
    held.Activity.reset();
    held.Watcher.reset();
    held.Page.reset();
    held.Clipboard.reset();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
