// SPDX-License-Identifier: GPL-3.0-or-later
// The session half of the idle card page's view model over fake Steam web services: restoring a
// stored session, the sign-in form and its completion, an unrenewable token, the family-view
// PIN, a failed badge load, the idle order and the exclusions, and signing out while idling.
#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"

#include "steam-client/web/SteamAccountService.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "AwaitTask.h"
#include "IdleSettingsFixture.h"
#include "NoSteamSessions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using IdleCardTest::LoadedIdleSettings;
using IdleCardTest::NoSessions;
using LumoraTest::Await;
using Veyra::Common::Decimal;
using Veyra::SteamClient::Badge;
using Veyra::SteamClient::BadgesResult;
using Veyra::SteamClient::ISteamSessionService;
using Veyra::SteamClient::Models::SteamLoginState;
using Veyra::SteamClient::Models::SteamSession;
using Veyra::Zentrix::Settings::SteamIdleSettings;
using Veyra::Zentrix::UI::ViewModels::IdleCardServices;
using Veyra::Zentrix::UI::ViewModels::IdleSteamLoginPageViewModel;
using Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel;

// Drives the page's view model and a real IdleRunner over scripted services and checks what they
// asked for and what they show. A test fills the fields of Web, sets the settings it needs, builds
// the model and in most cases awaits the sign-in check with its badge load; then it compares rows,
// totals and recorded calls. The service functions read Web's fields when they are called, so
// answers can be changed between two calls on the same model. FakeHost starts no process: its set
// of app ids is the measure of what the runner idles at that moment.
class FakeHost final : public IIdleAppHost
{
public:
    bool StartIdleApp(std::uint32_t appId) override
    {
        running.insert(appId);
        return true;
    }
    void StopIdleApp(std::uint32_t appId) override { running.erase(appId); }
    bool IsIdleAppRunning(std::uint32_t appId) const override { return running.contains(appId); }
    std::set<std::uint32_t> running;
};

// Rows differ only in id, cards and price. The price defaults to zero, which makes rows without
// one equal when sorted by value.
Badge Row(std::uint32_t appId, int cards, const char* price = "0")
{
    Badge badge;
    badge.AppId = appId;
    badge.AppName = "Game " + std::to_string(appId);
    badge.CardsRemaining = cards;
    badge.HoursPlayed = 3;
    badge.RegularAvgPrice = Decimal::Parse(price);
    return badge;
}

// The services of the model together with a record of the calls made to them. The functions from
// Services() capture this object's address, so it has to outlive the model and must not be copied
// or moved in between.
struct Web {
    std::shared_ptr<SteamSession> stored;
    // False makes the stored access token count as expired, and renewed then decides what happens:
    // with a value the renewal succeeds, without one it fails.
    bool tokenValid = true;
    std::optional<std::string> renewed;
    std::vector<BadgesResult> answers; // one per request, the last repeats
    int badgeRequests = 0;
    // Taken from the front, one for each time a PIN is asked for. A missing value is a dialog
    // closed without an answer, while an empty string is an empty PIN; with the list used up the
    // answer is a missing value.
    std::vector<std::optional<QString>> pins;
    // An unlock is recorded as "id:pin", a report as "operation: message".
    std::vector<std::string> unlocked, removed, errors, reports;
    int storedRemoved = 0;
    std::vector<std::shared_ptr<SteamSession>> saved;
    // The account the Steam client is signed in with; without a value no account is known and
    // nothing can be compared.
    std::optional<std::uint64_t> clientUser;
    std::vector<QString> successes, warnings, infos;
    QStringList titles; // of the failures reported
    std::vector<std::string> events;
    bool steamRunning = true;
    std::vector<std::uint32_t> privateGames;
    // Must stay above accounts, whose initializer uses it: members are initialized in the order of
    // their declaration.
    std::shared_ptr<NoSessions> sessions = std::make_shared<NoSessions>();
    std::shared_ptr<Veyra::SteamClient::SteamAccountService> accounts =
        std::make_shared<Veyra::SteamClient::SteamAccountService>(sessions,
                                                                  Veyra::SteamClient::SteamAccountService::Options{});

