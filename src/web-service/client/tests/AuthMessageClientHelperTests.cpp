// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/AuthMessageClientHelper.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

constexpr std::int64_t TicksPerSecond = 10'000'000;

SendSmsRequest Sms(const char* phone, SmsCodeType type)
{
    SendSmsRequest request;
    request.PhoneNumber = phone;
    request.Type = type;
    return request;
}

class SmsThrottleTest : public ::testing::Test
{
protected:
    // The time is an offset in ticks from start. Await runs the coroutine to its end before
    // returning, so the sender's use of this and the change to sends are over when the caller
    // looks at them.
    ApiRsp<> Send(std::int64_t atTicks, SendSmsRequest request)
    {
        return LumoraTest::Await(helper.SendSms(DateTime(start + atTicks), std::move(request),
                                                [this](SendSmsRequest) -> QCoro::Task<ApiRsp<>> {
                                                    ++sends;
                                                    co_return ApiRsp<>(answer);
                                                }));
    }

    const std::int64_t start = DateTime(2026, 1, 1).Ticks();
    AuthMessageClientHelper helper;
    // Read when the sender runs, so a test can change it between two sends to turn failure into
    // success.
    ApiRspCode answer = ApiRspCode::OK;
    int sends = 0;
};

TEST_F(SmsThrottleTest, InsideTheWindowAnswersWithoutSendingAndTellsTheRemainingTime)
{
    const SendSmsRequest login = Sms("+8613800000000", SmsCodeType::LoginOrRegister);
    EXPECT_EQ(Send(0, login).Code, ApiRspCode::OK);
    EXPECT_EQ(sends, 1);

    // A success of its own code with the whole seconds left, rounded up.
    const ApiRsp<> early = Send(20 * TicksPerSecond, login);
    EXPECT_EQ(early.Code, ApiRspCode::SmsCodeAlreadySent);
    EXPECT_TRUE(early.IsSuccess());
    // The interval is 79.5 seconds. After 20 seconds 59.5 are left, told as 60; after 79 seconds
    // half a second is left, told as 1.
    EXPECT_EQ(early.InternalMessage, std::optional<std::string>("60"));
    const ApiRsp<> late = Send(79 * TicksPerSecond, login);
    EXPECT_EQ(late.Code, ApiRspCode::SmsCodeAlreadySent);
    EXPECT_EQ(late.InternalMessage, std::optional<std::string>("1"));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(helper.RemainingTicks(DateTime(start + 79 * TicksPerSecond), AuthMessageClientHelper::KeyOf(login)),
              TicksPerSecond / 2);
    // Exactly 79.5 seconds still throttles.
    EXPECT_TRUE(helper.CheckInterval(DateTime(start + AuthMessageClientHelper::IntervalTicks),
                                     AuthMessageClientHelper::KeyOf(login)));

    // Another code type for the same number is its own interval.
    Send(10 * TicksPerSecond, Sms("+8613800000000", SmsCodeType::BindPhoneNumber));
    EXPECT_EQ(sends, 2);

    // The interval still counts from the send at 0: the throttled tries at 20 and 79 seconds did
    // not prolong it, so 80 seconds is past 79.5.
    EXPECT_EQ(Send(80 * TicksPerSecond, login).Code, ApiRspCode::OK);
    EXPECT_EQ(sends, 3);
}

TEST_F(SmsThrottleTest, FailedSendStartsNoIntervalAndExpiredEntriesOfEveryKeyAreCleared)
{
    answer = ApiRspCode::SMSServerError;
    const SendSmsRequest login = Sms("+100", SmsCodeType::Login);
    EXPECT_EQ(Send(0, login).Code, ApiRspCode::SMSServerError);
    // One tick after the first try this still reaches the sender, since a failed send records
    // nothing.
    EXPECT_EQ(Send(1, login).Code, ApiRspCode::SMSServerError);
    EXPECT_EQ(sends, 2);

    answer = ApiRspCode::OK;
    Send(0, Sms("+200", SmsCodeType::Login));
    Send(50 * TicksPerSecond, Sms("+300", SmsCodeType::Login));
    const DateTime later(start + 100 * TicksPerSecond);
    // At 100 seconds the entry for +200 is 100 seconds old and expired, while the one for +300 is
    // only 50 seconds old and still throttles. +100 is absent because its sends failed.
    EXPECT_EQ(helper.QueryClearKeys(later),
              std::vector<std::string>{AuthMessageClientHelper::KeyOf(Sms("+200", SmsCodeType::Login))});
    helper.Clear(later);
    EXPECT_TRUE(helper.QueryClearKeys(later).empty());
    EXPECT_TRUE(helper.CheckInterval(later, AuthMessageClientHelper::KeyOf(Sms("+300", SmsCodeType::Login))));
}

} // namespace
