// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-account-switcher plugin.
#include "plugins/game-account/Plugin.h"

#include "plugins/game-account/GameAccountBackend.h"
#include "plugins/game-account/GameAccountSettings.h"
#include "plugins/game-account/SteamTrayAccounts.h"

#include "plugins/game-account/viewmodels/GameAccountPageViewModel.h"

#include "plugin-api/IPartialGameAccountSettings.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"
#include "steam-client/settings/SteamSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/common/ThreadPoolWork.h"
#include "common/core/toast/IToast.h"
#include "common/core/utils/FilePicker.h"
#include "plugin-api/IDesktopServices.h"
#include "plugin-api/IPluginHost.h"
#include "plugin-api/IShellNavigation.h"
#include "plugin-api/TrayMenus.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/local/SteamServiceImpl.h"
#include "steam-client/web/SteamWebLookups.h"
#include "ui-kit/view-models/AppCommands.h"
#include "ui-kit/view-models/Dialogs.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <filesystem>

namespace Veyra::Zentrix::Plugins::GameAccount {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("GameAccountPage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/GameAccount/GameAccountPage.qml"));
    page.ViewModel = []() -> QObject* {
        // Asked for from a view's binding: a failure leaves the page without a view model.
        try {
            return Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>().get();
        } catch (...) {
            return nullptr;
        }
    };
    page.TabName = QStringLiteral("UserFastChange");
    page.TabIconKey = QStringLiteral("Contact");
    return {std::move(page)};
}

