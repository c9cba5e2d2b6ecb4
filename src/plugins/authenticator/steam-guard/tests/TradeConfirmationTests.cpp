// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmations page against the Steam stand-in: the kept session restored and the list
// loaded with a trade's item pictures, accepting and rejecting only after a dialog that shows
// what is acted on, a batch whose refusal is retried one by one and reported truthfully, the
// selection, an expired session, and signing in with the authenticator's own codes.
#include "plugins/authenticator/steam-guard/SteamTradePageViewModel.h"

#include "plugins/authenticator/steam-guard/AuthenticatorSavedSteamAccounts.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "SteamGuardFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace SteamGuardTest;
using LumoraTest::Answer;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using Veyra::Common::ToastIcon;

namespace {

constexpr const char* List = R"({"success":true,"conf":[
  {"type":2,"type_name":"Trade Offer","id":"11","nonce":"n11","headline":"bob","creation_time":1700000000,
   "summary":["You will give up 2 items","You will receive nothing"],"warn":["New partner"]},
  {"type":3,"type_name":"Market Listing","id":"12","nonce":"n12","headline":"Knife","summary":["Sell for 1 EUR"]},
  {"type":3,"type_name":"Market Listing","id":"13","nonce":"n13","headline":"Gloves","summary":["Sell for 2 EUR"]}]})";

constexpr const char* Details =
    R"({"success":true,"html":"<div class=\"tradeoffer_items_header\">You will give up your items:</div><div class=\"tradeoffer_item_list\"><img src=\"https://cdn.example/give1.png\"><img src=\"https://cdn.example/give2.png\"><div style=\"clear: left\"></div>"})";

struct TradePage : GuardFixture {
    TradePage()
    {
        steam.server.On("/mobileconf/getlist", Answer(List));
        steam.server.On("/mobileconf/details/11", Answer(Details));
        auto value = SteamEntryValue();
        value->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
        entry = vault->Add("Steam(alice)", value);
    }
    std::unique_ptr<SteamTradePageViewModel> Open()
    {
        auto page = std::make_unique<SteamTradePageViewModel>(services, entry);
        EXPECT_TRUE(LumoraTest::WaitUntil([&] { return !page->IsLoading(); }));
        return page;
    }
    SteamTradeConfirmationModel* Item(SteamTradePageViewModel& page, int index)
    {
        return page.Confirmations().at(index).get();
    }
    Entry entry;
};

} // namespace

TEST(SteamTradePage, KeptSessionLoadsTheListAndTheTradesPictures)
{
    TradePage f;
    auto page = f.Open();
    ASSERT_TRUE(page->IsLogged());
    ASSERT_TRUE(page->HasLoadedConfirmations());
    ASSERT_EQ(page->Confirmations().size(), 3U);
    auto* trade = f.Item(*page, 0);
    EXPECT_EQ(trade->TypeNameText(), QStringLiteral("Trade Offer (bob)"));
    EXPECT_EQ(trade->WarnText(), QStringLiteral("New partner\r\n"));
    EXPECT_EQ(trade->SendSummary(), QStringLiteral("You will give up 2 items"));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !trade->SendItemImageUrls().isEmpty(); }));
    EXPECT_EQ(trade->SendItemImageUrls(), QStringList({QStringLiteral("https://cdn.example/give1.png"),
                                                       QStringLiteral("https://cdn.example/give2.png")}));
    EXPECT_TRUE(trade->ReceiveNoItems());
    // Only trades ask for their details.
    EXPECT_EQ(f.steam.To("/mobileconf/details/12").size(), 0U);
    EXPECT_FALSE(f.Item(*page, 1)->ReceiveSummary());
    EXPECT_TRUE(page->CanChangeConfirmations());

    // While the page is open, its authenticator is the live one the saved accounts prefer.
    const auto steam = std::dynamic_pointer_cast<SteamAuthenticator>(f.entry.Value);
    const auto live =
        AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(f.entry.Id, steam->SteamId64().value_or(0));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->SessionData, steam->SessionData);
    page.reset();
    EXPECT_FALSE(AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(f.entry.Id, steam->SteamId64().value_or(0)));
}

