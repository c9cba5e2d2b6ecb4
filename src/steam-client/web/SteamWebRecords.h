// SPDX-License-Identifier: GPL-3.0-or-later
// Records of Steam community and market replies that belong to the web JSON contract
// (SteamWebJsonContext.h): an inventory page, the inventory trade history, a market order
// histogram, a price overview, the market history page and the answer to a sell order. No flow
// of this program reads or writes them yet; they are part of the contract so that the flows that
// will need them read them by the same rules.
//
// Records compare by value over all their fields and have the text form
// "Name { Field = value, ... }" (ToString).
#pragma once

#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/Decimal.h"
#include "common/base/serialization/FieldText.h"
#include "common/base/serialization/Record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Veyra::SteamClient {

// A JSON value kept as the reply sent it (its subtree unparsed); not Defined when the reply had
// no such member.
struct JsonElement {
    Common::JsonValue Value;
    bool Defined = false;

    std::string ToString() const { return Defined ? Value.dump() : std::string(); }
    friend bool operator==(const JsonElement&, const JsonElement&) = default;
};
// The same, where the reply sends an array or an object.
struct JsonArray : JsonElement {
};
struct JsonObject : JsonElement {
};

using Text = std::optional<std::string>;

#define LUMORA_WEB_RECORD_VALUE(R)                                                                                     \
    friend bool operator==(const R& a, const R& b)                                                                     \
    {                                                                                                                  \
        return Common::FieldsEqual(a, b);                                                                              \
    }                                                                                                                  \
    std::string ToString() const                                                                                       \
    {                                                                                                                  \
        return Common::FieldsToString(*this);                                                                          \
    }

namespace Models::Profile {

// One page of a user's inventory.
struct InventoryPageResponse {
    struct ProfileInventoryAsset {
        std::int32_t AppId = 0;
        Text ContextId;
        Text AssetId;
        Text ClassId;
        Text InstanceId;
        Text Amount;

        static constexpr auto Fields = std::make_tuple(
            Common::Field("AppId", &ProfileInventoryAsset::AppId, Common::JsonName("appid")),
            Common::Field("ContextId", &ProfileInventoryAsset::ContextId, Common::JsonName("contextid")),
            Common::Field("AssetId", &ProfileInventoryAsset::AssetId, Common::JsonName("assetid")),
            Common::Field("ClassId", &ProfileInventoryAsset::ClassId, Common::JsonName("classid")),
            Common::Field("InstanceId", &ProfileInventoryAsset::InstanceId, Common::JsonName("instanceid")),
            Common::Field("Amount", &ProfileInventoryAsset::Amount, Common::JsonName("amount")));
        LUMORA_WEB_RECORD_VALUE(ProfileInventoryAsset)
    };

    struct ProfileInventoryAssetDescription {
        std::int32_t AppId = 0;
        Text ContextId;
        Text AssetId;
        Text ClassId;
        Text InstanceId;
        std::int32_t Tradable = 0;
        std::int32_t Marketable = 0;
        Text Name;
        Text MarketName;
        Text MarketHashName;
        Text IconUrl;
        // For the program's own use; never read from or written to JSON.
        std::map<std::string, JsonElement> UnunsedProperties;

        static constexpr auto Fields = std::make_tuple(
            Common::Field("AppId", &ProfileInventoryAssetDescription::AppId, Common::JsonName("appid")),
            Common::Field("ContextId", &ProfileInventoryAssetDescription::ContextId, Common::JsonName("contextid")),
            Common::Field("AssetId", &ProfileInventoryAssetDescription::AssetId, Common::JsonName("assetid")),
            Common::Field("ClassId", &ProfileInventoryAssetDescription::ClassId, Common::JsonName("classid")),
            Common::Field("InstanceId", &ProfileInventoryAssetDescription::InstanceId, Common::JsonName("instanceid")),
            Common::Field("Tradable", &ProfileInventoryAssetDescription::Tradable, Common::JsonName("tradable")),
            Common::Field("Marketable", &ProfileInventoryAssetDescription::Marketable, Common::JsonName("marketable")),
            Common::Field("Name", &ProfileInventoryAssetDescription::Name, Common::JsonName("name")),
            Common::Field("MarketName", &ProfileInventoryAssetDescription::MarketName, Common::JsonName("market_name")),
            Common::Field("MarketHashName", &ProfileInventoryAssetDescription::MarketHashName,
                          Common::JsonName("market_hash_name")),
            Common::Field("IconUrl", &ProfileInventoryAssetDescription::IconUrl, Common::JsonName("icon_url")));
        LUMORA_WEB_RECORD_VALUE(ProfileInventoryAssetDescription)
    };

