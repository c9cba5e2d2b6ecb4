// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the store: game details, prices and media, Steam data queries, shop orders,
// product keys, raffles, and the web shop's JSON envelope with its token and recommended goods.
//
// Members named by kind and position (Text1, Id5, Price0, ...) carry what the service puts there;
// only their position, type and width are fixed. Computed members that travel (DiscountPercent,
// ParsedCDKey, and the shop item's written-only GoodsAllCategorysText and DiscountValue) are
// written from their computation and dropped when read.
#pragma once

#include "web-service/models/AccountRecords.h"
#include "web-service/models/WebServiceEnums.h"
#include "web-service/models/WebServiceRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::WebService {

// ---- game details ----

struct GameTagResponse {
    Guid Id;
    Text Name = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &GameTagResponse::Id), Field("Name", &GameTagResponse::Name));
};

struct GameLanguageResponse {
    Guid Id;
    Text Name = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &GameLanguageResponse::Id), Field("Name", &GameLanguageResponse::Name));
};

struct GameConfigurationRequireResponse {
    GameConfigurationLevel ConfigurationLevel{};
    GameOSPlatform OSPlatform{};
    Text Text2 = std::string();
    Text Text3;
    std::int64_t Number4 = 0;
    Text Text5;
    Text Text6;
    std::int64_t Number7 = 0;
    Text Text8;
    Text Text9;
    Text Text10;

    static constexpr auto Fields =
        std::make_tuple(Field("ConfigurationLevel", &GameConfigurationRequireResponse::ConfigurationLevel),
                        Field("OSPlatform", &GameConfigurationRequireResponse::OSPlatform),
                        Field("Text2", &GameConfigurationRequireResponse::Text2),
                        Field("Text3", &GameConfigurationRequireResponse::Text3),
                        Field("Number4", &GameConfigurationRequireResponse::Number4),
                        Field("Text5", &GameConfigurationRequireResponse::Text5),
                        Field("Text6", &GameConfigurationRequireResponse::Text6),
                        Field("Number7", &GameConfigurationRequireResponse::Number7),
                        Field("Text8", &GameConfigurationRequireResponse::Text8),
                        Field("Text9", &GameConfigurationRequireResponse::Text9),
                        Field("Text10", &GameConfigurationRequireResponse::Text10));
};

struct GameAchievementResponse {
    Guid Id;
    Text Text1 = std::string();
    Text Text2;
    Text Text3 = std::string();
    Text Text4 = std::string();

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &GameAchievementResponse::Id), Field("Text1", &GameAchievementResponse::Text1),
        Field("Text2", &GameAchievementResponse::Text2), Field("Text3", &GameAchievementResponse::Text3),
        Field("Text4", &GameAchievementResponse::Text4));
};

// One price in one currency. Fixed size: 122 compact bytes.
struct GamePriceResponse {
    Decimal Price0;
    Decimal Price1;
    std::optional<DateTimeOffset> Time2;
    Decimal Price3;
    Decimal Price4;
    Guid Id5;
    Guid Id6;
    WebService::CurrencyCode CurrencyCode{};

    static constexpr auto Fields =
        std::make_tuple(Field("Price0", &GamePriceResponse::Price0), Field("Price1", &GamePriceResponse::Price1),
                        Field("Time2", &GamePriceResponse::Time2), Field("Price3", &GamePriceResponse::Price3),
                        Field("Price4", &GamePriceResponse::Price4), Field("Id5", &GamePriceResponse::Id5),
                        Field("Id6", &GamePriceResponse::Id6), Field("CurrencyCode", &GamePriceResponse::CurrencyCode));
};

// One historical price point. Fixed size: 98 compact bytes.
struct GameHistoricalPriceStatisticResponse {
    Decimal Price0;
    Decimal Price1;
    WebService::CurrencyCode CurrencyCode{};
    DateTimeOffset Time3;
    Guid Id4;
    Guid Id5;
    Guid Id6;

    static constexpr auto Fields =
        std::make_tuple(Field("Price0", &GameHistoricalPriceStatisticResponse::Price0),
                        Field("Price1", &GameHistoricalPriceStatisticResponse::Price1),
                        Field("CurrencyCode", &GameHistoricalPriceStatisticResponse::CurrencyCode),
                        Field("Time3", &GameHistoricalPriceStatisticResponse::Time3),
                        Field("Id4", &GameHistoricalPriceStatisticResponse::Id4),
                        Field("Id5", &GameHistoricalPriceStatisticResponse::Id5),
                        Field("Id6", &GameHistoricalPriceStatisticResponse::Id6));
};

