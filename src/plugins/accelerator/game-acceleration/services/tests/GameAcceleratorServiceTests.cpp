// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/testing/GameServiceTestSupport.h"

#include <QPromise>
#include <QThread>

namespace GameServiceTest {
namespace {

// The members of a JSON object without the outer braces, which Script adds. Game 7 has information
// and pictures, Asia with two servers and Europe with none; game 9 is only in the lists. Tests
// lean on these ids and on the 35 ms and 1.5 loss sample, so a change here reaches far.
const std::string Catalog = R"(
    "all_games": {"data": {"gamelist": [{"game_id": 7, "game_name": "原神", "game_icon_url": "http://icon/7"},
                                         {"game_id": 9, "game_name": "Apex Legends"}]}},
    "hot_games": {"data": {"gamelist": [{"game_id": 9, "game_name": "Apex Legends"}]}},
    "gameinfo": {"7": {"gameinfo": {"game_id": 7, "show_start": true, "game_area": [
                    {"area_id": 1, "area_name": "Asia", "game_server": [{"server_id": 11, "server_name": "Tokyo"},
                                                                        {"server_id": 12, "server_name": "Seoul"}]},
                    {"area_id": 2, "area_name": "Europe", "game_server": []}]}}},
    "picinfo": {"7": {"icon": {"crc": "a", "url": "http://pic/7/icon"}, "small": {"url": "http://pic/7/small"}}},
    "speed": [{"ping": 35, "loss": 1.5}])";

std::string Script(const std::string& extra)
{
    // The extra members go last, and a comma is written only when there are some, because "{...,
    // }" is not valid JSON. A test that passes its own "speed" repeats a key of Catalog and needs
    // the later one to win.
    return "{" + Catalog + (extra.empty() ? "" : ", " + extra) + "}";
}

Tessaly::Models::XunYouGame Game7()
{
    // Filled by position, so the order of the record's fields matters. Id, name and icon repeat
    // the catalogue's entry for game 7.
    return {7, "原神", "http://icon/7", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// The names of the areas the picker shows.
QStringList AreaNames(const GameInfoPageViewModel& picker)
{
    QStringList names;
    for (const auto& area : picker.Areas()) {
        // An area without a name would give an empty string rather than be skipped, so the list
        // keeps one entry per area, in the picker's order.
        names.append(area.toMap().value(QStringLiteral("name")).toString());
    }
    return names;
}

// Puts game 7 in the user's list with its region already chosen, so that GameAccelerator goes
// straight to the start instead of waiting for the picker. The service keeps the entry; the
// pointer is no longer valid once the game is deleted.
XunYouGameViewModel* ChosenGame(GameAcceleratorService& service)
{
    auto* entry = service.AddOrGetMyGame(Game7(), nullptr, false);
    // Ids and names must match the catalogue, since tests look for them in the recorded calls. The
    // area carries no server list of its own here.
    entry->SetSelectedArea(XunYouGameViewModel::Area{1, "Asia", nullptr});
    entry->SetSelectedServer(XunYouGameViewModel::Server{11, "Tokyo"});
    return entry;
}

using Fixture = GameServiceTest::Fixture;

TEST_F(Fixture, AccelerationRunsFromStartThroughEstablishedToStopped)
{
    auto& service = Start(Script(R"("installed": true, "running": false, "speed_after_stop": true)"));
    auto* entry = ChosenGame(service);
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return entry->BestIconUrl() == QStringLiteral("http://pic/7/icon"); }))
        << "pictures are loaded for a new game";

    LumoraTest::Await(service.GameAccelerator(entry));
    const std::string calls = fake_.Calls();
    // The fake writes a text argument as the text, a slash and its length: "open-1" is 6
    // characters long, "channelword" 11. The plain 7 1 11 are the game, the area and the server.
    EXPECT_NE(calls.find("start_ex2 123456789 open-1/6 456 channelword/11 Player/6 0 7 1 11 "), std::string::npos)
        << "the client was not running: it is started signed in as the user\n"
        << calls;
    // Checked apart from the first part, so whatever is recorded between the ids and the names is
    // left open.
    EXPECT_NE(calls.find(" Asia/4 Tokyo/5"), std::string::npos) << calls;
    EXPECT_TRUE(Toasted(QStringLiteral("Starting acceleration...")));

