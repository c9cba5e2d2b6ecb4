// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamIdleCardService.h"

#include "common/base/serialization/JsonReader.h"
#include "steam-client/web/HtmlDocument.h"

#include "common/base/system/Ascii.h"
#include "common/core/common/Log.h"
#include "common/core/http/HttpClientUseCookiesServices.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

namespace Veyra::SteamClient {

namespace {

using Json = nlohmann::json;

std::string Trim(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// An integer with white space around it and an optional leading sign; nothing when it does not
// read or does not fit.
template <class T>
std::optional<T> ReadInteger(const std::string& raw)
{
    std::string text = Trim(raw);
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

template <class T>
T IntegerOr0(const std::string& text)
{
    return ReadInteger<T>(text).value_or(T{});
}

std::vector<std::string> Matches(const QRegularExpression& pattern, const std::string& text)
{
    std::vector<std::string> found;
    auto it = pattern.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) {
        found.push_back(it.next().captured(0).toStdString());
    }
    return found;
}

std::string FirstMatch(const QRegularExpression& pattern, const std::string& text, int group = 0)
{
    const auto match = pattern.match(QString::fromStdString(text));
    return match.hasMatch() ? match.captured(group).toStdString() : std::string();
}

const QRegularExpression& Digits()
{
    static const QRegularExpression pattern(QStringLiteral("[0-9]+"));
    return pattern;
}

const QRegularExpression& GroupedNumber()
{
    static const QRegularExpression pattern(QStringLiteral("\\d{1,3}(,\\d{3})*"));
    return pattern;
}

Common::Decimal JsonDecimal(const Json& value)
{
    if (!value.is_number()) {
        throw Common::FormatException("A price is not a JSON number.");
    }
    return Common::Decimal::Parse(value.dump());
}

} // namespace

SteamIdleCardServiceImpl::SteamIdleCardServiceImpl(std::shared_ptr<ISteamSessionService> sessions, Options options)
    : sessions_(std::move(sessions)), options_(std::move(options))
{
    if (!options_.MakeHandler) {
        options_.MakeHandler = [](const std::shared_ptr<Common::CookieJar>& jar) {
            return std::static_pointer_cast<Common::HttpMessageHandler>(
                Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(jar));
        };
    }
    client_ = std::make_shared<Common::HttpClient>(options_.MakeHandler(std::make_shared<Common::CookieJar>()));
}

std::shared_ptr<Models::SteamSession> SteamIdleCardServiceImpl::Session(const std::string& steamId) const
{
    auto session = sessions_ ? sessions_->RentSession(steamId) : nullptr;
    if (!session || !session->HttpClient) {
        throw Common::InvalidOperationException("Unable to find session for " + steamId + ", please sign in first");
    }
    return session;
}

int SteamIdleCardServiceImpl::PageCount(const HtmlDocument& page)
{
    std::vector<std::string> links{"?p=1"};
    for (const auto node : page.SelectAll("//*[@class='pagelink']")) {
        const std::string href = HtmlDocument::Attribute(node, "href").value_or("");
        if (std::find(links.begin(), links.end(), href) == links.end()) {
            links.push_back(href);
        }
    }
    static const QRegularExpression number(QStringLiteral("p=\\s*(\\d+)"));
    const auto count = ReadInteger<std::int32_t>(FirstMatch(number, links.back(), 1));
    return count && *count > 0 ? *count : static_cast<int>(links.size());
}

void SteamIdleCardServiceImpl::FetchBadgesOnPage(const HtmlDocument& page, std::vector<Badge>& badges)
{
    static const QRegularExpression appIdPattern(QStringLiteral("gamecards/(\\d+)/"));
    static const QRegularExpression hoursPattern(QStringLiteral("[0-9\\.,]+"));
    const auto child = [&](HtmlDocument::Node row, const std::string& xpath) { return page.SelectFirst(xpath, row); };
    for (const auto row : page.SelectAll("//div[" + HtmlDocument::HasClasses({"badge_row", "is_link"}) + "]")) {
        const std::string link =
            HtmlDocument::Attribute(child(row, ".//a[" + HtmlDocument::HasClasses({"badge_row_overlay"}) + "]"), "href")
                .value_or("");
        const std::string appIdText = FirstMatch(appIdPattern, link, 1);
        if (Trim(appIdText).empty() || appIdText == "368020" || appIdText == "335590" ||
            link.find("border=1") != std::string::npos) {
            continue;
        }
        Badge badge;
        const auto playtime = child(row, ".//div[" + HtmlDocument::HasClasses({"badge_title_stats_playtime"}) + "]");
        std::string hours = playtime ? FirstMatch(hoursPattern, HtmlDocument::Text(playtime)) : std::string();
        hours.erase(std::remove(hours.begin(), hours.end(), ','), hours.end());
        const auto firstText = [&](HtmlDocument::Node node) {
            return node ? Trim(HtmlDocument::Text(HtmlDocument::FirstChild(node))) : std::string();
        };
        badge.AppName = firstText(child(row, ".//div[" + HtmlDocument::HasClasses({"badge_title"}) + "]"));
        auto title = child(row, ".//div[" + HtmlDocument::HasClasses({"badge_info_title"}) + "]");
        if (!title) {
            title = child(row, ".//div[" + HtmlDocument::HasClasses({"badge_empty_name"}) + "]");
        }
        badge.BadgeName = firstText(title);
        bool readable = true;
        if (const auto info = child(row, ".//div[" + HtmlDocument::HasClasses({"badge_info"}) + "]")) {
            badge.BadgeImageUrl =
                HtmlDocument::Attribute(child(info, ".//img[" + HtmlDocument::HasClasses({"badge_icon"}) + "]"), "src")
                    .value_or("");
            const auto description =
                child(info, ".//div[" + HtmlDocument::HasClasses({"badge_info_description"}) + "]");
            const auto parts = HtmlDocument::ChildElements(description);
            const auto numbers =
                parts.size() >= 2 ? Matches(Digits(), HtmlDocument::Text(parts[1])) : std::vector<std::string>();
            if (numbers.size() == 2) {
                const auto level = ReadInteger<std::uint8_t>(numbers[0]);
                const auto xp = ReadInteger<std::int16_t>(numbers[1]);
                // A level or experience that does not fit is a row we cannot trust.
                readable = level && xp;
                badge.BadgeLevel = level.value_or(0);
                badge.BadgeXp = xp.value_or(0);
            }
        }
        if (!readable) {
            continue;
        }
        const auto remaining = child(row, ".//span[" + HtmlDocument::HasClasses({"progress_info_bold"}) + "]");
        badge.CardsRemaining =
            remaining ? IntegerOr0<std::int32_t>(FirstMatch(Digits(), HtmlDocument::Text(remaining))) : 0;
        const auto progress = child(row, ".//div[" + HtmlDocument::HasClasses({"badge_progress_info"}) + "]");
        const auto counts = progress ? Matches(Digits(), HtmlDocument::Text(progress)) : std::vector<std::string>();
        if (counts.size() == 2) {
            badge.CardsCollected = IntegerOr0<std::int32_t>(counts[0]);
            badge.CardsTotal = IntegerOr0<std::int32_t>(counts[1]);
        } else if (counts.size() == 3) {
            badge.CardsCollected = IntegerOr0<std::int32_t>(counts[2]);
            badge.CardsTotal = IntegerOr0<std::int32_t>(counts[1]);
        }
        badge.AppId = IntegerOr0<std::uint32_t>(appIdText);
        double parsedHours = 0;
        const auto [end, error] = std::from_chars(hours.data(), hours.data() + hours.size(), parsedHours);
        badge.HoursPlayed = error == std::errc() && end == hours.data() + hours.size() ? parsedHours : 0;
        badges.push_back(std::move(badge));
    }
}

UserIdleInfo SteamIdleCardServiceImpl::ReadUserIdleInfo(const HtmlDocument& page)
{
    UserIdleInfo info;
    const auto first = [&](std::initializer_list<std::string_view> classes) {
        return page.SelectFirst("//*[" + HtmlDocument::HasClasses(classes) + "]");
    };
    if (const auto avatar = first({"playerAvatar", "medium"})) {
        const auto children = HtmlDocument::ChildElements(avatar);
        if (!children.empty()) {
            info.AvatarUrl = HtmlDocument::Attribute(children.back(), "src");
        }
    }
    if (const auto name = first({"whiteLink", "persona_name_text_content"})) {
        info.UserName = Trim(HtmlDocument::Text(name));
    }
    if (const auto level = first({"friendPlayerLevelNum"})) {
        info.UserLevel = IntegerOr0<std::uint16_t>(HtmlDocument::Text(level));
    }
    const auto xp = first({"profile_xp_block_xp"});
    std::string current = FirstMatch(GroupedNumber(), xp ? HtmlDocument::Text(xp) : std::string());
    current.erase(std::remove(current.begin(), current.end(), ','), current.end());
    info.CurrentExp = IntegerOr0<std::int32_t>(current);
    const auto remaining = first({"profile_xp_block_remaining"});
    const auto numbers = Matches(GroupedNumber(), remaining ? HtmlDocument::Text(remaining) : std::string());
    if (numbers.size() >= 2) {
        info.UpExp = IntegerOr0<std::int32_t>(numbers[1]);
    }
    static const QRegularExpression width(QStringLiteral("width:\\s*(\\d+)%"));
    const auto bar = first({"profile_xp_block_remaining_bar_progress"});
    info.NextLevelExpPercentage =
        IntegerOr0<std::int16_t>(FirstMatch(width, bar ? HtmlDocument::OuterHtml(page, bar) : std::string(), 1));
    return info;
}

QCoro::Task<BadgesResult> SteamIdleCardServiceImpl::GetBadgesAsync(std::string steamId, bool needPrice,
                                                                   std::string currency)
{
    const auto session = Session(steamId);
    const auto pageUrl = [&](int page) {
        QUrl url =
            SteamWebHosts::Join(options_.Hosts.Community,
                                QStringLiteral("/profiles/%1/badges/").arg(QString::fromStdString(session->SteamId)));
        url.setQuery(QStringLiteral("l=schinese&p=%1").arg(page));
        return url;
    };
    const Common::HttpResponsePtr first = co_await session->HttpClient->GetAsync(pageUrl(1));
    if (!first->IsSuccessStatusCode()) {
        co_return BadgesResult{std::nullopt, std::nullopt, first->StatusCode};
    }
    HtmlDocument page = HtmlDocument::Parse(first->Content.toStdString());
    const int pages = PageCount(page);
    std::vector<Badge> badges;
    FetchBadgesOnPage(page, badges);
    for (int number = 2; number <= pages; ++number) {
        const QByteArray body = co_await session->HttpClient->GetByteArrayAsync(pageUrl(number));
        page = HtmlDocument::Parse(body.toStdString());
        FetchBadgesOnPage(page, badges);
    }
    if (needPrice && !badges.empty()) {
        std::vector<std::uint32_t> ids;
        for (const Badge& badge : badges) {
            ids.push_back(badge.AppId);
        }
        const auto prices = co_await GetAppCradsAvgPrice(std::move(ids), currency);
        for (Badge& badge : badges) {
            for (const AppCardsAvgPrice& price : prices) {
                if (price.AppId == badge.AppId) {
                    badge.RegularAvgPrice = price.Regular;
                    badge.FoilAvgPrice = price.Foil;
                    break;
                }
            }
        }
    }
    co_return BadgesResult{ReadUserIdleInfo(page), std::move(badges), 200};
}

bool SteamIdleCardServiceImpl::IsTrueJsonValue(const nlohmann::json& value) noexcept
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number != 0 && number <= static_cast<std::uint64_t>(INT32_MAX);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number != 0 && number >= INT32_MIN && number <= INT32_MAX;
    }
    if (value.is_string()) {
        const std::string text = Trim(value.get<std::string>());
        return Common::Ascii::EqualsIgnoreCase(text, "true");
    }
    return false;
}

