// SPDX-License-Identifier: GPL-3.0-or-later
// Renders one of the host pages with sample content on the current X display and saves a
// picture of it, so that the pages can be looked at (scripts/screenshot-views.sh pages runs it under
// Xvfb with openbox).
#include "client-desktop/pages/AboutPageViewModel.h"
#include "client-desktop/pages/DebugPageViewModel.h"
#include "client-desktop/pages/HomePageViewModel.h"
#include "client-desktop/pages/SettingsPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"

#include "ui-kit/texts/Strings.h"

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
#include <memory>

using namespace Veyra::Zentrix;
using namespace Veyra::Zentrix::Client::Pages;

namespace {

// Builds the view model of the page named on the command line, loads the page's QML into a view,
// and grabs the window after a short wait. The Make functions fill the models' options with
// lambdas that return fixed content, in place of real sources. The view gets a plain pointer to
// the model, so the model has to outlive it. The process ends with 0 when the picture is saved, 1
// when the page or the saving fails, and 2 when arguments are missing.
std::unique_ptr<QObject> MakeHome()
{
    HomePageViewModel::Options options;
    // The lambda captures nothing and builds the page inside its body, so the coroutine depends on
    // no local of MakeHome.
    options.Order = []() -> QCoro::Task<WebService::ApiRsp<Veyra::Common::PagedModel<WebService::ArticleItemDTO>>> {
        Veyra::Common::PagedModel<WebService::ArticleItemDTO> page;
        // The fourth title is a check for the eye: seeing it in the picture means that the page
        // lists more articles than intended.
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
    // The requested type is ignored, so each kind of advertisement gets the same two banners.
    options.Advertisements = [](WebService::AdvertisementType)
        -> QCoro::Task<WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>> {
        std::vector<WebService::AdvertisementDTO> banners(2);
        banners[0].Name = "Winter Sale";
        banners[1].Name = "Cloud saves";
        co_return WebService::ApiRsp<std::vector<WebService::AdvertisementDTO>>(banners);
    };
    auto model = std::make_unique<HomePageViewModel>(options);
    // Requested here, before the page is loaded; the answers come from the lambdas above.
    model->getServerContent();
    return model;
}

std::unique_ptr<QObject> MakeSettings(const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("cache"));
    QFile file(QDir(folder).filePath(QStringLiteral("cache/blob")));
    // A cache file of 3 MiB (3145728 bytes) gives the folder a size worth showing. If it cannot be
    // created, the model is built all the same, with an empty cache folder.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    SettingsPageViewModel::Options options;
    // The folder is captured by value because the model keeps its options after this function has
    // returned. Every name other than Cache leads to the folder itself.
    options.FolderPath = [folder](const QString& name) {
        return name == u"Cache" ? QDir(folder).filePath(QStringLiteral("cache")) : folder;
    };
    options.GetSteamProgramPath = [] { return std::optional<QString>(QStringLiteral("/usr/games/steam")); };
    // The last entry has its flag set, unlike the first two, so the sample covers both values.
    options.Plugins = {{QStringLiteral("1"), QStringLiteral("Accelerator"), QString(), false},
                       {QStringLiteral("2"), QStringLiteral("Game list"), QString(), false},
                       {QStringLiteral("3"), QStringLiteral("Authenticator"), QString(), true}};
    // The main window's menu tabs as the shell lists them, the home tab as the start page.
    options.MenuTabs = [] {
        // Builds one entry as a map with the keys id, name and icon.
        const auto tab = [](const char* id, const char* name, const char* icon) {
            return QVariantMap{{QStringLiteral("id"), QString::fromUtf8(id)},
                               {QStringLiteral("name"), QString::fromUtf8(name)},
                               {QStringLiteral("icon"), QString::fromUtf8(icon)}};
        };
        return QVariantList{tab("Zentra Dadodev-Welcome", "Home", "home"),
                            tab("Accelerator-GameAccelerator", "Game accelerator", "globe"),
                            tab("GameList-GameList", "Game list", "list"),
                            tab("Authenticator-Authenticator", "Authenticator", "AuthenticatorTOTP")};
    };
    options.GetStartPageId = [] { return std::optional<QString>(); };
    return std::make_unique<SettingsPageViewModel>(options);
}

std::unique_ptr<QObject> MakeAbout()
{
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
    options.DeveloperBuild = false;
    auto model = std::make_unique<DebugPageViewModel>(options);
    // Run before the page exists, so whatever the commands leave in the model is there when the
    // page is first drawn.
    model->run(QStringLiteral("/plu"));
    model->run(QStringLiteral("/hello"));
    model->run(QStringLiteral("/login 1234"));
    return model;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the argument check because Qt takes its own options, such as -platform, out of
    // argc and argv. The positions below count what is left.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: host_pages_screenshot <home|settings|about|debug> <out.png> [theme]\n");
        return 2;
    }
    // Fixed to English before any model is made, so the texts do not follow the locale of the
    // machine.
    Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString theme = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("light");
    // Declared before the model and the view, so the folder is removed after both are gone.
    QTemporaryDir folder;
    std::unique_ptr<QObject> model;
    QString source;
    if (which == u"home") {
        model = MakeHome();
        source = QStringLiteral("HomePage");
    } else if (which == u"settings") {
        model = MakeSettings(folder.path());
        source = QStringLiteral("SettingsPage");
    } else if (which == u"about") {
        model = MakeAbout();
        source = QStringLiteral("AboutPage");
    } else {
        // Any other name ends here, a misspelled one too, not just "debug".
        model = MakeDebug();
        source = QStringLiteral("DebugPage");
    }

    // Declared after the model and so destroyed before it; the QML does not outlive the object it
    // is bound to.
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 720);
    // A theme name other than these two gets the light grey ground.
    view.setColor(theme == u"dark" ? QColor(0x20, 0x20, 0x20)
                                   : (theme == u"high-contrast" ? QColor(Qt::black) : QColor(0xF3, 0xF3, 0xF3)));
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    // Set before the source is loaded, so the page is created with the right variant.
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    // Has to come before setSource, which creates the root object with these values. The
    // unique_ptr stays the owner of the model.
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/Pages/") + source + QStringLiteral(".qml")));
    // Files from qrc load at once, so the status is final here and a QML error ends the run
    // instead of giving an empty picture.
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return 1;
    }
    view.show();
    // The timer fires once the event loop below is running; 1.5 seconds leave time for drawing and
    // for content that arrives late.
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = view.grabWindow();
        // The image format follows from the suffix of the file name.
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
