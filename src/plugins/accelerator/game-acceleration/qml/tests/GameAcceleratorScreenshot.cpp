// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the game accelerator's page on the current display and saves a picture of it (scripts
// run it under Xvfb):
//   game_accelerator_screenshot <out.png> [light|dark] [scenario] [width] [height]
// Scenarios: games (one game accelerated), connecting (one game starting), empty (no games yet),
// nomatch (a search that finds none), library, picker, install, unavailable. Every scenario but
// "unavailable" runs over the stand-in partner library with a small catalogue whose pictures are
// drawn for it.
#include "plugins/accelerator/game-acceleration/services/BackendAcceleratorServiceImpl.h"
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"

#include "plugins/accelerator/game-acceleration/fake-partner/FakePartnerControl.h"

#include "plugin-api/PluginTexts.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/settings/ISettings.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Veyra::Zentrix::Plugins::Accelerator;

namespace {

// Takes the place of the program's toasts, so that a message raised during a run can be read on
// stderr, the stream this tool uses for its own messages. The icon and the duration are dropped.
class PrintedToast final : public Veyra::Common::IToast
{
public:
    void Show(Veyra::Common::ToastIcon, const QString& text, std::optional<int>) override
    {
        std::fprintf(stderr, "toast: %s\n", qPrintable(text));
    }
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override
    {
        // std::nullopt selects the overload above. Passing the length on instead would call this
        // same method again without end.
        Show(icon, text, std::nullopt);
    }
};

// main edits a copy of this text by searching for exact pieces of it, the "on_start" list and
// "installed": true, so their spelling and spacing must stay in step with the searches. Game 101
// has areas with servers and one with an empty server list, while the area of game 102 has no
// "game_server" at all. ListFrom in XunYouRecords.cpp reads these two cases as an empty list and
// as null.
const char* Catalogue = R"({"installed": true, "running": true,
  "on_start": [{"state": 401}, {"state": 402}],
  "speed": [{"ping": 38, "loss": 0.4}],
  "all_games": {"data": {"gamelist": [
    {"game_id": 101, "game_name": "原神"}, {"game_id": 102, "game_name": "Apex Legends"},
    {"game_id": 103, "game_name": "Counter-Strike 2"}, {"game_id": 104, "game_name": "永劫无间"},
    {"game_id": 105, "game_name": "Dota 2"}, {"game_id": 106, "game_name": "PUBG: BATTLEGROUNDS"},
    {"game_id": 107, "game_name": "艾尔登法环"}, {"game_id": 108, "game_name": "Final Fantasy XIV"}]}},
  "hot_games": {"data": {"gamelist": [
    {"game_id": 103, "game_name": "Counter-Strike 2"}, {"game_id": 101, "game_name": "原神"},
    {"game_id": 106, "game_name": "PUBG: BATTLEGROUNDS"}, {"game_id": 105, "game_name": "Dota 2"},
    {"game_id": 104, "game_name": "永劫无间"}]}},
  "gameinfo": {
    "101": {"gameinfo": {"game_id": 101, "show_start": true, "game_area": [
      {"area_id": 1, "area_name": "Asia", "game_server": [{"server_id": 11, "server_name": "Tokyo"},
                                                          {"server_id": 12, "server_name": "Hong Kong"}]},
      {"area_id": 2, "area_name": "Europe", "game_server": [{"server_id": 21, "server_name": "Frankfurt"}]},
      {"area_id": 3, "area_name": "America", "game_server": []}]}},
    "102": {"gameinfo": {"game_id": 102, "game_area": [{"area_id": 5, "area_name": "Global"}]}},
    "103": {"gameinfo": {"game_id": 103, "game_area": [{"area_id": 6, "area_name": "Europe",
      "game_server": [{"server_id": 61, "server_name": "Stockholm"}]}]}}}})";

// An icon and a cover for a game; the partner's picture answer holding them.
std::string Pictures(int id, QColor color, const QString& letter)
{
    // A new QImage holds undefined pixels. The gradient below covers the whole rectangle, so none
    // of them reach the picture; a smaller fill would need image.fill first.
    QImage icon(96, 96, QImage::Format_ARGB32);
    QPainter p(&icon);
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, color.lighter(140));
    fill.setColorAt(1, color.darker(130));
    p.fillRect(icon.rect(), fill);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(52);
    font.setBold(true);
    p.setFont(font);
    p.drawText(icon.rect(), Qt::AlignCenter, letter);
    // The painter is ended before the image is encoded, so that the drawing is complete and
    // nothing is still painting on it.
    p.end();
    QImage cover(840, 360, QImage::Format_ARGB32);
    QPainter c(&cover);
    QLinearGradient sky(0, 0, 840, 360);
    sky.setColorAt(0, color);
    sky.setColorAt(1, color.darker(200));
    c.fillRect(cover.rect(), sky);
    c.setBrush(color.lighter(160));
    c.setPen(Qt::NoPen);
    c.drawEllipse(QPoint(620, 120), 140, 140);
    c.end();
    // As data: addresses: the views read a service's pictures from the web or data: only.
    const auto address = [](const QImage& picture) {
        // The PNG is written to memory and no file is needed. Base64 text has neither quotes nor
        // backslashes, so it can go into the JSON string below without escaping.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return "data:image/png;base64," + png.toBase64().toStdString();
    };
    // Gives one member, such as "101": {"icon": ..., "large": ...}, without braces or a comma
    // around it. The caller joins several of them and adds the enclosing "picinfo" object.
    return "\"" + std::to_string(id) + "\": {\"icon\": {\"url\": \"" + address(icon) + "\"}, \"large\": {\"url\": \"" +
           address(cover) + "\"}}";
}

} // namespace

