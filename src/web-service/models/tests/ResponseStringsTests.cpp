// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/models/ResponseStrings.h"

#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using Veyra::Common::Texts::UICulture;
using Veyra::Zentrix::WebService::ApiRspCode;
using Veyra::Zentrix::WebService::GetResponseMessage;
using Veyra::Zentrix::WebService::GetUpdateFailureMessage;

class ResponseStringsTest : public ::testing::Test
{
protected:
    void SetUp() override { UICulture::SetChain({"en-US", "en"}); }
    void TearDown() override { UICulture::SetChain({}); }
};

TEST_F(ResponseStringsTest, MessagesByResponseCode)
{
    struct Case {
        ApiRspCode code;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {ApiRspCode::OK, "ignored", ""},
        {ApiRspCode::Canceled, "", ""},
        {ApiRspCode::Unauthorized, "", "The login credentials are invalid, please log in again"},
        {ApiRspCode::BadGateway, "x", "The server is under maintenance, please try again later"},
        {ApiRspCode::UserIsBan, "", "The account has been blocked"},
        {ApiRspCode::NetworkConnectionInterruption, "", "Network connectivity is interrupted"},
        {ApiRspCode::IsNotOfficialChannelPackage, "", "The currently running program is not from an official channel"},
        {ApiRspCode::AppObsolete, "", "The client is obsolete, please upgrade to the new version"},
        {ApiRspCode::CertificateNotYetValid, "",
         "The current system time is incorrect or the server-side SSL certificate is invalid"},
        {ApiRspCode::ClientException, "", "Client Error 1006"},
        {ApiRspCode::ClientException, "timeout", "Client Error 1006 - timeout"},
        {ApiRspCode::InternalServerError, "boom", "Server-side error 500 - boom"},
        {ApiRspCode::InternalServerError, "", "Server-side error 500"},
        {static_cast<ApiRspCode>(4242), "", "Server-side error 4242"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetResponseMessage(c.code, c.message), c.expected) << static_cast<int>(c.code);
    }
    // A caller's format takes both values; one it cannot fill gives the standard text.
    EXPECT_EQ(GetResponseMessage(ApiRspCode::Fail, "no", std::string_view("{1} ({0})")), "no (1002)");
    EXPECT_EQ(GetResponseMessage(ApiRspCode::Fail, "no", std::string_view("{2}")), "Server-side error 1002 - no");
}

TEST_F(ResponseStringsTest, TextsFollowTheProcessUICulture)
{
    UICulture::SetChain({});
    EXPECT_EQ(GetResponseMessage(ApiRspCode::ClientException, ""), "客户端错误 1006");
    UICulture::SetChain({"zh-TW", "zh-Hant", "zh"});
    EXPECT_EQ(GetResponseMessage(ApiRspCode::UserIsBan, ""), "帳號已被封鎖");
    UICulture::SetChain({"de-DE", "de"});
    EXPECT_EQ(GetResponseMessage(ApiRspCode::UserIsBan, ""), "账号已被封禁");
}

TEST_F(ResponseStringsTest, UpdateFailureCodes)
{
    EXPECT_EQ(GetUpdateFailureMessage(0), "Failed to download the update package, please download the new version on "
                                          "the official website to manually update");
    EXPECT_EQ(GetUpdateFailureMessage(2, "/cache/pkg.7z"),
              "Download the update package cache file verification failed and delete error, please delete the "
              "/cache/pkg.7z and try to update manually on the official website");
    EXPECT_EQ(GetUpdateFailureMessage(4), "The update package fails to be extracted, please download the new version "
                                          "on the official website to manually update it");
    EXPECT_THROW(GetUpdateFailureMessage(5), Veyra::Common::ArgumentOutOfRangeException);
    EXPECT_THROW(GetUpdateFailureMessage(-1), Veyra::Common::ArgumentOutOfRangeException);
}

} // namespace
