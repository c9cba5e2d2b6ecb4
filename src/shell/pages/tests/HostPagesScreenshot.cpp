// SPDX-License-Identifier: GPL-3.0-or-later
// Renders one of the host pages with sample content on the current X display and saves a
// picture of it, so that the pages can be looked at (scripts/screenshot-views.sh pages runs it under
// Xvfb with openbox).
#include "shell/pages/AboutPageViewModel.h"
#include "shell/pages/DebugPageViewModel.h"
#include "shell/pages/HomePageViewModel.h"
#include "shell/pages/SettingsPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/controls/ViewEngine.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <map>
#include <memory>

using namespace Veyra::Zentrix;
using namespace Veyra::Zentrix::Client::Pages;

namespace {

// "home" with articles; "home-empty" with none; "home-error" with a service that cannot be reached.
std::unique_ptr<QObject> MakeHome(const QString& state)
{
    // Both callbacks below copy state, since they may run after this function has returned, when a
    // reference to the temporary that main builds with which.mid(5) would dangle.
    HomePageViewModel::Options options;
    // The answer depends on state: "error" gives a failed response, "empty" a page without
    // articles, and anything else, the empty string of plain "home" included, the sample articles.
    options.Order =
        [state]() -> QCoro::Task<WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>> {
        if (state == u"error") {
            // The failure is returned as a response code rather than thrown, so the model sees a
            // request that ended with an error answer.
            co_return WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>(
                WebService::ApiRspCode::ClientException);
        }
        Veyra::Common::PagedModel<WebService::ArticleItemDTO> page;
        if (state == u"empty") {
            co_return WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>(page);
        }
        // Four titles are given because the home page keeps the first three. Seeing "never shown"
        // in the picture means that this limit no longer holds.
        const char* titles[] = {"Steam Winter Sale: what to wishlist", "Faster downloads with the accelerator",
                                "Managing several Steam accounts", "never shown"};
        for (const char* title : titles) {
            WebService::ArticleItemDTO article;
            article.Title = title;
            article.AuthorName = "Lumora team";
            article.Introduction = "A short introduction to the article.";
            page.DataSource.push_back(article);
        }
        co_return WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>(page);
    };
    options.Advertisements = [state](WebService::AdvertisementType)
        -> QCoro::Task<WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>> {
        if (state == u"error") {
            co_return WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>(
                WebService::ApiRspCode::ClientException);
        }
        // The vector has either no elements or exactly two, so the check below is what keeps
        // indexes 0 and 1 within bounds.
        std::vector<WebService::AdvertisementDTO> banners(state == u"empty" ? 0 : 2);
        if (!banners.empty()) {
            banners[0].Name = "Winter Sale";
            banners[1].Name = "Cloud saves";
        }
        co_return WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>(banners);
    };
    // The load is started before any view exists. The callbacks wait for nothing themselves, so
    // they need no running event loop to produce their answers.
    auto model = std::make_unique<HomePageViewModel>(options);
    model->getServerContent();
    return model;
}

// The folder must outlive the returned model, whose FolderPath callback hands out paths in it. In
// main the temporary folder is declared before the model and is therefore removed after it.
std::unique_ptr<QObject> MakeSettings(const QString& folder)
{
    // QFile does not create parent folders, so this has to come before the blob is opened.
    QDir(folder).mkpath(QStringLiteral("cache"));
    QFile file(QDir(folder).filePath(QStringLiteral("cache/blob")));
    // Writes 3 * 1024 * 1024 = 3145728 bytes, which gives the cache a size other than zero. If the
    // file cannot be opened the step is skipped and the page is still drawn, with an empty cache.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    SettingsPageViewModel::Options options;
    // Any name but "Cache" gets the folder itself, and that contains the cache folder too, so the
    // blob lies below both.
    options.FolderPath = [folder](const QString& name) {
        return name == u"Cache" ? QDir(folder).filePath(QStringLiteral("cache")) : folder;
    };
    options.GetSteamProgramPath = [] { return std::optional<QString>(QStringLiteral("/usr/games/steam")); };
    // The last value of a record is true for a plugin that is switched off, so the picture has two
    // plugins on and one off.
    options.Plugins = {{QStringLiteral("1"), QStringLiteral("Accelerator"), QString(), false},
                       {QStringLiteral("2"), QStringLiteral("Game list"), QString(), false},
                       {QStringLiteral("3"), QStringLiteral("Authenticator"), QString(), true}};
    // The main window's menu tabs as the shell lists them, the home tab as the start page.
    options.MenuTabs = [] {
        // The name is looked up when the tabs are asked for, in the language set by then. A key
        // without a text gives an empty name instead of throwing.
        const auto tab = [](const char* id, const char* nameKey, const char* icon) {
            return QVariantMap{{QStringLiteral("id"), QString::fromUtf8(id)},
                               {QStringLiteral("name"),
                                Client::Resources::Strings::GetString(QString::fromUtf8(nameKey)).value_or(QString())},
                               {QStringLiteral("icon"), QString::fromUtf8(icon)}};
        };
        return QVariantList{tab("Zentra Dadodev-Welcome", "Welcome", "home"),
                            tab("Accelerator-GameAccelerator", "GameAccelerator", "globe"),
                            tab("GameList-GameList", "GameList", "list"),
                            tab("Authenticator-Authenticator", "LocalAuth", "AuthenticatorTOTP")};
    };
    // An empty optional means that no start page was chosen, and the page then selects the first
    // tab, here the home tab.
    options.GetStartPageId = [] { return std::optional<QString>(); };
    // A sample of the page's own choices, kept in memory.
    static std::map<QString, bool> switches{{QStringLiteral("SendUsageStatistics"), true},
                                            {QStringLiteral("AutoRunOnStartup"), false},
                                            {QStringLiteral("TrayIcon"), true},
                                            {QStringLiteral("UseSystemThemeAccent"), false},
                                            {QStringLiteral("IsShowAdvertisement"), true},
                                            {QStringLiteral("WindowBackgroundCustomImage"), true}};
    // The reference to options is used only while this function runs. The stored getter and setter
    // outlive it, so they copy name, and they reach switches without a capture because it is
    // static.
    const auto addSwitch = [&options](const char* key, const char* section, const char* label, bool atNextStart) {
        const QString name = QString::fromLatin1(key);
        options.Switches.push_back({name, QString::fromLatin1(section), QString::fromLatin1(label), QString(),
                                    [name] { return switches[name]; }, [name](bool on) { switches[name] = on; },
                                    atNextStart});
    };
    addSwitch("SendUsageStatistics", "general", "Settings_General_SendUsageStatistics", true);
    addSwitch("AutoRunOnStartup", "general", "Settings_General_StartAutoRun", false);
    addSwitch("TrayIcon", "general", "Settings_General_EnableTrayIcon", false);
    addSwitch("UseSystemThemeAccent", "accent", "Settings_UI_FollowSystemAccent", false);
    addSwitch("IsShowAdvertisement", "display", "Settings_UI_ShowAdvertisement", false);
    addSwitch("WindowBackgroundCustomImage", "background", "Settings_UI_CustomBackgroundImage", false);
    // The item whose value equals what Get returns is the current choice: 0 selects the automatic
    // channel. The page turns each nameKey into text when it reads the items.
    SettingsPageViewModel::ListOption channel;
    channel.Key = QStringLiteral("UpdateChannel");
    channel.Section = QStringLiteral("general");
    channel.LabelKey = QStringLiteral("Settings_General_UpdateChannel");
    channel.Items = {QVariantMap{{QStringLiteral("value"), 0},
                                 {QStringLiteral("nameKey"), QStringLiteral("UpdateChannelType_Auto")}},
                     QVariantMap{{QStringLiteral("value"), 1},
                                 {QStringLiteral("nameKey"), QStringLiteral("UpdateChannelType_GitHub")}}};
    // Get is fixed at 0 and Set discards its argument, so a choice made here would not be kept.
    channel.Get = [] { return 0; };
    channel.Set = [](int) {};
    options.Lists.push_back(channel);
    options.Sliders.push_back({QStringLiteral("WindowBackgroundOpacity"), QStringLiteral("display"),
                               QStringLiteral("Settings_UI_BackgroundOpacity"), 0, 1, 0.05, [] { return 0.8; },
                               [](double) {}});
    // This colour is entry 16 of the accent palette, so one of the swatches is drawn as selected.
    // A colour outside the palette would select none.
    options.GetAccent = [] { return QStringLiteral("#FF0078D4"); };
    return std::make_unique<SettingsPageViewModel>(options);
}

std::unique_ptr<QObject> MakeAbout()
{
    // With a site address the page offers all its links. Without one, those that lead to the site
    // are left out.
    AboutPageViewModel::Options options;
    options.WebsiteBase = QStringLiteral("https://lumora.app");
    return std::make_unique<AboutPageViewModel>(options);
}

std::unique_ptr<QObject> MakeDebug()
{
    DebugPageViewModel::Options options;
    options.LoadedPlugins = [] {
        return std::vector<DebugPageViewModel::LoadedPlugin>{
            {QStringLiteral("Accelerator"), QStringLiteral("/opt/lumora/lumora"), {}},
            {QStringLiteral("GameList"), QStringLiteral("/opt/lumora/plugins/libgamelist.so"), {}}};
    };
    // With this off, login answers that it needs a developer build and requests nothing. No
    // request callbacks are given here either.
    options.DeveloperBuild = false;
    auto model = std::make_unique<DebugPageViewModel>(options);
    model->run(QStringLiteral("/plu"));
    model->run(QStringLiteral("/hello"));
    model->run(QStringLiteral("/login 1234"));
    return model;
}

} // namespace