// DiscountPercent is DiscountPrice as a whole percentage of OriginalPrice (halves to even), 0
// when OriginalPrice is 0; member 13 carries it.
struct GamePriceSubResponse {
    Guid Id;
    Guid Id1;
    Text Text2 = std::string();
    Decimal OriginalPrice;
    Decimal DiscountPrice;
    std::optional<DateTimeOffset> Time5;
    Decimal Price6;
    Decimal Price7;
    Guid Id8;
    Text Text9 = std::string();
    WebService::CurrencyCode CurrencyCode{};
    Guid Id11;
    DateTimeOffset Time12;
    List<GameHistoricalPriceStatisticResponse> HistoricalPriceStatisticList;

    // Fails with OverflowException when the percentage is beyond the decimal range.
    Decimal DiscountPercent() const;
    static GamePriceSubResponse WithComputed(const GamePriceSubResponse& value);

    // The wire slot of DiscountPercent, set only by WithComputed.
    Decimal DiscountPercent_;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &GamePriceSubResponse::Id), Field("Id1", &GamePriceSubResponse::Id1),
        Field("Text2", &GamePriceSubResponse::Text2), Field("OriginalPrice", &GamePriceSubResponse::OriginalPrice),
        Field("DiscountPrice", &GamePriceSubResponse::DiscountPrice), Field("Time5", &GamePriceSubResponse::Time5),
        Field("Price6", &GamePriceSubResponse::Price6), Field("Price7", &GamePriceSubResponse::Price7),
        Field("Id8", &GamePriceSubResponse::Id8), Field("Text9", &GamePriceSubResponse::Text9),
        Field("CurrencyCode", &GamePriceSubResponse::CurrencyCode), Field("Id11", &GamePriceSubResponse::Id11),
        Field("Time12", &GamePriceSubResponse::Time12),
        Field("DiscountPercent", &GamePriceSubResponse::DiscountPercent_, Computed<Decimal>),
        Field("HistoricalPriceStatisticList", &GamePriceSubResponse::HistoricalPriceStatisticList));
};

struct GameRateMediaResponse {
    Guid Id;
    Text Text1 = std::string();
    Decimal Decimal2;
    Decimal Decimal3;
    Text Text4 = std::string();

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &GameRateMediaResponse::Id), Field("Text1", &GameRateMediaResponse::Text1),
        Field("Decimal2", &GameRateMediaResponse::Decimal2), Field("Decimal3", &GameRateMediaResponse::Decimal3),
        Field("Text4", &GameRateMediaResponse::Text4));
};

struct GameResourceResponse {
    GameResourceType ResourceType{};
    Guid Id1;
    Text Text2 = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("ResourceType", &GameResourceResponse::ResourceType),
                        Field("Id1", &GameResourceResponse::Id1), Field("Text2", &GameResourceResponse::Text2));
};

struct GameSubResponse {
    Guid Id;
    Text Text1 = std::string();
    WebService::BillingType BillingType{};
    WebService::LicenseType LicenseType{};
    std::optional<DateTime> Time4;
    List<std::optional<GamePriceResponse>> PriceList;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &GameSubResponse::Id), Field("Text1", &GameSubResponse::Text1),
        Field("BillingType", &GameSubResponse::BillingType), Field("LicenseType", &GameSubResponse::LicenseType),
        Field("Time4", &GameSubResponse::Time4), Field("PriceList", &GameSubResponse::PriceList));
};

struct GameDetailResponse {
    Text Text0 = std::string();
    Text Text1 = std::string();
    Text Text2 = std::string();
    Text Text3 = std::string();
    GameOSPlatform OSPlatform{};
    GameType Type{};
    std::optional<DateTime> Time6;
    Text Text7 = std::string();
    std::int32_t Number8 = 0;
    List<std::optional<GameTagResponse>> TagList;
    List<std::optional<GameLanguageResponse>> LanguageList;
    List<std::optional<GameRateMediaResponse>> RateMediaList;
    List<std::optional<GameConfigurationRequireResponse>> ConfigurationRequireList;
    List<std::optional<GameSubResponse>> SubList;
    List<std::optional<GameResourceResponse>> ResourceList;

