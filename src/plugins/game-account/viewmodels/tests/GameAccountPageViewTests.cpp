// SPDX-License-Identifier: GPL-3.0-or-later
// The account-switching page under the offscreen platform in the Chinese UI: the question of a
// switch away from an account that is not saved wraps without a character alone on its last line
// and without breaking a word across lines at any width;
// the account menu's entries that open another menu carry their arrow at the menu's edge.
#include "plugins/game-account/viewmodels/GameAccountPageViewModel.h"

#include "FakeGameAccountBackend.h"
#include "ProgramTexts.h"
#include "QtTestSupport.h"
#include "QuickTestSupport.h"
#include "WordBreaks.h"

#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace GameAccountPageTest;
using LumoraTest::WaitUntil;

TEST(GameAccountPageView, TheUnsavedAccountQuestionKeepsNoCharacterAloneOnItsLastLine)
{
    const LumoraTest::ProgramTexts texts("zh-Hans");
    auto backend = std::make_shared<FakeBackend>();
    backend->Table.push_back({QStringLiteral("BattleNet"), QStringLiteral("BattleNet")});
    backend->Accounts[QStringLiteral("BattleNet")] = {
        {QStringLiteral("a@x"), QStringLiteral("alice"), QStringLiteral("alice"), {}, {}, false, false, {}},
        {QStringLiteral("b@x"), QStringLiteral("bob"), QStringLiteral("bob"), {}, {}, false, false, {}}};
    backend->SwitchAnswers = {{GameAccountOutcome::CurrentNotSaved, {}, {}}};
    GameAccountPageViewModel::Options options;
    options.Backend = backend;
    options.EnabledPlatforms = [] { return QStringList{QStringLiteral("BattleNet")}; };
    GameAccountPageViewModel model(std::move(options));
    model.SetSelectedIndex(1);
    model.switchTo(QStringLiteral("b@x"));
    ASSERT_TRUE(WaitUntil([&] { return model.PendingSwitch(); }));

    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(1100, 720), QUrl(QStringLiteral("qrc:/Lumora/GameAccount/GameAccountPage.qml")),
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}}));
    QQuickItem* question = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("unsavedText"));
        question = found.empty() ? nullptr : found.front();
        return question && question->isVisible() && question->property("lineCount").toInt() > 1;
    }));
    // The width of the last line as the item laid it out, kept by the guard of lone characters.
    qreal lastLine = 0;
    const QObject* guard = nullptr;
    for (const QObject* child : question->children())
        if (child->property("lastLineWidth").isValid())
            guard = child;
    ASSERT_TRUE(guard) << "the question keeps its last line from holding one character alone";
    // Two characters besides the closing "。" (which goes down with the character before it).
    const qreal em = QFontMetricsF(question->property("font").value<QFont>()).horizontalAdvance(QChar(0x5B83));
    EXPECT_TRUE(WaitUntil([&] { return (lastLine = guard->property("lastLineWidth").toReal()) >= em * 2.5; }))
        << "last line " << lastLine << " px wide, one character is " << em << " px";
}

TEST(GameAccountPageView, TheUnsavedAccountQuestionKeepsItsWordsWholeAtEveryWidth)
{
    const LumoraTest::ProgramTexts texts("zh-Hans");
    const QString question = Veyra::Zentrix::Client::Resources::Strings::Format(
        u"GameAccount_SwitchingTo0SignsTheCurrent", QStringLiteral("bob"));
    QFont font;
    font.setPixelSize(12);
    EXPECT_EQ(LumoraTest::WidthThatBreaksWord(question, QStringLiteral("保存"), font), 0);
}

