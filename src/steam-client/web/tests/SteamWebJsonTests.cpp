// SPDX-License-Identifier: GPL-3.0-or-later
// The web JSON contract: reading replies by the web defaults, writing in camel case, the covered
// types and converters that take a type over.
#include "steam-client/web/SteamWebJsonContext.h"

#include "common/base/system/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veyra::SteamClient;
using Veyra::Common::FormatException;
using History = InventoryTradeHistoryRenderPageResponse;
using Inventory = Models::Profile::InventoryPageResponse;

namespace {

// The context comes back by reference, so repeated lookups run against one object; the check that
// a second GetTypeInfo call returns the same pointer relies on this.
const SteamWebJsonContext& Json()
{
    return SteamWebJsonContext::Default();
}

} // namespace

TEST(SteamWebJson, RepliesReadByTheWebDefaults)
{
    // Defaults survive absent members; the artwork kind stays Grid until its client sets it.
    const auto app =
        Json().Deserialize<SteamGridDB::SteamGridAppData>(R"({"success":true,"data":{"id":5,"name":"A"}})");
    EXPECT_TRUE(app.Success);
    ASSERT_TRUE(app.Data);
    EXPECT_EQ(app.Data->Id, 5);
    EXPECT_TRUE(app.Data->Types.empty());
    EXPECT_TRUE(app.Errors.empty());
    // The web defaults show in one reply: the id may be a number or a number as text ("7" reads as
    // 7), and member names match without regard to case, so "URL" fills Url.
    const auto items = Json().Deserialize<SteamGridDB::SteamGridItemData>(
        R"({"success":true,"data":[{"id":"7","URL":"u","gridType":3}, {"id":8}]})");
    ASSERT_EQ(items.Data.size(), 2U);
    EXPECT_EQ(items.Data[0].Id, 7);
    EXPECT_EQ(items.Data[0].Url, "u");
    // The second entry omits gridType, so it is the one that shows the default; the first carries
    // an explicit 3.
    EXPECT_EQ(items.Data[1].GridType, SteamGridDB::SteamGridItemType::Grid);

    // Mini-profile: a level as text, a missing badge, the background's keys with a slash.
    const auto profile = Json().Deserialize<SteamMiniProfile>(
        R"({"level":"12","profile_background":{"video/webm":"w","video/mp4":"m"},"in_game":null})");
    EXPECT_EQ(profile.Level, 12);
    EXPECT_FALSE(profile.FavoriteBadge);
    EXPECT_FALSE(profile.InGame);
    ASSERT_TRUE(profile.Background);
    EXPECT_EQ(profile.Background->VideoWebm, "w");
    EXPECT_EQ(profile.Background->VideoMp4, "m");

    // Whether a trade-history page has a next one.
    const struct {
        const char* json;
        bool next;
    } pages[] = {{R"({"success":true})", false},
                 {R"({"success":true,"cursor":{"time":1,"time_frac":2,"s":"3"}})", true},
                 {R"({"success":false,"cursor":{"time":1}})", false},
                 {R"({"success":true,"cursor":null,"next":true})", false}};
    // Next() needs both success and a cursor. A failed page with a cursor has no next page, and a
    // "next" member in the reply is not taken over: the last case sends true and still yields
    // false.
    for (const auto& page : pages) {
        EXPECT_EQ(Json().Deserialize<History>(page.json).Next(), page.next) << page.json;
    }
    const auto history =
        Json().Deserialize<History>(R"({"apps":[{"appid":730,"name":"CS"}],"descriptions":{"a":[1]}})");
    ASSERT_EQ(history.Apps.size(), 1U);
    EXPECT_EQ(history.Apps[0].AppId, 730);
    // Descriptions keeps its JSON as received instead of being read into a record. Defined tells
    // that the member was there, and the dump must return the same text.
    EXPECT_TRUE(history.Descriptions.Defined);
    EXPECT_EQ(history.Descriptions.Value.dump(), R"({"a":[1]})");

    // An inventory page without lists keeps them absent; unlisted members of a description are skipped.
    const auto inventory = Json().Deserialize<Inventory>(R"({"success":1,"total_inventory_count":0})");
    EXPECT_EQ(inventory.Success, 1);
    EXPECT_FALSE(inventory.MoreItems);
    EXPECT_FALSE(inventory.Assets);
    EXPECT_FALSE(inventory.Descriptions);
    const auto described = Json().Deserialize<Inventory>(
        R"({"descriptions":[{"appid":753,"market_hash_name":"h","tags":[{"x":1}],"owner_actions":null}]})");
    ASSERT_TRUE(described.Descriptions);
    EXPECT_EQ(described.Descriptions->at(0).MarketHashName, "h");
    // Neither tags nor owner_actions may be collected here, so the leftover store stays empty
    // although the reply had members that no field takes.
    EXPECT_TRUE(described.Descriptions->at(0).UnunsedProperties.empty());

    // A member given twice keeps its last value.
    EXPECT_EQ(Json().Deserialize<MarketItemPriceOverviewResponse>(R"({"volume":"1","Volume":"2"})").Volume, "2");
}

