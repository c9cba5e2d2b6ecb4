// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page under the offscreen platform, signed in with sample badges, in English and
// Chinese: the games' rows line up, column by column, whatever each row's values; the sign-in
// methods line up with the fields below them, two a row.
#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"

#include "IdlePageFixture.h"
#include "IdleSettingsFixture.h"
#include "ProgramTexts.h"
#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using LumoraTest::WaitUntil;
using Veyra::SteamClient::Badge;
using Veyra::SteamClient::BadgesResult;
using Veyra::Zentrix::UI::ViewModels::IdleCardServices;

// Loads the pages' QML into a Quick view and measures items found by their object names. The games
// tests build services for a signed-in user, hand the view model to the page and wait for
// conditions, because the session check and the badge load finish in the event loop; the sign-in
// test loads its page without a view model. The layout tests run once per language, since texts
// differ in width, while the look test reads colours from a grabbed picture in each theme.
// NoChildren accepts a start but reports no app as running, so the games stay idle on screen.
class NoChildren final : public IIdleAppHost
{
public:
    bool StartIdleApp(std::uint32_t) override { return true; }
    void StopIdleApp(std::uint32_t) override {}
    bool IsIdleAppRunning(std::uint32_t) const override { return false; }
};

// The price is the same for all samples; hours and cards are what make the rows differ.
Badge Sample(std::uint32_t id, const char* name, double hours, int cards)
{
    Badge badge;
    badge.AppId = id;
    badge.AppName = name;
    badge.HoursPlayed = hours;
    badge.CardsRemaining = cards;
    badge.RegularAvgPrice = Veyra::Common::Decimal::Parse("0.10");
    return badge;
}

// The services of alice, signed in before, with these badges and no private games.
IdleCardServices SignedInWith(std::vector<Badge> badges)
{
    IdleCardServices services;
    IdleCardTest::StoredSession(services);
    // The list is moved into the function but copied into each answer, so a second load sees the
    // same games as the first.
    services.GetBadges = [badges = std::move(badges)](std::string, std::string) -> QCoro::Task<BadgesResult> {
        BadgesResult result;
        result.StatusCode = 200;
        result.Info = Veyra::SteamClient::UserIdleInfo{};
        result.Info->UserName = "alice";
        result.Badges = badges;
        co_return result;
    };
    services.GetPrivateGameAppIds = [](std::string) -> QCoro::Task<std::pair<std::vector<std::uint32_t>, int>> {
        // An empty list with status 200 is a successful read that found no private games, unlike a
        // failed one.
        std::pair<std::vector<std::uint32_t>, int> answer{{}, 200};
        co_return answer;
    };
    return services;
}

class IdleGamesView : public ::testing::TestWithParam<const char*>
{
};

