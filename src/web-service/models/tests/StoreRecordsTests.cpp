// SPDX-License-Identifier: GPL-3.0-or-later
// The store records: golden bytes of new and given instances, a filled instance through every
// form, and the computed members (discount percentages, the CD key's GUID, the shop item's texts).
#include "web-service/models/StoreRecords.h"

#include "RecordForms.h"
#include "common/base/serialization/RecordCodecBinary.h"
#include "common/base/system/Base64Extensions.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Testing;
using Golden::Hex;
using Golden::ToHex;

const std::string Z = DecimalZeroPack;

TEST(StoreRecordsGolden, NewInstancesInBothFormsAndFilledOnesThroughEveryForm)
{
    ExpectRecordForms<GameTagResponse, false>("GameTagResponse", "02" + Zeros(20), "92" + GuidZeroPack + "A0");
    ExpectRecordForms<GameLanguageResponse, false>("GameLanguageResponse", "02" + Zeros(20),
                                                   "92" + GuidZeroPack + "A0");
    ExpectRecordForms<GameConfigurationRequireResponse, false>("GameConfigurationRequireResponse",
                                                               "0B" + Zeros(9) + Null4 + Zeros(8) + Null4 + Null4 +
                                                                   Zeros(8) + Null4 + Null4 + Null4,
                                                               "9B 00 00 A0 C0 00 C0 C0 00 C0 C0 C0");
    ExpectRecordForms<GameAchievementResponse, false>("GameAchievementResponse", "05" + Zeros(20) + Null4 + Zeros(8),
                                                      "95" + GuidZeroPack + "A0 C0 A0 A0");
    ExpectRecordForms<GamePriceResponse, false>("GamePriceResponse", "08" + Zeros(121),
                                                "98" + Z + Z + "C0" + Z + Z + GuidZeroPack + GuidZeroPack + "00");
    ExpectRecordForms<GameHistoricalPriceStatisticResponse, false>(
        "GameHistoricalPriceStatisticResponse", "07" + Zeros(97),
        "97" + Z + Z + "00" + OffsetZeroPack + GuidZeroPack + GuidZeroPack + GuidZeroPack);
    ExpectRecordForms<GamePriceSubResponse, false>("GamePriceSubResponse", "0F" + Zeros(32 + 4 + 104 + 4 + 49) + Null4,
                                                   "9F" + GuidZeroPack + GuidZeroPack + "A0" + Z + Z + "C0" + Z + Z +
                                                       GuidZeroPack + "A0 00" + GuidZeroPack + OffsetZeroPack + Z +
                                                       "C0");
    ExpectRecordForms<GameRateMediaResponse, false>("GameRateMediaResponse", "05" + Zeros(56),
                                                    "95" + GuidZeroPack + "A0" + Z + Z + "A0");
    ExpectRecordForms<GameResourceResponse, false>("GameResourceResponse", "03" + Zeros(21),
                                                   "93 00" + GuidZeroPack + "A0");
    ExpectRecordForms<GameSubResponse, false>("GameSubResponse", "06" + Zeros(38) + Null4,
                                              "96" + GuidZeroPack + "A0 00 00 C0 C0");
    ExpectRecordForms<GameDetailResponse, false>(
        "GameDetailResponse", "0F" + Zeros(16 + 24 + 8) + Null4 + Null4 + Null4 + Null4 + Null4 + Null4,
        "9F A0 A0 A0 A0 00 00 C0 A0 00 C0 C0 C0 C0 C0 C0");
    ExpectRecordForms<QuerySteamAppIdExistOwnedGamesRequest>("QuerySteamAppIdExistOwnedGamesRequest", "02" + Zeros(12),
                                                             "92 00 00");
    ExpectRecordForms<QuerySteamAppIdExistsWishListRequest>("QuerySteamAppIdExistsWishListRequest", "02" + Zeros(12),
                                                            "92 00 00");
    ExpectRecordForms<QuerySteamWishListRequest, false>("QuerySteamWishListRequest", "01" + Zeros(8), "91 00");
    ExpectRecordForms<SyncSteamUserAppInfoRequest>("SyncSteamUserAppInfoRequest", "01" + Null4, "91 C0");
    ExpectRecordForms<BusinessOrderRequest, false>("BusinessOrderRequest", "0C" + Zeros(76) + Null4 + Zeros(35),
                                                   "9C" + GuidZeroPack + GuidZeroPack + Z + "00" + Z +
                                                       "A0 C0 00 00 00" + Z + Z);
    ExpectRecordForms<BusinessOrderByCDKeyRequest, false>("BusinessOrderByCDKeyRequest",
                                                          "0A" + Null4 + Null4 + Zeros(17) + Null4 + Zeros(72),
                                                          "9A C0 C0 00" + Z + "C0 00" + Z + Z + "C0" + GuidZeroPack);
    ExpectRecordForms<BusinessOrderResponse, false>("BusinessOrderResponse", "02 FF FF", "92 C0 C0");
    ExpectRecordForms<BalanceTradeBusinessOrderDto, false>("BalanceTradeBusinessOrderDto", "11" + Zeros(234),
                                                           "DC 00 11" + GuidZeroPack + GuidZeroPack + GuidZeroPack +
                                                               "C0" + Z + Z + "00 00 C0 C0 00 A0" + Z + Z + "A0" + Z +
                                                               "C0");
    ExpectRecordForms<GiftsCardBusinessOrderDto, false>("GiftsCardBusinessOrderDto", "12" + Zeros(258),
                                                        "DC 00 12" + GuidZeroPack + GuidZeroPack + GuidZeroPack + "C0" +
                                                            Z + Z + "00 00 C0 C0 00 C0" + Z + Z + "A0 C0 A0" + Z);
    ExpectRecordForms<GoodsRechargeCategoryDto, false>("GoodsRechargeCategoryDto",
                                                       "07" + Zeros(16 + 4 + 17 + 4) + Null4 + Zeros(4),
                                                       "97" + GuidZeroPack + "A0 00" + Z + "A0 C0 CA 00 00 00 00");
    ExpectRecordForms<ProductKeyRecordDto, false>("ProductKeyRecordDto", "09" + Zeros(16) + Null4 + Zeros(8 + 58),
                                                  "99" + GuidZeroPack + "C0 A0 A0" + Z + "C2 C2" + OffsetZeroPack +
                                                      "C0");
    ExpectRecordForms<BatchCreateProductKeyRecordRequest, false>("BatchCreateProductKeyRecordRequest", "04" + Zeros(56),
                                                                 "94" + GuidZeroPack + "00" + Z + "C0");
    ExpectRecordForms<BatchDisableProductKeyRecordRequest, false>("BatchDisableProductKeyRecordRequest",
                                                                  "02" + Zeros(24), "92 90 C0");
    ExpectRecordForms<RaffleActivityDTO, false>(
        "RaffleActivityDTO", "0C" + Zeros(36) + Null4 + Zeros(4) + Null4 + Zeros(100) + Null4,
        "9C" + GuidZeroPack + "C0 C0 A0 C0" + OffsetZeroPack + OffsetZeroPack + "00" + OffsetZeroPack + "C0 C0 C0");
    ExpectRecordForms<RaffleActivityPrizeDTO, false>("RaffleActivityPrizeDTO",
                                                     "07" + Zeros(21) + Null4 + Null4 + Zeros(28),
                                                     "97" + GuidZeroPack + "A0 00 C0 C0 00 C0");
    ExpectRecordForms<PrizeLevelItemDTO, false>("PrizeLevelItemDTO", "03" + Zeros(9), "93 00 A0 CA 00 00 00 00");
    ExpectRecordForms<RaffleConditionDTO, false>("RaffleConditionDTO", "05" + Zeros(20) + Null4 + Zeros(8),
                                                 "95" + GuidZeroPack + "A0 C0 00 A0");
    ExpectRecordForms<RaffleActivityDetailDTO, false>(
        "RaffleActivityDetailDTO",
        "18" + Zeros(20) + Null4 + Null4 + Zeros(16 + 16 + 1 + 4 + 4 + 4 + 16 + 24) + Null4 + Null4 + Null4 +
            Zeros(20) + Null4 + Zeros(20) + Null4 + Zeros(24) + Zeros(4 + 1 + 24 + 16),
        "DC 00 18" + GuidZeroPack + "A0 C0 C0" + OffsetZeroPack + OffsetZeroPack + "C2 A0 A0 00" + OffsetZeroPack +
            "C0 C0 C0 C0 C0 C0 C0 C0 C0 90 C2 C0 C0");
    ExpectRecordForms<RaffleRegistrationUserDTO, false>("RaffleRegistrationUserDTO", "06" + Zeros(64) + "FF" + Null4,
                                                        "96" + GuidZeroPack + GuidZeroPack + GuidZeroPack +
                                                            OffsetZeroPack + "C0 C0");
    ExpectRecordForms<RaffleResultInfoDTO, false>("RaffleResultInfoDTO", "04" + Zeros(16) + Null4 + Null4 + Zeros(16),
                                                  "94" + GuidZeroPack + "C0 C0" + OffsetZeroPack);
    ExpectRecordForms<RaffleResultItemDTO, false>("RaffleResultItemDTO",
                                                  "06" + Zeros(36) + Null4 + Null4 + Null4 + Null4,
                                                  "96" + GuidZeroPack + "C0 C0 C0 C0 C0");
    ExpectRecordForms<ShopRecommendGoodItem>("ShopRecommendGoodItem",
                                             "0A" + Zeros(4 + 4 + 16 + 4 + 16 + 4 + 4) + "01 00 00 00" + Zeros(8),
                                             "9A 00 A0" + Z + "A0" + Z + "A0 A0 01 A0 00");
    ExpectRecordForms<ShopBaseResponse<ShopJwtToken>>("ShopBaseResponse<ShopJwtToken>", "03 00 FF" + Null4,
                                                      "93 C2 C0 C0");
}