    static constexpr auto Fields = std::make_tuple(
        Field("Text0", &GameDetailResponse::Text0), Field("Text1", &GameDetailResponse::Text1),
        Field("Text2", &GameDetailResponse::Text2), Field("Text3", &GameDetailResponse::Text3),
        Field("OSPlatform", &GameDetailResponse::OSPlatform), Field("Type", &GameDetailResponse::Type),
        Field("Time6", &GameDetailResponse::Time6), Field("Text7", &GameDetailResponse::Text7),
        Field("Number8", &GameDetailResponse::Number8), Field("TagList", &GameDetailResponse::TagList),
        Field("LanguageList", &GameDetailResponse::LanguageList),
        Field("RateMediaList", &GameDetailResponse::RateMediaList),
        Field("ConfigurationRequireList", &GameDetailResponse::ConfigurationRequireList),
        Field("SubList", &GameDetailResponse::SubList), Field("ResourceList", &GameDetailResponse::ResourceList));
};

// ---- Steam data queries (value records) ----

// Fixed size: 13 compact bytes.
struct QuerySteamAppIdExistOwnedGamesRequest {
    std::int64_t SteamUserId64 = 0;
    std::int32_t AppId = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("SteamUserId64", &QuerySteamAppIdExistOwnedGamesRequest::SteamUserId64),
                        Field("AppId", &QuerySteamAppIdExistOwnedGamesRequest::AppId));
    friend bool operator==(const QuerySteamAppIdExistOwnedGamesRequest&,
                           const QuerySteamAppIdExistOwnedGamesRequest&) = default;
};

// Fixed size: 13 compact bytes.
struct QuerySteamAppIdExistsWishListRequest {
    std::int64_t SteamUserId64 = 0;
    std::int32_t AppId = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("SteamUserId64", &QuerySteamAppIdExistsWishListRequest::SteamUserId64),
                        Field("AppId", &QuerySteamAppIdExistsWishListRequest::AppId));
    friend bool operator==(const QuerySteamAppIdExistsWishListRequest&,
                           const QuerySteamAppIdExistsWishListRequest&) = default;
};

// Fixed size: 9 compact bytes; binary forms only.
struct QuerySteamWishListRequest {
    std::int64_t SteamUserId64 = 0;

    static constexpr auto Fields = std::make_tuple(Field("SteamUserId64", &QuerySteamWishListRequest::SteamUserId64));
    friend bool operator==(const QuerySteamWishListRequest&, const QuerySteamWishListRequest&) = default;
};

struct SyncSteamUserAppInfoRequest {
    // The user's Steam id as decimal text.
    Text SteamUserId64;

    static constexpr auto Fields = std::make_tuple(Field("SteamUserId64", &SyncSteamUserAppInfoRequest::SteamUserId64));
    friend bool operator==(const SyncSteamUserAppInfoRequest&, const SyncSteamUserAppInfoRequest&) = default;
};

// ---- shop orders ----

struct BusinessOrderRequest {
    Guid Id0;
    Guid Id1;
    Decimal Decimal2;
    std::int64_t Number3 = 0;
    Decimal Decimal4;
    Text Text5 = std::string();
    Text Text6;
    OrderType Type{};
    ClientOSPlatform OSPlatform{};
    GoodsRechargeType RechargeType{};
    Decimal Decimal10;
    Decimal Decimal11;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &BusinessOrderRequest::Id0), Field("Id1", &BusinessOrderRequest::Id1),
        Field("Decimal2", &BusinessOrderRequest::Decimal2), Field("Number3", &BusinessOrderRequest::Number3),
        Field("Decimal4", &BusinessOrderRequest::Decimal4), Field("Text5", &BusinessOrderRequest::Text5),
        Field("Text6", &BusinessOrderRequest::Text6), Field("Type", &BusinessOrderRequest::Type),
        Field("OSPlatform", &BusinessOrderRequest::OSPlatform),
        Field("RechargeType", &BusinessOrderRequest::RechargeType),
        Field("Decimal10", &BusinessOrderRequest::Decimal10), Field("Decimal11", &BusinessOrderRequest::Decimal11));
};

// ParsedCDKey is the GUID that CDKey stands for (its 22-character URL-safe Base64 short form,
// or 32 digits, the hyphenated form, or that form in braces or parentheses); member 8 carries it.
struct BusinessOrderByCDKeyRequest {
    Text CDKey;
    Text Text1;
    GoodsRechargeType RechargeType{};
    Decimal Decimal3;
    Text Text4;
    BusinessSource Source{};
    Decimal Decimal6;
    Decimal Decimal7;
    std::optional<Guid> ParsedCDKey_;
    Guid Id9;

