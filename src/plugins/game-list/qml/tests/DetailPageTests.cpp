// SPDX-License-Identifier: GPL-3.0-or-later
// The details page offscreen: which cards, badges and buttons an app shows, the name over the
// default picture only when the header picture fails, and the copy button of each localised name.
#include "GameListFixture.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/viewmodels/GameDetailPageViewModel.h"

#include "QuickTestSupport.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace GameListTest;
using Veyra::SteamClient::SteamAppObject;
using Veyra::SteamClient::SteamAppType;

namespace {

// Shows the real details page in a window, with a temporary folder in place of Steam's and a list
// in place of the clipboard. A test calls Show with an app and then looks items up by name.
class DetailPageView : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        // Header pictures in a stand-in Steam folder, so that nothing is fetched from the network.
        cache = steam.filePath(QStringLiteral("appcache/librarycache"));
        ASSERT_TRUE(QDir().mkpath(cache));
        // Set after the base SetUp and before any page exists, so the page's first picture lookup
        // already goes to the temporary folder.
        GameListEnvironment::Current().SteamDirectory = [this] { return steam.path().toStdString(); };
        GameListEnvironment::Current().CopyText = [this](const QString& text) { copied.append(text); };
        RegisterGameListTypes();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // The page goes first because it is bound to the model and lives in the engine's context;
        // the engine goes last of the three.
        page.reset();
        model.reset();
        engine.reset();
        ViewModelFixture::TearDown();
    }
    // Saves a small plain picture as the app's header, for example 570_header.jpg. Call it before
    // Show, so that the page finds the file as it is created.
    void GivePicture(std::uint32_t id)
    {
        QImage picture(46, 22, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(cache + QStringLiteral("/%1_header.jpg").arg(id)));
    }
    // May be called again within a test, replacing model and page. Its ASSERTs leave this helper
    // alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    void Show(const Veyra::SteamClient::SteamApp& app, QSize size = QSize(760, 640))
    {
        model = std::make_unique<GameDetailPageViewModel>(std::make_shared<SteamAppObject>(app));
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Lumora/GameList/GameDetailPage.qml")));
        page.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}})));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        window.resize(size);
        // Without a parent item in the window the page would not be part of the scene and would
        // not be drawn.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(size));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    bool Shown(const char* name)
    {
        QQuickItem* item = LumoraTest::ItemNamed(page.get(), QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        // isVisible also takes the parents into account, so an item inside a hidden card counts as
        // hidden. A misspelt name fails the check above, so EXPECT_FALSE(Shown(...)) can't pass
        // unnoticed because of it.
        return item && item->isVisible();
    }

    QTemporaryDir steam;
    QString cache;
    QStringList copied;
    QQuickWindow window;
    // Members are destroyed in reverse order, so even without TearDown the page would go before
    // the model and the model before the engine.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<GameDetailPageViewModel> model;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(DetailPageView, CardsBadgesAndButtonsFollowTheApp)
{
    struct Case {
        const char* what;
        int state;
        std::int64_t cloud;
        const char* name;
        bool installed;
        bool hasCloud;
        bool names;
    };
    // State 4 stands for an installed app and 0 for one that is not. The cloud space is 1 << 20 =
    // 1048576 bytes or none, and the empty name leaves the names card nothing to list.
    const Case cases[] = {
        {"installed with cloud space", 4, 1 << 20, "Dota 2", true, true, true},
        {"not installed, no cloud space", 0, 0, "Team Fortress 2", false, false, true},
        {"no name at all", 4, 0, "", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Show(MakeApp(570, c.name, SteamAppType::Game, c.state, c.cloud)));
        // Exactly one of start and install.
        EXPECT_EQ(Shown("startButton"), c.installed);
        EXPECT_EQ(Shown("installButton"), !c.installed);
        QQuickItem* badge = LumoraTest::ItemNamed(page.get(), QStringLiteral("installBadge"));
        ASSERT_NE(badge, nullptr);
        // The badge is judged by its property and not by its visibility, as it must exist for both
        // kinds of app.
        EXPECT_EQ(badge->property("installed").toBool(), c.installed) << "the green badge";
        EXPECT_EQ(Shown("storageCard"), c.installed);
        for (const char* cloud : {"cloudBadge", "cloudButton", "cloudCard"})
            EXPECT_EQ(Shown(cloud), c.hasCloud) << cloud;
        EXPECT_EQ(Shown("localizedNamesCard"), c.names);
        for (const char* always : {"headerCard", "quickActionsCard", "basicInfoCard", "editButton"})
            EXPECT_TRUE(Shown(always)) << always;
    }
}

TEST_F(DetailPageView, TheNameIsWrittenOverTheDefaultPictureOnlyWhenThePictureFails)
{
    ASSERT_NO_FATAL_FAILURE(GivePicture(570));
    ASSERT_NO_FATAL_FAILURE(Show(MakeApp(570, "Dota 2", SteamAppType::Game, 4)));
    QQuickItem* cover = LumoraTest::ItemNamed(page.get(), QStringLiteral("headerCover"));
    ASSERT_NE(cover, nullptr);
    constexpr int ready = 1, error = 3; // Image.Ready, Image.Error
    // The picture may load after the page is made, so the status is waited for before the overlay
    // is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover->property("status").toInt() == ready; }));
    EXPECT_FALSE(Shown("coverName"));
    EXPECT_FALSE(Shown("defaultCover"));

    // Writing the property replaces the page's own source. A missing local file makes the load
    // fail without touching the network.
    cover->setProperty("source", QUrl::fromLocalFile(cache + QStringLiteral("/missing_header.jpg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover->property("status").toInt() == error; }));
    EXPECT_TRUE(Shown("coverName"));
    EXPECT_TRUE(Shown("defaultCover"));
    EXPECT_EQ(LumoraTest::ItemNamed(page.get(), QStringLiteral("coverName"))->property("text").toString(),
              QStringLiteral("Dota 2"));
}

TEST_F(DetailPageView, EachLocalizedNameCopiesItsOwnName)
{
    auto app = MakeApp(570, "Dota 2", SteamAppType::Game, 4);
    app.LocalizedNames.Set("english", "Dota 2");
    app.LocalizedNames.Set("schinese", "刀塔2");
    ASSERT_NO_FATAL_FAILURE(Show(app));
    const auto buttons = LumoraTest::ItemsNamed(page.get(), QStringLiteral("copyLocalizedName"));
    const auto& rows = model->LocalizedNameItems();
    // The loop below uses one index for both lists, so their sizes must agree before it starts.
    ASSERT_EQ(buttons.size(), rows.size());
    QStringList names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        names.append(rows[i].Name);
        // Raises the button's clicked signal directly, with no mouse position involved.
        QMetaObject::invokeMethod(buttons[i], "clicked");
    }
    // Comparing whole lists in order catches a button that copies its neighbour's name as well as
    // one that copies twice.
    EXPECT_EQ(copied, names);
    // Two empty lists would be equal above, so this makes sure that a name was really copied and
    // that its non-Latin text came through whole.
    EXPECT_TRUE(copied.contains(QStringLiteral("刀塔2")));
}

TEST_F(DetailPageView, ANarrowPageStacksTheHeaderAndKeepsItsLabelsShort)
{
    // The page's width, whether the picture sits above the name, the widest label allowed
    // (three tenths of a row inside the card's padding after the spacing; narrow, at most 130).
    struct Case {
        int width;
        bool stacked;
        double label;
    };
    // At 760 the label may take 710 * 0.3 = 213. At 540 the share would be 147, so the narrow
    // limit of 130 applies. At 456 the share is 406 * 0.3 = 121.8, already below that limit.
    for (const Case& c :
         {Case{760, false, (760 - 50) * 0.3}, Case{540, true, 130}, Case{456, true, (456 - 50) * 0.3}}) {
        SCOPED_TRACE(c.width);
        auto app = MakeApp(570, "Dota 2", SteamAppType::Game, 4, 1 << 20);
        // A long value competes with its label for the row, which must not change the label's
        // width.
        app.Developer = std::string("A developer with a rather long studio name");
        ASSERT_NO_FATAL_FAILURE(Show(app, QSize(c.width, 600)));
        QCoreApplication::processEvents();
        QQuickItem* cover = LumoraTest::ItemNamed(page.get(), QStringLiteral("detailCover"));
        QQuickItem* name = LumoraTest::ItemNamed(page.get(), QStringLiteral("detailName"));
        ASSERT_TRUE(cover && name);
        // Both boxes are mapped to scene coordinates, because the two items may have different
        // parents and their own positions would not compare.
        const QRectF coverBox = cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height()));
        const QRectF nameBox = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
        // Stacked means that the picture ends at or above the top of the name; side by side, the
        // two overlap in height.
        EXPECT_EQ(coverBox.bottom() <= nameBox.top(), c.stacked);
        const auto labels = LumoraTest::ItemsNamed(page.get(), QStringLiteral("infoLabel"));
        // With no labels found the loop below would check nothing and still pass.
        ASSERT_FALSE(labels.empty());
        for (const QQuickItem* label : labels)
            EXPECT_NEAR(label->width(), c.label, 0.5) << label->property("text").toString().toStdString();
    }
}
