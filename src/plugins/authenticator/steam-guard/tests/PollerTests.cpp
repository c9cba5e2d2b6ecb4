// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation poller against the Steam stand-in: what was listed at its start counts as
// seen, each later confirmation is acted on once as the action says, and a log-out or a session
// Steam no longer accepts ends it without another request.
#include "plugins/authenticator/steam-guard/SteamConfirmationPoller.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "SteamGuardFixture.h"

#include <gtest/gtest.h>

using namespace SteamGuardTest;
using LumoraTest::Answer;
using LumoraTest::Await;
using Veyra::Common::ToastIcon;
using Veyra::Zentrix::Models::ConfirmationPoller;
using Veyra::Zentrix::Models::PollerAction;

namespace {

QByteArray PendingList(std::vector<int> ids)
{
    nlohmann::json conf = nlohmann::json::array();
    for (const int id : ids)
        conf.push_back(
            {{"type", 2}, {"id", std::to_string(id)}, {"nonce", "n" + std::to_string(id)}, {"headline", "bob"}});
    return QByteArray::fromStdString(nlohmann::json{{"success", true}, {"conf", conf}}.dump());
}

// Every value of a form field, in order.
std::vector<std::string> FormValues(const QByteArray& body, const char* name)
{
    std::vector<std::string> values;
    for (const QByteArray& pair : body.split('&')) {
        const auto equals = pair.indexOf('=');
        if (equals > 0 && QByteArray::fromPercentEncoding(pair.left(equals)) == name)
            values.push_back(QByteArray::fromPercentEncoding(pair.mid(equals + 1)).toStdString());
    }
    return values;
}

struct PollerFixture : GuardFixture {
    PollerFixture()
    {
        steam.server.On("/mobileconf/getlist", Answer(PendingList({11})));
        steam.server.On("/mobileconf/multiajaxop", Answer(R"({"success":true})"));
        Veyra::Zentrix::Models::SteamSession session;
        session.SteamID = SteamId;
        session.AccessToken = Token({"web", "mobile"});
        session.RefreshToken = Token({"mobile", "derive"});
        services->Clients->GetClient(authenticator).SessionSet(session);
    }
    SteamConfirmationPoller Make(PollerAction action, std::int32_t seconds = 60)
    {
        ConfirmationPoller settings;
        settings.Duration = seconds;
        settings.Action = action;
        return SteamConfirmationPoller(services, authenticator, QStringLiteral("alice"), settings);
    }
    std::vector<std::string> Accepted() const
    {
        std::vector<std::string> ids;
        for (const auto& request : steam.To("/mobileconf/multiajaxop")) {
            EXPECT_EQ(LumoraTest::Field(request.body, "op"), "allow");
            for (const auto& id : FormValues(request.body, "cid[]"))
                ids.push_back(id);
        }
        return ids;
    }
    std::shared_ptr<SteamAuthenticator> authenticator = SteamEntryValue();
};

} // namespace