    // Absent for a text that is no GUID in any of those forms.
    std::optional<Guid> ParsedCDKey() const;
    static BusinessOrderByCDKeyRequest WithComputed(const BusinessOrderByCDKeyRequest& value);

    static constexpr auto Fields = std::make_tuple(
        Field("CDKey", &BusinessOrderByCDKeyRequest::CDKey, NoText),
        Field("Text1", &BusinessOrderByCDKeyRequest::Text1),
        Field("RechargeType", &BusinessOrderByCDKeyRequest::RechargeType),
        Field("Decimal3", &BusinessOrderByCDKeyRequest::Decimal3), Field("Text4", &BusinessOrderByCDKeyRequest::Text4),
        Field("Source", &BusinessOrderByCDKeyRequest::Source),
        Field("Decimal6", &BusinessOrderByCDKeyRequest::Decimal6),
        Field("Decimal7", &BusinessOrderByCDKeyRequest::Decimal7),
        Field("ParsedCDKey", &BusinessOrderByCDKeyRequest::ParsedCDKey_, Computed<std::optional<Guid>>, NoText),
        Field("Id9", &BusinessOrderByCDKeyRequest::Id9));
};

struct BalanceTradeBusinessOrderDto {
    Guid Id0;
    Guid Id1;
    Guid Id2;
    std::optional<Guid> Id3;
    Decimal Decimal4;
    Decimal Decimal5;
    OrderStatus Status{};
    GoodsRechargeStatus RechargeStatus{};
    std::optional<DateTimeOffset> Time8;
    std::optional<DateTimeOffset> Time9;
    std::int64_t Number10 = 0;
    Text Text11 = std::string();
    Decimal Decimal12;
    Decimal Decimal13;
    Text Text14 = std::string();
    Decimal Decimal15;
    std::optional<Guid> Id16;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &BalanceTradeBusinessOrderDto::Id0), Field("Id1", &BalanceTradeBusinessOrderDto::Id1),
        Field("Id2", &BalanceTradeBusinessOrderDto::Id2), Field("Id3", &BalanceTradeBusinessOrderDto::Id3),
        Field("Decimal4", &BalanceTradeBusinessOrderDto::Decimal4),
        Field("Decimal5", &BalanceTradeBusinessOrderDto::Decimal5),
        Field("Status", &BalanceTradeBusinessOrderDto::Status),
        Field("RechargeStatus", &BalanceTradeBusinessOrderDto::RechargeStatus),
        Field("Time8", &BalanceTradeBusinessOrderDto::Time8), Field("Time9", &BalanceTradeBusinessOrderDto::Time9),
        Field("Number10", &BalanceTradeBusinessOrderDto::Number10),
        Field("Text11", &BalanceTradeBusinessOrderDto::Text11),
        Field("Decimal12", &BalanceTradeBusinessOrderDto::Decimal12),
        Field("Decimal13", &BalanceTradeBusinessOrderDto::Decimal13),
        Field("Text14", &BalanceTradeBusinessOrderDto::Text14),
        Field("Decimal15", &BalanceTradeBusinessOrderDto::Decimal15),
        Field("Id16", &BalanceTradeBusinessOrderDto::Id16));
};

struct GiftsCardBusinessOrderDto {
    Guid Id0;
    Guid Id1;
    Guid Id2;
    std::optional<Guid> Id3;
    Decimal Decimal4;
    Decimal Decimal5;
    OrderStatus Status{};
    GoodsRechargeStatus RechargeStatus{};
    std::optional<DateTimeOffset> Time8;
    std::optional<DateTimeOffset> Time9;
    std::int64_t Number10 = 0;
    std::optional<DateTimeOffset> Time11;
    Decimal Decimal12;
    Decimal Decimal13;
    Text Text14 = std::string();
    std::optional<Guid> Id15;
    Text Text16 = std::string();
    Decimal Decimal17;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &GiftsCardBusinessOrderDto::Id0), Field("Id1", &GiftsCardBusinessOrderDto::Id1),
        Field("Id2", &GiftsCardBusinessOrderDto::Id2), Field("Id3", &GiftsCardBusinessOrderDto::Id3),
        Field("Decimal4", &GiftsCardBusinessOrderDto::Decimal4),
        Field("Decimal5", &GiftsCardBusinessOrderDto::Decimal5), Field("Status", &GiftsCardBusinessOrderDto::Status),
        Field("RechargeStatus", &GiftsCardBusinessOrderDto::RechargeStatus),
        Field("Time8", &GiftsCardBusinessOrderDto::Time8), Field("Time9", &GiftsCardBusinessOrderDto::Time9),
        Field("Number10", &GiftsCardBusinessOrderDto::Number10), Field("Time11", &GiftsCardBusinessOrderDto::Time11),
        Field("Decimal12", &GiftsCardBusinessOrderDto::Decimal12),
        Field("Decimal13", &GiftsCardBusinessOrderDto::Decimal13), Field("Text14", &GiftsCardBusinessOrderDto::Text14),
        Field("Id15", &GiftsCardBusinessOrderDto::Id15), Field("Text16", &GiftsCardBusinessOrderDto::Text16),
        Field("Decimal17", &GiftsCardBusinessOrderDto::Decimal17));
};

