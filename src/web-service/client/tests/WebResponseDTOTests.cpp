// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/WebResponseDTO.h"

#include "NestingCases.h"

#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

using Veyra::Zentrix::WebService::WebResponseDTO;

TEST(WebResponseDTO, WritesStateThenMsgCompactly)
{
    EXPECT_EQ((WebResponseDTO{false, "x"}).ToJson(), R"({"State":false,"Msg":"x"})");
    EXPECT_EQ((WebResponseDTO{true, std::nullopt}).ToJson(), R"({"State":true,"Msg":null})");
    EXPECT_EQ((WebResponseDTO{true, "\"quoted\"\n"}).ToJson(), R"({"State":true,"Msg":"\"quoted\"\n"})");
}

TEST(WebResponseDTO, ReadsMissingMembersAsDefaultsAndRefusesOtherShapes)
{
    const WebResponseDTO read = WebResponseDTO::FromJson(R"({"Msg":"ok"})");
    EXPECT_FALSE(read.State);
    EXPECT_EQ(read.Msg, "ok");
    EXPECT_FALSE(WebResponseDTO::FromJson(R"({"State":true,"Msg":null})").Msg.has_value());
    for (const char* bad : {"", "[]", "{", R"({"State":"yes"})", R"({"Msg":3})"}) {
        EXPECT_THROW(WebResponseDTO::FromJson(bad), Veyra::Common::FormatException) << bad;
    }
}

TEST(WebResponseDTO, NestingIsReadToItsLimitAndRefusedPastIt)
{
    for (const auto& c : LumoraTest::NestingCases) {
        const std::string text = R"({"State":true,"Extra":)" + LumoraTest::NestedLists(c.levels) + R"(,"Msg":"ok"})";
        if (c.read) {
            EXPECT_EQ(WebResponseDTO::FromJson(text).Msg, "ok") << c.levels;
        } else {
            EXPECT_THROW(WebResponseDTO::FromJson(text), Veyra::Common::FormatException) << c.levels;
        }
    }
}
