// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of outside bytes of the Steam web clients: the finalize-login reply, a stored
// session's JSON, access-token payloads, QR sign-in texts, the sign-in state's compact form, the
// badges and games pages, the card-price, artwork and mini-profile answers, and the inventory,
// trade-history and market replies.
// None may crash or read out of bounds; failures are the documented exceptions.
#include "steam-client/web/HtmlDocument.h"
#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamTokens.h"
#include "steam-client/web/SteamWebJsonContext.h"
#include "steam-client/web/SteamWebLookups.h"
#include "steam-client/web/SteamWebModels.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/system/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::SteamClient;
    using namespace Veyra::SteamClient::SteamGridDB;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)Models::FinalizeLoginStatus::FromJson(text);
    } catch (const Veyra::Common::Exception&) {
    }
    try {
        (void)Models::SteamSession::FromJson(text);
    } catch (const Veyra::Common::Exception&) {
    }
    try {
        (void)IsAccessTokenValid(text, 1700000000);
    } catch (const Veyra::Common::Exception&) {
    }
    try {
        (void)ValidateQrAccessToken(text, 1700000000);
    } catch (const Veyra::Common::ArgumentException&) {
    }
    (void)Models::SteamLoginQrChallenge::TryParse(text, "s.team");
    try {
        const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
        (void)Veyra::Common::CompactSerializer::Deserialize<Models::SteamLoginState>(bytes);
    } catch (const Veyra::Common::Exception&) {
    }
    const HtmlDocument page = HtmlDocument::Parse(text);
    std::vector<Badge> badges;
    SteamIdleCardServiceImpl::FetchBadgesOnPage(page, badges);
    (void)SteamIdleCardServiceImpl::PageCount(page);
    (void)SteamIdleCardServiceImpl::ReadUserIdleInfo(page);
    const std::string body(text);
    try {
        (void)SteamIdleCardServiceImpl::ParsePrivateGames(body);
    } catch (const std::exception&) {
        // Not JSON, or a game that is not an object: the caller reports it.
    }
    try {
        (void)SteamIdleCardServiceImpl::ParseCardPrices(body);
    } catch (const std::exception&) {
    }
    for (const auto parse : {+[](const std::string& b) { (void)SteamGridAppData::FromJson(b); },
                             +[](const std::string& b) { (void)SteamGridItemData::FromJson(b); },
                             +[](const std::string& b) { (void)SteamMiniProfile::FromJson(b); },
                             +[](const std::string& b) {
                                 const auto& json = SteamWebJsonContext::Default();
                                 (void)json.Deserialize<Models::Profile::InventoryPageResponse>(b);
                             },
                             +[](const std::string& b) {
                                 const auto& json = SteamWebJsonContext::Default();
                                 (void)json.Serialize(json.Deserialize<InventoryTradeHistoryRenderPageResponse>(b));
                             },
                             +[](const std::string& b) {
                                 const auto& json = SteamWebJsonContext::Default();
                                 (void)json.Serialize(json.Deserialize<MarketItemOrdersHistogramResponse>(b));
                             },
                             +[](const std::string& b) {
                                 const auto& json = SteamWebJsonContext::Default();
                                 (void)json.Deserialize<MarketTradingHisotryRenderPageResponse>(b);
                                 (void)json.Deserialize<SellItemToMarketResponse>(b);
                             }}) {
        try {
            parse(body);
        } catch (const Veyra::Common::FormatException&) {
        }
    }
    (void)DecodeHtmlEntities(text);
    return 0;
}
