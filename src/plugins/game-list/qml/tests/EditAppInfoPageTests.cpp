// SPDX-License-Identifier: GPL-3.0-or-later
// The app editor in a real window (offscreen): which of its four tabs show for an app, the tab
// numbers staying 0 to 3 and following the view model both ways, and a platform text that is not
// one of the offered systems kept as typed.
#include "GameListFixture.h"
#include "QuickTestSupport.h"

#include "plugins/game-list/qml/GameListViews.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace GameListTest;

namespace {

QQuickItem* FindNamed(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindNamed(child, name))
            return found;
    }
    return nullptr;
}

class EditAppInfoPageView : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        RegisterGameListTypes();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        window.resize(760, 520);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        page.reset();
        editor.reset();
        engine.reset();
        ViewModelFixture::TearDown();
    }
    void Open(std::uint32_t id)
    {
        page.reset();
        editor = std::make_unique<EditAppInfoPageViewModel>(library->Find(id));
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Lumora/GameList/EditAppInfoPage.qml")));
        page.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(editor.get())}})));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(760, 520));
        QCoreApplication::processEvents();
    }
    QQuickItem* Find(const char* name) { return FindNamed(page.get(), QString::fromLatin1(name)); }

    std::unique_ptr<QQmlEngine> engine;
    QQuickWindow window;
    std::unique_ptr<EditAppInfoPageViewModel> editor;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

TEST_F(EditAppInfoPageView, TheStartupAndArchiveTabsShowByInstallAndQuotaAndTheNumbersStay)
{
    Load({MakeApp(1, "Installed with cloud", Veyra::SteamClient::SteamAppType::Game, 4, 1000),
          MakeApp(2, "Installed", Veyra::SteamClient::SteamAppType::Game, 4, 0),
          MakeApp(3, "Cloud only", Veyra::SteamClient::SteamAppType::Game, 0, 1000),
          MakeApp(4, "Neither", Veyra::SteamClient::SteamAppType::Game, 0, 0)});
    const struct {
        std::uint32_t Id;
        bool Startup;
        bool Archive;
    } cases[] = {{1, true, true}, {2, true, false}, {3, false, true}, {4, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_NO_FATAL_FAILURE(Open(c.Id));
        QQuickItem* tabs = Find("EditorTabs");
        ASSERT_NE(tabs, nullptr);
        const bool expected[] = {true, true, c.Startup, c.Archive};
        for (int tab = 0; tab < 4; ++tab) {
            QQuickItem* segment = FindNamed(tabs, QStringLiteral("segment%1").arg(tab));
            ASSERT_NE(segment, nullptr);
            EXPECT_EQ(segment->isVisible(), expected[tab]) << "tab " << tab;
        }
        // The facts that need an installed app.
        QQuickItem* disk = Find("diskRow");
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->isVisible(), c.Startup);
    }

    // An app that is not installed keeps the archive tab at 3, both ways.
    ASSERT_NO_FATAL_FAILURE(Open(3));
    QQuickItem* tabs = Find("EditorTabs");
    tabs->setProperty("currentIndex", 3);
    EXPECT_EQ(editor->DraftTabIndex(), 3);
    QQuickItem* archive = Find("saveFileTab");
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->isVisible());
    editor->SetDraftTabIndex(0);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 0);
    EXPECT_TRUE(Find("infoTab")->isVisible());
    EXPECT_FALSE(archive->isVisible());
}

// A kind of artwork the app has no picture of shows a mark in the picture's place, not a blank.
TEST_F(EditAppInfoPageView, AMissingArtworkShowsAMarkInItsPlace)
{
    Load({MakeApp(1, "No artwork")});
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Find("EditorTabs")->setProperty("currentIndex", 1);
    QQuickItem* media = Find("mediaTab");
    ASSERT_NE(media, nullptr);
    // The tab opens and its pictures are looked for off the UI thread: a busy machine may take a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->isVisible() && media->property("opened").toBool(); }, 30000));
    std::vector<QQuickItem*> marks = LumoraTest::ItemsNamed(media, QStringLiteral("missingArtwork"));
    ASSERT_EQ(marks.size(), 4u) << "one a kind of artwork";
    for (QQuickItem* mark : marks)
        EXPECT_TRUE(QTest::qWaitFor([&] { return mark->isVisible(); }, 30000));
}

TEST_F(EditAppInfoPageView, APlatformTextOutsideTheOfferedSystemsStaysAsTyped)
{
    auto app = MakeApp(5, "Alpha", Veyra::SteamClient::SteamAppType::Game, 4);
    app.LaunchItems = std::vector<Veyra::SteamClient::SteamAppLaunchItem>{
        {"Play", "alpha.sh", std::nullopt, std::nullopt, "windows;linux"},
        {"Tool", "tool.sh", std::nullopt, std::nullopt, "linux"}};
    Load({app});
    ASSERT_NO_FATAL_FAILURE(Open(5));
    Find("EditorTabs")->setProperty("currentIndex", 2);
    QCoreApplication::processEvents();
    QQuickItem* first = Find("platformBox");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->property("editText").toString(), QStringLiteral("windows;linux"));
    ASSERT_EQ(editor->DraftLaunchItems().size(), 2u);
    EXPECT_EQ(editor->DraftLaunchItems()[0].Platform, std::optional<std::string>("windows;linux"));
    EXPECT_EQ(editor->DraftLaunchItems()[1].Platform, std::optional<std::string>("linux"));
    // A text typed into the box goes to the draft as typed.
    first->setProperty("editText", QStringLiteral("linux;macos"));
    EXPECT_EQ(editor->DraftLaunchItems()[0].Platform, std::optional<std::string>("linux;macos"));
}