TEST(StoreRecordsGolden, VectorsOfGivenInstancesAndSizes)
{
    const auto expect = [&](const auto& value, const std::string& compact, const std::string& messagePack) {
        EXPECT_EQ(ToHex(CompactSerializer::Serialize(value)), Golden::Normal(compact));
        EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(value, PlainPack())), Golden::Normal(messagePack));
    };
    expect(QuerySteamAppIdExistOwnedGamesRequest{1, 2}, "02 01 00 00 00 00 00 00 00 02 00 00 00", "92 01 02");
    expect(QuerySteamWishListRequest{1}, "01 01 00 00 00 00 00 00 00", "91 01");
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(GamePriceResponse{}, PlainPack())).size(), 87u * 3 - 1);
    EXPECT_EQ(CompactSerializer::Serialize(RaffleActivityDetailDTO{}).size(), 243u);
    RaffleActivityDetailDTO detail;
    detail.PrizeLevelList->emplace_back(PrizeLevelItemDTO{});
    EXPECT_EQ(CompactSerializer::Serialize(detail).size(), 253u);
    BusinessOrderResponse both{BalanceTradeBusinessOrderDto{}, GiftsCardBusinessOrderDto{}};
    EXPECT_EQ(CompactSerializer::Serialize(both).size(), 495u);
    RaffleConditionDTO condition{{}, std::nullopt, std::nullopt, ConditionType::PhoneNumber, std::nullopt};
    expect(condition, "05" + Zeros(16) + Null4 + Null4 + "05 00 00 00" + Null4, "95" + GuidZeroPack + "C0 C0 05 C0");
    GameSubResponse sub;
    sub.PriceList.emplace().push_back(std::nullopt);
    expect(sub, "06" + Zeros(38) + "01 00 00 00 FF", "96" + GuidZeroPack + "A0 00 00 C0 91 C0");
    const auto back = CompactSerializer::Deserialize<GameSubResponse>(CompactSerializer::Serialize(sub));
    ASSERT_TRUE(back.PriceList);
    EXPECT_FALSE(back.PriceList->front());
    // Values without a member pass through.
    GameDetailResponse detailFlags;
    detailFlags.OSPlatform = GameOSPlatform{34};
    EXPECT_EQ(CompactSerializer::Deserialize<GameDetailResponse>(CompactSerializer::Serialize(detailFlags)).OSPlatform,
              GameOSPlatform{34});
}