bool SteamIdleCardServiceImpl::TryGetUInt32(const nlohmann::json& value, std::uint32_t& result) noexcept
{
    result = 0;
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > UINT32_MAX) {
            return false;
        }
        result = static_cast<std::uint32_t>(value.get<std::uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || number > static_cast<std::int64_t>(UINT32_MAX)) {
            return false;
        }
        result = static_cast<std::uint32_t>(number);
        return true;
    }
    if (!value.is_string()) {
        return false;
    }
    std::string text = Trim(value.get<std::string>());
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only zero has a negative form that fits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || (negative && number != 0)) {
        return false;
    }
    result = number;
    return true;
}

namespace {

bool IsScriptSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t SkipScriptSpace(std::string_view text, std::size_t at) noexcept
{
    while (at < text.size() && IsScriptSpace(text[at])) {
        ++at;
    }
    return at;
}

// The games list of the page's script, "var rgGames = [ ... ];": from the "[" of the first such
// assignment to the first "]" followed by ";" after it. The start is sought once and the end once
// from there (a page of many starts and no end is read in one pass); empty when there is none.
std::string_view GamesListOf(std::string_view page)
{
    constexpr std::string_view name = "rgGames";
    for (std::size_t at = page.find("var"); at != std::string_view::npos; at = page.find("var", at + 3)) {
        std::size_t i = SkipScriptSpace(page, at + 3);
        if (i == at + 3 || page.substr(i, name.size()) != name) {
            continue;
        }
        i = SkipScriptSpace(page, i + name.size());
        if (i >= page.size() || page[i] != '=') {
            continue;
        }
        i = SkipScriptSpace(page, i + 1);
        if (i >= page.size() || page[i] != '[') {
            continue;
        }
        // No later start has an end where this one has none.
        const std::size_t end = page.find("];", i + 1);
        return end == std::string_view::npos ? std::string_view() : page.substr(i, end + 1 - i);
    }
    return {};
}

// As deep as the Steam formats' readers go.
constexpr int MostGamesListDepth = Common::JsonReadDepth;

} // namespace

