// SPDX-License-Identifier: GPL-3.0-or-later
// What card idling needs to know about the signed-in Steam user: the badges pages (level,
// experience and one row per game badge with its remaining card drops), the user's private
// games, and the average card prices of another party's price service.
//
// Community pages go through the user's own web session (its client and cookies); the price
// service through this service's own client. Rows that cannot be read are skipped, never fatal.
// Coroutines of the calling thread's event loop.
#pragma once

#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebHosts.h"

#include "common/base/serialization/Decimal.h"
#include "common/core/http/HttpClient.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

class HtmlDocument;

struct Badge {
    std::string BadgeName;
    std::string BadgeImageUrl;
    std::string AppName;
    double HoursPlayed = 0;
    std::uint32_t AppId = 0;
    std::int32_t CardsRemaining = 0;
    std::int32_t CardsCollected = 0;
    std::int32_t CardsTotal = 0;
    std::int16_t BadgeXp = 0;
    std::uint8_t BadgeLevel = 0;
    Common::Decimal RegularAvgPrice;
    Common::Decimal FoilAvgPrice;
};

struct UserIdleInfo {
    std::optional<std::string> UserName;
    std::optional<std::string> AvatarUrl;
    std::int32_t CurrentExp = 0;
    std::int32_t UpExp = 0;
    std::uint16_t UserLevel = 0;
    std::int16_t NextLevelExpPercentage = 0;
    std::uint16_t NextLevel() const noexcept { return static_cast<std::uint16_t>(UserLevel + 1); }
};

struct AppCardsAvgPrice {
    std::uint32_t AppId = 0;
    Common::Decimal Regular;
    Common::Decimal Foil;
};

struct BadgesResult {
    std::optional<UserIdleInfo> Info;
    std::optional<std::vector<Badge>> Badges;
    int StatusCode = 0;
};

// What card idling asks of the Steam user's community pages.
class ISteamIdleCardService
{
public:
    virtual ~ISteamIdleCardService() = default;

    // The user's badges over all pages, priced when asked. A non-success first page gives no
    // info, no list and its status. InvalidOperationException without a session of the user.
    virtual QCoro::Task<BadgesResult> GetBadgesAsync(std::string steamId, bool needPrice, std::string currency) = 0;
    // The app ids the user marked private, and the status ({}, 500 when the page cannot be read).
    virtual QCoro::Task<std::pair<std::vector<std::uint32_t>, int>> GetPrivateGameAppIdsAsync(std::string steamId) = 0;
    // Never fails: an empty or partial list when the service or its answer lets down.
    virtual QCoro::Task<std::vector<AppCardsAvgPrice>> GetAppCradsAvgPrice(std::vector<std::uint32_t> appIds,
                                                                           std::string currency) = 0;
};

class SteamIdleCardServiceImpl final : public ISteamIdleCardService
{
public:
    using HandlerBuilder =
        std::function<std::shared_ptr<Common::HttpMessageHandler>(const std::shared_ptr<Common::CookieJar>&)>;

    struct Options {
        SteamWebHosts Hosts;
        // The card-price service's site (another party's; a setting of the host).
        QUrl CardPriceService = QUrl(QStringLiteral("https://api.augmentedsteam.com"));
        HandlerBuilder MakeHandler;
    };

    SteamIdleCardServiceImpl(std::shared_ptr<ISteamSessionService> sessions, Options options);

    QCoro::Task<BadgesResult> GetBadgesAsync(std::string steamId, bool needPrice, std::string currency) override;
    QCoro::Task<std::pair<std::vector<std::uint32_t>, int>> GetPrivateGameAppIdsAsync(std::string steamId) override;
    QCoro::Task<std::vector<AppCardsAvgPrice>> GetAppCradsAvgPrice(std::vector<std::uint32_t> appIds,
                                                                   std::string currency) override;

    // Page readers, for the flows above and for the fuzzers.
    static int PageCount(const HtmlDocument& page);
    static void FetchBadgesOnPage(const HtmlDocument& page, std::vector<Badge>& badges);
    static UserIdleInfo ReadUserIdleInfo(const HtmlDocument& page);
    static std::vector<std::uint32_t> ParsePrivateGames(const std::string& gamesPage);
    static std::vector<AppCardsAvgPrice> ParseCardPrices(const std::string& json);

    // Members of a games-page entry. True for JSON true, a non-zero number that fits a signed
    // 32-bit integer, and the text "true" in any letter case with white space around it; false
    // for everything else.
    static bool IsTrueJsonValue(const nlohmann::json& value) noexcept;
    // An unsigned 32-bit number, or a text of one (white space around it and a leading sign
    // allowed; no separators, no fraction). 0 and false otherwise.
    static bool TryGetUInt32(const nlohmann::json& value, std::uint32_t& result) noexcept;

private:
    std::shared_ptr<Models::SteamSession> Session(const std::string& steamId) const;

    std::shared_ptr<ISteamSessionService> sessions_;
    Options options_;
    std::shared_ptr<Common::HttpClient> client_;
};

} // namespace Veyra::SteamClient