TEST(StoreRecordsComputed, DiscountPercentIsWrittenFromThePricesAndDroppedOnReading)
{
    struct Case {
        const char* Original;
        const char* Discount;
        std::int64_t Percent;
    };
    for (const auto& c : std::vector<Case>{{"80", "60", 75},
                                           {"8", "1", 12},
                                           {"8", "3", 38},
                                           {"3", "1", 33},
                                           {"3", "2", 67},
                                           {"100", "100", 100},
                                           {"0", "5", 0},
                                           {"19.99", "9.995", 50}}) {
        GamePriceSubResponse price;
        price.OriginalPrice = Decimal::Parse(c.Original);
        price.DiscountPrice = Decimal::Parse(c.Discount);
        EXPECT_EQ(price.DiscountPercent(), Decimal(c.Percent)) << c.Original << " " << c.Discount;
    }

    // A new record (original price 0) encodes, with 0 in member 13: 198 bytes.
    GamePriceSubResponse price;
    price.OriginalPrice = Decimal(100);
    const auto bytes = CompactSerializer::Serialize(price);
    ASSERT_EQ(bytes.size(), 198u);
    EXPECT_EQ(ToHex(std::span(bytes).subspan(178, 16)), Golden::Normal(Zeros(16)));

    // The wire value of member 13 is dropped: the decoded record computes its own.
    price.OriginalPrice = Decimal(80);
    price.DiscountPrice = Decimal(60);
    auto wire = GamePriceSubResponse::WithComputed(price);
    wire.DiscountPercent_ = Decimal(99);
    std::vector<std::byte> hand;
    {
        Common::CompactWriter writer(hand, {});
        Common::RecordCodec<GamePriceSubResponse>::WriteCompact(writer, wire);
    }
    const auto decoded = CompactSerializer::Deserialize<GamePriceSubResponse>(hand);
    EXPECT_EQ(decoded.DiscountPercent(), Decimal(75));
    EXPECT_EQ(CompactSerializer::Serialize(decoded), CompactSerializer::Serialize(price));
}