TEST(SteamWebJson, MalformedRepliesFail)
{
    // Each text breaks one rule: digits followed by a letter, 2147483648 as one more than a 32-bit
    // int holds, a fraction for an integer, a number for a text, an array for an object, a wrong
    // root, an unfinished object and empty input.
    for (const char* bad : {R"({"level":"12a"})", R"({"level":2147483648})", R"({"level":1.5})",
                            R"({"persona_name":5})", R"({"favorite_badge":[]})", "[]", "{", ""}) {
        EXPECT_THROW(Json().Deserialize<SteamMiniProfile>(bad), FormatException) << bad;
    }
    EXPECT_THROW(Json().Deserialize<SteamGridDB::SteamGridItemData>(R"({"data":[5]})"), FormatException);
    // Numbers may come as text, but booleans may not: "true" in quotes is refused.
    EXPECT_THROW(Json().Deserialize<SteamGridDB::SteamGridAppData>(R"({"success":"true"})"), FormatException);
    // A hundred nested arrays must end in the same exception type as the short malformed replies,
    // so callers need to handle one kind of failure.
    std::string deep(100, '[');
    EXPECT_THROW(Json().Deserialize<SteamMiniProfile>(deep + std::string(100, ']')), FormatException);
}

TEST(SteamWebJson, WritesInDeclarationOrderWithCamelCaseNames)
{
    SteamGridDB::SteamGridItem item;
    item.Id = 1;
    item.Tags = {"t"};
    item.GridType = SteamGridDB::SteamGridItemType::Header;
    // The whole text is compared, so moving a member in the record changes the result. Unset
    // members are written with their defaults, and the enumeration goes out as its number, 4 for
    // Header.
    EXPECT_EQ(Json().Serialize(item), R"({"id":1,"score":0,"style":"","url":"","thumb":"","tags":["t"],)"
                                      R"("author":{"name":"","steam64":"","avatar":""},"gridType":4})");
    History page;
    page.Success = true;
    page.Cursor = History::InventoryTradeHistoryCursor{1, 2, std::nullopt};
    // The derived "next" is written although reading ignores it. Absent values are written as
    // null, not left out, and time_frac keeps its underscore instead of taking a camel case name.
    EXPECT_EQ(Json().Serialize(page), R"({"success":true,"html":"","num":0,"apps":[],"descriptions":null,)"
                                      R"("cursor":{"time":1,"time_frac":2,"s":null},"next":true})");
    SteamMiniProfile profile;
    profile.AvatarFrameStream = std::make_shared<int>(1);
    // The stream is a runtime object and must not reach the JSON. A camel case name would still
    // contain "Stream" with its capital, so this search would find it.
    EXPECT_EQ(Json().Serialize(profile).find("Stream"), std::string::npos);
}

TEST(SteamWebJson, ValueRecordsCompareAndPrintTheirFields)
{
    const History::InventoryTradeHistoryCursor cursor{1, 2, "x"};
    EXPECT_EQ(cursor.ToString(), "InventoryTradeHistoryCursor { Time = 1, TimeFrac = 2, S = x }");
    EXPECT_EQ(cursor, (History::InventoryTradeHistoryCursor{1, 2, "x"}));
    EXPECT_NE(cursor, (History::InventoryTradeHistoryCursor{1, 2, "X"}));
    SellItemToMarketResponse sell;
    sell.Success = true;
    // Booleans print as True and False, and an empty text prints as nothing, which leaves two
    // spaces before the closing brace.
    EXPECT_EQ(sell.ToString(), "SellItemToMarketResponse { NeedsMobileConfirmation = False, "
                               "NeedsEmailConfirmationConfirmed = False, EmailDomain = , RequiresConfirmation = 0, "
                               "Success = True, Message =  }");
}