// Runs in a fixed order: settings and the main thread service go into Ioc, the partner library is
// scripted and its resolver set, the service and the page's view model are built, the scenario is
// played, and then the QML page is loaded and grabbed. Objects that others point to are declared
// first, so they are destroyed last. The exit code is 0 when the picture is saved, 2 for a missing
// output path and 1 for the other failures handled here.
int main(int argc, char** argv)
{
    // Qt takes the options it knows, such as -platform, out of argc and argv here. The positional
    // arguments are therefore counted after this line.
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: game_accelerator_screenshot <out.png> [light|dark] [scenario] [width] [height]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    const QString scenario = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("games");
    const int width = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 1100;
    const int height = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : 820;

    // Holds the settings and the picture cache of this run, so that it starts without saved games
    // and leaves the user's own files alone. The directory is removed when main returns, after the
    // service and the backend declared below are gone.
    QTemporaryDir data;
    auto mainThread = std::make_shared<Veyra::Common::MainThreadPlatformServiceImpl>(true);
    {
        using Veyra::Zentrix::Client::ISettings;
        ISettings::ConfigureServices configure;
        std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<GameAcceleratorSettings_>> monitor;
        // Load fills in configure, which is then applied to the collection, so it has to come
        // before configure(services).
        ISettings::Load<GameAcceleratorSettings_>(true, configure, monitor, data.path());
        Veyra::Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<Veyra::Common::IMainThreadPlatformService>(mainThread);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    }

    // Declared ahead of the backend, so that it is destroyed after it.
    Veyra::Zentrix::Testing::FakePartner fake;
    if (scenario == QLatin1String("unavailable")) {
        // With a null handle the partner library counts as not found. The catalogue and scenario
        // steps further down are skipped for this case as well.
        Tessaly::XunYouSDK::SetResolver([] { return nullptr; });
    } else {
        std::string script = Catalogue;
        const std::string pictures = "\"picinfo\": {" + Pictures(101, QColor(0x3A, 0x7B, 0xD5), QStringLiteral("原")) +
                                     ", " + Pictures(102, QColor(0xC8, 0x3A, 0x3A), QStringLiteral("A")) + ", " +
                                     Pictures(103, QColor(0xD8, 0x8A, 0x1E), QStringLiteral("CS")) + "}, ";
        // Position 1 is just behind the opening brace, and the inserted text ends with a comma, so
        // the existing members follow on as valid JSON. The searches below go by content and are
        // not upset by the shift.
        script.insert(1, pictures);
        if (scenario == QLatin1String("connecting")) {
            // 44 is the length of the searched text, and the counts must change together. With the
            // second state left out, the start does not go past its first report. If the text is
            // not found, replace throws std::out_of_range.
            script.replace(script.find(R"("on_start": [{"state": 401}, {"state": 402}])"), 44,
                           R"("on_start": [{"state": 401}])");
        }
        if (scenario == QLatin1String("install") || scenario == QLatin1String("folder")) {
            // 17 is the length of "installed": true with its quotes. "folder" and "install" share
            // this script and part ways later: the first leaves the folder question open, the
            // second confirms it.
            script.replace(script.find("\"installed\": true"), 17, "\"installed\": false");
            script.insert(1, R"("install": {"result": 101, "progress": [0, 10, 20, 30, 40, 50, 60]}, )");
        }
        fake.Script(script);
        Tessaly::XunYouSDK::SetResolver([] { return Veyra::Zentrix::Testing::FakePartner::Handle(); });
    }

    BackendAcceleratorServiceImpl::Options options;
    options.CacheDirectory = data.path();
    options.Frontend = [] { return std::make_shared<XunYouAccelStateToFrontendCallbackImpl>(); };
    auto backend = std::make_shared<BackendAcceleratorServiceImpl>(options);
    GameAcceleratorService::Dependencies deps;
    deps.Backend = backend;
    deps.Toast = std::make_shared<PrintedToast>();
    deps.CurrentUser = [] { return GameAcceleratorService::User{QStringLiteral("open-id"), QStringLiteral("Player")}; };
    deps.AutoShowWindow = [] { return false; };
    // The service reads its time through this shared value, which stands still until the code
    // below moves it. The duration in the picture then does not depend on how long the start took.
    auto now = std::make_shared<Veyra::Common::DateTimeOffset>(Veyra::Common::DateTimeOffset::Now());
    deps.Now = [now] { return *now; };
    GameAcceleratorService service(deps);
    // A plain pointer to a local. It stays valid through the event loop, because service lives
    // until main returns.
    GameAcceleratorService::SetCurrent(&service);
    GameAcceleratorPageViewModel page(&service);

    if (scenario != QLatin1String("unavailable")) {
        // The task is not awaited, so the loop below watches the service's state instead. Both of
        // its conditions count: before loading has begun IsLoadingCatalog may still be false while
        // there is no list yet.
        Veyra::Common::TaskExtensions::ForgetAndDispose(service.EnsureCatalogLoadedAsync(true));
        // The catalogue comes from the thread pool.
        const QDeadlineTimer deadline(30000);
        while ((service.IsLoadingCatalog() || !service.AllGames()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!service.AllGames()) {
            std::fprintf(stderr, "the catalogue did not load\n");
            return 1;
        }
        const auto& all = *service.AllGames();
        // These indexes need at least four games; Catalogue has eight. A scenario name that no
        // branch below handles shows these games with none started.
        for (int index : {0, 1, 2, 3}) {
            if (scenario != QLatin1String("empty")) {
                service.AddOrGetMyGame(all[index], nullptr, false);
            }
        }
        auto* genshin = service.MyGames().isEmpty() ? nullptr : service.MyGames().front();
        if (genshin != nullptr) {
            // Area 1 with server 11 is a pair from the gameinfo of game 101 in Catalogue. Ids and
            // names have to be kept in step with that text.
            genshin->SetSelectedArea(XunYouGameViewModel::Area{1, "Asia", nullptr});
            genshin->SetSelectedServer(XunYouGameViewModel::Server{11, "Tokyo"});
            service.SaveGame(genshin);
        }
        if (scenario == QLatin1String("nomatch")) {
            page.SetSearchText(QStringLiteral("zelda"));
        } else if (scenario == QLatin1String("games") || scenario == QLatin1String("connecting")) {
            Veyra::Common::TaskExtensions::ForgetAndDispose(service.GameAccelerator(genshin));
            // The game's information comes from the thread pool and the partner's reports from
            // its thread; let them through before the picture.
            const bool connecting = scenario == QLatin1String("connecting");
            const QDeadlineTimer started(30000);
            // "connecting" is reached once the game is the current one; "games" also waits for a
            // ping above 0, so that the figures are there to be drawn. After 30 seconds the run
            // goes on to the picture with whatever state it has.
            while (!started.hasExpired() && !(connecting ? service.CurrentAcceleratorGame() == genshin
                                                         : genshin->IsAccelerated() && genshin->PingValue() > 0)) {
                Veyra::Zentrix::Testing::FakePartner::Idle();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            // A few more rounds deliver reports and queued events that the last change set off.
            for (int i = 0; i < 5; ++i) {
                Veyra::Zentrix::Testing::FakePartner::Idle();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            // An hour, two minutes and five seconds into the run.
            *now = Veyra::Common::DateTimeOffset::FromUtcTicks(now->UtcTicks() + 3725LL * 10'000'000, 0);
            // The clock has just jumped by 3725 seconds, that is 3600 + 120 + 5, in ticks of 100
            // nanoseconds. The service has to be asked to work out the duration again before the
            // picture is taken.
            service.UpdateAccelerationDuration();
        } else if (scenario == QLatin1String("library")) {
            page.openGameLibrary();
        } else if (scenario == QLatin1String("picker")) {
            service.acceleratorChangeAreaCommand(genshin);
        } else if (scenario == QLatin1String("folder")) {
            // The install question with the custom folder shown.
            service.installAcceleratorCommand();
            // The cast gives null when there is no question or it is of another type, and the
            // picture is then taken without these steps.
            if (auto* ask = qobject_cast<AcceleratorPathAskBoxViewModel*>(service.InstallFolderAsk())) {
                ask->ChooseFolder(data.path());
                ask->toggleCustom();
            }
        } else if (scenario == QLatin1String("install")) {
            service.installAcceleratorCommand();
            if (auto* ask = qobject_cast<AcceleratorPathAskBoxViewModel*>(service.InstallFolderAsk())) {
                // The folder is set before confirm, so that the answer carries the temporary
                // directory and not a default path.
                ask->ChooseFolder(data.path());
                ask->confirm();
            }
        }
    }

    // Declared after page and therefore destroyed before it, so the QML bindings do not outlive
    // the view model they read.
    QQuickView view;
    view.resize(width, height);
    view.setColor(theme == QLatin1String("dark") ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    // The cast to QObject* gives the variant a type that QML can take as an object. The root
    // object exists only after a successful load, so this has to follow the status check.
    view.rootObject()->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(&page)));
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    view.show();
    // The delay gives the page time to lay out, load its pictures and finish short animations.
    // Capturing by reference works because exec runs inside main, while the locals are alive.
    QTimer::singleShot(1200, &app, [&] {
        Veyra::Zentrix::Testing::FakePartner::Idle();
        QCoreApplication::processEvents();
        const QImage image = view.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        // Ends exec below with this value, which becomes the exit code for the calling script.
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