TEST(SteamTradePage, EveryAcceptAndRejectShowsWhatItActsOnFirst)
{
    TradePage f;
    f.steam.server.On("/mobileconf/multiajaxop", Answer(R"({"success":true})"));
    auto page = f.Open();
    ASSERT_EQ(page->Confirmations().size(), 3U);
    auto* trade = f.Item(*page, 0);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !trade->SendItemImageUrls().isEmpty(); }));

    // The trade: its partner, both summary lines, the nothing-in-return notice and Steam's warning.
    Await(page->ConfirmTrade(trade));
    ASSERT_EQ(f.prompts->asked.size(), 1U);
    const QString content = f.prompts->asked[0].second;
    for (const char* part : {"Trade Offer (bob)", "You will give up 2 items", "You will receive nothing",
                             "If bob accepts this trade", "New partner", "cancel it immediately"})
        EXPECT_TRUE(content.contains(QString::fromUtf8(part))) << part;
    ASSERT_EQ(f.steam.To("/mobileconf/multiajaxop").size(), 1U);
    EXPECT_EQ(LumoraTest::Field(f.steam.To("/mobileconf/multiajaxop")[0].body, "op"), "allow");
    // What it did is said on the page, in words that cannot be read as an undo, and no notice
    // stays over the page shown next.
    EXPECT_EQ(page->AnswerStatus(), QStringLiteral("Accepted: Trade Offer (bob)"));
    EXPECT_FALSE(page->AnswerFailed());
    EXPECT_TRUE(f.Toasts(ToastIcon::Success).empty());
    ASSERT_EQ(page->Confirmations().size(), 2U);

    // A market listing is sent only after its own dialog was confirmed.
    auto* listing = f.Item(*page, 0);
    f.prompts->answers = {false};
    Await(page->ConfirmTrade(listing));
    EXPECT_TRUE(f.prompts->asked.back().second.contains(QStringLiteral("Market Listing (Knife)")));
    EXPECT_TRUE(f.prompts->asked.back().second.contains(QStringLiteral("Sell for 1 EUR")));
    EXPECT_EQ(f.steam.To("/mobileconf/multiajaxop").size(), 1U);
    Await(page->ConfirmTrade(listing));
    EXPECT_EQ(f.steam.To("/mobileconf/multiajaxop").size(), 2U);
    ASSERT_EQ(page->Confirmations().size(), 1U);

    // A single reject names the one it rejects.
    Await(page->CancelTrade(f.Item(*page, 0)));
    EXPECT_TRUE(f.prompts->asked.back().second.contains(QStringLiteral("Market Listing (Gloves)")));
    const auto reject = f.steam.To("/mobileconf/multiajaxop").back();
    EXPECT_EQ(LumoraTest::Field(reject.body, "op"), "cancel");
    EXPECT_TRUE(reject.body.contains("cid%5b%5d=13"));
    EXPECT_TRUE(page->Confirmations().empty());
    EXPECT_EQ(page->AnswerStatus(), QStringLiteral("Declined: Market Listing (Gloves)"));
    EXPECT_TRUE(f.Toasts(ToastIcon::Success).empty());
}