namespace {

// The host's view of the account remarks, read at each call.
class PartialGameAccountSettings final : public Veyra::Zentrix::Client::IPartialGameAccountSettings
{
public:
    std::optional<QString> AccountRemark(const QString& key) const override
    {
        return Veyra::Zentrix::Client::GameAccountSettings::AccountRemarks().TryGetValue(key).value_or(std::nullopt);
    }
};

} // namespace

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    if (!host.GetIsMainProcess())
        return;
    services.AddSingleton<Veyra::Zentrix::Client::IPartialGameAccountSettings>(
        [](Veyra::Common::IServiceProvider&) { return std::make_shared<PartialGameAccountSettings>(); });
    const std::string dataRoot = AppDataDirectory().toStdString();
    services.AddSingleton<GameAccountBackend>([dataRoot](Veyra::Common::IServiceProvider& provider) {
        GameAccountBackend::Options options;
        options.DataRoot = dataRoot;
        options.Steam = provider.GetService<Veyra::Zentrix::Client::ISteamService>();
        std::weak_ptr<Veyra::SteamClient::SteamServiceImpl> steam =
            std::dynamic_pointer_cast<Veyra::SteamClient::SteamServiceImpl>(options.Steam);
        options.SteamDir = [steam] {
            const auto service = steam.lock();
            return service ? service->SteamDirPath() : std::string();
        };
        options.SteamStartParameter = [] {
            return Veyra::Zentrix::Client::SteamSettings::SteamStratParameter().Value();
        };
        std::weak_ptr<Veyra::SteamClient::ISteamworksWebApiService> web =
            provider.GetService<Veyra::SteamClient::ISteamworksWebApiService>();
        options.LookupWebDetails = [web](std::uint64_t steamId64)
            -> QCoro::Task<std::optional<Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails>> {
            const auto service = web.lock();
            if (!service) {
                co_return std::nullopt;
            }
            const Veyra::SteamClient::SteamWebUser user = co_await service->GetUserInfo(steamId64);
            Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails details;
            // Only web addresses of Steam's own servers reach the cards, and only https ones.
            const auto https = [](const std::optional<std::string>& text) {
                const auto url = StaticAvatarUrl(QString::fromStdString(text.value_or(std::string())));
                return url.value_or(QString());
            };
            if (user.MiniProfile) {
                details.ImagePath = https(user.MiniProfile->AnimatedAvatar);
                details.AvatarFramePath = https(user.MiniProfile->AvatarFrame);
            }
            if (details.ImagePath.isEmpty()) {
                details.ImagePath = https(user.AvatarMedium);
            }
            if (details.ImagePath.isEmpty() && details.AvatarFramePath.isEmpty()) {
                co_return std::nullopt;
            }
            co_return details;
        };
        options.SteamUsersChanged = [] {
            if (const auto connect = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::SteamConnectService>()) {
                connect->RefreshSteamUsers(false);
            }
        };
        return std::make_shared<GameAccountBackend>(std::move(options));
    });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            using Veyra::Zentrix::Client::GameAccountSettings;
            Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel::Options options;
            const auto concrete = provider.GetService<GameAccountBackend>();
            options.Backend = concrete;
            options.Toast = provider.GetService<Veyra::Common::IToast>();
            options.EnabledPlatforms = [] {
                QStringList names;
                for (const auto& name : GameAccountSettings::EnablePlatforms().Items())
                    names << name;
                return names;
            };
            options.StoreEnabledPlatforms = [](const QStringList& names) {
                for (const auto& name : GameAccountSettings::EnablePlatforms().Items())
                    if (!names.contains(name))
                        GameAccountSettings::EnablePlatforms().Remove(name);
                for (const auto& name : names)
                    if (!GameAccountSettings::EnablePlatforms().Contains(name))
                        GameAccountSettings::EnablePlatforms().Add(name);
            };
            options.ShowAccountName = [] { return GameAccountSettings::IsShowAccountName().Value(); };
            options.StoreShowAccountName = [](bool show) { GameAccountSettings::IsShowAccountName().SetValue(show); };
            options.PickFile = [](QString title, QString typeName, QStringList patterns) -> QCoro::Task<QString> {
                auto filter = std::make_shared<Veyra::Zentrix::Client::DesktopFilePickerFileTypeFilter>();
                filter->Items.push_back({typeName, patterns, std::nullopt, std::nullopt});
                Veyra::Common::PickOptions pick;
                pick.Title = title;
                pick.FileTypes = filter;
                std::shared_ptr<Veyra::Common::IFileResult> file;
                try {
                    file = co_await Veyra::Common::FilePicker::PickAsync(pick);
                } catch (const std::exception& failure) {
                    Veyra::Common::Log::Error(QStringLiteral("GameAccountPageViewModel"),
                                              QString::fromUtf8(failure.what()));
                }
                co_return file ? file->FullPath() : QString();
            };
            std::weak_ptr<GameAccountBackend> backend = concrete;
            std::weak_ptr<Veyra::Common::IToast> toast = options.Toast;
            options.MakeFamilySharing = [backend, toast] {
                Veyra::Zentrix::UI::ViewModels::SteamFamilyShareViewModel::Options share;
                share.Toast = toast.lock();
                share.Read = [backend] {
                    const auto service = backend.lock();
                    return service ? service->ReadFamilySharing()
                                   : std::vector<Veyra::Zentrix::UI::ViewModels::FamilyShareEntry>();
                };
                share.Save = [backend](const std::vector<Veyra::Zentrix::UI::ViewModels::FamilyShareEntry>& entries) {
                    const auto service = backend.lock();
                    return service && service->SaveFamilySharing(entries);
                };
                share.RestartSteam = [backend]() -> QCoro::Task<QString> {
                    const auto service = backend.lock();
                    if (!service) {
                        co_return QString();
                    }
                    QCoro::Task<QString> restart = service->RestartSteam();
                    co_return co_await std::move(restart);
                };
                share.Avatar = [backend](std::uint64_t steamId64) -> QCoro::Task<std::optional<QString>> {
                    const auto service = backend.lock();
                    if (!service) {
                        co_return std::nullopt;
                    }
                    QCoro::Task<std::optional<Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails>> lookup =
                        service->WebDetails(QString::number(steamId64));
                    const auto details = co_await std::move(lookup);
                    if (!details || details->ImagePath.isEmpty()) {
                        co_return std::nullopt;
                    }
                    const QString image = details->ImagePath;
                    co_return image;
                };
                return std::make_unique<Veyra::Zentrix::UI::ViewModels::SteamFamilyShareViewModel>(std::move(share));
            };
            options.CopyText = [](const QString& text) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(
                    Veyra::Zentrix::Client::AppCommands::CopyToClipboardCommandCore(text));
            };
            options.OpenUrl = [](const QString& address) {
                Veyra::Common::TaskExtensions::ForgetAndDispose(
                    Veyra::Zentrix::Client::AppCommands::OpenBrowserCommandCore(address));
            };
            options.OpenFolder = [](const QString& folder) {
                const auto desktop = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDesktopServices>();
                return desktop && desktop->OpenFolderByDirectoryPath(folder);
            };
            return std::make_shared<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>(std::move(options));
        });
}

namespace {

// Switches that the end of the program cut (Steam's two files, a launcher's files in its Wine
// prefix) are undone at the start, before a page reads what they changed; on a worker thread, as
// the undo of a launcher's switch waits for Wine to end in its prefix. The account page's
// operations wait for it meanwhile.
QCoro::Task<> RecoverSwitchesAtStart(std::weak_ptr<GameAccountBackend> backend,
                                     std::weak_ptr<Veyra::Zentrix::Client::SteamConnectService> connect)
{
    std::weak_ptr<Veyra::SteamClient::SteamServiceImpl> steam =
        std::dynamic_pointer_cast<Veyra::SteamClient::SteamServiceImpl>(
            Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::ISteamService>());
    auto work = [backend, steam] {
        bool steamUndone = false;
        if (const auto service = steam.lock()) {
            std::error_code ec;
            const std::string journal = service->SwitchJournalPath();
            const bool cut = !journal.empty() && std::filesystem::exists(journal, ec);
            // Also without a record: a switch ended while it wrote leaves temporary files.
            steamUndone = service->RecoverInterruptedAccountSwitch().isEmpty() && cut;
        }
        if (const auto accounts = backend.lock()) {
            accounts->RecoverAtStart();
        }
        return steamUndone;
    };
    QFuture<bool> future = Veyra::Common::RunOnThreadPool<bool>(std::move(work));
    const bool steamUndone = co_await future;
    if (const auto service = connect.lock(); service && steamUndone) {
        service->RefreshSteamUsers(false); // the account list as it is again
    }
}

} // namespace