    IdleCardServices Services()
    {
        IdleCardServices s;
        // Hands out the very object that stored points at, not a copy. Null means that no session
        // is stored.
        s.LoadSession = [this]() -> QCoro::Task<std::shared_ptr<SteamSession>> {
            std::shared_ptr<SteamSession> session = stored;
            co_return session;
        };
        s.IsAccessTokenValid = [this](const std::string&) { return tokenValid; };
        s.RefreshAccessToken = [this](std::uint64_t, std::string) -> QCoro::Task<std::optional<std::string>> {
            std::optional<std::string> token = renewed;
            co_return token;
        };
        s.AddOrSetSession = [](std::shared_ptr<SteamSession>) { return true; };
        s.SaveSession = [this](std::shared_ptr<SteamSession> session) -> QCoro::Task<bool> {
            saved.push_back(session);
            co_return true;
        };
        s.RemoveSession = [this](const std::string& id) { removed.push_back(id); };
        s.RemoveStoredSession = [this]() -> QCoro::Task<> {
            ++storedRemoved;
            co_return;
        };
        s.GetBadges = [this](std::string, std::string currency) -> QCoro::Task<BadgesResult> {
            // Checked on each request, so a load in another currency fails whichever test made it.
            EXPECT_EQ(currency, "CNY");
            // With two answers the requests 0, 1, 2 and 3 get the answers 0, 1, 1 and 1. A test
            // that loads badges has to set at least one answer: for an empty list size() - 1 wraps
            // around to a huge number and the index is out of range.
            const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(badgeRequests), answers.size() - 1);
            ++badgeRequests;
            // Copied, not moved, because the last answer may be given again.
            BadgesResult answer = answers[i];
            co_return answer;
        };
        s.UnlockParental = [this](std::string id, std::string pin) -> QCoro::Task<bool> {
            unlocked.push_back(id + ":" + pin);
            co_return true;
        };
        s.AskParentalPin = [this](const QString&) -> QCoro::Task<std::optional<QString>> {
            // Read before the erase below, which would otherwise remove the PIN before it is
            // returned.
            auto pin = pins.empty() ? std::nullopt : pins.front();
            if (!pins.empty()) {
                pins.erase(pins.begin());
            }
            co_return pin;
        };
        s.GetPrivateGameAppIds = [this](std::string) -> QCoro::Task<std::pair<std::vector<std::uint32_t>, int>> {
            std::pair<std::vector<std::uint32_t>, int> answer{privateGames, 200};
            co_return answer;
        };
        s.SteamClientUser = [this] { return clientUser; };
        // The form gets the real shared sign-in view model over these services, with the remember
        // choice on and cookie sign-in allowed, which the sign-in test checks.
        s.MakeLogin = [this](std::shared_ptr<SteamLoginState> state) {
            SteamLoginViewModel::Options options;
            options.State = std::move(state);
            options.AccountService = accounts;
            options.SessionService = sessions;
            options.AllowCookieLogin = true;
            options.RememberLogin = true;
            return std::make_unique<SteamLoginViewModel>(options);
        };
        s.ShowError = [this](const QString& text) { errors.push_back(text.toStdString()); };
        s.ShowSuccess = [this](const QString& text) { successes.push_back(text); };
        s.ShowWarning = [this](const QString& text) { warnings.push_back(text); };
        s.ShowInfo = [this](const QString& text) { infos.push_back(text); };
        s.SteamRunning = [this] { return steamRunning; };
        s.SteamConnected = [] { return true; };
        s.TrackEvent = [this](const char* name) { events.emplace_back(name); };
        // The title is kept apart from the report, so a test can check the wording for people and
        // the technical message separately.
        s.LogAndShow = [this](const char* operation, const std::exception& failure, const QString& title) {
            reports.push_back(std::string(operation) + ": " + failure.what());
            titles.push_back(title);
        };
        return s;
    }
};

// A status other than 200 gives an answer without user info and drops the rows, as a failed read
// has neither.
BadgesResult Answer(std::vector<Badge> rows, int status = 200)
{
    BadgesResult result;
    result.StatusCode = status;
    if (status == 200) {
        result.Info = Veyra::SteamClient::UserIdleInfo{};
        result.Info->UserName = "alice";
        result.Info->UserLevel = 12;
        result.Badges = std::move(rows);
    }
    return result;
}

// The default id is the account that the tests compare with the Steam client's user; the tokens
// are mere markers.
std::shared_ptr<SteamSession> StoredSession(const char* steamId = "76561198000000001")
{
    auto session = std::make_shared<SteamSession>();
    session->SteamId = steamId;
    session->AccessToken = "access";
    session->RefreshToken = "refresh";
    return session;
}