std::vector<std::uint32_t> SteamIdleCardServiceImpl::ParsePrivateGames(const std::string& gamesPage)
{
    // (Bytes that are not UTF-8 read as the replacement character, as the page's text does.)
    const std::string list = QString::fromStdString(std::string(GamesListOf(gamesPage))).toStdString();
    std::set<std::uint32_t> found;
    if (list.empty()) {
        return {};
    }
    Json root;
    try {
        root = Common::ParseJsonWithin<Json>(list, MostGamesListDepth);
    } catch (const Common::JsonDepthException&) {
        throw Common::FormatException("The games list of the games page nests too deep.");
    }
    if (!root.is_array()) {
        return {};
    }
    for (const Json& game : root) {
        if (!game.is_object()) {
            throw Common::FormatException("A game of the games page is not a JSON object.");
        }
        const auto appId = game.find("appid");
        const auto isPrivate = game.find("is_private");
        if (appId == game.end() || isPrivate == game.end()) {
            continue;
        }
        std::uint32_t id = 0;
        if (TryGetUInt32(*appId, id) && IsTrueJsonValue(*isPrivate)) {
            found.insert(id);
        }
    }
    return {found.begin(), found.end()};
}

QCoro::Task<std::pair<std::vector<std::uint32_t>, int>>
SteamIdleCardServiceImpl::GetPrivateGameAppIdsAsync(std::string steamId)
{
    const auto session = Session(steamId);
    std::exception_ptr failure;
    try {
        QUrl url =
            SteamWebHosts::Join(options_.Hosts.Community,
                                QStringLiteral("/profiles/%1/games/").arg(QString::fromStdString(session->SteamId)));
        url.setQuery(QStringLiteral("tab=all"));
        const Common::HttpResponsePtr response = co_await session->HttpClient->GetAsync(url);
        if (!response->IsSuccessStatusCode()) {
            co_return std::make_pair(std::vector<std::uint32_t>(), response->StatusCode);
        }
        co_return std::make_pair(ParsePrivateGames(response->Content.toStdString()), 200);
    } catch (...) {
        failure = std::current_exception();
    }
    Common::Log::Warn(QStringLiteral("GetPrivateGameAppIdsAsync"), failure,
                      QStringLiteral("The private games could not be read."));
    co_return std::make_pair(std::vector<std::uint32_t>(), 500);
}

