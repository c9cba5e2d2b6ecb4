// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/sdk/XunYouSDK.h"

#include "plugins/accelerator/game-acceleration/fake-partner/FakePartnerControl.h"

#include "RecordingLogger.h"
#include "common/core/common/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using Tessaly::SpeedCallbackInfo;
using Tessaly::SpeedCallbackWrapper;
using Tessaly::XunYouSDK;
using Veyra::Zentrix::Testing::FakePartner;

// The static initialiser installs the recording factory once. All tests share the one recorder and
// its entries add up, so tests compare counts before and after a call.
std::shared_ptr<LumoraTest::RecordingLoggerFactory> Logs()
{
    static auto logs = [] {
        auto factory = std::make_shared<LumoraTest::RecordingLoggerFactory>();
        Veyra::Common::Log::FactorySource = [factory] { return factory; };
        return factory;
    }();
    return logs;
}

// Counts an entry once even when both its rendered text and its template match. The log level is
// not looked at.
std::size_t ErrorsWith(const QString& text)
{
    std::size_t count = 0;
    for (const auto& entry : Logs()->Entries())
        count += entry.rendered.contains(text) || entry.messageTemplate.contains(text) ? 1 : 0;
    return count;
}

class XunYouSDKTest : public ::testing::Test
{
protected:
    // The binding is shared by the whole process, so each test sets its own resolver and identity
    // and then resets. Without the reset, a library or failure cached by an earlier test would be
    // used again. Logs() comes first so that the recorder is in place before any binding call.
    void SetUp() override
    {
        Logs();
        XunYouSDK::SetResolver([] { return FakePartner::Handle(); });
        XunYouSDK::SetIdentity({123456789, 456, QStringLiteral("channelword")});
        XunYouSDK::ResetForTesting();
    }
    void TearDown() override { FakePartner::Idle(); }

    FakePartner fake;
};

TEST_F(XunYouSDKTest, WithoutTheLibraryItIsUnsupportedAndCallsFailOneByOne)
{
    // A resolver that returns null stands for a library that cannot be loaded.
    XunYouSDK::SetResolver([] { return nullptr; });
    XunYouSDK::ResetForTesting();
    EXPECT_FALSE(XunYouSDK::IsSupported());
    // A direct call lets the error through, while the query below turns the same error into none
    // and one log entry.
    EXPECT_THROW(XunYouSDK::IsInstall(), Tessaly::XunYouSdkError);
    const std::size_t before = ErrorsWith(QStringLiteral("GetAllGames fail."));
    EXPECT_FALSE(XunYouSDK::GetAllGames());
    EXPECT_EQ(ErrorsWith(QStringLiteral("GetAllGames fail.")), before + 1);
}

TEST_F(XunYouSDKTest, JsonQueriesUseTheSizeThenExactBufferProtocol)
{
    // Covers one outcome per query: a list with a trailing comma, an answer without "data", a full
    // game information record, an empty answer and a failing call.
    fake.Script(R"({
        "all_games": "{\"data\": {\"gamelist\": [{\"game_id\": 7, \"game_name\": \"原神\"},]}}",
        "hot_games": {"result": 0},
        "gameinfo": {"7": {"gameinfo": {"game_id": 7, "show_start": true,
                           "game_area": [{"area_id": 1, "area_name": "Asia", "game_server": []}]}},
                     "8": ""},
        "picinfo": {"7": {"fail": 3}}})");
    EXPECT_TRUE(XunYouSDK::IsSupported());
    const auto all = XunYouSDK::GetAllGames();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().Name, "原神");
    EXPECT_FALSE(XunYouSDK::GetHotGames()) << "no \"data\" member: none, not an empty list";
    const auto info = XunYouSDK::GetGameInfo(7);
    ASSERT_TRUE(info && info->Areas);
    EXPECT_EQ(info->Areas->front().Name, "Asia");

    const std::size_t before = ErrorsWith(QStringLiteral("GetGameInfo fail."));
    EXPECT_FALSE(XunYouSDK::GetGameInfo(8)) << "an empty answer is not a document";
    EXPECT_EQ(ErrorsWith(QStringLiteral("GetGameInfo fail.")), before + 1);
    EXPECT_FALSE(XunYouSDK::GetPicInfo(7)) << "a nonzero result";
}