    std::optional<std::int32_t> MoreItems;
    Text LastAssetId;
    std::int32_t TotalInventoryCount = 0;
    // A number in this reply, not a boolean.
    std::int32_t Success = 0;
    std::optional<std::vector<ProfileInventoryAsset>> Assets;
    std::optional<std::vector<ProfileInventoryAssetDescription>> Descriptions;

    static constexpr auto Fields = std::make_tuple(
        Common::Field("MoreItems", &InventoryPageResponse::MoreItems, Common::JsonName("more_items")),
        Common::Field("LastAssetId", &InventoryPageResponse::LastAssetId, Common::JsonName("last_assetid")),
        Common::Field("TotalInventoryCount", &InventoryPageResponse::TotalInventoryCount,
                      Common::JsonName("total_inventory_count")),
        Common::Field("Success", &InventoryPageResponse::Success, Common::JsonName("success")),
        Common::Field("Assets", &InventoryPageResponse::Assets, Common::JsonName("assets")),
        Common::Field("Descriptions", &InventoryPageResponse::Descriptions, Common::JsonName("descriptions")));
    LUMORA_WEB_RECORD_VALUE(InventoryPageResponse)
};

} // namespace Models::Profile

// One page of the inventory trade history; the names are the camel-case ones.
struct InventoryTradeHistoryRenderPageResponse {
    struct InventoryTradeHistoryApp {
        std::int32_t AppId = 0;
        Text Name;
        Text Icon;
        Text Link;

        static constexpr auto Fields = std::make_tuple(Common::Field("AppId", &InventoryTradeHistoryApp::AppId),
                                                       Common::Field("Name", &InventoryTradeHistoryApp::Name),
                                                       Common::Field("Icon", &InventoryTradeHistoryApp::Icon),
                                                       Common::Field("Link", &InventoryTradeHistoryApp::Link));
        LUMORA_WEB_RECORD_VALUE(InventoryTradeHistoryApp)
    };

    struct InventoryTradeHistoryCursor {
        std::int64_t Time = 0;
        std::int64_t TimeFrac = 0;
        Text S;

        static constexpr auto Fields = std::make_tuple(
            Common::Field("Time", &InventoryTradeHistoryCursor::Time, Common::JsonName("time")),
            Common::Field("TimeFrac", &InventoryTradeHistoryCursor::TimeFrac, Common::JsonName("time_frac")),
            Common::Field("S", &InventoryTradeHistoryCursor::S, Common::JsonName("s")));
        LUMORA_WEB_RECORD_VALUE(InventoryTradeHistoryCursor)
    };

    bool Success = false;
    std::string Html;
    std::int32_t Num = 0;
    std::vector<InventoryTradeHistoryApp> Apps;
    JsonElement Descriptions;
    std::optional<InventoryTradeHistoryCursor> Cursor;

    // Whether another page follows: a successful page with a cursor. Written as "next", never read.
    bool Next() const noexcept { return Success && Cursor.has_value(); }
    void WriteComputedJson(Common::JsonValue& json) const { json["next"] = Next(); }

    static constexpr auto Fields =
        std::make_tuple(Common::Field("Success", &InventoryTradeHistoryRenderPageResponse::Success),
                        Common::Field("Html", &InventoryTradeHistoryRenderPageResponse::Html),
                        Common::Field("Num", &InventoryTradeHistoryRenderPageResponse::Num),
                        Common::Field("Apps", &InventoryTradeHistoryRenderPageResponse::Apps),
                        Common::Field("Descriptions", &InventoryTradeHistoryRenderPageResponse::Descriptions),
                        Common::Field("Cursor", &InventoryTradeHistoryRenderPageResponse::Cursor));
};

struct MarketItemOrdersHistogramResponse {
    // A number in this reply, not a boolean.
    std::int32_t Success = 0;
    Text SellOrderTable;
    Text SellOrderSummary;
    Text BuyOrderTable;
    Text BuyOrderSummary;
    Text HighestBuyOrder;
    Text LowestSellOrder;
    JsonArray BuyOrderGraph;
    JsonArray SellOrderGraph;
    Common::Decimal GraphMaxX;
    Common::Decimal GraphMaxY;
    Common::Decimal GraphMinX;
    Text PricePrefix;
    Text PriceSuffix;