// Keeps the order of the list, so comparing the ids checks the sorting as well as the selection.
std::vector<std::uint32_t> Ids(const std::vector<IdleGame>& games)
{
    std::vector<std::uint32_t> ids;
    for (const IdleGame& game : games) {
        ids.push_back(game.AppId);
    }
    return ids;
}

// Holds one run's worth of objects, fresh for each test. They are destroyed from the bottom up:
// the model goes before the runner, host and web it works with, and the settings before their
// folder.
class IdleCardSession : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    LoadedIdleSettings settings{dir.path()};
    FakeHost host;
    Web web;
    // The runner needs a badge loader when it is built, but the model that supplies it needs the
    // runner. The function therefore looks up model only when it is called, which means that no
    // run may load badges before the model exists.
    IdleRunner runner{host, [this] { return model->RunnerBadgeLoader()(); },
                      [] { return SteamIdleSettings::RunnerSettings(); }};
    std::unique_ptr<IdleCardPageViewModel> model;
    IdleRunner::BadgeLoader loader;

    // Tests that replace one of the services build the model themselves instead of calling this.
    void Make()
    {
        model = std::make_unique<IdleCardPageViewModel>(runner, host, web.Services());
        loader = model->RunnerBadgeLoader();
    }
};

// Of the five rows, 20 has no cards left, 30 is private and 50 is blacklisted, so only 10 and 40
// count: 2 + 3 = 5 cards, worth 2 × 1.25 + 3 × 0.10 = 2.80. The high prices of 20 and 50 would
// show at once in the sum if either were counted.
TEST_F(IdleCardSession, AStoredSessionLoadsTheBadgesAndCountsOnlyWhatCanDrop)
{
    web.stored = StoredSession();
    web.privateGames = {30};
    web.answers = {Answer({Row(10, 2, "1.25"), Row(20, 0, "9"), Row(30, 4, "2"), Row(40, 3, "0.10"), Row(50, 1, "5")})};
    SteamIdleSettings::BlacklistAppList().Add(50, QStringLiteral("Game 50"));
    Make();
    // True right after construction, before the check has even begun, so the page can tell "not
    // checked yet" from "signed out".
    EXPECT_TRUE(model->IsCheckingLogin());
    Await(model->CheckLoginAndLoadAsync());

    EXPECT_TRUE(model->IsLogin());
    // View state 1 is the list of games, 0 the sign-in form.
    EXPECT_EQ(model->ViewState(), 1);
    EXPECT_FALSE(model->IsPageLoading());
    EXPECT_EQ(model->UserName(), u"alice"_qs);
    // The private and the blacklisted game keep their rows; they are missing only from the totals.
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{10, 30, 40, 50})) << "0 cards: no row";
    EXPECT_EQ(model->TotalCardsRemaining(), 5) << "the private and the blacklisted game are left out";
    EXPECT_EQ(model->TotalCardsAvgPrice(), Decimal::Parse("2.80"));
    EXPECT_EQ(model->TotalCardsAvgPriceText(), u"￥2.80"_qs);
    EXPECT_EQ(model->ExcludedPrivateGameCount(), 1);
    EXPECT_EQ(model->ExcludedBlacklistGameCount(), 1);
    EXPECT_EQ(model->PrivateGameExcludeTip(),
              u"Detected 1 private game. It will be excluded from idling automatically."_qs);
}

