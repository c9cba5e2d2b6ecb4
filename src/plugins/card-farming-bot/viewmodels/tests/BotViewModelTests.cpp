// SPDX-License-Identifier: GPL-3.0-or-later
// The bot list item: status by the first rule that applies, its text, and the summary lines.
#include "plugins/card-farming-bot/viewmodels/BotViewModel.h"

#include "ProgramTexts.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::UI::ViewModels;
using ArchiSteamFarm::Bot;
using ArchiSteamFarm::Game;

Bot Farming()
{
    Bot bot;
    bot.BotName = "a";
    bot.KeepRunning = true;
    bot.IsConnectedAndLoggedOn = true;
    bot.CardsFarmer->TimeRemaining.Ticks = 10;
    bot.CardsFarmer->CurrentGamesFarming = std::vector<Game>{{1, std::string("A"), 1, 0}, {2, std::string("B"), 1, 0}};
    return bot;
}

TEST(BotListItem, StatusFollowsTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        std::function<void(Bot&)> change;
        BotStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"farming", [](Bot&) {}, BotStatus::Farming, "Farming cards"},
        {"not kept running", [](Bot& b) { b.KeepRunning = false; }, BotStatus::Disabled, "Disabled"},
        {"waiting for input",
         [](Bot& b) {
             b.KeepRunning = false;
             b.RequiredInput = ArchiSteamFarm::EUserInputType::SteamGuard;
         },
         BotStatus::Disabled, "Waiting for input"},
        {"offline", [](Bot& b) { b.IsConnectedAndLoggedOn = false; }, BotStatus::OffLine, "Offline"},
        {"paused", [](Bot& b) { b.CardsFarmer->Paused = true; }, BotStatus::Online, "Online"},
        {"no time left", [](Bot& b) { b.CardsFarmer->TimeRemaining.Ticks = 0; }, BotStatus::Online, "Online"},
        {"no farmer", [](Bot& b) { b.CardsFarmer.reset(); }, BotStatus::Online, "Online"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bot bot = Farming();
        c.change(bot);
        const BotViewModel item(bot);
        EXPECT_EQ(item.Status(), c.status);
        EXPECT_EQ(item.BotStatusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(item.StatusVisible(), c.status == BotStatus::Online || c.status == BotStatus::Farming);
    }
}

TEST(BotListItem, SummaryRoundsTheBalanceHalfToEven)
{
    for (const auto& [balance, shown] : std::vector<std::pair<std::int64_t, const char*>>{
             {1234, "12"}, {1250, "12"}, {1350, "14"}, {-150, "-2"}, {0, "0"}}) {
        Bot bot = Farming();
        bot.Nickname = "Nick";
        bot.WalletCurrency = ArchiSteamFarm::ECurrencyCode::CNY;
        bot.WalletBalance = balance;
        EXPECT_EQ(BotViewModel(bot).Tags(), u"Nickname: Nick\r\nWallet balance: CNY "_qs + QString::fromUtf8(shown) +
                                                u"\r\nFarming games: A, B"_qs);
    }
    Bot idle;
    EXPECT_TRUE(BotViewModel(idle).Tags().endsWith(u"Farming games: "_qs));
    // A currency not known (no wallet read yet, or a code without a name) gives no balance.
    for (const int code : {0, 33}) {
        Bot unknown = Farming();
        unknown.Nickname = "Nick";
        unknown.WalletCurrency = static_cast<ArchiSteamFarm::ECurrencyCode>(code);
        EXPECT_EQ(BotViewModel(unknown).Tags(), u"Nickname: Nick\r\nWallet balance: unknown\r\nFarming games: A, B"_qs);
    }
}

TEST(BotListItem, TheFarmedGamesAreListedAsTheLanguageListsThem)
{
    for (const auto& [language, line] : std::vector<std::pair<const char*, const char*>>{
             {"en", "Farming games: A, B"}, {"zh-Hans", "挂卡游戏：A、B"}}) {
        const LumoraTest::ProgramTexts texts(language);
        EXPECT_TRUE(BotViewModel(Farming()).Tags().endsWith(QString::fromUtf8(line)))
            << language << ": " << BotViewModel(Farming()).Tags().toStdString();
    }
}

TEST(BotListItem, TheListModelReplacesAndRemovesByName)
{
    BotListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Bot second = Farming();
    second.BotName = "b";
    model.Replace({BotViewModel(Farming()), BotViewModel(second)});
    EXPECT_EQ(model.rowCount(), 2);
    model.Remove(u"a"_qs);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), BotListModel::NameRole).toString(), u"b"_qs);
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