    Settle(); // 401 then 402 from the library's thread, then the speed sample
    ASSERT_EQ(service.CurrentAcceleratorGame(), entry);
    EXPECT_TRUE(entry->IsAccelerated());
    EXPECT_FALSE(entry->IsAccelerating());
    ASSERT_TRUE(entry->AccelerationStartedAt());
    // The test's clock stands still until now_ is assigned, so the start moment can be compared
    // exactly, to the tick.
    EXPECT_EQ(entry->AccelerationStartedAt()->UtcTicks(), now_.UtcTicks());
    // One moment serves as the start of the run and as the time of the last acceleration, which
    // decides the order of the game list.
    EXPECT_EQ(entry->LastAccelerateTime(), entry->AccelerationStartedAt());
    EXPECT_EQ(entry->StatusBadgeText(), QStringLiteral("Accelerated · 35 ms"));
    EXPECT_EQ(entry->PingLossDisplayText(), QStringLiteral("1.5%"));
    EXPECT_TRUE(entry->ShowStart());
    EXPECT_TRUE(Toasted(QStringLiteral("Acceleration started successfully")));
    EXPECT_TRUE(events_.contains(QStringLiteral("GameAccelerator")));
    EXPECT_TRUE(events_.contains(QStringLiteral("AcceleratorGameSuccess")));
    EXPECT_NE(fake_.Calls().find("show 1"), std::string::npos) << "the window setting is on";
    EXPECT_TRUE(service.IsDurationTimerActive());
    // The time is saved with its UTC offset, not converted to UTC.
    EXPECT_TRUE(SettingsFile().contains("\"LastAccelerateTime\": \"2026-12-28T08:00:00+01:00\""))
        << SettingsFile().constData();

    // 3725 s is 1 h 2 min 5 s, and a second has 10,000,000 ticks. The LL suffix matters: the
    // product, 37,250,000,000, does not fit in 32 bits. The 60 is the offset in minutes, the
    // +01:00 seen above.
    now_ = Veyra::Common::DateTimeOffset::FromUtcTicks(now_.UtcTicks() + 3725LL * 10'000'000, 60);
    // Called directly, so the test need not wait for the duration timer to fire.
    service.UpdateAccelerationDuration();
    EXPECT_EQ(service.AccelerationDurationText(), QStringLiteral("01:02:05"));

