// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the console, bot list and settings pages of the bot plugin with sample bots and
// console output on the current display and saves a picture of each (the settings page a second
// time with a download under way, the console again without an executable path), so that the
// pages can be looked at (scripts/screenshot-views.sh vuz runs it under Xvfb).
#include "plugin-api/PluginTexts.h"
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"
#include "plugins/card-farming-bot/viewmodels/VUZSettingsPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/settings/ISettings.h"

#include <QColor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

using namespace Veyra::Zentrix;

const char* SampleBots =
    R"({"main":{"BotName":"main","KeepRunning":true,"IsConnectedAndLoggedOn":true,"Nickname":"Lumi",)"
    R"("WalletBalance":12345,"WalletCurrency":3,"CardsFarmer":{"TimeRemaining":"02:15:00","CurrentGamesFarming":)"
    R"([{"AppID":620,"GameName":"Portal 2"},{"AppID":440,"GameName":"Team Fortress 2"}]}},)"
    R"("alt":{"BotName":"alt","KeepRunning":true,"IsConnectedAndLoggedOn":true,"Nickname":"Alt",)"
    R"("CardsFarmer":{"Paused":true}},)"
    R"("spare":{"BotName":"spare","KeepRunning":false,"RequiredInput":5}})";

void Shoot(QQuickView& view, const QString& file)
{
    view.show();
    QEventLoop wait;
    QTimer::singleShot(800, &wait, &QEventLoop::quit);
    wait.exec();
    const bool saved = view.grabWindow().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: vuz_pages_screenshot <out folder> [light|dark|high-contrast]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");

    QTemporaryDir data;
    Client::ISettings::ConfigureServices configure;
    std::shared_ptr<Client::OptionsMonitor<Settings::VUZSettings_>> monitor;
    static_cast<void>(Client::ISettings::Load<Settings::VUZSettings_>(true, configure, monitor, data.path()));
    Veyra::Common::ServiceCollection services;
    configure(services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    Settings::VUZSettings::ArchiSteamFarmExePath().SetValue(
        QStringLiteral("/home/player/ArchiSteamFarm/ArchiSteamFarm"));

    auto api = std::make_shared<Services::ArchiSteamFarmWebApiServiceImpl>(std::make_shared<Veyra::Common::HttpClient>(
        std::make_shared<Veyra::Common::CurlHttpHandler>(Veyra::Common::CurlHttpHandlerOptions{})));
    Services::ArchiSteamFarmServiceImpl control(api, nullptr, {});
    // A download that has reached 42 % and goes no further (for the settings page's second picture).
    auto pending = std::make_shared<Veyra::Common::TaskCompletionSource<QString>>();
    Services::VUZServiceHooks hooks;
    hooks.Download = [pending](QString, std::function<void(int)> progress) -> QCoro::Task<QString> {
        progress(42);
        auto never = pending->Task();
        QString path = co_await std::move(never);
        co_return path;
    };
    Services::VUZService service(control, hooks);
    std::vector<UI::ViewModels::BotViewModel> bots;
    const ArchiSteamFarm::BotMap sample =
        ArchiSteamFarm::ArchiSteamFarmJson::Deserialize<ArchiSteamFarm::BotMap>(SampleBots).value();
    for (const auto& [name, bot] : sample) {
        bots.emplace_back(bot);
    }
    service.Bots().Replace(std::move(bots));
    for (const char* line : {"2026-12-28 10:00:01|VUZ-1234|INFO|VUZ|InitCore() VUZ V5.5.0.11 (linux-x64)\n",
                             "2026-12-28 10:00:02|VUZ-1234|INFO|VUZ|Start() Starting IPC server...\n",
                             "2026-12-28 10:00:03|VUZ-1234|INFO|main|Start() Logging in...\n",
                             "2026-12-28 10:00:05|VUZ-1234|INFO|main|OnLoggedOn() Successfully logged on!\n",
                             "2026-12-28 10:00:07|VUZ-1234|INFO|main|StartFarming() Now farming: Portal 2\n",
                             "\r\n<main> Bot main is farming game Portal 2 (620), about 2 hours left.\n"}) {
        service.AppendConsole(QString::fromUtf8(line));
    }
    service.FlushConsole();
    UI::ViewModels::DozevAvevuViveZiziPageViewModel console(service);
    UI::ViewModels::VUZSettingsPageViewModel settings;
    settings.SetService(&service);

    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    int failures = 0;
    for (const auto& [page, file] :
         {std::pair{"VuzConsolePage", "console"}, std::pair{"VuzBotPage", "bots"},
          std::pair{"VuzSettingsPage", "settings"}, std::pair{"VuzSettingsPage", "settings-download"},
          std::pair{"VuzConsolePage", "console-first-use"}}) {
        // Without an executable path the console asks for one first.
        Settings::VUZSettings::ArchiSteamFarmExePath().SetValue(
            QByteArray(file) == "console-first-use" ? QString()
                                                    : QStringLiteral("/home/player/ArchiSteamFarm/ArchiSteamFarm"));
        if (QByteArray(file) == "settings-download") {
            service.downloadVUZ();
        }
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 760);
        // The pages are transparent: the window's background is the main window's.
        view.setColor(theme == u"dark" ? QColor(0x20, 0x20, 0x20)
                                       : (theme == u"high-contrast" ? QColor(Qt::black) : QColor(0xF3, 0xF3, 0xF3)));
        view.setSource(QUrl(QStringLiteral("qrc:/Lumora/Vuz/%1.qml").arg(QString::fromLatin1(page))));
        if (view.status() != QQuickView::Ready) {
            for (const auto& e : view.errors()) {
                std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            }
            ++failures;
            continue;
        }
        Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
        QQuickItem* root = view.rootObject();
        root->setProperty("service", QVariant::fromValue(static_cast<QObject*>(&service)));
        if (QByteArray(page) == "VuzConsolePage") {
            root->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(&console)));
        } else if (QByteArray(page) == "VuzSettingsPage") {
            root->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(&settings)));
        }
        Shoot(view, out + QStringLiteral("/vuz-%1-%2.png").arg(QString::fromLatin1(file), theme));
    }
    // The held-back download ends as a failed one, and the work waiting on it with it.
    pending->TrySetException(std::make_exception_ptr(std::runtime_error("the pictures are taken")));
    for (int pass = 0; pass < 10; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    Veyra::Common::Ioc::SetProvider(nullptr);
    return failures;
}