struct BusinessOrderResponse {
    std::optional<BalanceTradeBusinessOrderDto> BalanceTradeOrder;
    std::optional<GiftsCardBusinessOrderDto> GiftsCardOrder;

    static constexpr auto Fields =
        std::make_tuple(Field("BalanceTradeOrder", &BusinessOrderResponse::BalanceTradeOrder),
                        Field("GiftsCardOrder", &BusinessOrderResponse::GiftsCardOrder));
};

struct GoodsRechargeCategoryDto {
    Guid Id0;
    Text Text1 = std::string();
    GoodsRechargeType RechargeType{};
    Decimal Decimal3;
    Text Text4 = std::string();
    Text Text5;
    float Float6 = 0;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &GoodsRechargeCategoryDto::Id0), Field("Text1", &GoodsRechargeCategoryDto::Text1),
        Field("RechargeType", &GoodsRechargeCategoryDto::RechargeType),
        Field("Decimal3", &GoodsRechargeCategoryDto::Decimal3), Field("Text4", &GoodsRechargeCategoryDto::Text4),
        Field("Text5", &GoodsRechargeCategoryDto::Text5), Field("Float6", &GoodsRechargeCategoryDto::Float6));
};

// ---- product keys ----

struct ProductKeyRecordDto {
    Guid Id;
    Text Text1;
    Text Text2 = std::string();
    Text Text3 = std::string();
    Decimal Decimal4;
    bool Flag5 = false;
    bool Flag6 = false;
    DateTimeOffset Time7;
    std::optional<DateTimeOffset> Time8;

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &ProductKeyRecordDto::Id), Field("Text1", &ProductKeyRecordDto::Text1),
                        Field("Text2", &ProductKeyRecordDto::Text2), Field("Text3", &ProductKeyRecordDto::Text3),
                        Field("Decimal4", &ProductKeyRecordDto::Decimal4), Field("Flag5", &ProductKeyRecordDto::Flag5),
                        Field("Flag6", &ProductKeyRecordDto::Flag6), Field("Time7", &ProductKeyRecordDto::Time7),
                        Field("Time8", &ProductKeyRecordDto::Time8));
};

// Fixed size: 57 compact bytes.
struct BatchCreateProductKeyRecordRequest {
    Guid GoodsRechargeCategoryId;
    std::int32_t Count = 0;
    Decimal Amount;
    std::optional<Guid> CreateUserId;

    static constexpr auto Fields =
        std::make_tuple(Field("GoodsRechargeCategoryId", &BatchCreateProductKeyRecordRequest::GoodsRechargeCategoryId),
                        Field("Count", &BatchCreateProductKeyRecordRequest::Count),
                        Field("Amount", &BatchCreateProductKeyRecordRequest::Amount),
                        Field("CreateUserId", &BatchCreateProductKeyRecordRequest::CreateUserId));
    friend bool operator==(const BatchCreateProductKeyRecordRequest&,
                           const BatchCreateProductKeyRecordRequest&) = default;
};

struct BatchDisableProductKeyRecordRequest {
    List<Text> Keys = std::vector<Text>();
    std::optional<Guid> OperatorId;

    static constexpr auto Fields =
        std::make_tuple(Field("Keys", &BatchDisableProductKeyRecordRequest::Keys, NoText),
                        Field("OperatorId", &BatchDisableProductKeyRecordRequest::OperatorId));
};

// ---- raffles ----