    // Pressing the command on an accelerated game stops it; the partner then reports 403, 400 and
    // a last speed sample, which belongs to no run any more.
    LumoraTest::Await(service.GameAccelerator(entry));
    EXPECT_TRUE(Toasted(QStringLiteral("Stopping acceleration...")));
    // The command returns while the stop is still under way; the partner's reports, let through by
    // Settle, are what clear this flag and the current game.
    EXPECT_TRUE(entry->IsStopAccelerating());
    Settle();
    EXPECT_EQ(service.CurrentAcceleratorGame(), nullptr);
    EXPECT_FALSE(entry->IsActive());
    EXPECT_FALSE(entry->IsStopAccelerating());
    // The run had 35 ms, so 0 shows both that the stop cleared the value and that the late sample
    // did not bring it back.
    EXPECT_EQ(entry->PingValue(), 0) << "the speed sample after the stop was applied";
    EXPECT_EQ(service.AccelerationDurationText(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(service.IsDurationTimerActive());
}

TEST_F(Fixture, ARunningClientIsAskedToAccelerateAndItsRefusalLeavesTheGameIdle)
{
    auto& service = Start(Script(R"("installed": true, "running": true, "start_accel_result": -1)"));
    auto* entry = ChosenGame(service);
    LumoraTest::Await(service.GameAccelerator(entry));
    // With a running client each name directly follows its id: area 1 with Asia, server 11 with
    // Tokyo. This differs from the call that starts the client, where the ids stand together.
    EXPECT_NE(fake_.Calls().find("start_accel 123456789 7 1 Asia/4 11 Tokyo/5"), std::string::npos) << fake_.Calls();
    EXPECT_EQ(fake_.Calls().find("start_ex2"), std::string::npos);
    EXPECT_TRUE(Toasted(QStringLiteral("Failed to start acceleration"))) << "300: not sent";
    EXPECT_FALSE(entry->IsActive());
    EXPECT_EQ(service.CurrentAcceleratorGame(), nullptr);
    // A refused start has to clear the starting game as well as the current one.
    EXPECT_EQ(service.StartingGame(), nullptr);
}

TEST_F(Fixture, SpeedResultsCountOnlyForTheRunTheyWereMeasuredIn)
{
    // The empty list replaces the catalogue's sample, so the delay stays 0 until the test applies
    // a result itself.
    auto& service = Start(Script(R"("installed": true, "running": true, "speed": [])"));
    auto* entry = ChosenGame(service);
    LumoraTest::Await(service.GameAccelerator(entry));
    Settle();
    ASSERT_TRUE(entry->IsAccelerated());
    // Copied by value on purpose: a reference would follow the entry and show the second run's
    // start after the restart.
    const auto firstRun = entry->AccelerationStartedAt();

    LumoraTest::Await(service.GameAccelerator(entry)); // stop
    Settle();
    // A run is told apart by its start moment. Without moving the clock both runs would begin at
    // the same moment, and the late result below would count for the second one.
    now_ = Veyra::Common::DateTimeOffset::FromUtcTicks(now_.UtcTicks() + 60LL * 10'000'000, 60);
    LumoraTest::Await(service.GameAccelerator(entry)); // again
    Settle();
    ASSERT_TRUE(entry->IsAccelerated());

    service.ApplySpeedResult(entry, firstRun, 80, 3);
    EXPECT_EQ(entry->PingValue(), 0) << "a late result of the first run";
    service.ApplySpeedResult(entry, entry->AccelerationStartedAt(), 42, 0.25f);
    EXPECT_EQ(entry->PingValue(), 42);
    // 0.25 is exact in binary and lies halfway between 0.2 and 0.3, so this pins rounding half up.
    // Formatting that rounds halves to even would give 0.2%.
    EXPECT_EQ(entry->PingLossDisplayText(), QStringLiteral("0.3%"));
}

TEST_F(Fixture, TheMembershipEndFollowsTheWebServicesAnswer)
{
    using Veyra::Zentrix::WebService::XunYouVipEndTimeResponse;
    int asked = 0;
    std::optional<ApiRsp<XunYouVipEndTimeResponse>> answer;
    // The captures live in the lambda object, not in the coroutine's frame, so vipEndTime_ must
    // keep holding it while a request runs. The answer is read at the time of the call; assigning
    // a new one between refreshes is enough to change the reply.
    vipEndTime_ = [&]() -> QCoro::Task<std::optional<ApiRsp<XunYouVipEndTimeResponse>>> {
        ++asked;
        std::optional<ApiRsp<XunYouVipEndTimeResponse>> copy = answer;
        co_return copy;
    };
    // The answer has two codes: the envelope's, fixed at 200 here, and the partner's inside the
    // content, which is the parameter. This lets a request succeed while the partner reports a
    // failure.
    const auto withEnd = [&](std::int64_t seconds, int code = 0) {
        ApiRsp<XunYouVipEndTimeResponse> envelope;
        envelope.Code = static_cast<Veyra::Zentrix::WebService::ApiRspCode>(200);
        XunYouVipEndTimeResponse content;
        content.Code = static_cast<Veyra::Zentrix::WebService::XunYouBaseResponseCode>(code);
        content.Message = "nope";
        content.Data.emplace();
        content.Data->ExpireTime = seconds;
        envelope.Content = content;
        return envelope;
    };
    const QString freeTrial = QStringLiteral("Free trial for new users");

    // Signed out: nothing is asked.
    GameAcceleratorService& out = Start(Script(""), false);
    LumoraTest::Await(out.RefreshVipEndTimeAsync());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(out.VipEndTimeString(), freeTrial);

    GameAcceleratorService& service = Start(Script(""));
    const std::int64_t now = now_.ToUnixTimeSeconds();
    // 40 days of 86400 seconds, counted from the test's clock, so the membership is still running
    // whatever the real date is.
    answer = withEnd(now + 40 * 86400);
    LumoraTest::Await(service.RefreshVipEndTimeAsync());
    EXPECT_TRUE(service.IsVipActive());
    ASSERT_TRUE(service.VipEndTime());
    EXPECT_EQ(service.VipEndTime()->ToUnixTimeSeconds(), now + 40 * 86400);
    // The expected date is formatted from the service's own value, so the check does not depend on
    // the offset that value carries.
    EXPECT_EQ(service.VipEndTimeString(), QStringLiteral("Game acceleration membership expires on ") +
                                              QString::fromStdString(service.VipEndTime()->ToString("yyyy-MM-dd")));

    // A partner failure code changes nothing but the running state; an ended membership keeps
    // its date and shows the free trial.
    answer = withEnd(now - 10, -1);
    LumoraTest::Await(service.RefreshVipEndTimeAsync());
    EXPECT_FALSE(service.IsVipActive());
    // The refused answer carried an end of now - 10; the earlier date still standing shows that
    // its data was not taken over.
    EXPECT_EQ(service.VipEndTime()->ToUnixTimeSeconds(), now + 40 * 86400);
    answer = withEnd(now - 10);
    LumoraTest::Await(service.RefreshVipEndTimeAsync());
    EXPECT_FALSE(service.IsVipActive());
    EXPECT_EQ(service.VipEndTime()->ToUnixTimeSeconds(), now - 10);
    EXPECT_EQ(service.VipEndTimeString(), freeTrial);

    // A failed request says so.
    answer = ApiRsp<XunYouVipEndTimeResponse>{};
    // The content stays empty, so the service has to judge by the envelope's code before it looks
    // for an end time.
    answer->Code = static_cast<Veyra::Zentrix::WebService::ApiRspCode>(500);
    LumoraTest::Await(service.RefreshVipEndTimeAsync());
    EXPECT_TRUE(Toasted(QStringLiteral("Failed to get membership expiration time")));
    // The four refreshes made while signed in. The signed-out one is not among them, and starting
    // the service asks nothing by itself.
    EXPECT_EQ(asked, 4);
}

TEST_F(Fixture, SignedOutUserIsSentToSignInAndTheGameStaysIdle)
{
    auto& service = Start(Script(R"("installed": true)"), false);
    auto* entry = ChosenGame(service);
    LumoraTest::Await(service.GameAccelerator(entry));
    EXPECT_EQ(signInShown_, 1);
    EXPECT_TRUE(Toasted(QStringLiteral("Sign in to use game acceleration!")));
    EXPECT_FALSE(entry->IsActive());
    // The common prefix covers both ways of starting, start_ex2 and start_accel.
    EXPECT_EQ(fake_.Calls().find("start_"), std::string::npos);
}

TEST_F(Fixture, MissingRegionOpensThePickerWhoseChoiceIsSavedAndUsed)
{
    auto& service = Start(Script(R"("installed": true, "running": true)"));
    auto* entry = service.AddOrGetMyGame(Game7(), nullptr, false);
    bool done = false;
    // Not awaited, because the call ends only after the picker is answered further down. Service,
    // entry and flag are passed as parameters, not captured: the lambda is a temporary that is
    // gone after this statement, while the parameters live on in the coroutine's frame.
    [](GameAcceleratorService& s, XunYouGameViewModel* e, bool& finished) -> QCoro::Task<> {
        co_await s.GameAccelerator(e);
        finished = true;
    }(service, entry, done);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }));
    auto* picker = qobject_cast<GameInfoPageViewModel*>(service.RegionPicker());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->AllowSaveOnly());
    EXPECT_EQ(AreaNames(*picker), (QStringList{QStringLiteral("Asia"), QStringLiteral("Europe")}));
    EXPECT_EQ(picker->Areas()[0].toMap().value(QStringLiteral("servers")).toStringList().size(), 2);
    EXPECT_EQ(picker->Areas()[1].toMap().value(QStringLiteral("servers")).toStringList().size(), 0);
    EXPECT_EQ(picker->SelectedText(), QStringLiteral("Selected: Asia · Tokyo")) << "the first area, its first server";
    picker->SelectAreaAt(1);
    EXPECT_FALSE(picker->ShowServersPane()) << "Europe has no servers";
    // An area without servers can be confirmed by itself; a server is needed only where the area
    // offers some.
    EXPECT_TRUE(picker->CanConfirm());
    picker->SelectAreaAt(0);
    EXPECT_TRUE(picker->CanConfirm()) << "Asia's first server is chosen with it";
    EXPECT_TRUE(picker->ShowServersPane());
    EXPECT_EQ(picker->ServersHeaderText(), QStringLiteral("Asia · Nodes (2)"));
    picker->SetSearchText(QStringLiteral("seo"));
    // The search ignores case and also matches server names: "seo" finds Seoul and hides Tokyo,
    // which takes the header's count from 2 to 1.
    EXPECT_EQ(picker->ServerNames(), QStringList{QStringLiteral("Seoul")});
    EXPECT_EQ(picker->ServersHeaderText(), QStringLiteral("Asia · Nodes (1)")) << "the servers shown";
    picker->SetSearchText(QStringLiteral("osaka"));
    EXPECT_FALSE(picker->HasFilteredAreas());
    // The choice made before the search does not count while nothing matches, so confirming is
    // blocked until the search is changed or cleared.
    EXPECT_FALSE(picker->CanConfirm());
    picker->complete(2);
    EXPECT_EQ(service.RegionPicker(), picker) << "nothing to save: the picker stays";
    picker->clearSearch();
    EXPECT_FALSE(picker->HasSearchText());
    picker->SetSearchText(QStringLiteral("seo"));
    // The index refers to the filtered list: 0 is Seoul here, but would be Tokyo without the
    // search text.
    picker->SelectServerAt(0);
    EXPECT_TRUE(picker->CanConfirm());
    picker->complete(2);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
    EXPECT_EQ(entry->AreaDisplayText(), QStringLiteral("Asia · Seoul"));
    // Server 12 shows that the waiting start went on with the picker's choice and not with the
    // preselected 11.
    EXPECT_NE(fake_.Calls().find("start_accel 123456789 7 1 Asia/4 12 Seoul/5"), std::string::npos) << fake_.Calls();
    EXPECT_TRUE(SettingsFile().contains("\"server_name\": \"Seoul\""));
}