TEST(SteamTradePage, BatchRefusedAsAWholeIsRetriedAndReportsItsRealFailures)
{
    TradePage f;
    f.steam.server.On("/mobileconf/multiajaxop", [](const HttpTestRequest& request) {
        HttpTestReply reply;
        // Steam refuses the batch and the listing of id 12 on its own.
        const int ids = request.body.count("cid%5b%5d=");
        reply.body = ids > 1 || request.body.contains("cid%5b%5d=12") ? R"({"success":false})" : R"({"success":true})";
        return reply;
    });
    auto page = f.Open();
    ASSERT_EQ(page->Confirmations().size(), 3U);

    Await(page->ConfirmAllTrade());
    EXPECT_EQ(f.Toasts(ToastIcon::Warning),
              std::vector<QString>{QStringLiteral("No transaction is currently selected")});

    page->SelectAllCommand();
    EXPECT_EQ(page->SelectedAll(), true);
    f.Item(*page, 0)->SetIsSelected(false);
    EXPECT_EQ(page->SelectedAll(), std::nullopt);
    page->SelectAllCommand(); // none counts as false: selects every one
    EXPECT_EQ(page->SelectedAll(), true);

    Await(page->ConfirmAllTrade());
    const auto sent = f.steam.To("/mobileconf/multiajaxop");
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent[0].body.count("cid%5b%5d="), 3);
    EXPECT_EQ(page->AnswerStatus(),
              QStringLiteral("2 of the selected confirmations accepted, 1 could not be accepted"));
    EXPECT_TRUE(page->AnswerFailed());
    EXPECT_EQ(f.Toasts(ToastIcon::Warning).size(), 1U) << "only the earlier one: nothing was selected";
    ASSERT_EQ(page->Confirmations().size(), 1U);
    EXPECT_EQ(f.Item(*page, 0)->Id, QStringLiteral("12"));
}

TEST(SteamTradePage, NeedAuthSignsOutAndASignInStoresTheSessionOnlyWhenKept)
{
    TradePage f;
    f.steam.server.On("/mobileconf/getlist", Answer(R"({"success":false,"needauth":true})"));
    auto page = f.Open();
    EXPECT_FALSE(page->IsLogged());
    EXPECT_EQ(page->LoginStatus(), QStringLiteral("Your Steam session has expired. Sign in again."));
    auto steam = std::dynamic_pointer_cast<SteamAuthenticator>(f.entry.Value);
    EXPECT_FALSE(steam->SessionData);

    // The form's automatic code is the authenticator's, for its own account only.
    auto state = std::make_shared<Veyra::SteamClient::Models::SteamLoginState>();
    state->Username = "ALICE ";
    state->SteamId = SteamId;
    state->Success = true;
    state->AccessToken = Token({"web"});
    state->RefreshToken = Token({"web", "derive"});
    EXPECT_EQ(Await(page->AutomaticCodeAsync(state))->size(), 5);
    state->Username = "mallory";
    EXPECT_THROW(Await(page->AutomaticCodeAsync(state)), Veyra::Common::InvalidOperationException);
    state->Username = "alice";

    f.steam.server.On("/mobileconf/getlist", Answer(List));
    page->SetRememberLogin(false);
    Await(page->CompleteLoginAsync(state));
    EXPECT_TRUE(page->IsLogged());
    EXPECT_EQ(page->Confirmations().size(), 3U);
    EXPECT_FALSE(steam->SessionData);
    EXPECT_EQ(f.vault->saves, 1);
    // Each list loads its trade's pictures in the background: kept to wait for them at the end,
    // so that no request outlives the test.
    const auto firstList = page->Confirmations();

    page->SetRememberLogin(true);
    Await(page->CompleteLoginAsync(state));
    ASSERT_TRUE(steam->SessionData);
    EXPECT_EQ(Veyra::Zentrix::Models::SteamSession::FromJson(*steam->SessionData).AccessToken, state->AccessToken);

    // Another account's sign-in is refused and stores nothing.
    state->SteamId = SteamId + 1;
    EXPECT_THROW(Await(page->CompleteLoginAsync(state)), Veyra::Common::InvalidOperationException);
    EXPECT_EQ(f.vault->saves, 2);
    for (const auto* list : {&firstList, &page->Confirmations()})
        EXPECT_TRUE(LumoraTest::WaitUntil([&] {
            const auto& trade = list->at(0);
            return !trade->SendItemImageUrls().isEmpty() || trade->HasDetailLoadError();
        }));
}

