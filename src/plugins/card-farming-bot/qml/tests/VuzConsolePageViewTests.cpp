// SPDX-License-Identifier: GPL-3.0-or-later
// The bot pages under the offscreen platform. The console without an executable path: its "VUZ
// Settings" dialog shows its main button in the accent colour, and Cancel as a plain button. The
// bot list: its cards start and end where the page's title and buttons do.
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/settings/ISettings.h"

#include "GrowthCheck.h"
#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace Veyra::Zentrix;
using LumoraTest::WaitUntil;

// The bot settings in a folder of their own, the bot service over them and the console's view
// model, for one test.
class BotPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Client::ISettings::ConfigureServices configure;
        std::shared_ptr<Client::OptionsMonitor<Settings::VUZSettings_>> monitor;
        static_cast<void>(Client::ISettings::Load<Settings::VUZSettings_>(true, configure, monitor, data_.path()));
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
        Settings::VUZSettings::ArchiSteamFarmExePath().SetValue(QString());
        auto api =
            std::make_shared<Services::ArchiSteamFarmWebApiServiceImpl>(std::make_shared<Veyra::Common::HttpClient>(
                std::make_shared<Veyra::Common::CurlHttpHandler>(Veyra::Common::CurlHttpHandlerOptions{})));
        control_ = std::make_unique<Services::ArchiSteamFarmServiceImpl>(api, nullptr, Services::BotProcessHooks{});
        service_ = std::make_unique<Services::VUZService>(*control_, Services::VUZServiceHooks{});
        console_ = std::make_unique<UI::ViewModels::DozevAvevuViveZiziPageViewModel>(*service_);
    }
    void TearDown() override
    {
        console_.reset();
        service_.reset();
        control_.reset();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }

    QTemporaryDir data_;
    std::unique_ptr<Services::ArchiSteamFarmServiceImpl> control_;
    std::unique_ptr<Services::VUZService> service_;
    std::unique_ptr<UI::ViewModels::DozevAvevuViveZiziPageViewModel> console_;
};

TEST_F(BotPages, TheFirstUseDialogsMainButtonIsTheAccentButton)
{
    {
        Services::VUZService& service = *service_;
        UI::ViewModels::DozevAvevuViveZiziPageViewModel& console = *console_;
        QQuickView window;
        ASSERT_TRUE(LumoraTest::ShowQuickView(
            window, QSize(1100, 760), QUrl(QStringLiteral("qrc:/Lumora/Vuz/VuzConsolePage.qml")),
            {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(&service))},
             {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&console))}}));
        const auto button = [&](const char* name) -> QQuickItem* {
            const auto found = LumoraTest::ItemsNamed(window.rootObject(), QString::fromLatin1(name));
            return found.size() == 1 && found.front()->isVisible() ? found.front() : nullptr;
        };
        ASSERT_TRUE(WaitUntil([&] { return button("firstUseConfirm") && button("firstUseCancel"); }));
        QQmlExpression accent(qmlContext(button("firstUseConfirm")), button("firstUseConfirm"),
                              QStringLiteral("Theme.accent"));
        const QColor on = accent.evaluate().value<QColor>();
        const auto colour = [&](const char* name) {
            auto* background = button(name)->property("background").value<QQuickItem*>();
            return background ? background->property("color").value<QColor>() : QColor();
        };
        EXPECT_EQ(colour("firstUseConfirm"), on);
        EXPECT_NE(colour("firstUseCancel"), on);
    }
}

// At the smallest window the header's actions stack: the state keeps its dot beside its label,
// and every button keeps the size its text needs, none over another or past the page.
TEST_F(BotPages, TheNarrowHeaderKeepsTheStateTogetherAndItsButtonsWhole)
{
    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(448, 460), QUrl(QStringLiteral("qrc:/Lumora/Vuz/VuzConsolePage.qml")),
        {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(service_.get()))},
         {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(console_.get()))}}));
    QQuickItem* root = window.rootObject();
    QQuickItem* actions = LumoraTest::ItemNamed(root, QStringLiteral("headerActions"));
    QQuickItem* dot = LumoraTest::ItemNamed(root, QStringLiteral("runStateDot"));
    QQuickItem* label = LumoraTest::ItemNamed(root, QStringLiteral("runStateLabel"));
    ASSERT_TRUE(actions && dot && label);
    ASSERT_TRUE(WaitUntil([&] { return actions->property("stacked").toBool() && label->width() > 0; }));
    QTest::qWait(50);
    const QRectF dotBox = dot->mapRectToScene(QRectF(0, 0, dot->width(), dot->height()));
    const QRectF labelBox = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    EXPECT_LE(labelBox.left() - dotBox.right(), 12) << "the dot stands apart from its label";
    EXPECT_GT(labelBox.left(), dotBox.right());
    std::vector<QRectF> buttons;
    for (QQuickItem* child : actions->childItems()) {
        if (!child->inherits("QQuickAbstractButton") || !child->isVisible())
            continue;
        EXPECT_GE(child->width(), child->implicitWidth() - 0.5) << qPrintable(child->property("text").toString());
        EXPECT_GE(child->height(), child->implicitHeight() - 0.5) << qPrintable(child->property("text").toString());
        const QRectF box = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
        EXPECT_LE(box.right(), window.width() + 0.5);
        EXPECT_FALSE(box.intersects(labelBox.united(dotBox)));
        for (const QRectF& other : buttons)
            EXPECT_FALSE(box.intersects(other)) << qPrintable(child->property("text").toString());
        buttons.push_back(box);
    }
    EXPECT_EQ(buttons.size(), 4U);
    // The placeholder keeps the field's padding on its right as on its left.
}