TEST_F(Fixture, InstallationShowsProgressAndEndsOnEveryOutcome)
{
    // The install call's result and the codes reported later both decide the outcome. 3 fails
    // without any progress; 101 followed by 150 fails during the progress; 101 followed by 0, 50,
    // 100, 101 succeeds. toast is null for the success and is not read there.
    struct Case {
        const char* script;
        bool success;
        const char* toast;
    };
    for (const Case& c : {
             Case{R"("install": {"result": 101, "progress": [0, 50, 100, 101]})", true, nullptr},
             Case{R"("install": {"result": 3})", false, "Installation ended with code 3"},
             Case{R"("install": {"result": 101, "progress": [20, 150], "installs": false})", false,
                  "Installation ended with code 150"},
         }) {
        SCOPED_TRACE(c.script);
        // The fixture is shared by the loop's cases. Without clearing, the first case's success
        // event would still be found in the next two, which expect none.
        toast_->shown.clear();
        events_.clear();
        auto& service = Start(Script(std::string(R"("installed": false, )") + c.script));
        QStringList texts;
        // The dialog exists only while the installation runs, so its texts have to be collected on
        // the way. The signal also comes when there is no dialog, hence the null test. Repeated
        // connections would only repeat texts, which the checks by contains do not mind.
        QObject::connect(&service, &GameAcceleratorService::dialogsChanged, [&] {
            if (auto* dialog = qobject_cast<InstallDialogViewModel*>(service.InstallDialog()))
                QObject::connect(dialog, &InstallDialogViewModel::changed,
                                 [&texts, dialog] { texts.append(dialog->Content()); });
        });
        bool done = false;
        [](GameAcceleratorService& s, bool& finished) -> QCoro::Task<> {
            co_await s.InstallAccelerator();
            finished = true;
        }(service, done);
        ASSERT_TRUE(LumoraTest::WaitUntil([&] {
            // Settling inside the condition keeps passing on the partner's reports until the last
            // one lets the coroutine finish.
            Settle();
            return done;
        }));
        EXPECT_EQ(service.InstallDialog(), nullptr);
        EXPECT_TRUE(events_.contains(QStringLiteral("DownloadInstallAccelerator")));
        EXPECT_EQ(events_.contains(QStringLiteral("DownloadInstallSuccess")), c.success);
        if (c.success) {
            EXPECT_TRUE(texts.contains(QStringLiteral("Downloading 50%")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Download complete, installing...")));
            EXPECT_NE(fake_.Calls().find("install_ex 123456789 0 /cache/6 "), std::string::npos) << fake_.Calls();
        } else {
            EXPECT_TRUE(Toasted(QString::fromUtf8(c.toast)));
        }
    }
}

TEST_F(Fixture, ADialogWhosePartnerStopsReportingIsEndedByItsCloseButton)
{
    // The reports end at 20 without a closing code, so nothing from the partner can finish the
    // installation.
    auto& service = Start(Script(R"("installed": false, "install": {"result": 101, "progress": [20]})"));
    bool done = false;
    [](GameAcceleratorService& s, bool& finished) -> QCoro::Task<> {
        co_await s.InstallAccelerator();
        finished = true;
    }(service, done);
    Settle();
    auto* dialog = qobject_cast<InstallDialogViewModel*>(service.InstallDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Progress(), 20);
    EXPECT_FALSE(done);
    // Closing resumes the waiting InstallAccelerator, which may let go of the dialog; the pointer
    // is not used after this.
    dialog->close();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
}

TEST_F(Fixture, InstalledClientOnlySaysSoAndUninstallChecksFirst)
{
    auto& service = Start(Script(R"("installed": true)"));
    LumoraTest::Await(service.InstallAccelerator());
    EXPECT_TRUE(Toasted(QStringLiteral("Zentra Accelerator is installed")));
    EXPECT_FALSE(events_.contains(QStringLiteral("DownloadInstallAccelerator")));
    LumoraTest::Await(service.UninstallAccelerator());
    EXPECT_TRUE(Toasted(QStringLiteral("Uninstalled successfully")));
    // The first uninstall changed the fake's state, so this one finds no client and must stop
    // before the partner's call.
    LumoraTest::Await(service.UninstallAccelerator());
    EXPECT_TRUE(Toasted(QStringLiteral("Not installed; no need to uninstall")));
    // First and last position being equal means the name was not recorded twice.
    EXPECT_EQ(fake_.Calls().find("uninstall"), fake_.Calls().rfind("uninstall")) << "the second did not call it";
}

TEST_F(Fixture, StateReportsFollowTheStateTable)
{
    auto& service = Start(Script(R"("installed": true, "running": true, "speed": [])"));
    auto* entry = ChosenGame(service);
    LumoraTest::Await(service.GameAccelerator(entry));
    Settle();
    ASSERT_TRUE(entry->IsAccelerated());

    toast_->shown.clear();
    // The fields are the state code, the game, the area and the server. 402 reports game 7 as
    // accelerated, which it already is.
    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{402, 7, 1, 11, {}});
    EXPECT_TRUE(toast_->shown.empty()) << "already accelerated: no second toast";

    // 403 ends a run only for the game it names: 9 is not the current game 7.
    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{403, 9, 0, 0, {}});
    EXPECT_EQ(service.CurrentAcceleratorGame(), entry) << "a stop of another game";

    // Remembers where the record ends now, so the search below finds a state query made after the
    // report and not an earlier one.
    const std::size_t before = fake_.Calls().size();
    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{402, 4242, 0, 0, {}});
    // The refresh reloads the catalogue on the thread pool before it asks for the state.
    EXPECT_TRUE(LumoraTest::WaitUntil([&] {
        Settle();
        return fake_.Calls().find("accel_state_ex", before) != std::string::npos;
    })) << "an unknown game: full refresh";
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return !service.IsLoadingCatalog(); }));
    Settle();
    // The reloaded catalogue must lead back to the same entry object, not to a new one for the
    // same game.
    EXPECT_EQ(service.CurrentAcceleratorGame(), entry);

    // This report names no game and still ends the current run, unlike the 403 for another game
    // above.
    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{303, 0, 0, 0, {}});
    EXPECT_EQ(service.CurrentAcceleratorGame(), nullptr);
    EXPECT_FALSE(entry->IsActive());
    EXPECT_TRUE(Toasted(QStringLiteral("Log out")));

    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{406, 0, 0, 0, {}});
    EXPECT_TRUE(Toasted(QStringLiteral("Failed to start game")));
    // A code outside the table is shown with its number instead of being dropped.
    service.OnAcceleratorStateChanged(Tessaly::XunYouAccelStateModel{999, 0, 0, 0, {}});
    EXPECT_TRUE(Toasted(QStringLiteral("Unknown acceleration state (999)")));
}

