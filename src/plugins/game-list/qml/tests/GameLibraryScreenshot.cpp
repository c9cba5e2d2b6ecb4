// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the game library's pages with sample apps (artwork drawn into a stand-in Steam folder)
// on the current display and saves a picture of each, so that they can be looked at (the
// screenshot script runs it under Xvfb): the library in its three layouts and with its
// installed-only and cloud-only filters on, the details, the editor's basic and artwork tabs, the
// edited apps and the frame (with three games on the idle waitlist); the details and the editor's
// tabs again on a narrow page and on the page of the main window at its minimum size. At the
// narrow widths it also checks that nothing of the shown section or dialog reaches past its
// left or right edge.
//   game_library_screenshot <out folder> [light|dark]
#include "plugin-api/PluginTexts.h"
#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"
#include "plugins/game-list/viewmodels/EditAppsPageViewModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"
#include "plugins/game-list/viewmodels/GameListPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/settings/SteamSettings.h"

#include "LayoutChecks.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Veyra::Zentrix::Plugins::GameList;
using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppType;

namespace {

struct Sample {
    std::uint32_t Id;
    const char* Name;
    SteamAppType Type;
    bool Installed;
    std::int64_t Size;
    const char* Chinese;
};

const Sample kSamples[] = {
    {570, "Dota 2", SteamAppType::Game, true, 38LL << 30, "刀塔2"},
    {730, "Counter-Strike 2", SteamAppType::Game, true, 33LL << 30, "反恐精英2"},
    {440, "Team Fortress 2", SteamAppType::Game, false, 0, nullptr},
    {1091500, "Cyberpunk 2077", SteamAppType::Game, true, 65LL << 30, "赛博朋克2077"},
    {292030, "The Witcher 3: Wild Hunt", SteamAppType::Game, false, 0, "巫师3：狂猎"},
    {1245620, "ELDEN RING", SteamAppType::Game, true, 48LL << 30, "艾尔登法环"},
    {413150, "Stardew Valley", SteamAppType::Game, true, 600LL << 20, "星露谷物语"},
    {105600, "Terraria", SteamAppType::Game, false, 0, nullptr},
    {431960, "Wallpaper Engine", SteamAppType::Application, true, 1LL << 30, "壁纸引擎"},
    {1172470, "Apex Legends", SteamAppType::Game, false, 0, nullptr},
    {620, "Portal 2", SteamAppType::Game, true, 12LL << 30, "传送门2"},
    {1086940, "Baldur's Gate 3", SteamAppType::Game, false, 0, "博德之门3"},
};

void DrawArt(const QString& path, QSize size, const QString& title, int seed, bool portrait)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsl((seed * 47) % 360, 140, 90));
    gradient.setColorAt(1, QColor::fromHsl((seed * 47 + 70) % 360, 160, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    for (int i = -size.height(); i < size.width(); i += 24)
        painter.drawLine(i, size.height(), i + size.height(), 0);
    QFont font(QStringLiteral("Noto Sans"));
    font.setBold(true);
    font.setPixelSize(portrait ? size.width() / 9 : size.height() / 5);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, title);
    painter.end();
    image.save(path, "JPG", 90);
}

bool Grab(QQuickView& view, const QString& file)
{
    QEventLoop wait;
    QTimer::singleShot(900, &wait, &QEventLoop::quit);
    wait.exec();
    const bool saved = view.grabWindow().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
    return saved;
}

QQuickItem* Load(QQuickView& view, const char* page, QObject* viewModel)
{
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/GameList/") + QLatin1String(page)));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return nullptr;
    }
    if (viewModel)
        view.rootObject()->setProperty("viewModel", QVariant::fromValue(viewModel));
    return view.rootObject();
}

// Whether the open dialog named `name` of the shown page fits its own width and the window's.
bool DialogFits(QQuickView& view, const char* name, const QString& picture)
{
    QObject* dialog = view.rootObject()->findChild<QObject*>(QLatin1String(name));
    auto* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content) {
        std::fprintf(stderr, "%s: no dialog %s\n", qPrintable(picture), name);
        return false;
    }
    const QRectF box = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    if (box.left() < 0 || box.right() > view.width() || box.top() < 0 || box.bottom() > view.height()) {
        std::fprintf(stderr, "%s: the dialog %s is not inside the window\n", qPrintable(picture), name);
        return false;
    }
    const QQuickItem* wide = LumoraTest::PastTheEdges(content, content);
    if (wide) {
        std::fprintf(stderr, "%s: %s %s reaches past the dialog's edges (%g wide)\n", qPrintable(picture),
                     wide->metaObject()->className(), qPrintable(wide->objectName()), content->width());
    }
    return !wide;
}

