// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the account-switching page over a made-up backend on the current X display and saves a
// picture of it, so that the page can be looked at (scripts run it under Xvfb).
#include "plugin-api/PluginTexts.h"
#include "plugins/game-account/viewmodels/GameAccountPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "FakeGameAccountBackend.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

// Builds a page view model over an in-memory backend, puts it into the state that the scene
// argument names, and loads the QML page around it. The scene is mostly set up on the backend and
// the model before the page gets them, while the menu has to be opened on the shown page. Two
// single-shot timers then do the rest inside the event loop: one may open the menu, the later one
// grabs the window, saves the image and ends the loop. The exit code is 0 for a saved picture, 1
// when the page fails to load or the image can't be saved, and 2 when no output path is given.
int main(int argc, char** argv)
{
    using namespace GameAccountPageTest;
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: game_account_page_screenshot <out.png> [light|dark|high-contrast] "
                             "[steam|table|unsaved|settings|sharing|menu]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    const QString scene = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("steam");

    auto backend = std::make_shared<FakeBackend>();
    // The platforms with the icon keys of the real table.
    const std::pair<const char*, const char*> platforms[] = {
        {"Epic Games", "EpicGames"}, {"Epic Games (New)", "EpicGames"}, {"Ubisoft", "Ubisoft"},
        {"EA Desktop", "EADesktop"}, {"Riot Games", "RiotGames"},       {"Rockstar", "Rockstar"},
        {"BattleNet", "BattleNet"},  {"GOG Galaxy", "GOGGalaxy"},       {"Discord", "Discord"}};
    for (const auto& [name, icon] : platforms) {
        backend->Table.push_back({QString::fromLatin1(name), QString::fromLatin1(icon)});
    }
    // One fixed moment, from which the other times are counted back, so they don't drift with the
    // day of the run.
    const QDateTime when(QDate(2026, 12, 20), QTime(21, 14));
    backend->Accounts[QStringLiteral("Steam")] = {
        {QStringLiteral("76561198000000001"),
         QStringLiteral("nightowl_42"),
         QStringLiteral("Night Owl"),
         QStringLiteral("Main"),
         when,
         true,
         true,
         {}},
        {QStringLiteral("76561198000000002"),
         QStringLiteral("speedrunner"),
         QStringLiteral("Speedrunner"),
         {},
         when.addDays(-3),
         false,
         true,
         {}},
        {QStringLiteral("76561202255233008"),
         QStringLiteral("family_pc"),
         QStringLiteral("Family"),
         QStringLiteral("Kids' library"),
         when.addDays(-40),
         false,
         false,
         {}},
    };
    backend->Accounts[QStringLiteral("BattleNet")] = {
        {QStringLiteral("alice@example.test"),
         QStringLiteral("alice"),
         QStringLiteral("alice"),
         {},
         {},
         false,
         false,
         {}},
        {QStringLiteral("bob@example.test"),
         QStringLiteral("bob"),
         QStringLiteral("bob"),
         QStringLiteral("Ranked"),
         {},
         false,
         false,
         {}},
    };
    GameAccountPageViewModel::Options options;
    options.Backend = backend;
    options.EnabledPlatforms = [] { return QStringList{QStringLiteral("BattleNet"), QStringLiteral("Epic Games")}; };
    options.ShowAccountName = [] { return true; };
    // Runs when the model asks for the sharing dialog, so `when` is captured by value. Only Read
    // is filled in; the other options keep their defaults.
    options.MakeFamilySharing = [when] {
        SteamFamilyShareViewModel::Options share;
        share.Read = [when] {
            std::vector<FamilyShareEntry> entries;
            const std::tuple<int, const char*, bool, int> rows[] = {
                {101, "Night Owl", false, 2}, {102, "", true, 30}, {103, "Speedrunner", false, 9}};
            for (const auto& [id, name, off, days] : rows) {
                FamilyShareEntry entry;
                entry.SteamId3_Int = id;
                entry.SteamNickName = QString::fromUtf8(name);
                entry.Disable = off;
                // Unix seconds, counted back from the fixed moment: the row with 9 gets a time
                // nine days before it.
                entry.Timeused = when.addDays(-days).toSecsSinceEpoch();
                entries.push_back(entry);
            }
            return entries;
        };
        return std::make_unique<SteamFamilyShareViewModel>(std::move(share));
    };
    if (scene == QStringLiteral("settings")) {
        backend->Launcher = false;
    }
    GameAccountPageViewModel viewModel(std::move(options));
    if (scene == QStringLiteral("sharing")) {
        viewModel.openFamilySharing();
    } else if (scene != QStringLiteral("steam") && scene != QStringLiteral("menu")) {
        // Reached by table, unsaved, settings and any unknown scene name. The unsaved scene then
        // switches to an account stored under BattleNet, so this index has to stay in step with
        // Table and EnabledPlatforms.
        viewModel.SetSelectedIndex(2);
    }
    if (scene == QStringLiteral("unsaved")) {
        // The model shares this backend, so an answer set now still reaches it, but it must be in
        // place before switchTo. Nothing waits for the switch here; the event loop has until the
        // grab to bring up the question.
        backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
        viewModel.switchTo(QStringLiteral("bob@example.test"));
    }

    // Declared after the view model and so destroyed before it: the page never outlives the object
    // it is bound to.
    QQuickView view;
    view.resize(1100, 720);
    view.setColor(theme == QStringLiteral("dark")            ? QColor(0x20, 0x20, 0x20)
                  : theme == QStringLiteral("high-contrast") ? QColor(Qt::black)
                                                             : QColor(0xF3, 0xF3, 0xF3));
    // Must come before setSource, which resolves the page's imports while loading.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/GameAccount/GameAccountPage.qml")));
    // A page that failed to load has no root object, and the lines below dereference it.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.rootObject()->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(&viewModel)));
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    view.show();
    if (scene == QStringLiteral("menu")) {
        // The first card's account menu, opened as a click opens it.
        QTimer::singleShot(400, &app, [&] {
            // A std::function, because the lambda calls itself by name. It walks the visual tree
            // depth first and returns the first match, hence the first card's button.
            std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
                if (item->objectName() == QStringLiteral("accountMenuButton")) {
                    return item;
                }
                for (QQuickItem* child : item->childItems()) {
                    if (QQuickItem* found = find(child)) {
                        return found;
                    }
                }
                return nullptr;
            };
            if (QQuickItem* button = find(view.rootObject())) {
                QMetaObject::invokeMethod(button, "clicked");
            }
        });
    }
    // Counted from about the same start as the menu's 400 ms, which leaves the menu some 800 ms to
    // open and settle. A new scene that needs longer must raise this delay.
    QTimer::singleShot(1200, &app, [&] {
        const QImage image = view.grabWindow();
        // The image format follows from the suffix of the output path.
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