std::vector<AppCardsAvgPrice> SteamIdleCardServiceImpl::ParseCardPrices(const std::string& json)
{
    std::vector<AppCardsAvgPrice> prices;
    const Json root = Common::ParseJsonWithin<Json>(json, Common::JsonReadDepth);
    if (!root.is_object()) {
        return prices;
    }
    for (const auto& [key, value] : root.items()) {
        AppCardsAvgPrice price;
        try {
            const auto id = ReadInteger<std::uint32_t>(key);
            if (!id) {
                throw Common::FormatException("The app id \"" + key + "\" is not a number.");
            }
            price.AppId = *id;
            if (!value.is_object()) {
                throw Common::FormatException("The prices of an app are not a JSON object.");
            }
            price.Regular = JsonDecimal(value.at("regular"));
            price.Foil = JsonDecimal(value.at("foil"));
        } catch (const std::exception& e) {
            Common::Log::Warn(QStringLiteral("GetAppCradsAvgPrice"),
                              QStringLiteral("A card price entry could not be read: ") + QString::fromUtf8(e.what()));
        }
        if (price.AppId != 0) {
            prices.push_back(price);
        }
    }
    return prices;
}

QCoro::Task<std::vector<AppCardsAvgPrice>>
SteamIdleCardServiceImpl::GetAppCradsAvgPrice(std::vector<std::uint32_t> appIds, std::string currency)
{
    std::exception_ptr failure;
    try {
        QStringList ids;
        for (const std::uint32_t id : appIds) {
            ids.append(QString::number(id));
        }
        QUrl url = SteamWebHosts::Join(options_.CardPriceService, QStringLiteral("/market/cards/average-prices/v2"));
        url.setQuery(QStringLiteral("appids=%1&currency=%2")
                         .arg(ids.join(QLatin1Char(',')),
                              QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(currency)))));
        const Common::HttpResponsePtr response = co_await client_->GetAsync(url);
        if (!response->IsSuccessStatusCode()) {
            co_return std::vector<AppCardsAvgPrice>();
        }
        co_return ParseCardPrices(response->Content.toStdString());
    } catch (...) {
        failure = std::current_exception();
    }
    Common::Log::Warn(QStringLiteral("GetAppCradsAvgPrice"), failure,
                      QStringLiteral("The card prices could not be read."));
    co_return std::vector<AppCardsAvgPrice>();
}

} // namespace Veyra::SteamClient
