// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"

#include "NestingCases.h"

#include <gtest/gtest.h>

namespace {

using namespace Tessaly::Models;

// Views the characters without copying and leaves out the terminating NUL, which a reader would
// otherwise see as part of the document.
std::span<const std::byte> Bytes(std::string_view text)
{
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// The text has trailing commas after a number, a null, a string, an object and a list, so each
// closing bracket kind is met with one before it.
TEST(XunYouRecords, GameListToleratesTrailingCommasAndSkipsUnknownMembers)
{
    const auto list = ParseGameList(Bytes(R"({"data": {"gamelist": [
        {"game_id": 7, "game_name": "原神", "extra": [1, 2,], "game_icon_url": null,},
        {"Game_ID": 9, "game_name": "Apex, Legends",},
    ],},})"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].Id, 7);
    EXPECT_EQ((*list)[0].Name, "原神");
    EXPECT_FALSE((*list)[0].IconUrl);
    // "Game_ID" is skipped as an unknown member, so the 9 is dropped and Id keeps its default 0.
    EXPECT_EQ((*list)[1].Id, 0) << "member names are case-sensitive";
    EXPECT_EQ((*list)[1].Name, "Apex, Legends") << "a comma inside a string stays";
}

TEST(XunYouRecords, MissingEnvelopeGivesNoneAndBadDocumentsFail)
{
    EXPECT_FALSE(ParseGameList(Bytes(R"({"result": 0})")));
    EXPECT_FALSE(ParseGameList(Bytes(R"({"data": {}})")));
    EXPECT_FALSE(ParseGameInfo(Bytes(R"({"gameinfo": null})")));
    // Each text has to fail in only one of the two readers, since the first throw ends the block.
    // The "gameinfo" texts pass ParseGameList, where that member is unknown, and fail in
    // ParseGameInfo: 1e3 is not written as an integer, and 4294967296 is 2^32, above the int32
    // limit of 2147483647.
    for (const char* bad : {"", "{", R"({"data": {"gamelist": [{"game_id": "7"}]}})",
                            R"({"gameinfo": {"show_start": null}})", R"({"gameinfo": {"game_id": 1e3}})",
                            R"({"gameinfo": {"game_id": 4294967296}})", "// c\n{}", R"({"data": 5})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            {
                ParseGameList(Bytes(bad));
                ParseGameInfo(Bytes(bad));
            },
            XunYouJsonError);
    }
}

TEST(XunYouRecords, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in a member no reader uses.
    for (const auto& c : LumoraTest::NestingCases) {
        // A skipped member still counts towards the nesting limit. With "gameinfo" null, a
        // document that is read gives none and one that is refused throws, so the two outcomes
        // stay distinct.
        const std::string text = R"({"gameinfo": null, "extra": )" + LumoraTest::NestedLists(c.levels) + "}";
        if (c.read) {
            EXPECT_FALSE(ParseGameInfo(Bytes(text))) << c.levels;
        } else {
            EXPECT_THROW(ParseGameInfo(Bytes(text)), XunYouJsonError) << c.levels;
        }
    }
}

TEST(XunYouRecords, GameInfoReadsAreasServersAndUnknownOperators)
{
    const std::string text =
        R"({"gameinfo": {"game_id": 5, "game_operator_id": 99, "show_start": true, "game_area": [
            {"area_id": 1, "area_name": "Asia", "game_server": [{"server_id": 11, "server_name": "Tokyo"}]},
            {"area_id": 2, "area_name": "Europe", "game_server": null}]}})";
    const auto info = ParseGameInfo(Bytes(text));
    ASSERT_TRUE(info && info->Areas);
    // 99 is not a value of XunYouGameOperatorId; the field is a plain number, so it arrives
    // unchanged.
    EXPECT_EQ(info->OperatorId, 99);
    EXPECT_TRUE(info->ShowStart);
    ASSERT_EQ(info->Areas->size(), 2u);
    EXPECT_EQ((*(*info->Areas)[0].Servers)[0].Name, "Tokyo");
    EXPECT_FALSE((*info->Areas)[1].Servers);

    // Lists compare by identity: the same text read twice gives unequal records, games stay equal.
    EXPECT_NE(*info, *ParseGameInfo(Bytes(text)));
    // The written form is checked one server at a time, because servers compare by value while the
    // lists holding them do not.
    const auto again = ParseGameInfo(Bytes(ToJson(*info)));
    ASSERT_TRUE(again && again->Areas);
    EXPECT_EQ((*again->Areas)[0].Servers->at(0), (*info->Areas)[0].Servers->at(0));
}

TEST(XunYouRecords, WrittenFormsReadBack)
{
    // The second game has no texts at all, so every text member is also written as null and read
    // back as none.
    std::vector<XunYouGame> games{
        {1, "A", std::nullopt, "p", "m", "l", "lm"},
        {2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    EXPECT_EQ(ParseGameList(Bytes(ToJson(games))), games);
    XunYouPicInfo pics;
    // An empty Url beside a missing Crc in Icon checks that empty and none stay different after
    // writing.
    pics.Small = XunYouPicInfoUrl{"c", ""};
    pics.Icon = XunYouPicInfoUrl{std::nullopt, "http://i"};
    EXPECT_EQ(ParsePicInfo(Bytes(ToJson(pics))), pics);
    // A missing text prints as nothing, which leaves two spaces before the closing brace.
    EXPECT_EQ(ToString(games[1]),
              "XunYouGame { Id = 2, Name = , IconUrl = , PicUrl = , PicMD5 = , LogoUrl = , LogoMD5 =  }");
}

TEST(XunYouRecords, OversizedDocumentIsRefusedBeforeParsing)
{
    // 16777217 spaces, one byte more than the largest accepted document.
    const std::string huge(MaxDocumentBytes + 1, ' ');
    EXPECT_THROW(ParsePicInfo(Bytes(huge)), XunYouJsonError);
}

} // namespace