TEST_F(Fixture, ReportsAfterTheBackEndIsDisposedChangeNothing)
{
    auto& service = Start(Script(R"("installed": true, "running": true)"));
    auto* entry = ChosenGame(service);
    // Calls still reach the partner after this, but its reports no longer reach the service. As a
    // report is what turns connecting into accelerated, the game stays connecting.
    backend_->Dispose();
    LumoraTest::Await(service.GameAccelerator(entry));
    Settle();
    EXPECT_TRUE(entry->IsAccelerating()) << "the start was accepted, its reports were not forwarded";
    EXPECT_FALSE(entry->IsAccelerated());
}

TEST_F(Fixture, DeletingTheAcceleratedGameStopsItFirst)
{
    auto& service = Start(Script(R"("installed": true, "running": true, "speed": [])"));
    auto* entry = ChosenGame(service);
    LumoraTest::Await(service.GameAccelerator(entry));
    Settle();
    ASSERT_TRUE(entry->IsAccelerated());
    LumoraTest::Await(service.DeleteMyGameAsync(entry));
    EXPECT_TRUE(Toasted(QStringLiteral("Removed")));
    EXPECT_TRUE(service.MyGames().isEmpty());
    EXPECT_EQ(service.CurrentAcceleratorGame(), nullptr);
    // Stored games are keyed by their id. The quotes are part of the search, so a 7 inside another
    // number does not match.
    EXPECT_FALSE(SettingsFile().contains("\"7\""));
}