namespace {

// Reads any covered mini-profile as one fixed profile.
class FixedProfileConverter : public SteamWebJsonConverter
{
public:
    // The match is on the exact type, so nested types such as Badge are not taken over.
    bool CanConvert(std::type_index type) const override { return type == typeid(SteamMiniProfile); }
    // The JSON is ignored on purpose: a level of 99 in a result can come from this converter
    // alone, whatever the reply said.
    std::any Read(const Veyra::Common::JsonValue&, std::type_index) const override
    {
        SteamMiniProfile profile;
        profile.Level = 99;
        return profile;
    }
    Veyra::Common::JsonValue Write(const std::any&, std::type_index) const override { return "profile"; }
};

// Hands out the converter it was built with, which may be null or another factory, so the tests
// can produce valid and invalid factories alike. Its own Read and Write return empty values; a
// useful result shows that the context went through CreateConverter.
class Factory : public SteamWebJsonConverter
{
public:
    explicit Factory(std::shared_ptr<SteamWebJsonConverter> made) : made_(std::move(made)) {}
    bool CanConvert(std::type_index type) const override { return type == typeid(SteamMiniProfile); }
    bool IsFactory() const override { return true; }
    std::shared_ptr<SteamWebJsonConverter> CreateConverter(std::type_index) const override { return made_; }
    std::any Read(const Veyra::Common::JsonValue&, std::type_index) const override { return {}; }
    Veyra::Common::JsonValue Write(const std::any&, std::type_index) const override { return {}; }

private:
    std::shared_ptr<SteamWebJsonConverter> made_;
};

} // namespace

TEST(SteamWebJson, CoveredTypesAndConverters)
{
    // These checks run at compile time. Adding or removing a covered type stops the build here
    // until the count is changed too.
    static_assert(SteamWebJsonContext::CoveredCount == 36);
    static_assert(SteamWebJsonContext::Covers<std::vector<SteamGridDB::SteamGridItem>>);
    static_assert(!SteamWebJsonContext::Covers<SteamWebUser>);
    // The same type that Covers rejects at compile time gives a null pointer at run time, not an
    // exception, so callers have to test the result.
    EXPECT_EQ(Json().GetTypeInfo(typeid(SteamWebUser)), nullptr);
    EXPECT_EQ(Json().GetTypeInfo(typeid(double)), nullptr);
    const auto* info = Json().GetTypeInfo(typeid(SteamMiniProfile));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Name, "SteamMiniProfile");
    EXPECT_EQ(info->Converter, nullptr);
    EXPECT_EQ(Json().GetTypeInfo(typeid(SteamMiniProfile)), info);

    // A converter takes the type over; other types keep their own form.
    const auto converter = std::make_shared<FixedProfileConverter>();
    const SteamWebJsonContext converted({{converter}});
    EXPECT_EQ(converted.GetTypeInfo(typeid(SteamMiniProfile))->Converter, converter);
    EXPECT_EQ(converted.Deserialize<SteamMiniProfile>(R"({"level":1})").Level, 99);
    EXPECT_EQ(converted.Serialize(SteamMiniProfile{}), R"("profile")");
    // Badge belongs to the profile but is looked up as its own type. Its level stays 1 instead of
    // turning into 99.
    EXPECT_EQ(converted.Deserialize<SteamMiniProfile::Badge>(R"({"level":1})").Level, 1);

    // A factory hands out its converter; one that gives none or another factory is refused.
    const SteamWebJsonContext viaFactory({{std::make_shared<Factory>(converter)}});
    EXPECT_EQ(viaFactory.Deserialize<SteamMiniProfile>("{}").Level, 99);
    // The two refused products are a null converter and a factory that makes a further factory;
    // the context does not unwrap a second level.
    for (const auto& made : {std::shared_ptr<SteamWebJsonConverter>(),
                             std::shared_ptr<SteamWebJsonConverter>(std::make_shared<Factory>(converter))}) {
        // Construction lies outside the throw check because it has to succeed. The factory's
        // product is judged when the type is first looked up.
        const SteamWebJsonContext broken({{std::make_shared<Factory>(made)}});
        EXPECT_THROW(broken.GetTypeInfo(typeid(SteamMiniProfile)), Veyra::Common::InvalidOperationException);
    }
}