    using R = MarketItemOrdersHistogramResponse;
    static constexpr auto Fields =
        std::make_tuple(Common::Field("Success", &R::Success, Common::JsonName("success")),
                        Common::Field("SellOrderTable", &R::SellOrderTable, Common::JsonName("sell_order_table")),
                        Common::Field("SellOrderSummary", &R::SellOrderSummary, Common::JsonName("sell_order_summary")),
                        Common::Field("BuyOrderTable", &R::BuyOrderTable, Common::JsonName("buy_order_table")),
                        Common::Field("BuyOrderSummary", &R::BuyOrderSummary, Common::JsonName("buy_order_summary")),
                        Common::Field("HighestBuyOrder", &R::HighestBuyOrder, Common::JsonName("highest_buy_order")),
                        Common::Field("LowestSellOrder", &R::LowestSellOrder, Common::JsonName("lowest_sell_order")),
                        Common::Field("BuyOrderGraph", &R::BuyOrderGraph, Common::JsonName("buy_order_graph")),
                        Common::Field("SellOrderGraph", &R::SellOrderGraph, Common::JsonName("sell_order_graph")),
                        Common::Field("GraphMaxX", &R::GraphMaxX, Common::JsonName("graph_max_x")),
                        Common::Field("GraphMaxY", &R::GraphMaxY, Common::JsonName("graph_max_y")),
                        Common::Field("GraphMinX", &R::GraphMinX, Common::JsonName("graph_min_x")),
                        Common::Field("PricePrefix", &R::PricePrefix, Common::JsonName("price_prefix")),
                        Common::Field("PriceSuffix", &R::PriceSuffix, Common::JsonName("price_suffix")));
};

struct MarketItemPriceOverviewResponse {
    bool Success = false;
    // As the reply formats them.
    Text LowestPrice;
    Text MedianPrice;
    Text Volume;

    static constexpr auto Fields = std::make_tuple(
        Common::Field("Success", &MarketItemPriceOverviewResponse::Success, Common::JsonName("success")),
        Common::Field("LowestPrice", &MarketItemPriceOverviewResponse::LowestPrice, Common::JsonName("lowest_price")),
        Common::Field("MedianPrice", &MarketItemPriceOverviewResponse::MedianPrice, Common::JsonName("median_price")),
        Common::Field("Volume", &MarketItemPriceOverviewResponse::Volume, Common::JsonName("volume")));
};

// Spelled so: the name is part of the contract.
struct MarketTradingHisotryRenderPageResponse {
    bool Success = false;
    std::int32_t PageSize = 0;
    std::int32_t TotalCount = 0;
    std::optional<std::map<std::string, JsonElement>> Assets;
    Text Hovers;
    std::string ResultsHtml;

    using R = MarketTradingHisotryRenderPageResponse;
    static constexpr auto Fields =
        std::make_tuple(Common::Field("Success", &R::Success, Common::JsonName("success")),
                        Common::Field("PageSize", &R::PageSize, Common::JsonName("pagesize")),
                        Common::Field("TotalCount", &R::TotalCount, Common::JsonName("total_count")),
                        Common::Field("Assets", &R::Assets, Common::JsonName("assets")),
                        Common::Field("Hovers", &R::Hovers, Common::JsonName("hovers")),
                        Common::Field("ResultsHtml", &R::ResultsHtml, Common::JsonName("results_html")));
};

struct SellItemToMarketResponse {
    bool NeedsMobileConfirmation = false;
    bool NeedsEmailConfirmationConfirmed = false;
    std::string EmailDomain;
    std::int32_t RequiresConfirmation = 0;
    bool Success = false;
    Text Message;

    using R = SellItemToMarketResponse;
    static constexpr auto Fields = std::make_tuple(
        Common::Field("NeedsMobileConfirmation", &R::NeedsMobileConfirmation,
                      Common::JsonName("needs_mobile_confirmation")),
        Common::Field("NeedsEmailConfirmationConfirmed", &R::NeedsEmailConfirmationConfirmed,
                      Common::JsonName("needs_email_confirmation")),
        Common::Field("EmailDomain", &R::EmailDomain, Common::JsonName("email_domain")),
        Common::Field("RequiresConfirmation", &R::RequiresConfirmation, Common::JsonName("requires_confirmation")),
        Common::Field("Success", &R::Success, Common::JsonName("success")),
        Common::Field("Message", &R::Message, Common::JsonName("message")));
    LUMORA_WEB_RECORD_VALUE(SellItemToMarketResponse)
};

#undef LUMORA_WEB_RECORD_VALUE

} // namespace Veyra::SteamClient