TEST(StoreRecordsComputed, ParsedCDKeyAcceptsEveryGuidFormOnce)
{
    const Guid guid = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    const std::string shortForm = Common::Base64Extensions::Base64UrlEncode(guid.Bytes());
    ASSERT_EQ(shortForm.size(), 22u);
    for (const auto& text :
         {shortForm, std::string("00112233445566778899aabbccddeeff"),
          std::string("00112233-4455-6677-8899-aabbccddeeff"), std::string("{00112233-4455-6677-8899-aabbccddeeff}"),
          std::string("(00112233-4455-6677-8899-aabbccddeeff)")}) {
        BusinessOrderByCDKeyRequest request;
        request.CDKey = text;
        EXPECT_EQ(request.ParsedCDKey(), guid) << text;
    }
    std::string noncanonical = shortForm;
    noncanonical.back() = noncanonical.back() == 'w' ? 'x' : 'w';
    for (const auto& text : {noncanonical, std::string(""), std::string("  "), std::string("not a key")}) {
        BusinessOrderByCDKeyRequest request;
        request.CDKey = text;
        EXPECT_EQ(request.ParsedCDKey(), std::nullopt) << text;
    }

    // Member 8 is written from CDKey; a forged member 8 is dropped.
    BusinessOrderByCDKeyRequest request;
    request.CDKey = std::string("00112233-4455-6677-8899-aabbccddeeff");
    const auto pack = MessagePackSerializer::Serialize(request, PlainPack());
    const auto decoded = MessagePackSerializer::Deserialize<BusinessOrderByCDKeyRequest>(pack, PlainPack());
    EXPECT_EQ(decoded.ParsedCDKey(), guid);
    auto forged = BusinessOrderByCDKeyRequest::WithComputed(request);
    forged.CDKey = std::nullopt;
    std::vector<std::byte> hand;
    {
        Common::CompactWriter writer(hand, {});
        Common::RecordCodec<BusinessOrderByCDKeyRequest>::WriteCompact(writer, forged);
    }
    EXPECT_EQ(CompactSerializer::Deserialize<BusinessOrderByCDKeyRequest>(hand).ParsedCDKey(), std::nullopt);
}

