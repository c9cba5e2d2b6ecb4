// SPDX-License-Identifier: GPL-3.0-or-later
// The downloads page in a real window (offscreen) over the connect service: the header's author
// line, and the watch button split in two, its main part switching the watch and its arrow
// opening the end actions below it.
#include "GameListFixture.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "steam-client/connect/SteamConnectService.h"

#include "QuickTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace GameListTest;
using Veyra::Zentrix::Client::OSExitMode;
using Veyra::Zentrix::Client::SteamConnectService;
using Veyra::Zentrix::Client::SteamSettings;

namespace {

class DownloadPageView : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        // A Steam folder with an empty library, whose manifests the watch can follow.
        ASSERT_TRUE(QDir(steamDir.path()).mkpath(QStringLiteral("steamapps")));
        SteamConnectService::Dependencies deps;
        deps.SteamDirectory = [this] { return steamDir.path().toStdString(); };
        deps.Notify = [](const QString&) {};
        connect = std::make_unique<SteamConnectService>(std::move(deps));
        GameListEnvironment::Current().Connect = connect.get();
        GameListEnvironment::Current().PluginAuthor = QStringLiteral("Lumora Official");
        RegisterGameListTypes();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Lumora/GameList/DownloadPage.qml")));
        page.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        window.resize(1000, 600);
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(1000, 600));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The page goes first, while its window still holds it.
        page.reset();
        engine.reset();
        connect->Dispose();
        connect.reset();
        ViewModelFixture::TearDown();
    }
    // Popups (the end-action menu) live in the window's overlay.
    QQuickItem* Find(const char* name)
    {
        return LumoraTest::ItemNamed(window.contentItem(), QString::fromLatin1(name));
    }
    void Click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QTemporaryDir steamDir;
    std::unique_ptr<SteamConnectService> connect;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(DownloadPageView, TheHeaderNamesThePluginsAuthor)
{
    QQuickItem* subtitle = Find("pageSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_TRUE(subtitle->isVisible());
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("Author: Lumora Official"));
}

TEST_F(DownloadPageView, TheWatchButtonsMainPartSwitchesTheWatchAndItsArrowPicksTheEndAction)
{
    QQuickItem* button = Find("watchButton");
    QQuickItem* main = Find("splitMain");
    QQuickItem* arrow = Find("splitArrow");
    ASSERT_TRUE(button && main && arrow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->width() > 0 && arrow->width() > 0; }));
    EXPECT_EQ(button->property("text").toString(),
              QStringLiteral("Execute after the selected game download and installation is complete"));

    // The main part switches the watch, on and off; the menu stays shut.
    for (const bool on : {true, false}) {
        Click(main);
        EXPECT_EQ(connect->IsWatchSteamDownloading(), on);
        EXPECT_EQ(button->property("checked").toBool(), on);
        EXPECT_FALSE(button->property("menuOpen").toBool());
    }

    // The arrow opens the three end actions below the button, right edges aligned; the stored
    // one is checked, and choosing one stores it and closes the menu.
    Click(arrow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("menuOpen").toBool(); }));
    EXPECT_FALSE(connect->IsWatchSteamDownloading()) << "the arrow does not switch the watch";
    QQuickItem* sleep = Find("endMode0");
    QQuickItem* shutdown = Find("endMode2");
    ASSERT_TRUE(sleep && Find("endMode1") && shutdown);
    EXPECT_EQ(Find("endMode3"), nullptr) << "lock and log out are not offered";
    EXPECT_TRUE(sleep->property("checked").toBool());
    EXPECT_EQ(shutdown->property("text").toString(), QStringLiteral("Shutdown"));
    auto* menu = button->property("menu").value<QObject*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("width").toReal() > 0; }));
    EXPECT_DOUBLE_EQ(menu->property("x").toReal() + menu->property("width").toReal(), button->width());
    EXPECT_DOUBLE_EQ(menu->property("y").toReal(), button->height());

    ASSERT_TRUE(QTest::qWaitFor([&] { return shutdown->width() > 0; }));
    Click(shutdown);
    EXPECT_EQ(SteamSettings::DownloadCompleteSystemEndMode().Value(), OSExitMode::Shutdown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->property("menuOpen").toBool(); }));
    EXPECT_TRUE(shutdown->property("checked").toBool());
    EXPECT_FALSE(sleep->property("checked").toBool());
    EXPECT_FALSE(connect->IsWatchSteamDownloading());
}