struct RaffleActivityDTO {
    Guid Id0;
    std::optional<Guid> Id1;
    Text Text2;
    Text Text3 = std::string();
    Text Text4;
    DateTimeOffset Time5;
    DateTimeOffset Time6;
    WebService::ActivityType ActivityType{};
    DateTimeOffset Time8;
    std::optional<DateTimeOffset> Time9;
    std::optional<DateTimeOffset> Time10;
    Text Text11;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &RaffleActivityDTO::Id0), Field("Id1", &RaffleActivityDTO::Id1),
        Field("Text2", &RaffleActivityDTO::Text2), Field("Text3", &RaffleActivityDTO::Text3),
        Field("Text4", &RaffleActivityDTO::Text4), Field("Time5", &RaffleActivityDTO::Time5),
        Field("Time6", &RaffleActivityDTO::Time6), Field("ActivityType", &RaffleActivityDTO::ActivityType),
        Field("Time8", &RaffleActivityDTO::Time8), Field("Time9", &RaffleActivityDTO::Time9),
        Field("Time10", &RaffleActivityDTO::Time10), Field("Text11", &RaffleActivityDTO::Text11));
};

struct RaffleActivityPrizeDTO {
    Guid Id0;
    Text Text1 = std::string();
    std::uint8_t Number2 = 0;
    Text Text3;
    Text Text4;
    std::int32_t Number5 = 0;
    std::optional<Decimal> Decimal6;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &RaffleActivityPrizeDTO::Id0), Field("Text1", &RaffleActivityPrizeDTO::Text1),
        Field("Number2", &RaffleActivityPrizeDTO::Number2), Field("Text3", &RaffleActivityPrizeDTO::Text3),
        Field("Text4", &RaffleActivityPrizeDTO::Text4), Field("Number5", &RaffleActivityPrizeDTO::Number5),
        Field("Decimal6", &RaffleActivityPrizeDTO::Decimal6));
};

struct PrizeLevelItemDTO {
    std::uint8_t Number0 = 0;
    Text Text1 = std::string();
    float Float2 = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("Number0", &PrizeLevelItemDTO::Number0), Field("Text1", &PrizeLevelItemDTO::Text1),
                        Field("Float2", &PrizeLevelItemDTO::Float2));
};

struct RaffleConditionDTO {
    Guid Id0;
    Text Text1 = std::string();
    Text Text2;
    WebService::ConditionType ConditionType{};
    Text Text4 = std::string();

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &RaffleConditionDTO::Id0), Field("Text1", &RaffleConditionDTO::Text1),
        Field("Text2", &RaffleConditionDTO::Text2), Field("ConditionType", &RaffleConditionDTO::ConditionType),
        Field("Text4", &RaffleConditionDTO::Text4));
};

struct RaffleActivityDetailDTO {
    Guid Id0;
    Text Text1 = std::string();
    Text Text2;
    Text Text3;
    DateTimeOffset Time4;
    DateTimeOffset Time5;
    bool Flag6 = false;
    Text Text7 = std::string();
    Text Text8 = std::string();
    WebService::ActivityType ActivityType{};
    DateTimeOffset Time10;
    std::optional<DateTimeOffset> Time11;
    List<std::optional<RaffleActivityPrizeDTO>> PrizeList;
    List<std::optional<RaffleConditionDTO>> ConditionList;
    Text Text14;
    std::optional<Guid> Id15;
    Text Text16;
    std::optional<Guid> Id17;
    Text Text18;
    std::optional<DateTimeOffset> Time19;
    List<std::optional<PrizeLevelItemDTO>> PrizeLevelList = std::vector<std::optional<PrizeLevelItemDTO>>();
    bool Flag21 = false;
    std::optional<DateTimeOffset> Time22;
    std::optional<std::int64_t> Number23;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &RaffleActivityDetailDTO::Id0), Field("Text1", &RaffleActivityDetailDTO::Text1),
        Field("Text2", &RaffleActivityDetailDTO::Text2), Field("Text3", &RaffleActivityDetailDTO::Text3),
        Field("Time4", &RaffleActivityDetailDTO::Time4), Field("Time5", &RaffleActivityDetailDTO::Time5),
        Field("Flag6", &RaffleActivityDetailDTO::Flag6), Field("Text7", &RaffleActivityDetailDTO::Text7),
        Field("Text8", &RaffleActivityDetailDTO::Text8), Field("ActivityType", &RaffleActivityDetailDTO::ActivityType),
        Field("Time10", &RaffleActivityDetailDTO::Time10), Field("Time11", &RaffleActivityDetailDTO::Time11),
        Field("PrizeList", &RaffleActivityDetailDTO::PrizeList),
        Field("ConditionList", &RaffleActivityDetailDTO::ConditionList),
        Field("Text14", &RaffleActivityDetailDTO::Text14), Field("Id15", &RaffleActivityDetailDTO::Id15),
        Field("Text16", &RaffleActivityDetailDTO::Text16), Field("Id17", &RaffleActivityDetailDTO::Id17),
        Field("Text18", &RaffleActivityDetailDTO::Text18), Field("Time19", &RaffleActivityDetailDTO::Time19),
        Field("PrizeLevelList", &RaffleActivityDetailDTO::PrizeLevelList),
        Field("Flag21", &RaffleActivityDetailDTO::Flag21), Field("Time22", &RaffleActivityDetailDTO::Time22),
        Field("Number23", &RaffleActivityDetailDTO::Number23));
};

