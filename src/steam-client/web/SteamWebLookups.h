// SPDX-License-Identifier: GPL-3.0-or-later
// Two small lookups: the cover art of an outside artwork service (a game by its Steam app id,
// then that game's grids, heroes, logos, icons or headers) and the public mini-profile of a
// Steam account on Steam's chat site. Both never fail: a refusal, an error status or an answer
// that does not read gives nothing, logged. JSON keys match in any letter case, and numbers may
// come as text. Coroutines of the calling thread's event loop.
#pragma once

#include "http/HttpClient.h"
#include "http/HttpMessageHandler.h"

#include <qcoro/qcorotask.h>

#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

// The artwork service's records; their own namespace, apart from the local artwork files' kinds.
namespace SteamGridDB {

enum class SteamGridItemType : std::int32_t { Grid = 0, Hero = 1, Logo = 2, Icon = 3, Header = 4 };

struct SteamGridApp {
    std::int32_t Id = 0;
    std::string Name;
    std::vector<std::string> Types;
    bool Verified = false;
};

struct SteamGridItemAuthor {
    std::string Name;
    std::string Steam64;
    std::string Avatar;
};

struct SteamGridItem {
    std::int32_t Id = 0;
    std::int32_t Score = 0;
    std::string Style;
    std::string Url;
    std::string Thumb;
    std::vector<std::string> Tags;
    SteamGridItemAuthor Author;
    SteamGridItemType GridType = SteamGridItemType::Grid;
};

struct SteamGridAppData {
    bool Success = false;
    std::optional<SteamGridApp> Data = SteamGridApp{};
    std::vector<std::string> Errors;
    // FormatException for text that is not JSON or a member of the wrong kind.
    static SteamGridAppData FromJson(const std::string& json);
};

struct SteamGridItemData {
    bool Success = false;
    std::vector<SteamGridItem> Data;
    std::vector<std::string> Errors;
    static SteamGridItemData FromJson(const std::string& json);
};

} // namespace SteamGridDB

struct SteamMiniProfile {
    struct Badge {
        std::optional<std::string> Name;
        std::optional<std::string> Xp;
        std::int32_t Level = 0;
        std::optional<std::string> Description;
        std::optional<std::string> Icon;
    };
    struct Game {
        std::optional<std::string> Name;
        bool IsNonSteam = false;
        std::optional<std::string> Logo;
    };
    struct ProfileBackground {
        std::optional<std::string> VideoWebm;
        std::optional<std::string> VideoMp4;
    };

    std::int32_t Level = 0;
    std::optional<std::string> LevelClass;
    std::optional<std::string> AvatarUrl;
    // As sent, HTML entities included.
    std::optional<std::string> PersonaName;
    std::optional<Badge> FavoriteBadge;
    std::optional<Game> InGame;
    std::optional<ProfileBackground> Background;
    std::optional<std::string> AvatarFrame;
    std::optional<std::string> AnimatedAvatar;

    static SteamMiniProfile FromJson(const std::string& json);
};

// The web profile of a Steam account, as the mini-profile gives it.
struct SteamWebUser {
    std::uint64_t SteamId64 = 0;
    std::optional<SteamMiniProfile> MiniProfile;
    // HTML entities decoded.
    std::optional<std::string> PersonaName;
    std::optional<std::string> AvatarFull;
    std::optional<std::string> AvatarMedium;
};

struct SteamWebLookupOptions {
    // The artwork service's site and its API key; without a key no request is made.
    QUrl SteamGridDB = QUrl(QStringLiteral("https://www.steamgriddb.com"));
    std::function<std::string()> SteamGridDBApiKey;
    // Steam's chat site, the host of /miniprofile/….
    QUrl SteamChat = QUrl(QStringLiteral("https://steam-chat.com"));
    // The program's own user agent, or nothing.
    std::function<std::optional<std::string>()> UserAgent;
    std::function<std::shared_ptr<Common::HttpMessageHandler>()> MakeHandler;
};

class SteamGridDBWebApiService
{
public:
    explicit SteamGridDBWebApiService(SteamWebLookupOptions options);
    QCoro::Task<std::optional<SteamGridDB::SteamGridApp>> GetSteamGridAppBySteamAppId(std::int64_t appId);
    QCoro::Task<std::optional<std::vector<SteamGridDB::SteamGridItem>>>
    GetSteamGridItemsByGameId(std::int64_t gameId, SteamGridDB::SteamGridItemType type);
    // The path and query of a kind of artwork of a game.
    static QString ItemsPathAndQuery(std::int64_t gameId, SteamGridDB::SteamGridItemType type);
    // The site asked (its item and author pages are under it too).
    const QUrl& Site() const noexcept { return options_.SteamGridDB; }

private:
    QCoro::Task<std::optional<std::string>> GetAsync(QString pathAndQuery);

    SteamWebLookupOptions options_;
    std::shared_ptr<Common::HttpClient> client_;
};

class SteamworksWebApiService
{
public:
    explicit SteamworksWebApiService(SteamWebLookupOptions options);
    // The account's web profile; only its id when the mini-profile cannot be had.
    // OverflowException for an account number above the largest signed 32-bit value.
    QCoro::Task<SteamWebUser> GetUserInfo(std::uint64_t steamId64);
    QCoro::Task<std::optional<SteamMiniProfile>> GetUserMiniProfile(std::int64_t accountId);

private:
    SteamWebLookupOptions options_;
    std::shared_ptr<Common::HttpClient> client_;
};

// Decodes the HTML character references of a text (&amp; &#39; &#x27; …).
std::string DecodeHtmlEntities(std::string_view text);

} // namespace Veyra::SteamClient