TEST(SteamConfirmationPoller, ActsOnceOnEachConfirmationThatArrivesAfterItStarted)
{
    struct Case {
        PollerAction action;
        std::vector<QString> infos, successes;
        std::vector<std::string> accepted;
    };
    const std::vector<Case> cases{
        {PollerAction::Notify, {QStringLiteral("2 new confirmations for alice")}, {}, {}},
        {PollerAction::AutoConfirm, {}, {QStringLiteral("2 new confirmations for alice were accepted")}, {"12", "13"}},
        {PollerAction::SilentAutoConfirm, {}, {}, {"12", "13"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        PollerFixture f;
        auto poller = f.Make(c.action);
        std::vector<std::pair<int, bool>> found;
        QObject::connect(&poller, &SteamConfirmationPoller::Found,
                         [&](int count, bool accepted) { found.emplace_back(count, accepted); });
        Await(poller.StartAsync());
        ASSERT_TRUE(poller.IsRunning());
        EXPECT_EQ(poller.Period(), std::chrono::seconds(60));
        // Nothing new yet: the listed one was there before.
        EXPECT_TRUE(Await(poller.PollOnceAsync()));
        f.steam.server.On("/mobileconf/getlist", Answer(PendingList({11, 12, 13})));
        EXPECT_TRUE(Await(poller.PollOnceAsync()));
        EXPECT_TRUE(Await(poller.PollOnceAsync())) << "the same list again announces nothing";
        EXPECT_EQ(f.Toasts(ToastIcon::Info), c.infos);
        EXPECT_EQ(f.Toasts(ToastIcon::Success), c.successes);
        EXPECT_EQ(f.Accepted(), c.accepted);
        EXPECT_EQ(found, (std::vector<std::pair<int, bool>>{{2, c.action != PollerAction::Notify}}));
        EXPECT_EQ(f.steam.To("/mobileconf/getlist").size(), 4U);
    }
}

// The page's list is what the person has seen: one that Steam lists after it, before the
// poller's first round, is still announced, and the start asks Steam nothing.
TEST(SteamConfirmationPoller, TakesWhatThePageShowsAsSeen)
{
    PollerFixture f;
    auto poller = f.Make(PollerAction::Notify);
    f.steam.server.On("/mobileconf/getlist", Answer(PendingList({11, 12})));
    Await(poller.StartAsync(std::vector<std::string>{"11"}));
    ASSERT_TRUE(poller.IsRunning());
    EXPECT_TRUE(f.steam.To("/mobileconf/getlist").empty());
    EXPECT_TRUE(Await(poller.PollOnceAsync()));
    EXPECT_EQ(f.Toasts(ToastIcon::Info), (std::vector<QString>{QStringLiteral("1 new confirmation for alice")}));
}

TEST(SteamConfirmationPoller, EndsOnLogOutOnARefusedSessionAndWithoutAPeriod)
{
    {
        SCOPED_TRACE("log-out");
        PollerFixture f;
        auto poller = f.Make(PollerAction::AutoConfirm);
        Await(poller.StartAsync());
        ASSERT_TRUE(poller.IsRunning());
        f.steam.server.On("/mobileconf/getlist", Answer(PendingList({11, 12})));
        f.services->Clients->GetClient(f.authenticator).Logout();
        EXPECT_FALSE(Await(poller.PollOnceAsync()));
        EXPECT_FALSE(poller.IsRunning());
        EXPECT_EQ(f.steam.To("/mobileconf/getlist").size(), 1U) << "nothing is asked after the log-out";
        EXPECT_TRUE(f.Accepted().empty());
    }
    {
        SCOPED_TRACE("Steam asks for a new sign-in");
        PollerFixture f;
        auto poller = f.Make(PollerAction::Notify);
        Await(poller.StartAsync());
        f.steam.server.On("/mobileconf/getlist", Answer(R"({"success":false,"needauth":true})"));
        EXPECT_FALSE(Await(poller.PollOnceAsync()));
        EXPECT_FALSE(poller.IsRunning());
        EXPECT_TRUE(f.toast->shown.empty());
    }
    {
        SCOPED_TRACE("no period");
        PollerFixture f;
        auto poller = f.Make(PollerAction::Notify, 0);
        Await(poller.StartAsync());
        EXPECT_FALSE(poller.IsRunning());
        EXPECT_TRUE(f.steam.To("/mobileconf/getlist").empty());
    }
    {
        SCOPED_TRACE("a period below the shortest");
        PollerFixture f;
        EXPECT_EQ(f.Make(PollerAction::Notify, 1).Period(),
                  std::chrono::seconds(SteamConfirmationPoller::MinimumSeconds));
    }
}

TEST(SteamConfirmationPollers, OneAtATimePerAccountAndGoneAfterTheLogOut)
{
    PollerFixture f;
    ConfirmationPoller settings;
    settings.Duration = 60;
    f.services->PollerSettings = [&settings] { return settings; };
    SteamConfirmationPollers pollers(f.services);
    Await(pollers.StartAsync(f.authenticator, QStringLiteral("alice")));
    const auto* first = pollers.Find(f.authenticator.get());
    ASSERT_NE(first, nullptr);
    Await(pollers.StartAsync(f.authenticator, QStringLiteral("alice")));
    EXPECT_NE(pollers.Find(f.authenticator.get()), nullptr);
    EXPECT_EQ(f.steam.To("/mobileconf/getlist").size(), 2U) << "each start lists what is seen";

    settings.Duration = 0; // switched off
    Await(pollers.StartAsync(f.authenticator, QStringLiteral("alice")));
    EXPECT_EQ(pollers.Find(f.authenticator.get()), nullptr);
}

// The vault's lock stops every poller before it asks or accepts anything more, wipes what they
// held and starts none until the unlock; the unlock resumes them over the opened authenticator,
// accepting nothing that arrived meanwhile but telling how many wait.
TEST(SteamConfirmationPollers, TheLockStopsThemAndTheUnlockResumesWithoutActingOnWhatCameMeanwhile)
{
    PollerFixture f;
    ConfirmationPoller settings;
    settings.Duration = 60;
    settings.Action = PollerAction::SilentAutoConfirm;
    f.services->PollerSettings = [&settings] { return settings; };
    SteamConfirmationPollers pollers(f.services);
    Await(pollers.StartAsync(f.authenticator, QStringLiteral("alice")));
    ASSERT_NE(pollers.Find(f.authenticator.get()), nullptr);

    pollers.Suspend();
    EXPECT_EQ(pollers.Find(f.authenticator.get()), nullptr);
    EXPECT_FALSE(f.authenticator->SecretKey) << "what the poller held is wiped";
    EXPECT_FALSE(f.authenticator->SteamData);
    Await(pollers.StartAsync(f.authenticator, QStringLiteral("alice")));
    EXPECT_EQ(pollers.Find(f.authenticator.get()), nullptr) << "nothing starts while the vault is locked";
    EXPECT_EQ(f.steam.To("/mobileconf/getlist").size(), 1U);

    // A trade listed while the vault is locked, then the unlock: the opened authenticator signs in
    // from its stored session; another account without one stays stopped.
    f.steam.server.On("/mobileconf/getlist", Answer(PendingList({11, 12})));
    auto opened = SteamEntryValue();
    opened->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
    Await(pollers.ResumeAsync({opened, SteamEntryValue(SteamId + 1, "bob")}));
    auto* resumed = pollers.Find(opened.get());
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(f.Toasts(ToastIcon::Info),
              (std::vector<QString>{QStringLiteral("1 confirmation for alice arrived while the vault was locked. "
                                                   "Nothing was accepted: review it on the confirmations page.")}));
    EXPECT_TRUE(Await(resumed->PollOnceAsync()));
    EXPECT_TRUE(f.Accepted().empty()) << "what came while locked waits for the person";

    f.steam.server.On("/mobileconf/getlist", Answer(PendingList({11, 12, 13})));
    EXPECT_TRUE(Await(resumed->PollOnceAsync()));
    EXPECT_EQ(f.Accepted(), std::vector<std::string>{"13"}) << "what comes after the unlock is acted on again";
}