struct RaffleRegistrationUserDTO {
    Guid Id0;
    Guid Id1;
    Guid Id2;
    DateTimeOffset Time3;
    std::optional<RaffleActivityDTO> RaffleActivity;
    Text Text5;

    static constexpr auto Fields = std::make_tuple(
        Field("Id0", &RaffleRegistrationUserDTO::Id0), Field("Id1", &RaffleRegistrationUserDTO::Id1),
        Field("Id2", &RaffleRegistrationUserDTO::Id2), Field("Time3", &RaffleRegistrationUserDTO::Time3),
        Field("RaffleActivity", &RaffleRegistrationUserDTO::RaffleActivity),
        Field("Text5", &RaffleRegistrationUserDTO::Text5));
};

struct RaffleResultInfoDTO {
    Guid Id0;
    Text Text1;
    Text Text2;
    DateTimeOffset Time3;

    static constexpr auto Fields =
        std::make_tuple(Field("Id0", &RaffleResultInfoDTO::Id0), Field("Text1", &RaffleResultInfoDTO::Text1),
                        Field("Text2", &RaffleResultInfoDTO::Text2), Field("Time3", &RaffleResultInfoDTO::Time3));
};

struct RaffleResultItemDTO {
    Guid Id0;
    std::optional<Guid> Id1;
    Text Text2;
    Text Text3;
    Text Text4;
    Text Text5;

    static constexpr auto Fields =
        std::make_tuple(Field("Id0", &RaffleResultItemDTO::Id0), Field("Id1", &RaffleResultItemDTO::Id1),
                        Field("Text2", &RaffleResultItemDTO::Text2), Field("Text3", &RaffleResultItemDTO::Text3),
                        Field("Text4", &RaffleResultItemDTO::Text4), Field("Text5", &RaffleResultItemDTO::Text5));
};

// ---- the web shop (JSON) ----

// One goods item the shop recommends. GoodsAllCategorysText and DiscountValue are written
// only, from GoodsAllCategorys and the two prices.
struct ShopRecommendGoodItem {
    std::int32_t Id = 0;
    Text Name = std::string();
    Decimal Price;
    Text Image = std::string();
    // Market price.
    Decimal Mktprice;
    Text Brief = std::string();
    // "id:name" parts separated by commas.
    Text GoodsAllCategorys = std::string();
    WebService::UsePlatform UsePlatform = WebService::UsePlatform::Steam;
    Text GoodsAllCategorysText_;
    std::int32_t DiscountValue_ = 0;

    // Of every comma-separated part, the piece after its first ":" up to the next ":" (a part
    // without ":" gives ""), joined with " | ".
    std::string GoodsAllCategorysText() const;
    // The discount in whole percent, (1 - Price / Mktprice) x 100 rounded half to even; 0 when
    // Mktprice is not above Price.
    std::int32_t DiscountValue() const;
    static ShopRecommendGoodItem WithComputed(const ShopRecommendGoodItem& value);

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &ShopRecommendGoodItem::Id), Field("Name", &ShopRecommendGoodItem::Name),
        Field("Price", &ShopRecommendGoodItem::Price), Field("Image", &ShopRecommendGoodItem::Image),
        Field("Mktprice", &ShopRecommendGoodItem::Mktprice), Field("Brief", &ShopRecommendGoodItem::Brief),
        Field("GoodsAllCategorys", &ShopRecommendGoodItem::GoodsAllCategorys),
        Field("UsePlatform", &ShopRecommendGoodItem::UsePlatform),
        Field("GoodsAllCategorysText", &ShopRecommendGoodItem::GoodsAllCategorysText_, Computed<Text>),
        Field("DiscountValue", &ShopRecommendGoodItem::DiscountValue_, Computed<std::int32_t>));
};