TEST(StoreRecordsComputed, ShopItemTextsAndDiscount)
{
    ShopRecommendGoodItem item;
    item.GoodsAllCategorys = "1:Games,2:Tools";
    item.Price = Decimal(80);
    item.Mktprice = Decimal(100);
    EXPECT_EQ(item.GoodsAllCategorysText(), "Games | Tools");
    EXPECT_EQ(item.DiscountValue(), 20);
    const auto json = JsonSerializer::ToJson(item);
    EXPECT_EQ(json["GoodsAllCategorysText"], "Games | Tools");
    EXPECT_EQ(json["DiscountValue"], 20);
    struct Case {
        int Price;
        int Market;
        std::int32_t Discount;
    };
    for (const auto& c : std::vector<Case>{{3, 8, 62}, {0, 0, 0}, {5, 0, 0}, {100, 100, 0}, {120, 100, 0}}) {
        item.Price = Decimal(c.Price);
        item.Mktprice = Decimal(c.Market);
        EXPECT_EQ(item.DiscountValue(), c.Discount) << c.Price << " " << c.Market;
    }
    item.GoodsAllCategorys = "1:a:b,none,";
    EXPECT_EQ(item.GoodsAllCategorysText(), "a |  | ");
    // Written-only members are not read.
    const auto read = JsonSerializer::Deserialize<ShopRecommendGoodItem>(
        R"({"GoodsAllCategorysText":"x","DiscountValue":99,"GoodsAllCategorys":"7:Seven"})");
    EXPECT_EQ(read.GoodsAllCategorysText(), "Seven");
    EXPECT_EQ(read.DiscountValue_, 0);
    EXPECT_EQ(read.UsePlatform, UsePlatform::Steam);
}

TEST(StoreRecordsJson, ShopTokenAnswerWithNamesInAnyCaseAndSteamQueries)
{
    JsonOptions anyCase;
    anyCase.CaseInsensitive = true;
    const auto answer = JsonSerializer::Deserialize<ShopBaseResponse<ShopJwtToken>>(
        R"({"status":true,"msg":"ok","data":{"EXPIRES_IN":7200,"token":"t","AccessToken":"no"}})", anyCase);
    EXPECT_TRUE(answer.Status);
    EXPECT_EQ(answer.Msg, "ok");
    ASSERT_TRUE(answer.Data);
    EXPECT_EQ(answer.Data->ExpiresIn, 7200);
    EXPECT_EQ(answer.Data->AccessToken, "t");
    EXPECT_EQ(JsonSerializer::Deserialize<ShopBaseResponse<ShopJwtToken>>(R"({"status":true})").Status, false);

    EXPECT_EQ(JsonSerializer::Deserialize<QuerySteamAppIdExistOwnedGamesRequest>(R"({"AppId":730})"),
              (QuerySteamAppIdExistOwnedGamesRequest{0, 730}));
    EXPECT_EQ(JsonSerializer::Deserialize<SyncSteamUserAppInfoRequest>("{}").SteamUserId64, std::nullopt);
    EXPECT_NE(JsonSerializer::Serialize(QuerySteamAppIdExistOwnedGamesRequest{1, 2}), "");

    const auto request = JsonSerializer::Deserialize<ShopBaseRequest>(R"({"Id":3,"Data":{"a":[1,"b"]}})");
    EXPECT_EQ(request.Id, 3);
    EXPECT_EQ(JsonSerializer::Serialize(request), R"({"Id":3,"Data":{"a":[1,"b"]}})");
    EXPECT_EQ(JsonSerializer::Serialize(ShopBaseRequest{}), R"({"Id":0,"Data":null})");
}

} // namespace
} // namespace Veyra::Zentrix::WebService