TEST_F(IdleCardSession, TheIdleOrderFollowsTheSettingAndKeepsEqualRowsInOrder)
{
    web.stored = StoredSession();
    web.answers = {Answer({Row(1, 2, "0.5"), Row(2, 5), Row(3, 2, "3"), Row(4, 5, "0.5"), Row(5, 1)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    // Most value goes by the price of one card, not by price times cards: game 1 (2 cards at 0.5)
    // comes before game 4 (5 cards at 0.5), though the cards of 4 are worth more together. Equal
    // rows fall back to the order in which they were loaded, not to the previous sorting: the
    // third case leaves 4 before 1, and the fourth has 1 before 4 again.
    const struct {
        IdleSequentital order;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {IdleSequentital::Default, {1, 2, 3, 4, 5}},
        {IdleSequentital::LeastCards, {5, 1, 3, 2, 4}},
        {IdleSequentital::Mostcards, {2, 4, 1, 3, 5}},
        {IdleSequentital::Mostvalue, {3, 1, 4, 2, 5}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(static_cast<int>(item.order));
        SteamIdleSettings::IdleSequentital().SetValue(item.order);
        ASSERT_TRUE(model->SteamAppsSort());
        EXPECT_EQ(Ids(model->IdleGameList()), item.ids);
    }
}

// Starts with no stored session and completes the sign-in by hand: the state is filled and the
// success callback awaited, so no sign-in request is needed.
TEST_F(IdleCardSession, WithoutAStoredSessionTheFormShowsAndASignInLoadsTheBadges)
{
    web.answers = {Answer({Row(7, 3)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    EXPECT_FALSE(model->IsLogin());
    EXPECT_EQ(model->ViewState(), 0);
    ASSERT_NE(model->LoginViewModel(), nullptr);
    IdleSteamLoginPageViewModel* first = model->LoginViewModel();
    EXPECT_TRUE(first->Login().RememberLogin());
    EXPECT_TRUE(first->Login().AllowCookieLogin());
    model->ShowLoginForm();
    EXPECT_EQ(model->LoginViewModel(), first) << "a second call keeps the form";
    EXPECT_EQ(web.badgeRequests, 0);

    // The shared sign-in fills the state and then runs its success callback.
    first->Login().State()->SteamId = 76561198000000007;
    first->Login().State()->AccessToken = "access";
    first->Login().State()->Success = true;
    Await(first->Login().LoginSucceeded(first->Login().State()));
    // Both conditions are needed: before the load starts IsLoadingBadges() is false too, and the
    // request is counted before its answer has been worked into the list.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !model->IsLoadingBadges() && web.badgeRequests == 1; }, 10000));
    EXPECT_EQ(web.successes, (std::vector<QString>{u"Log in success"_qs}));
    EXPECT_TRUE(model->IsLogin());
    EXPECT_EQ(model->ViewState(), 1);
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{7}));
}

// An expired token without a renewal removes the stored session and the one held by the session
// service, then shows the form. It is an expected outcome, so nothing is reported and no badges
// are requested.
TEST_F(IdleCardSession, AnUnrenewableTokenForgetsTheSessionAndShowsTheForm)
{
    web.stored = StoredSession();
    web.tokenValid = false;
    web.answers = {Answer({Row(7, 3)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    EXPECT_EQ(web.storedRemoved, 1);
    EXPECT_EQ(web.removed, (std::vector<std::string>{"76561198000000001"}));
    EXPECT_EQ(model->ViewState(), 0);
    EXPECT_FALSE(model->IsLogin());
    EXPECT_EQ(web.badgeRequests, 0);
    EXPECT_TRUE(web.reports.empty());
}

// Only the access token is replaced; the refresh token is saved again unchanged. The badges then
// load in the same call, without a new sign-in.
TEST_F(IdleCardSession, ARenewedTokenIsSavedWhenRememberedAndTheLoadGoesOn)
{
    web.stored = StoredSession();
    web.tokenValid = false;
    web.renewed = "fresh";
    web.answers = {Answer({Row(7, 3)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    ASSERT_EQ(web.saved.size(), 1U);
    EXPECT_EQ(web.saved[0]->AccessToken, "fresh");
    EXPECT_EQ(web.saved[0]->RefreshToken, "refresh");
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{7}));
}

// Status 403 stands for the family view: the page asks for the PIN, unlocks with it and requests
// the badges again, which here yields the second answer.
TEST_F(IdleCardSession, TheFamilyViewPinUnlocksAndRetriesAndAnEmptyOneGivesUp)
{
    web.stored = StoredSession();
    web.answers = {Answer({}, 403), Answer({Row(7, 3)})};
    web.pins = {QStringLiteral("1234")};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    EXPECT_EQ(web.unlocked, (std::vector<std::string>{"76561198000000001:1234"}));
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{7}));

    web.answers = {Answer({}, 403)};
    web.badgeRequests = 0;
    // An empty PIN rather than a missing one. No unlock is tried with it, so the record still
    // holds only the one from before.
    web.pins = {QString()};
    EXPECT_FALSE(Await(model->LoadBadges()));
    EXPECT_EQ(web.unlocked.size(), 1U);
    EXPECT_TRUE(web.reports.empty()) << "an empty PIN is no failure";
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{7})) << "the last list stays";
}

TEST_F(IdleCardSession, WithoutAPinDialogThePageAsksInline)
{
    web.stored = StoredSession();
    web.answers = {Answer({}, 403), Answer({Row(7, 3)})};
    IdleCardServices services = web.Services();
    // Without this function the view model shows the question through PinPrompt() and waits for
    // answerPin().
    services.AskParentalPin = nullptr;
    model = std::make_unique<IdleCardPageViewModel>(runner, host, std::move(services));
    bool loaded = false;
    // Awaiting the load here would block the test, since it finishes only after answerPin() is
    // called further down on the same thread. The coroutine is started and left to run instead.
    // The model and the flag are passed as parameters because the lambda is a temporary: its
    // captures would be gone when the coroutine resumes, while parameters are kept in the
    // coroutine itself.
    [](IdleCardPageViewModel* m, bool& done) -> QCoro::Task<> {
        co_await m->CheckLoginAndLoadAsync();
        done = true;
    }(model.get(), loaded);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !model->PinPrompt().isEmpty(); }, 10000));
    EXPECT_TRUE(model->PinPrompt().startsWith(u"Your account may have activated family monitoring."_qs));
    model->answerPin(QStringLiteral("4321"));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return loaded; }, 10000));
    EXPECT_TRUE(model->PinPrompt().isEmpty());
    EXPECT_EQ(web.unlocked, (std::vector<std::string>{"76561198000000001:4321"}));
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{7}));
}

