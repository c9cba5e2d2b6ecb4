// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/models/ResponseStrings.h"

#include "common/base/system/Exceptions.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/CatalogueRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Veyra::Common::Texts::UICulture;
using Veyra::Zentrix::WebService::AnswerValueTooLongMessage;
using Veyra::Zentrix::WebService::ApiRspCode;
using Veyra::Zentrix::WebService::DataTextWords;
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

// An answer refused for an over-long value names what the value is in words, never the record's
// member: every member a record holds whole has words in each language.
TEST_F(ResponseStringsTest, OverLongValuesAreNamedInWords)
{
    namespace W = Veyra::Zentrix::WebService;
    std::vector<std::string_view> members;
    const auto add = [&members](const auto& names) { members.insert(members.end(), names.begin(), names.end()); };
    add(W::AccelerateProjectDTO::DataTexts);
    add(W::AccelerateProjectGroupDTO::DataTexts);
    add(W::ScriptDTO::DataTexts);
    add(W::ScriptInfoDTO::DataTexts);
    add(W::XunYouVipEndTimeResponseDataSVIP::DataTexts);
    add(W::IdentityUserInfoDTO::DataTexts);
    add(W::AppVersionDTODownload::DataTexts);
    add(W::AppVersionDTO::DataTexts);
    add(W::ArticleItemDTO::DataTexts);
    add(W::OfficialMessageItemDTO::DataTexts);
    members.insert(members.end(), {"AccessToken", "RefreshToken"});
    for (const auto& chain : {std::vector<std::string>{"en"}, std::vector<std::string>{}}) {
        UICulture::SetChain(chain);
        for (const std::string_view member : members) {
            const std::optional<std::string> words = DataTextWords(member);
            ASSERT_TRUE(words) << member;
            EXPECT_EQ(words->find(member), std::string::npos) << member;
        }
    }
    UICulture::SetChain({"en"});
    EXPECT_EQ(AnswerValueTooLongMessage("MatchDomainNames"),
              "The service's answer holds a value too long to use (the list of sites) and was refused");
    EXPECT_EQ(AnswerValueTooLongMessage("DownloadUrl"),
              "The service's answer holds a value too long to use (the update's address) and was refused");
    EXPECT_EQ(AnswerValueTooLongMessage("SomethingNew"),
              "The service's answer holds a value too long to use and was refused");
    UICulture::SetChain({});
    EXPECT_EQ(AnswerValueTooLongMessage("MatchDomainNames"), "服务端的响应中有过长的值（网站列表），已拒绝接收");
}

} // namespace