// Whether the shown section fits the frame's width; names the item that does not.
bool FitsFrame(QQuickView& view, const QString& picture)
{
    const QQuickItem* frame = view.rootObject();
    const QQuickItem* wide = LumoraTest::PastTheEdges(frame, frame);
    if (wide) {
        std::fprintf(stderr, "%s: %s %s reaches past the frame's edges (%g wide)\n", qPrintable(picture),
                     wide->metaObject()->className(), qPrintable(wide->objectName()), frame->width());
    }
    return !wide;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: game_library_screenshot <out folder> [light|dark]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");

    QTemporaryDir data;
    using namespace Veyra::Zentrix::Client;
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<GameLibrarySettings_>> monitor;
    ISettings::Load<GameLibrarySettings_>(false, configure, monitor, data.path());
    ISettings::ConfigureServices configureSteam;
    std::shared_ptr<OptionsMonitor<SteamSettings_>> steamMonitor;
    ISettings::Load<SteamSettings_>(false, configureSteam, steamMonitor, data.path()); // the download end action
    Veyra::Common::ServiceCollection services;
    configure(services);
    configureSteam(services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    GameLibrarySettings::GameTypeFiltres().Value(); // the defaults

    // A stand-in Steam folder holding the artwork the cards show.
    const QString steam = data.filePath(QStringLiteral("Steam"));
    QDir().mkpath(steam + QStringLiteral("/appcache/librarycache"));
    std::vector<SteamApp> apps;
    int seed = 0;
    for (const Sample& sample : kSamples) {
        SteamApp app;
        app.AppId = sample.Id;
        app.Name = sample.Name;
        app.BaseName = sample.Name;
        app.Type = sample.Type;
        app.StateFlags = sample.Installed ? 4 : 0;
        app.SizeOnDisk = sample.Size;
        if (sample.Id % 3 == 0) {
            app.CloudQuota = 100LL << 20;
            app.CloudMaxnumFiles = 200;
            Veyra::SteamClient::SteamAppSaveFile save;
            save.Root = "gameinstall";
            save.FormatDirPath = "/home/player/.steam/steam/steamapps/common/" + std::string(sample.Name) + "/saves";
            save.Pattern = "*.sav";
            app.SaveFiles = std::vector<Veyra::SteamClient::SteamAppSaveFile>{save};
        }
        if (sample.Id == 1245620) {
            // The editor's archive tab: a quota and two save-file rules.
            app.CloudQuota = 1LL << 30;
            app.CloudMaxnumFiles = 100;
            Veyra::SteamClient::SteamAppSaveFile roaming;
            roaming.Root = "WinAppDataRoaming";
            roaming.Path = "EldenRing/{64BitSteamID}";
            roaming.Pattern = "*.sl2";
            Veyra::SteamClient::SteamAppSaveFile install;
            install.Root = "gameinstall";
            install.Path = "Game/settings";
            install.Pattern = "*.ini";
            app.SaveFiles = std::vector<Veyra::SteamClient::SteamAppSaveFile>{roaming, install};
        }
        app.Developer = std::string("Sample Studio");
        app.Publisher = std::string("Sample Publishing");
        app.OSList = std::string("windows,linux");
        app.LastUpdatedUnixSeconds = 1766000000 + sample.Id;
        app.InstalledDir =
            sample.Installed ? "/home/player/.steam/steam/steamapps/common/" + std::string(sample.Name) : std::string();
        app.LocalizedNames.Set("english", sample.Name);
        if (sample.Chinese)
            app.LocalizedNames.Set("schinese", sample.Chinese);
        app.LaunchItems =
            std::vector<Veyra::SteamClient::SteamAppLaunchItem>{{"Play", "game.sh", "-vulkan", std::nullopt, "linux"}};
        const QString id = QString::number(sample.Id);
        DrawArt(steam + QStringLiteral("/appcache/librarycache/") + id + QStringLiteral("_header.jpg"), {460, 215},
                QString::fromUtf8(sample.Name), seed, false);
        DrawArt(steam + QStringLiteral("/appcache/librarycache/") + id + QStringLiteral("_library_600x900.jpg"),
                {300, 450}, QString::fromUtf8(sample.Name), seed, true);
        ++seed;
        apps.push_back(std::move(app));
    }
    Veyra::SteamClient::SteamAppEdits edits;
    GameLibraryService::Dependencies deps;
    deps.ReadEdits = [&edits] { return edits; };
    deps.SaveEdits = [&edits](Veyra::SteamClient::SteamAppEdits changed) -> QCoro::Task<> {
        for (auto& [key, edit] : changed)
            edits[key] = edit;
        co_return;
    };
    GameLibraryService library(deps);
    library.ReplaceApps(apps);
    auto& env = GameListEnvironment::Current();
    env.Library = &library;
    const std::string steamDir = steam.toStdString();
    env.SteamDirectory = [steamDir] { return steamDir; };

    // Two edited apps for the edited-apps page.
    Veyra::SteamClient::SteamAppEdit renamed;
    renamed.Name = "ELDEN RING (modded)";
    renamed.LaunchItems = std::make_shared<const std::vector<Veyra::SteamClient::SteamLaunchEdit>>(
        std::vector<Veyra::SteamClient::SteamLaunchEdit>{
            {"Play", "game.sh", "-vulkan -dx12", std::nullopt, "linux"},
            {"Seamless co-op", "launch_coop.sh", std::nullopt, std::nullopt, "linux"}});
    edits[1245620] = renamed;
    Veyra::SteamClient::SteamAppEdit publisher;
    publisher.Publisher = "Sample Publishing (EU)";
    edits[620] = publisher;
    library.ReplaceApps(apps);

    // Three downloads in the stand-in Steam folder (one of them an update of an installed app)
    // for the download monitor, and a paused one it leaves out.
    QDir().mkpath(steam + QStringLiteral("/steamapps"));
    const struct {
        int Id;
        const char* Name;
        int Flags;
        const char* Figures;
    } downloads[] = {
        {1245620, "ELDEN RING", 1030,
         "\"SizeOnDisk\" \"52613349376\" \"BytesToDownload\" \"4831838208\" \"BytesDownloaded\" \"2147483648\" "
         "\"BytesToStage\" \"9663676416\" \"BytesStaged\" \"3221225472\""},
        {570, "Dota 2", 1026, "\"BytesToDownload\" \"1610612736\" \"BytesDownloaded\" \"0\""},
        {620, "Portal 2", 2, "\"BytesToDownload\" \"12884901888\" \"BytesDownloaded\" \"0\""},
        {730, "Counter-Strike 2", 1536, "\"BytesToDownload\" \"100\""},
    };
    for (const auto& d : downloads) {
        QFile manifest(steam + QStringLiteral("/steamapps/appmanifest_%1.acf").arg(d.Id));
        if (manifest.open(QIODevice::WriteOnly)) {
            manifest.write(QStringLiteral("\"AppState\"\n{\n\"appid\" \"%1\" \"name\" \"%2\" \"installdir\" \"%2\" "
                                          "\"StateFlags\" \"%3\" %4\n}\n")
                               .arg(d.Id)
                               .arg(QLatin1String(d.Name))
                               .arg(d.Flags)
                               .arg(QLatin1String(d.Figures))
                               .toUtf8());
        }
    }
    Veyra::Zentrix::Client::SteamConnectService::Dependencies connectDeps;
    connectDeps.SteamDirectory = [steamDir] { return steamDir; };
    connectDeps.Notify = [](const QString&) {};
    Veyra::Zentrix::Client::SteamConnectService connect(std::move(connectDeps));
    env.Connect = &connect;
    connect.SetWatchDownloading(1245620, true);
    // Three games on the idle waitlist.
    for (const std::uint32_t id : {570u, 730u, 1245620u})
        GameLibrarySettings::AFKAppList().Add(id, library.Find(id)->DisplayName());

    RegisterGameListTypes();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1180, 820);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    view.setColor(theme == QStringLiteral("dark") ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
    view.show();
    const auto file = [&](const QString& name) {
        return out.filePath(QStringLiteral("game-library-%1-%2.png").arg(name, theme));
    };
    bool ok = true;

    GameListPageViewModel list;
    if (!Load(view, "GameListPage.qml", &list))
        return 1;
    const char* layouts[] = {"list", "detailed", "grid"};
    for (int layout = 0; layout < 3; ++layout) {
        list.SetLayoutIndex(layout);
        ok = Grab(view, file(QLatin1String(layouts[layout]))) && ok;
    }
    // The installed-only and cloud-only filters switched on.
    list.SetLayoutIndex(0);
    list.SetIsInstalledFilter(true);
    list.SetIsCloudArchiveFilter(true);
    ok = Grab(view, file(QStringLiteral("filters-on"))) && ok;
    list.SetIsInstalledFilter(false);
    list.SetIsCloudArchiveFilter(false);
    list.SetLayoutIndex(2);
    list.showAppDetail(570);
    ok = Grab(view, file(QStringLiteral("details"))) && ok;
    // And scrolled to its end (storage, launch items, Steam Cloud).
    if (auto* scroller = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("detailScroller"))) {
        const double end = scroller->property("contentHeight").toDouble() - scroller->height();
        scroller->setProperty("contentY", std::max(0.0, end));
        ok = Grab(view, file(QStringLiteral("details-end"))) && ok;
    }
    list.closeDetail();
    list.editAppInfo(1245620);
    ok = Grab(view, file(QStringLiteral("edit"))) && ok;
    // Seven artwork results for the editor's artwork tab.
    const auto giveResults = [&] {
        std::vector<Veyra::SteamClient::SteamGridDB::SteamGridItem> results(7);
        for (int i = 0; i < 7; ++i) {
            results[static_cast<std::size_t>(i)].Id = i + 1;
            results[static_cast<std::size_t>(i)].Author.Name = "artist" + std::to_string(i + 1);
            results[static_cast<std::size_t>(i)].Thumb =
                QUrl::fromLocalFile(steam +
                                    QStringLiteral("/appcache/librarycache/%1_library_600x900.jpg").arg(kSamples[i].Id))
                    .toString()
                    .toStdString();
        }
        list.Editor()->SetSteamGridItemsForTesting(std::move(results));
    };
    if (auto* editor = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("EditorTabs"))) {
        giveResults();
        editor->setProperty("currentIndex", 1);
        ok = Grab(view, file(QStringLiteral("edit-artwork"))) && ok;
        // The artwork service's picker for the portrait cover, with the results.
        if (auto* media = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("mediaTab"))) {
            QMetaObject::invokeMethod(media, "showGrid", Q_ARG(QVariant, QVariant(0)));
            giveResults();
            ok = Grab(view, file(QStringLiteral("edit-artwork-picker"))) && ok;
        }
    }
    list.closeEditor(false);

    // The details and the editor's tabs on a narrow page (the frame at 620, where the page sits
    // below the tab strip) and on the page the main window gives the library at its minimum
    // size (528 × 508 less the navigation pane and the title bar, less the strip above the page).
    const struct {
        const char* Name;
        QSize Page;
    } smallPages[] = {{"narrow", {620, 700}}, {"minimum", {456, 402}}};
    for (const auto& small : smallPages) {
        view.resize(small.Page);
        const QString width = QLatin1String(small.Name);
        list.showAppDetail(570);
        QString picture = file(QStringLiteral("details-") + width);
        ok = Grab(view, picture) && ok;
        ok = DialogFits(view, "detailDialog", picture) && ok;
        list.closeDetail();
        list.editAppInfo(1245620);
        giveResults();
        const char* tabs[] = {"edit", "edit-artwork", "edit-launch", "edit-archive"};
        for (int tab = 0; tab < 4; ++tab) {
            if (auto* editor = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("EditorTabs")))
                editor->setProperty("currentIndex", tab);
            picture = file(QLatin1String(tabs[tab]) + QLatin1Char('-') + width);
            ok = Grab(view, picture) && ok;
            ok = DialogFits(view, "editDialog", picture) && ok;
        }
        list.closeEditor(false);
    }
    view.resize(1180, 820);

    EditAppsPageViewModel editedApps;
    if (!Load(view, "EditAppsPage.qml", &editedApps))
        return 1;
    editedApps.expandAll();
    ok = Grab(view, file(QStringLiteral("edited-apps"))) && ok;

    // The frame: wide, its strip floats over each section's header corner; just above the
    // threshold the header's actions move below the strip; narrow, the page sits below it.
    if (!Load(view, "MainFramePage.qml", nullptr))
        return 1;
    ok = Grab(view, file(QStringLiteral("frame"))) && ok;
    const char* sections[] = {"frame-library", "frame-downloads", "frame-idle", "frame-edited", "frame-saves"};
    for (const int width : {760, 620, 456}) {
        // 456 × 460: the frame in the main window at its minimum size.
        view.resize(width, width == 456 ? 460 : 820);
        for (int section = 0; section < 5; ++section) {
            view.rootObject()->setProperty("currentIndex", section);
            const QString picture = file(QStringLiteral("%1-%2").arg(QLatin1String(sections[section])).arg(width));
            ok = Grab(view, picture) && ok;
            ok = FitsFrame(view, picture) && ok;
        }
    }
    view.resize(1180, 820);
    for (int section = 1; section < 5; ++section) {
        view.rootObject()->setProperty("currentIndex", section);
        ok = Grab(view, file(QLatin1String(sections[section]))) && ok;
    }
    connect.Dispose();
    return ok ? 0 : 1;
}