// A failed badge read is told under a title a person reads, and the page keeps saying that the
// badges were not read (the cards left and their value unknown) until a read succeeds.
TEST_F(IdleCardSession, AFailedBadgeLoadIsReportedWithItsStatus)
{
    web.stored = StoredSession();
    web.answers = {Answer({}, 500)};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    EXPECT_EQ(web.reports,
              (std::vector<std::string>{"LoadBadges: Failed to obtain badge information status code: 500"}));
    EXPECT_EQ(web.titles, QStringList{u"The badges could not be read"_qs});
    EXPECT_FALSE(model->IsPageLoading());
    EXPECT_TRUE(model->BadgesFailure().contains(u"status code: 500"_qs)) << model->BadgesFailure().toStdString();

    // The single good answer replaces the failing one; the next successful load is what clears the
    // failure text.
    web.answers = {Answer({Row(7, 3)})};
    EXPECT_TRUE(Await(model->LoadBadges()));
    EXPECT_TRUE(model->BadgesFailure().isEmpty());
}

// The session belongs to the account ending in 01, the Steam client to the one ending in 99. The
// check reports the difference once, yet still succeeds; a start of the run is where such a
// difference is refused.
TEST_F(IdleCardSession, AnotherSteamClientAccountIsToldButTheSessionStays)
{
    web.stored = StoredSession();
    web.clientUser = 76561198000000099;
    web.answers = {Answer({Row(7, 3)})};
    Make();
    EXPECT_TRUE(Await(model->CheckLoginAsync()));
    ASSERT_EQ(web.errors.size(), 1U);
    EXPECT_NE(web.errors[0].find("inconsistent with the current Steam client account"), std::string::npos);
    EXPECT_TRUE(model->IsLogin());
}

// Game 8 is private, so under the rule of one game at a time 7 is the only one that can run.
// Signing out has to end that run as well as empty the page, or the host would go on idling for an
// account that is no longer signed in.
TEST_F(IdleCardSession, SigningOutWhileIdlingStopsTheGamesFirstAndClearsEverything)
{
    web.stored = StoredSession();
    web.privateGames = {8};
    web.answers = {Answer({Row(7, 3, "1"), Row(8, 2)})};
    SteamIdleSettings::IdleRule().SetValue(IdleRule::OnlyOneGame);
    Make();
    Await(model->CheckLoginAndLoadAsync());
    const bool started = Await(runner.StartAsync());
    ASSERT_TRUE(started);
    // The runner loads through the same view model, which must not cut the page's list down to the
    // games that can run.
    EXPECT_EQ(model->IdleGameList().size(), 2U) << "the runner's load leaves the page its list";
    EXPECT_EQ(host.running, (std::set<std::uint32_t>{7}));

    Await(model->LoginOrLogoutAsync());
    EXPECT_TRUE(host.running.empty());
    EXPECT_FALSE(runner.RunState());
    EXPECT_EQ(web.storedRemoved, 1);
    EXPECT_EQ(web.removed, (std::vector<std::string>{"76561198000000001"}));
    EXPECT_EQ(model->ViewState(), 0);
    EXPECT_TRUE(model->IdleGameList().empty());
    EXPECT_EQ(model->TotalCardsRemaining(), 0);
    EXPECT_EQ(model->ExcludedPrivateGameCount(), 0);
    EXPECT_TRUE(model->PrivateGameExcludeTip().isEmpty());
    EXPECT_FALSE(model->UserIdleInfo().has_value());

    // After the sign-out the same call must neither load badges nor remove the session a second
    // time.
    const int requests = web.badgeRequests;
    Await(model->LoginOrLogoutAsync());
    EXPECT_EQ(web.badgeRequests, requests) << "the button does nothing while the form is shown";
    EXPECT_EQ(web.storedRemoved, 1);
}