// The page with one Steam account, shown in `window` of `size`: the first card's menu button once
// it is shown, or none.
QQuickItem* ShowOneAccount(QQuickView& window, QSize size, std::unique_ptr<GameAccountPageViewModel>& model)
{
    auto backend = std::make_shared<FakeBackend>();
    backend->Accounts[QStringLiteral("Steam")] = {{QStringLiteral("76561198000000001"),
                                                   QStringLiteral("nightowl_42"),
                                                   QStringLiteral("Night Owl"),
                                                   {},
                                                   {},
                                                   false,
                                                   false,
                                                   {}}};
    GameAccountPageViewModel::Options options;
    options.Backend = backend;
    model = std::make_unique<GameAccountPageViewModel>(std::move(options));
    if (!LumoraTest::ShowQuickView(
            window, size, QUrl(QStringLiteral("qrc:/Lumora/GameAccount/GameAccountPage.qml")),
            {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(model.get()))}}))
        return nullptr;
    QQuickItem* menuButton = nullptr;
    WaitUntil([&] {
        const auto found = LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("accountMenuButton"));
        menuButton = found.empty() ? nullptr : found.front();
        return menuButton && menuButton->isVisible();
    });
    return menuButton && menuButton->isVisible() ? menuButton : nullptr;
}

TEST(GameAccountPageView, EntriesThatOpenAnotherMenuShowTheirArrowAtTheRightEdge)
{
    std::unique_ptr<GameAccountPageViewModel> model;
    QQuickView window;
    QQuickItem* menuButton = ShowOneAccount(window, QSize(1100, 720), model);
    ASSERT_NE(menuButton, nullptr);
    // The first card's menu, opened as a click opens it (in the window's overlay).
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      menuButton->mapToScene({menuButton->width() / 2, menuButton->height() / 2}).toPoint());
    for (const char* name : {"signInAsMenuItem", "copyMenuItem", "linkMenuItem"}) {
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            const auto found = LumoraTest::ItemsNamed(window.contentItem(), QString::fromLatin1(name));
            entry = found.empty() ? nullptr : found.front();
            return entry && entry->isVisible() && entry->width() > 0;
        })) << name;
        EXPECT_FALSE(entry->property("text").toString().contains(QStringLiteral("›"))) << name;
        auto* arrow = entry->property("arrow").value<QQuickItem*>();
        ASSERT_TRUE(arrow) << name;
        EXPECT_EQ(arrow->property("text").toString(), QStringLiteral("›")) << name;
        EXPECT_NEAR(arrow->x() + arrow->width(), entry->width() - entry->property("rightPadding").toReal(), 1) << name;
    }
}

// The account menu opened near the bottom of a short window stays inside it, with the gap the
// program's flyouts keep to the window's edges.
TEST(GameAccountPageView, TheAccountMenuKeepsAGapToTheWindowsBottomEdge)
{
    std::unique_ptr<GameAccountPageViewModel> model;
    QQuickView window;
    QQuickItem* menuButton = ShowOneAccount(window, QSize(900, 900), model);
    ASSERT_NE(menuButton, nullptr);
    const QPoint click = menuButton->mapToScene({menuButton->width() / 2, menuButton->height() / 2}).toPoint();
    // The menu's own item (the one the window's overlay holds), once a click has opened it.
    const auto openMenu = [&]() -> QQuickItem* {
        // The menu opens where the pointer is.
        QCursor::setPos(window.mapToGlobal(click));
        QTest::mouseClick(&window, Qt::LeftButton, {}, click);
        QQuickItem* entry = nullptr;
        if (!WaitUntil([&] {
                const auto found = LumoraTest::ItemsNamed(window.contentItem(), QStringLiteral("copyMenuItem"));
                entry = found.empty() ? nullptr : found.front();
                return entry && entry->isVisible() && entry->height() > 0;
            }))
            return nullptr;
        QQuickItem* popup = entry;
        while (popup->parentItem() && !popup->parentItem()->inherits("QQuickOverlay"))
            popup = popup->parentItem();
        return popup;
    };
    QQuickItem* popup = openMenu();
    ASSERT_NE(popup, nullptr);
    const qreal height = popup->height();
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !popup->isVisible(); }));
    // A window whose bottom edge lies just where the menu would end below the pointer.
    window.resize(900, int(click.y() + height));
    ASSERT_TRUE(WaitUntil([&] { return window.rootObject()->height() == window.height(); }));
    popup = openMenu();
    ASSERT_NE(popup, nullptr);
    const QRectF box = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
    EXPECT_LE(box.bottom(), window.height() - 8 + 0.5)
        << "the menu ends at " << box.bottom() << " of " << window.height();
    EXPECT_GE(box.top(), 8 - 0.5);
}

} // namespace