// Collects the rounded edge of a column's item in each row into a set: three rows at 812 give one
// value and pass, while one row at 815 gives two values and fails. The failure messages print the
// sets, so the stray position can be read from the log.
TEST_P(IdleGamesView, TheRowsColumnsLineUp)
{
    // Created before the page is loaded, so its texts are in this language from the start, and
    // kept until the end of the test.
    const LumoraTest::ProgramTexts texts(GetParam());
    QTemporaryDir settingsFolder;
    IdleCardTest::LoadedIdleSettings settings(settingsFolder.path());
    // Values of different widths, and one game left out (its button reads "Allow").
    IdleCardServices services = SignedInWith(
        {Sample(620, "Portal 2", 114.2, 13), Sample(730, "Counter-Strike 2", 1.1, 1), Sample(570, "Dota 2", 0.4, 4)});
    NoChildren host;
    IdleCardTest::IdlePage page(host, services);
    IdleCardPageViewModel* viewModel = page.ViewModel.get();

    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(1000, 680), QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml")),
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(viewModel))}}));
    // The left edge of each column's items in the window, one value per row.
    const auto edges = [&](const char* name, bool right) {
        // Rounding to whole pixels keeps 640.2 and 640.4 from counting as two edges. Hidden items
        // are skipped, and a column with no visible item gives an empty set, which fails the
        // checks for size 1 as well.
        std::set<int> found;
        for (auto* item : LumoraTest::ItemsNamed(window.rootObject(), QString::fromLatin1(name)))
            if (item->isVisible())
                found.insert(qRound(item->mapToScene({right ? item->width() : 0, 0}).x()));
        return found;
    };
    // Without this wait the edges could be measured while only one row exists, and a single row
    // lines up with itself.
    ASSERT_TRUE(WaitUntil(
        [&] { return LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("cardsLeft")).size() == 3; }));
    // Changed only once the rows exist, so the new button text must move into place in a layout
    // that is already built.
    viewModel->toggleBlacklist(570);
    // The layout follows the change a little later, so the edges are measured again until they
    // agree or the time runs out.
    ASSERT_TRUE(WaitUntil([&] {
        return edges("leaveOut", false).size() == 1 && edges("cardsLeft", false).size() == 1;
    })) << "the cards left start at "
        << testing::PrintToString(edges("cardsLeft", false)) << ", the last buttons at "
        << testing::PrintToString(edges("leaveOut", false));
    // The times are compared at their right edge, as 114.2 hours and 0.4 hours need different
    // widths.
    EXPECT_EQ(edges("played", true).size(), 1U)
        << "the played times end at " << testing::PrintToString(edges("played", true));
    EXPECT_EQ(edges("runFirst", false).size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Languages, IdleGamesView, ::testing::Values("en", "zh-Hans"));

// On the light and the dark card alike, a waiting game's dot shows, and a "Run this game first"
// that cannot be used still reads.
TEST(IdleGamesLook, WaitingDotsAndTheDisabledRunFirstShowOnEitherCard)
{
    // The settings, the view model and the window are built anew for each theme, so the game left
    // out in the light round is not carried into the dark one.
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        QTemporaryDir settingsFolder;
        IdleCardTest::LoadedIdleSettings settings(settingsFolder.path());
        IdleCardServices services = SignedInWith({Sample(620, "Portal 2", 14.2, 3), Sample(570, "Dota 2", 0.4, 4)});
        NoChildren host;
        IdleCardTest::IdlePage page(host, services);
        IdleCardPageViewModel* viewModel = page.ViewModel.get();
        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/"));
        // Set on the engine before the page is loaded, so its colours are right from the first
        // frame.
        Veyra::Zentrix::Client::SetThemeVariant(*window.engine(),
                                                Veyra::Zentrix::Client::ThemeVariantNamed(QString::fromLatin1(theme)));
        ASSERT_TRUE(LumoraTest::ShowQuickView(
            window, QSize(1000, 680), QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml")),
            {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(viewModel))}}));
        // Items without a width are dropped, because there would be no pixel of theirs to read.
        const auto named = [&](const char* name) {
            std::vector<QQuickItem*> shown;
            for (auto* item : LumoraTest::ItemsNamed(window.rootObject(), QString::fromLatin1(name)))
                if (item->isVisible() && item->width() > 0)
                    shown.push_back(item);
            return shown;
        };
        ASSERT_TRUE(WaitUntil([&] { return named("stateDot").size() == 2; }));
        // Leaving out Dota 2 disables its button and gives its dot a coloured state, so exactly
        // one waiting dot remains.
        viewModel->toggleBlacklist(570);
        const auto disabledRunFirst = [&]() -> QQuickItem* {
            for (QQuickItem* button : named("runFirst"))
                if (!button->isEnabled())
                    return button;
            return nullptr;
        };
        ASSERT_TRUE(WaitUntil([&] { return disabledRunFirst() != nullptr; }));
        // A property change reaches the picture only with a later frame, hence the pause and the
        // repeated grabs; the last one is used.
        QTest::qWait(50);
        QImage image;
        for (int i = 0; i < 3; ++i)
            image = window.grabWindow();
        // The picture is in device pixels, item positions are not. On a screen with ratio 2 the
        // picture is 2000 wide for a window of 1000, so the point (100, 50) is read at (200, 100).
        const qreal scale = image.width() / qreal(window.width());
        const auto pixel = [&](QPointF at) { return image.pixelColor((at * scale).toPoint()); };
        int waiting = 0;
        for (QQuickItem* dot : named("stateDot")) {
            const QColor colour = dot->property("color").value<QColor>();
            if (colour.saturationF() > 0.3)
                continue; // a red or green state
            ++waiting;
            const QPointF centre = dot->mapToScene({dot->width() / 2, dot->height() / 2});
            // One dot width left of the centre is half a width outside the dot: a dot 10 wide with
            // its centre at 20 covers 15 to 25, and the card is read at 10.
            const QColor card = pixel(centre - QPointF(dot->width(), 0));
            EXPECT_GE(LumoraTest::ContrastRatio(pixel(centre), card), 3.0) << "a waiting game's dot on its card";
        }
        // Keeps the loop honest: if no dot counted as waiting, no contrast would have been
        // checked.
        EXPECT_EQ(waiting, 1);
        QQuickItem* runFirst = disabledRunFirst();
        const QRectF box = runFirst->mapRectToScene(QRectF(0, 0, runFirst->width(), runFirst->height()));
        const QColor fill = pixel(box.topLeft() + QPointF(2, 2));
        double best = 1;
        // Walks the middle half of the height, 4 in from either side, in steps of one device
        // pixel, and keeps the strongest contrast. That finds the core of the letters, whose
        // smoothed edges are fainter, and stays off the button's outline, which could pass for
        // text.
        for (qreal y = box.top() + box.height() / 4; y < box.bottom() - box.height() / 4; y += 1 / scale)
            for (qreal x = box.left() + 4; x < box.right() - 4; x += 1 / scale)
                best = std::max(best, LumoraTest::ContrastRatio(fill, pixel({x, y})));
        EXPECT_GE(best, 3.0) << "the disabled \"Run this game first\" on its card";
    }
}