QCoro::Task<> Plugin::OnInitializeAsync()
{
    using Veyra::Zentrix::Client::SteamConnectService;
    const auto connect = Veyra::Common::Ioc::Get_Nullable<SteamConnectService>();
    const auto backend = Veyra::Common::Ioc::Get_Nullable<GameAccountBackend>();
    if (!connect || !backend || tray_) {
        co_return; // not the main process
    }
    std::weak_ptr<SteamConnectService> weakConnect = connect;
    std::weak_ptr<GameAccountBackend> weakBackend = backend;
    Veyra::Common::TaskExtensions::ForgetAndDispose(RecoverSwitchesAtStart(weakBackend, weakConnect));
    SteamTrayAccounts::Source source;
    source.Users = [weakConnect, weakBackend] {
        std::vector<TrayUser> users;
        const auto service = weakConnect.lock();
        const auto pictures = weakBackend.lock();
        if (!service) {
            return users;
        }
        for (const auto& saved : service->SteamUsers()) {
            TrayUser user{saved.User, saved.Remark, {}, {}, {}};
            if (const auto web = pictures ? pictures->KnownWebDetails(static_cast<std::uint64_t>(saved.User.SteamId64))
                                          : std::nullopt) {
                user.AvatarMedium = web->ImagePath;
            }
            users.push_back(std::move(user));
        }
        return users;
    };
    source.CurrentAccount = [weakConnect]() -> std::optional<std::uint64_t> {
        const auto service = weakConnect.lock();
        if (!service || !service->IsConnectToSteam()) {
            return std::nullopt;
        }
        const auto user = service->CurrentSteamUser();
        return user ? std::optional(user->SteamId64) : std::nullopt;
    };
    source.ReadUsers = [weakConnect] {
        if (const auto service = weakConnect.lock()) {
            service->RefreshSteamUsers(true);
        }
    };
    source.UnnamedText = PluginTexts::Get(u"SteamAccount", u"Steam account name");
    source.Switch = [weakBackend](const Veyra::SteamClient::SteamUser& user, std::function<bool()> stillValid) {
        const auto service = weakBackend.lock();
        if (!service) {
            return;
        }
        auto run = [](std::shared_ptr<GameAccountBackend> backend, Veyra::SteamClient::SteamUser target,
                      std::function<bool()> valid) -> QCoro::Task<> {
            QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult> task =
                backend->SwitchSteamFromTray(std::move(target), std::move(valid));
            const auto result = co_await std::move(task);
            const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>();
            if (result.Outcome == Veyra::Zentrix::UI::ViewModels::GameAccountOutcome::Failed && toast &&
                !result.Message.isEmpty()) {
                toast->Show(Veyra::Common::ToastIcon::Error, result.Message, std::nullopt);
            }
        };
        Veyra::Common::TaskExtensions::ForgetAndDispose(run(service, user, std::move(stillValid)));
    };
    tray_ = std::make_shared<SteamTrayAccounts>(std::move(source));
    SteamTrayAccounts* tray = tray_.get();
    // Pictures fetched in the background for the account page show in the tray's rows too.
    std::weak_ptr<SteamTrayAccounts> weakTray = tray_;
    backend->SetWebDetailsListener([weakTray] {
        if (const auto rows = weakTray.lock()) {
            rows->Trigger();
        }
    });
    for (auto signal : {&SteamConnectService::SteamUsersChanged, &SteamConnectService::CurrentSteamUserChanged,
                        &SteamConnectService::IsConnectToSteamChanged}) {
        QObject::connect(
            connect.get(), signal, tray, [tray] { tray->Trigger(); }, Qt::DirectConnection);
    }
    Veyra::Zentrix::Client::TrayMenus::Instance().UpdateMenuItems(
        Veyra::Zentrix::Client::TrayMenus::GameAccountKey(), tray_->Entry([] {
            if (const auto shell = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IShellNavigation>()) {
                shell->ShowPage(QStringLiteral("GameAccountPage"));
            }
        }));
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameAccountSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<GameAccountSettings_>(directoryExists, AppDataDirectory())};
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    return PluginTexts::Get(u"UserFastChange", u"Account switching");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("UserFastChange");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("GameAccount");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_AccountDescription",
                            u"Quickly switch between accounts on multiple platforms. Steam account details are read "
                            u"automatically; add account details manually for other platforms.");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_AccountDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