// The name is stored along with the id, so the list of left-out games can be read without loading
// the badges.
TEST_F(IdleCardSession, TogglingTheBlacklistReordersAndSaves)
{
    web.stored = StoredSession();
    web.answers = {Answer({Row(7, 3), Row(9, 1)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    model->ToggleBlacklistIdleGame(9);
    EXPECT_TRUE(SteamIdleSettings::IsBlacklistedApp(9));
    EXPECT_EQ(SteamIdleSettings::BlacklistAppList().Get(9).value_or(QString()), u"Game 9"_qs);
    EXPECT_EQ(model->ExcludedBlacklistGameCount(), 1);
    model->ToggleBlacklistIdleGame(9);
    EXPECT_FALSE(SteamIdleSettings::IsBlacklistedApp(9));
    EXPECT_EQ(model->ExcludedBlacklistGameCount(), 0);
}

// In the default order 7 comes first and runs. Sorting by fewest cards gives 8 (1 card), 7 (3) and
// 9 (5), so the run has to move from 7 to 8 just because the setting changed.
TEST_F(IdleCardSession, RuleAndOrderChangesApplyToARunningRun)
{
    web.stored = StoredSession();
    web.answers = {Answer({Row(7, 3), Row(8, 1), Row(9, 5)})};
    SteamIdleSettings::IdleRule().SetValue(IdleRule::OnlyOneGame);
    Make();
    Await(model->CheckLoginAndLoadAsync());
    model->startOrStop();
    // startOrStop() does not hand back a task, so the start is recognised by its effect.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return runner.RunState(); }, 10000));
    EXPECT_EQ(host.running, (std::set<std::uint32_t>{7}));
    // Taken after the start, so whatever the start itself loaded is not counted against the
    // setting changes.
    const int requests = web.badgeRequests;

    SteamIdleSettings::IdleSequentital().SetValue(IdleSequentital::LeastCards);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return host.running == std::set<std::uint32_t>{8}; }, 10000));
    EXPECT_EQ(Ids(model->IdleGameList()), (std::vector<std::uint32_t>{8, 7, 9}));

    SteamIdleSettings::IdleRule().SetValue(IdleRule::FastMode);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !web.infos.empty(); }, 10000));
    EXPECT_TRUE(web.infos[0].startsWith(u"The fast card drop mode will frequently switch"_qs));
    EXPECT_TRUE(runner.RunState());
    EXPECT_EQ(web.badgeRequests, requests) << "a restart decides again without loading";
}