// The shop's answer envelope.
template <class T>
struct ShopBaseResponse {
    // True when the shop carried out the request.
    bool Status = false;
    std::optional<T> Data;
    Text Msg;

    static constexpr std::string_view TypeName = "ShopBaseResponse";
    static constexpr auto Fields =
        std::make_tuple(Field("Status", &ShopBaseResponse::Status), Field("Data", &ShopBaseResponse::Data),
                        Field("Msg", &ShopBaseResponse::Msg));
};

// A payload of any JSON value, kept as read (JSON only; null when absent).
struct JsonValueCodec {
    static void WriteJson(Common::JsonValue& j, const std::shared_ptr<const Common::JsonValue>& v,
                          const Common::JsonOptions& o);
    static void ReadJson(const Common::JsonValue& j, std::shared_ptr<const Common::JsonValue>& v,
                         const Common::JsonOptions& o);
};

// The shop's request envelope: a number and a payload of any JSON value.
struct ShopBaseRequest {
    std::int32_t Id = 0;
    std::shared_ptr<const Common::JsonValue> Data;

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &ShopBaseRequest::Id), Field("Data", &ShopBaseRequest::Data, As<JsonValueCodec>));
};

} // namespace Veyra::Zentrix::WebService

LUMORA_WEB_RECORD_WITH_COMPUTED_MEMBERS(GamePriceSubResponse);
LUMORA_WEB_RECORD_WITH_COMPUTED_MEMBERS(BusinessOrderByCDKeyRequest);
LUMORA_WEB_RECORD_WITH_COMPUTED_MEMBERS(ShopRecommendGoodItem);

#define LUMORA_STORE_RECORDS(X)                                                                                        \
    X(QuerySteamAppIdExistOwnedGamesRequest)                                                                           \
    X(QuerySteamAppIdExistsWishListRequest)                                                                            \
    X(SyncSteamUserAppInfoRequest)                                                                                     \
    X(ShopRecommendGoodItem)                                                                                           \
    X(ShopBaseResponse<Veyra::Zentrix::WebService::ShopJwtToken>)                                                      \
    X(ShopBaseResponse<std::vector<Veyra::Zentrix::WebService::ShopRecommendGoodItem>>)
#define LUMORA_STORE_BINARY_RECORDS(X)                                                                                 \
    X(GameTagResponse)                                                                                                 \
    X(GameLanguageResponse)                                                                                            \
    X(GameConfigurationRequireResponse)                                                                                \
    X(GameAchievementResponse)                                                                                         \
    X(GamePriceResponse)                                                                                               \
    X(GameHistoricalPriceStatisticResponse)                                                                            \
    X(GamePriceSubResponse)                                                                                            \
    X(GameRateMediaResponse)                                                                                           \
    X(GameResourceResponse)                                                                                            \
    X(GameSubResponse)                                                                                                 \
    X(GameDetailResponse)                                                                                              \
    X(QuerySteamWishListRequest)                                                                                       \
    X(BusinessOrderRequest)                                                                                            \
    X(BusinessOrderByCDKeyRequest)                                                                                     \
    X(BalanceTradeBusinessOrderDto)                                                                                    \
    X(GiftsCardBusinessOrderDto)                                                                                       \
    X(BusinessOrderResponse)                                                                                           \
    X(GoodsRechargeCategoryDto)                                                                                        \
    X(ProductKeyRecordDto)                                                                                             \
    X(BatchCreateProductKeyRecordRequest)                                                                              \
    X(BatchDisableProductKeyRecordRequest)                                                                             \
    X(RaffleActivityDTO)                                                                                               \
    X(RaffleActivityPrizeDTO)                                                                                          \
    X(PrizeLevelItemDTO)                                                                                               \
    X(RaffleConditionDTO)                                                                                              \
    X(RaffleActivityDetailDTO)                                                                                         \
    X(RaffleRegistrationUserDTO)                                                                                       \
    X(RaffleResultInfoDTO)                                                                                             \
    X(RaffleResultItemDTO)
#define LUMORA_STORE_JSON_RECORDS(X) X(ShopBaseRequest)

LUMORA_STORE_RECORDS(LUMORA_DECLARE_WEB_RECORD)
LUMORA_STORE_BINARY_RECORDS(LUMORA_DECLARE_WEB_BINARY_RECORD)
LUMORA_STORE_JSON_RECORDS(LUMORA_DECLARE_WEB_JSON_RECORD)