TEST_F(Fixture, StartUpFindsAnAccelerationAlreadyRunning)
{
    auto& service = Start(Script(R"("installed": true, "running": true, "speed": [],
                                     "accel_state": {"result": 1, "game": 9, "area": 0, "server": 0})"));
    // No waiting is needed: the state has been asked for and applied by the time Start returns.
    // Game 9 was never added by the test and has no area or server, so the service must supply the
    // entry itself.
    ASSERT_NE(service.CurrentAcceleratorGame(), nullptr);
    EXPECT_EQ(service.CurrentAcceleratorGame()->Id(), 9);
    EXPECT_TRUE(service.CurrentAcceleratorGame()->IsAccelerated());
}

// The partner's game information and pictures come from the thread pool; the answers are stored
// on the UI thread, and of two requests for one game only the newer one's answer counts, in
// whichever order they arrive.
TEST_F(Fixture, GameInfoAndPicturesArriveOffTheUiThreadAndOnlyTheNewestAnswerCounts)
{
    using Info = std::optional<Tessaly::Models::XunYouGameInfo>;
    // The test holds the promises, which lets it answer the requests late and in an order of its
    // choosing.
    std::vector<std::shared_ptr<QPromise<Info>>> asked;
    queryGameInfo_ = [&](int) {
        asked.push_back(std::make_shared<QPromise<Info>>());
        asked.back()->start();
        return asked.back()->future();
    };
    auto& service = Start(Script(R"("installed": true, "running": true)"));
    auto* entry = service.AddOrGetMyGame(Game7(), nullptr, false);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return entry->PicInfo().has_value(); }));
    EXPECT_EQ(entry->BestIconUrl(), QStringLiteral("http://pic/7/icon"));

    const auto answer = [](const char* area) {
        Tessaly::Models::XunYouGameInfo info;
        info.Areas = std::make_shared<std::vector<Tessaly::Models::XunYouGameArea>>();
        info.Areas->push_back({1, area, nullptr});
        return Info(info);
    };
    // One element per announcement of GameInfo, empty when there is no area to name. Since the
    // setter announces on each assignment, an older answer wrongly stored would show up here even
    // if the final value were right.
    std::vector<std::optional<QString>> stored;
    QObject::connect(entry, &XunYouGameViewModel::propertyChanged, entry, [&](const QString& name) {
        if (name == QLatin1String("GameInfo")) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            stored.push_back(entry->GameInfo() && entry->GameInfo()->Areas
                                 ? std::optional(QString::fromStdString(*entry->GameInfo()->Areas->front().Name))
                                 : std::nullopt);
        }
    });
    // Empty means not finished yet, which differs from false, the result of a load whose answer
    // was dropped.
    std::optional<bool> older, newer;
    auto load = [](GameAcceleratorService& s, XunYouGameViewModel* e, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await s.LoadGameInfoAsync(e);
    };
    load(service, entry, older);
    load(service, entry, newer);
    // Both requests go out before either is answered, so the second does not wait for or share the
    // first. Adding the game asked for no information.
    ASSERT_EQ(asked.size(), 2U);
    // Answered in reverse: the newer request first, then the older one, which must not overwrite
    // it.
    asked[1]->addResult(answer("Newer"));
    asked[1]->finish();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return newer.has_value(); }));
    asked[0]->addResult(answer("Older"));
    asked[0]->finish();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return older.has_value(); }));
    EXPECT_TRUE(*newer);
    EXPECT_FALSE(*older) << "the older answer came after a newer request";
    EXPECT_EQ(stored, (std::vector<std::optional<QString>>{QStringLiteral("Newer")}));

    // The start path waits for the answer without holding the UI thread, then uses it.
    bool done = false;
    [](GameAcceleratorService& s, XunYouGameViewModel* e, bool& finished) -> QCoro::Task<> {
        co_await s.AcceleratorChangeAreaAsync(e);
        finished = true;
    }(service, entry, done);
    // The request is made before the coroutine first suspends, so it can be checked without
    // waiting.
    ASSERT_EQ(asked.size(), 3U);
    EXPECT_EQ(service.RegionPicker(), nullptr) << "no picker before the answer";
    asked[2]->addResult(answer("Asia"));
    asked[2]->finish();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }));
    auto* picker = qobject_cast<GameInfoPageViewModel*>(service.RegionPicker());
    EXPECT_EQ(AreaNames(*picker), QStringList{QStringLiteral("Asia")});
    // Ends the picker so that the coroutine can finish; it still refers to the local flag and must
    // not outlive the test.
    picker->complete(0);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
}