TEST_F(DownloadPageView, TheWatchButtonKeepsAGapFromTheTitle)
{
    // Beside the title (the page in the frame at the default size, and just above where the
    // header stacks) the button does not touch the title's texts; stacked, it sits below them.
    QQuickItem* button = Find("watchButton");
    QQuickItem* details = Find("pageDetails");
    ASSERT_TRUE(button && details);
    for (const double width : {1000.0, 880.0, 760.0, 456.0}) {
        SCOPED_TRACE(width);
        page->setWidth(width);
        window.resize(static_cast<int>(width), 600);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            return button->width() > 0 && details->width() > 0;
        }));
        QTest::qWait(300); // the header's move between its layouts
        const QRectF text = details->mapRectToScene(QRectF(0, 0, details->width(), details->height()));
        const QRectF watch = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        if (width >= 640)
            EXPECT_GE(watch.left() - text.right(), 12) << "the button touches the title";
        else
            EXPECT_GE(watch.top(), text.bottom());
    }
}

// A download whose app has no header picture (none in the library cache) shows the library's
// default picture in its place, not a blank.
TEST_F(DownloadPageView, ADownloadWithoutArtworkShowsTheDefaultPicture)
{
    QFile manifest(steamDir.filePath(QStringLiteral("steamapps/appmanifest_480.acf")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("\"AppState\"\n{\n\"appid\" \"480\" \"name\" \"Spacewar\" \"installdir\" \"Spacewar\" "
                   "\"StateFlags\" \"1026\" \"BytesToDownload\" \"100\" \"BytesDownloaded\" \"0\"\n}\n");
    manifest.close();
    auto* viewModel = page->property("viewModel").value<QObject*>();
    ASSERT_NE(viewModel, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(viewModel, "activation"));
    QQuickItem* placeholder = nullptr;
    QQuickItem* picture = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        placeholder = Find("defaultHeader");
        picture = Find("header");
        return placeholder && picture && placeholder->width() > 0;
    }));
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->property("status").toInt(), 1) << "the default picture is ready";
    EXPECT_NE(picture->property("status").toInt(), 1);
}

// An installed download's size lies inside its picture, a margin from each edge, not on the
// picture's lower edge.
TEST_F(DownloadPageView, TheInstalledSizeLiesInsideThePicture)
{
    QFile manifest(steamDir.filePath(QStringLiteral("steamapps/appmanifest_1245620.acf")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("\"AppState\"\n{\n\"appid\" \"1245620\" \"name\" \"ELDEN RING\" \"installdir\" \"ELDEN RING\" "
                   "\"StateFlags\" \"1030\" \"SizeOnDisk\" \"52613349376\" \"BytesToDownload\" \"100\" "
                   "\"BytesDownloaded\" \"0\"\n}\n");
    manifest.close();
    auto* viewModel = page->property("viewModel").value<QObject*>();
    ASSERT_NE(viewModel, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(viewModel, "activation"));
    for (const int width : {456, 760}) {
        SCOPED_TRACE(width);
        page->setWidth(width);
        QQuickItem* badge = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            badge = Find("installedBadge");
            return badge && badge->isVisible() && badge->width() > 0;
        }));
        QCoreApplication::processEvents();
        QQuickItem* picture = Find("header")->parentItem();
        const QRectF inside = picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height()));
        const QRectF drawn = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
        EXPECT_TRUE(inside.adjusted(4, 4, -4, -4).contains(drawn))
            << "the size at " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height()
            << " in the picture " << inside.width() << "x" << inside.height();
    }
}

// The scene graph keeps its textures and images for the life of the process and frees none of
// them at exit; the leak checker of the sanitizer build is told so for Qt's own libraries only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Quick.so\nleak:libQt6Gui.so\nleak:libQt6Qml.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at discovery) runs without the test environment as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