// The session and the badges load without a running client; only the start is refused, with a
// warning and nothing started.
TEST_F(IdleCardSession, IdlingNeedsARunningSteamClient)
{
    web.stored = StoredSession();
    web.steamRunning = false;
    web.answers = {Answer({Row(7, 3)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    model->startOrStop();
    EXPECT_EQ(web.warnings, (std::vector<QString>{u"Steam not launching"_qs}));
    EXPECT_FALSE(runner.RunState());
    EXPECT_TRUE(host.running.empty());
}

// The client's account first matches the session, so the run starts and one event is recorded.
// Stopping adds none, and neither does the later start that is refused.
TEST_F(IdleCardSession, AStartIsCountedOnceAndRefusedForAnotherSteamClientAccount)
{
    web.stored = StoredSession();
    web.clientUser = 76561198000000001;
    web.answers = {Answer({Row(7, 3)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    model->startOrStop();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return runner.RunState(); }, 10000));
    model->startOrStop(); // the stop is not a run
    EXPECT_FALSE(runner.RunState());
    EXPECT_EQ(web.events, (std::vector<std::string>{"IdleCardRun"}));

    web.clientUser = 76561198000000099;
    // Cleared so that the count below covers only the refused start.
    web.warnings.clear();
    model->startOrStop();
    ASSERT_EQ(web.warnings.size(), 1U);
    EXPECT_TRUE(web.warnings[0].contains(u"inconsistent with the current Steam client account"_qs));
    EXPECT_FALSE(runner.RunState());
    EXPECT_TRUE(host.running.empty());
    EXPECT_EQ(web.events.size(), 1U);
}

// Game 8 is excluded as private and 9 through the blacklist; either way the request ends in a
// warning and no run begins. Game 7 then starts from the rows already on the page, so the one
// badge request is that of the first load.
TEST_F(IdleCardSession, RunThisGameFirstRefusesExcludedGames)
{
    web.stored = StoredSession();
    web.privateGames = {8};
    web.answers = {Answer({Row(7, 3), Row(8, 2), Row(9, 1)})};
    Make();
    Await(model->CheckLoginAndLoadAsync());
    model->ToggleBlacklistIdleGame(9);
    model->priorityRun(8);
    model->priorityRun(9);
    ASSERT_EQ(web.warnings.size(), 2U);
    EXPECT_TRUE(web.warnings[0].startsWith(u"This game is excluded from idling."_qs));
    EXPECT_TRUE(host.running.empty());
    EXPECT_FALSE(runner.RunState());

    model->priorityRun(7);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return runner.RunState(); }, 10000));
    EXPECT_EQ(host.running, (std::set<std::uint32_t>{7}));
    EXPECT_EQ(web.badgeRequests, 1) << "the page's rows, no new load";
}

// An empty kind opens the store page and the other three each their own address. App id 0 opens
// nothing, which is why five calls leave four addresses.
TEST_F(IdleCardSession, AGamesLinksOpenItsPages)
{
    std::vector<QString> opened;
    IdleCardServices services = web.Services();
    services.OpenUrl = [&](const QString& url) { opened.push_back(url); };
    model = std::make_unique<IdleCardPageViewModel>(runner, host, services);
    for (const char* kind : {"", "steamdb", "steamcardexchange", "steam"}) {
        model->openLink(620, QString::fromLatin1(kind));
    }
    model->openLink(0, QString());
    EXPECT_EQ(opened,
              (std::vector<QString>{u"https://store.steampowered.com/app/620"_qs, u"https://steamdb.info/app/620"_qs,
                                    u"https://www.steamcardexchange.net/index.php?gamepage-appid-620"_qs,
                                    u"steam://nav/games/details/620"_qs}));
}

TEST_F(IdleCardSession, ThePageSettingsStayWithinWhatThePageOffers)
{
    Make();
    // Each row names a setter, its getter, the value given and the value read back, so one loop
    // covers all the settings. Too small a value is raised (1 becomes 2 idle games at once, a
    // switch time of 0 becomes 5000), too large a one is lowered (40 becomes 32), and one within
    // range, such as 15, stays as it is.
    const struct {
        void (IdleCardPageViewModel::*set)(int);
        int (IdleCardPageViewModel::*get)() const;
        int given, stored;
    } cases[] = {
        {&IdleCardPageViewModel::SetMaxIdleCount, &IdleCardPageViewModel::MaxIdleCount, 1, 2},
        {&IdleCardPageViewModel::SetMaxIdleCount, &IdleCardPageViewModel::MaxIdleCount, 40, 32},
        {&IdleCardPageViewModel::SetSwitchTime, &IdleCardPageViewModel::SwitchTime, 0, 5000},
        {&IdleCardPageViewModel::SetMinRunTime, &IdleCardPageViewModel::MinRunTime, 1, 2},
        {&IdleCardPageViewModel::SetRefreshBadgesTime, &IdleCardPageViewModel::RefreshBadgesTime, 0, 1},
        {&IdleCardPageViewModel::SetRefreshBadgesTime, &IdleCardPageViewModel::RefreshBadgesTime, 15, 15},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.given);
        ((*model).*item.set)(item.given);
        EXPECT_EQ(((*model).*item.get)(), item.stored);
    }
    // The index is the position in the page's list of orders: 3 is the fourth and last order used
    // in these tests.
    model->SetIdleOrderIndex(3);
    EXPECT_EQ(SteamIdleSettings::IdleSequentital().ActualValue(), IdleSequentital::Mostvalue);
    model->SetIdleRuleIndex(7);
    EXPECT_EQ(SteamIdleSettings::IdleRule().ActualValue(), IdleRule::FastMode) << "no rule 7";
}

} // namespace