// A game removed while its pictures are asked for gets nothing, and nothing breaks.
TEST_F(Fixture, PicturesOfARemovedGameAreDropped)
{
    using Pictures = std::optional<Tessaly::Models::XunYouPicInfo>;
    auto promise = std::make_shared<QPromise<Pictures>>();
    int asked = 0;
    queryPicInfo_ = [&](int) {
        ++asked;
        promise->start();
        return promise->future();
    };
    auto& service = Start(Script(R"("installed": true)"));
    // A QPointer becomes null when the object is destroyed, which lets the test prove that the
    // entry is gone. A plain pointer would dangle.
    QPointer<XunYouGameViewModel> entry = service.AddOrGetMyGame(Game7(), nullptr, false);
    service.LoadPicture(entry);
    // Adding the game already asked for its pictures; the explicit LoadPicture finds that request
    // open and sends no second one.
    EXPECT_EQ(asked, 1) << "one request at a time per game";
    EXPECT_TRUE(service.IsLoadingPicture(7));
    LumoraTest::Await(service.DeleteMyGameAsync(entry));
    // The entry is destroyed through a deferred delete, which waits for the event loop. Sending
    // those events here makes sure it is gone before the pictures arrive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(entry.isNull());
    Tessaly::Models::XunYouPicInfo pictures;
    pictures.Icon = Tessaly::Models::XunYouPicInfoUrl{std::nullopt, "http://pic/late"};
    promise->addResult(Pictures(pictures));
    promise->finish();
    // The loading mark is kept by game id, not in the entry, so it must be cleared even though no
    // entry is left. Its clearing also tells the test that the late answer has been handled.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !service.IsLoadingPicture(7); }));
}

} // namespace
} // namespace GameServiceTest
