// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/ScriptWorkshopWebService.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using WebService::ApiRsp;
using WebService::ApiRspCode;

TEST(ScriptWorkshopWebService, EnvelopesBecomeScriptResponses)
{
    Common::PagedModel<WebService::ScriptDTO> page;
    page.DataSource.resize(2);
    page.DataSource[0].Name = "First";
    page.Current = 3;
    page.PageSize = 2;
    page.Total = 9;
    const auto ok = ScriptWorkshopWebService::ToScriptResponse(ApiRsp<Common::PagedModel<WebService::ScriptDTO>>(page));
    ASSERT_TRUE(ok.IsSuccess());
    ASSERT_TRUE(ok.Content);
    EXPECT_EQ(ok.Content->DataSource.size(), 2u);
    EXPECT_EQ(ok.Content->DataSource[0].Name, "First");
    EXPECT_EQ(ok.Content->Current, 3);
    EXPECT_EQ(ok.Content->Total, 9);

    // A failure keeps the service's code and message; a client failure its exception.
    const auto refused = ScriptWorkshopWebService::ToScriptResponse(
        ApiRsp<WebService::ScriptDTO>(ApiRspCode::Unauthorized, std::string("Please sign in")));
    EXPECT_FALSE(refused.IsSuccess());
    EXPECT_EQ(refused.Code, static_cast<int>(ApiRspCode::Unauthorized));
    EXPECT_EQ(refused.InternalMessage, "Please sign in");
    EXPECT_FALSE(refused.Content);
    const auto broken = ScriptWorkshopWebService::ToScriptResponse(ApiRsp<std::vector<WebService::ScriptInfoDTO>>(
        std::make_exception_ptr(std::runtime_error("connection refused"))));
    EXPECT_FALSE(broken.IsSuccess());
    EXPECT_TRUE(broken.ClientException);
    EXPECT_FALSE(broken.InternalMessage.value_or("").empty());

    // A success without content is not an empty success.
    const auto empty = ScriptWorkshopWebService::ToScriptResponse(ApiRsp<WebService::ScriptDTO>(ApiRspCode::OK));
    EXPECT_FALSE(empty.IsSuccess());
}

TEST(ScriptWorkshopWebService, WithoutAClientEveryCallFailsWithAMessage)
{
    ScriptWorkshopWebService service(nullptr);
    const auto query = LumoraTest::Await(service.QueryAsync("x", 1, 10, {}));
    const auto infos = LumoraTest::Await(service.GetInfoByIdsAsync({Common::Guid::NewGuid()}, "", {}));
    const auto core = LumoraTest::Await(service.GMAsync(""));
    for (const auto* message : {&query.InternalMessage, &infos.InternalMessage, &core.InternalMessage})
        EXPECT_EQ(*message, "The web service is not available.");
    EXPECT_FALSE(query.IsSuccess() || infos.IsSuccess() || core.IsSuccess());
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