// A long list shows its first confirmations only, and a huge line from Steam is shown cut, so
// that neither holds up the window; what is sent back to Steam (ids, nonces) stays whole.
TEST(SteamTradePage, ALongListShowsItsFirstAndHugeLinesAreCut)
{
    TradePage f;
    const std::size_t listed = SteamTradePageViewModel::MaxListed + 50;
    const std::string huge(200000, 'x');
    const std::string longId(3000, '7');
    nlohmann::json conf = nlohmann::json::array();
    conf.push_back({{"type", 2},
                    {"type_name", "Trade Offer"},
                    {"id", longId},
                    {"nonce", "n" + longId},
                    {"headline", huge},
                    {"summary", std::vector<std::string>(30, std::string(2000, 'x'))},
                    {"warn", {huge}},
                    {"accept", huge},
                    {"icon", "https://cdn.example/" + huge}});
    for (std::size_t i = 1; i < listed; ++i)
        conf.push_back({{"type", 2}, {"id", std::to_string(1000 + i)}, {"nonce", "n"}, {"headline", "bob"}});
    f.steam.server.On("/mobileconf/getlist",
                      Answer(QByteArray::fromStdString(nlohmann::json{{"success", true}, {"conf", conf}}.dump())));
    f.steam.server.On("/mobileconf/multiajaxop", Answer(R"({"success":true})"));
    auto page = f.Open();
    ASSERT_EQ(page->Confirmations().size(), SteamTradePageViewModel::MaxListed);
    EXPECT_EQ(page->ListedCount(), static_cast<int>(listed));

    auto* first = f.Item(*page, 0);
    const QString cut = QString(SteamTradeConfirmationModel::MaxLineLength - 1, QLatin1Char('x')) + QChar(0x2026);
    EXPECT_EQ(first->Headline, cut);
    EXPECT_EQ(first->AcceptText(), cut);
    EXPECT_EQ(first->Summary, QStringList(SteamTradeConfirmationModel::MaxLines, cut));
    EXPECT_EQ(first->WarnText(), cut + QStringLiteral("\r\n"));
    EXPECT_TRUE(first->IconText().isEmpty()) << "an address is used whole or not at all";
    EXPECT_EQ(first->Id.toStdString(), longId);
    EXPECT_EQ(first->Nonce.toStdString(), "n" + longId);

    // Only the shown trades ask for their pictures.
    const auto details = [&] {
        std::size_t asked = 0;
        for (const HttpTestRequest& request : f.steam.server.Requests())
            asked += request.target.startsWith("/mobileconf/details/") ? 1 : 0;
        return asked;
    };
    EXPECT_TRUE(LumoraTest::WaitUntil([&] {
        return std::all_of(page->Confirmations().begin(), page->Confirmations().end(),
                           [](const auto& trade) { return trade->HasDetailLoadError(); });
    }));
    EXPECT_EQ(details(), SteamTradePageViewModel::MaxListed);

    // An answer leaves the list and the count; the rest come with a refresh.
    Await(page->ConfirmTrade(f.Item(*page, 1)));
    EXPECT_EQ(page->Confirmations().size(), SteamTradePageViewModel::MaxListed - 1);
    EXPECT_EQ(page->ListedCount(), static_cast<int>(listed) - 1);
}

TEST(SteamTradePage, NotASteamEntryAndModeIndex)
{
    GuardFixture f;
    Entry other;
    other.Value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    SteamTradePageViewModel page(f.services, other);
    EXPECT_FALSE(page.IsLogged());
    EXPECT_EQ(page.LoginModeIndex(), 0);
    page.SetLoginModeIndex(2);
    EXPECT_EQ(page.LoginModeIndex(), 0);
    page.SetLoginModeIndex(1);
    EXPECT_EQ(page.LoginModeIndex(), 1);
    EXPECT_TRUE(page.Login().RequireMobileSession());
}