TEST_F(BotPages, TheCardsStartAndEndWhereThePagesContentDoes)
{
    std::vector<UI::ViewModels::BotViewModel> bots;
    const auto sample = ArchiSteamFarm::ArchiSteamFarmJson::Deserialize<ArchiSteamFarm::BotMap>(
        R"({"a":{"BotName":"a","KeepRunning":true},"b":{"BotName":"b"},"c":{"BotName":"c"},"d":{"BotName":"d"}})");
    ASSERT_TRUE(sample.has_value());
    for (const auto& [name, bot] : *sample)
        bots.emplace_back(bot);
    service_->Bots().Replace(std::move(bots));
    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(1100, 760), QUrl(QStringLiteral("qrc:/Lumora/Vuz/VuzBotPage.qml")),
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(console_.get()))}}));
    const auto cards = [&] { return LumoraTest::ItemsNamed(window.rootObject(), QStringLiteral("botCard")); };
    ASSERT_TRUE(WaitUntil([&] { return cards().size() == 4; }));
    QQuickItem* title = LumoraTest::ItemNamed(window.rootObject(), QStringLiteral("pageTitle"));
    QQuickItem* actions = LumoraTest::ItemNamed(window.rootObject(), QStringLiteral("headerActions"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(actions, nullptr);
    const int left = qRound(title->mapToScene({0, 0}).x());
    const int right = qRound(actions->mapToScene({actions->width(), 0}).x());
    std::set<int> lefts;
    std::set<int> rights;
    for (QQuickItem* card : cards()) {
        lefts.insert(qRound(card->mapToScene({0, 0}).x()));
        rights.insert(qRound(card->mapToScene({card->width(), 0}).x()));
    }
    // Three cards a row at this width, the fourth below the first.
    ASSERT_EQ(lefts.size(), 3U);
    EXPECT_EQ(*lefts.begin(), left);
    EXPECT_EQ(*rights.rbegin(), right);
}

// The bot's output on the console on screen: lines of 8,100 characters as they come out of the
// bot's pipe (eight to a read, the event loop turning between reads), the view caught up at the
// end. N and 8N lines: the view's work grows with the text that came, not with the text it keeps
// for every line (a view that lays its kept text out again for each line grows far more, until
// its bound, and spends tens of milliseconds a line from there on). The times are printed.
TEST_F(BotPages, TheConsoleOnScreenTakesWideLinesInStepWithTheirNumber)
{
    QQuickView window;
    ASSERT_TRUE(LumoraTest::ShowQuickView(
        window, QSize(1100, 760), QUrl(QStringLiteral("qrc:/Lumora/Vuz/VuzConsolePage.qml")),
        {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(service_.get()))},
         {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(console_.get()))}}));
    QQuickItem* console = LumoraTest::ItemNamed(window.rootObject(), QStringLiteral("consoleText"));
    ASSERT_TRUE(console);
    const auto make = [](std::size_t lines) {
        std::vector<QString> made;
        for (std::size_t i = 0; i < lines; ++i) {
            made.push_back(QString(u"line "_qs + QString::number(i) + u' ').leftJustified(8099, u'x') + u'\n');
        }
        return made;
    };
    const auto show = [&](const std::vector<QString>& lines) {
        service_->ClearConsole();
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            emit control_->OnConsoleWirteLine(lines[i]);
            if (i % 8 == 7) {
                QCoreApplication::processEvents();
            }
        }
        service_->FlushConsole();
        // Until the view has drawn what it shows now.
        bool drawn = false;
        const auto frame = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
        window.update();
        ASSERT_TRUE(WaitUntil([&] { return drawn; }, 20000));
        QObject::disconnect(frame);
        ASSERT_EQ(console->property("length").toInt(), service_->ConsoleText().size());
    };
    for (const std::size_t lines : {std::size_t(256), std::size_t(2048)}) {
        const auto made = make(lines);
        const double started = LumoraTest::ProcessorSeconds();
        show(made);
        std::printf("console on screen: %zu lines of 8100 characters in %.3f s of processor time\n", lines,
                    LumoraTest::ProcessorSeconds() - started);
    }
    EXPECT_GROWS_IN_STEP("wide lines on the console", 32, make, show);
}

} // namespace