// The exit code tells a calling script what happened: 0 when the picture was saved, 1 when the
// page did not load or the picture could not be written, 2 when arguments are missing.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The UI language as the program takes it when none is chosen in it: from the environment.
    Veyra::Zentrix::Services::ResourceService::InitializeLanguage(std::nullopt);
    // Checked after the application object is made, because QGuiApplication takes the options
    // meant for Qt, such as -platform, out of argc and argv.
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: host_pages_screenshot <home|home-empty|home-error|settings|about|debug>[@WxH] <out.png> [theme]\n");
        return 2;
    }
    // "<page>[@<width>x<height>]": the page at a size of its own (the page frame of the smallest
    // main window is 456x460).
    const QStringList parts = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('@'));
    // QStringList::value gives an empty string past the end, so a missing "@" needs no check.
    // "about@456x460" gives "about" and the sizes 456 and 460. Plain "about" gives a size list of
    // one empty string, and the defaults 1000 and 720 apply.
    const QString which = parts.value(0);
    const QStringList size = parts.value(1).split(QLatin1Char('x'));
    const int width = size.size() == 2 ? size[0].toInt() : 1000;
    const int height = size.size() == 2 ? size[1].toInt() : 720;
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString theme = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("light");
    // Locals are destroyed in reverse order: first the view, then the model that its page reads
    // from, and last this folder that the model's paths point into.
    QTemporaryDir folder;
    std::unique_ptr<QObject> model;
    QString source;
    // mid(5) drops the "home-" part: "home-empty" gives "empty", and plain "home", being shorter,
    // gives an empty string.
    if (which.startsWith(u"home")) {
        model = MakeHome(which.mid(5));
        source = QStringLiteral("HomePage");
    } else if (which == u"settings") {
        model = MakeSettings(folder.path());
        source = QStringLiteral("SettingsPage");
    } else if (which == u"about") {
        model = MakeAbout();
        source = QStringLiteral("AboutPage");
    } else {
        model = MakeDebug();
        source = QStringLiteral("DebugPage");
    }

    QQuickView view;
    // The engine has to be prepared and given its theme before setSource, which loads the page and
    // creates its objects.
    Veyra::Zentrix::Client::PrepareViewEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // toInt gives 0 for text that is no number, so such a side falls back to its default:
    // "settings@ax460" is drawn at 1000x460.
    view.resize(width > 0 ? width : 1000, height > 0 ? height : 720);
    view.setColor(theme == u"dark" ? QColor(0x20, 0x20, 0x20)
                                   : (theme == u"high-contrast" ? QColor(Qt::black) : QColor(0xF3, 0xF3, 0xF3)));
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    // Initial properties are applied while the root object is created, so they must be set before
    // setSource. The page receives a plain pointer, and ownership stays with the unique_ptr above.
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/Pages/") + source + QStringLiteral(".qml")));
    // A qrc address is loaded synchronously, so the status is already final here and no signal has
    // to be waited for.
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return 1;
    }
    // The pointer away from the page: Xvfb starts it at the screen's centre, where a link under it
    // would show its hover fill in the picture.
    QCursor::setPos(QPoint(1095, 795));
    view.show();
    // The timer cannot fire before app.exec runs. The delay gives the event loop time to draw the
    // page and to deliver late results before the window is grabbed. Capturing by reference is
    // fine because main's locals live until exec returns.
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = view.grabWindow();
        // The image format follows from the suffix of the output name. A suffix without a known
        // format makes save return false, and so the program exit with 1.
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