TEST_F(XunYouSDKTest, PartnerNumbersAndTextsReachTheLibrary)
{
    // The recorded calls show each text as text/length. "玩家/2" shows that UTF-16 units are
    // counted, not the 6 UTF-8 bytes, and "(null)" stands for a missing text.
    fake.Script(R"({"start_result": 101, "on_start": []})");
    EXPECT_EQ(XunYouSDK::StartEx2(QStringLiteral("open-1"), QStringLiteral("玩家"), 0, 7, 1, 11, {},
                                  QStringLiteral("/opt/ZentraAccelerator"), QStringLiteral("Asia"), std::nullopt),
              101);
    // QString() is an engaged empty text and is recorded as "/0"; the nullopt beside it is
    // recorded as "(null)".
    EXPECT_EQ(XunYouSDK::StartAccel(7, 2, QString(), 0, std::nullopt), 0);
    const std::string calls = fake.Calls();
    EXPECT_NE(calls.find("start_ex2 123456789 open-1/6 456 channelword/11 玩家/2 0 7 1 11 "
                         "/opt/ZentraAccelerator/22 Asia/4 (null)"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("start_accel 123456789 7 2 /0 0 (null)"), std::string::npos) << calls;
}

TEST_F(XunYouSDKTest, InstallProgressArrivesOnTheLibrarysThread)
{
    fake.Script(R"({"install": {"result": 101, "progress": [0, 50, 100, 101]}})");
    std::mutex mutex;
    std::vector<int> values;
    std::atomic<bool> otherThread{false};
    const auto self = std::this_thread::get_id();
    EXPECT_FALSE(XunYouSDK::IsInstall());
    EXPECT_EQ(XunYouSDK::InstallEx(
                  [&](int value) {
                      // The callback runs on a library thread, so the vector is locked while it
                      // grows.
                      std::lock_guard lock(mutex);
                      values.push_back(value);
                      otherThread = std::this_thread::get_id() != self;
                      return 0;
                  },
                  QStringLiteral("/cache"), QStringLiteral("/dir")),
              101);
    // Must come before the checks: values is read below without the mutex, and the callback, which
    // stays in its slot after the test, refers to this function's locals.
    FakePartner::Idle();
    EXPECT_EQ(values, (std::vector<int>{0, 50, 100, 101}));
    EXPECT_TRUE(otherThread);
    EXPECT_TRUE(XunYouSDK::IsInstall());
}

TEST_F(XunYouSDKTest, SpeedNotificationsCarryTheStartCallsResult)
{
    fake.Script(R"({"speed_result": 0, "speed": [{"ping": 35, "loss": 1.5}]})");
    std::vector<SpeedCallbackWrapper> seen;
    // Holds the notification back until TestSpeed has stored the result. Otherwise it could arrive
    // first and carry SpeedCodeNotYetReturned instead of 0.
    FakePartner::Pause(true);
    EXPECT_EQ(XunYouSDK::TestSpeed(7, 1, 11,
                                   [&](const SpeedCallbackWrapper& w) {
                                       seen.push_back(w);
                                       return 0;
                                   }),
              0);
    FakePartner::Pause(false);
    FakePartner::Idle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Code, 0) << "delivered after the start call had returned";
    EXPECT_EQ(seen[0].Struct.PingSpeed, 35u);
    EXPECT_FLOAT_EQ(seen[0].Struct.PingSpeedLoss, 1.5f);
    // The scripted notification has no error text, so the wrapper's text is none.
    EXPECT_FALSE(seen[0].ErrorDesc);
}

TEST(XunYouSDKErrorText, IsReadOnlyForAPointerWithAPositiveLength)
{
    static const char16_t text[] = u"timeout";
    // Starts with a null pointer and length 0; each step then changes one field, so every refusal
    // has a single cause.
    SpeedCallbackInfo info;
    EXPECT_FALSE(XunYouSDK::GetErrorDescString(info));
    info.ErrorDesc = text;
    EXPECT_FALSE(XunYouSDK::GetErrorDescString(info)) << "length 0";
    info.ErrorDescLen = 0x80000000u;
    EXPECT_FALSE(XunYouSDK::GetErrorDescString(info)) << "negative as signed";
    // The length decides where the text ends, not the terminator: 4 units of "timeout" give
    // "time".
    info.ErrorDescLen = 4;
    EXPECT_EQ(XunYouSDK::GetErrorDescString(info), QStringLiteral("time"));
}

} // namespace