class SignInView : public ::testing::TestWithParam<const char*>
{
};

TEST_P(SignInView, TheMethodsLineUpWithTheFieldsTwoARow)
{
    const LumoraTest::ProgramTexts texts(GetParam());
    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(window, QSize(1000, 680),
                                          QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleSteamLoginPage.qml")), {}));
    QQuickItem* field = LumoraTest::ItemNamed(window.rootObject(), QStringLiteral("userName"));
    ASSERT_NE(field, nullptr);
    const int fieldLeft = qRound(field->mapToScene({0, 0}).x());
    // Counts the methods by the vertical position of their circles.
    std::map<int, int> methodsOnRow;
    for (const char* name : {"passwordMethod", "qrMethod", "savedMethod", "cookieMethod"}) {
        QQuickItem* method = LumoraTest::ItemNamed(window.rootObject(), QString::fromLatin1(name));
        ASSERT_NE(method, nullptr) << name;
        // The circle is measured rather than the whole button, whose own edge may lie further out
        // than what is seen.
        auto* indicator = method->property("indicator").value<QQuickItem*>();
        ASSERT_NE(indicator, nullptr) << name;
        const QPointF corner = indicator->mapToScene({0, 0});
        ++methodsOnRow[qRound(corner.y())];
        // These two begin a row; the other two stand in the second column and have no field edge
        // to meet.
        if (std::string(name) == "passwordMethod" || std::string(name) == "savedMethod")
            EXPECT_EQ(qRound(corner.x()), fieldLeft) << name << "'s circle against the fields";
        EXPECT_LE(method->property("implicitContentWidth").toReal(), method->property("availableWidth").toReal())
            << name << "'s text is cut";
    }
    // Two rows alone would also fit a split of three and one, so each row's count is checked as
    // well.
    ASSERT_EQ(methodsOnRow.size(), 2U);
    for (const auto& [row, count] : methodsOnRow)
        EXPECT_EQ(count, 2) << "methods on the row at " << row;
}

INSTANTIATE_TEST_SUITE_P(Languages, SignInView, ::testing::Values("en", "zh-Hans"));

} // namespace
