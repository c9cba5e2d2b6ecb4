// SPDX-License-Identifier: GPL-3.0-or-later
// Two small lookups: the cover art of an outside artwork service (a game by its Steam app id,
// then that game's grids, heroes, logos, icons or headers) and the public mini-profile of a
// Steam account on Steam's chat site. Both never fail: a refusal, an error status or an answer
// that does not read gives nothing, logged. JSON keys match in any letter case, and numbers may
// come as text. Coroutines of the calling thread's event loop.
#pragma once

#include "common/base/serialization/Record.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpMessageHandler.h"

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

    static constexpr auto Fields = std::make_tuple(
        Common::Field("Id", &SteamGridApp::Id), Common::Field("Name", &SteamGridApp::Name),
        Common::Field("Types", &SteamGridApp::Types), Common::Field("Verified", &SteamGridApp::Verified));
};

struct SteamGridItemAuthor {
    std::string Name;
    std::string Steam64;
    std::string Avatar;

    static constexpr auto Fields = std::make_tuple(Common::Field("Name", &SteamGridItemAuthor::Name),
                                                   Common::Field("Steam64", &SteamGridItemAuthor::Steam64),
                                                   Common::Field("Avatar", &SteamGridItemAuthor::Avatar));
};

struct SteamGridItem {
    std::int32_t Id = 0;
    std::int32_t Score = 0;
    std::string Style;
    std::string Url;
    std::string Thumb;
    std::vector<std::string> Tags;
    SteamGridItemAuthor Author;
    // Not part of the service's reply: the client sets the kind it asked for.
    SteamGridItemType GridType = SteamGridItemType::Grid;

    static constexpr auto Fields = std::make_tuple(
        Common::Field("Id", &SteamGridItem::Id), Common::Field("Score", &SteamGridItem::Score),
        Common::Field("Style", &SteamGridItem::Style), Common::Field("Url", &SteamGridItem::Url),
        Common::Field("Thumb", &SteamGridItem::Thumb), Common::Field("Tags", &SteamGridItem::Tags),
        Common::Field("Author", &SteamGridItem::Author), Common::Field("GridType", &SteamGridItem::GridType));
};

struct SteamGridAppData {
    bool Success = false;
    std::optional<SteamGridApp> Data = SteamGridApp{};
    std::vector<std::string> Errors;
    // FormatException for text that is not JSON or a member of the wrong kind.
    static SteamGridAppData FromJson(const std::string& json);

    static constexpr auto Fields = std::make_tuple(Common::Field("Success", &SteamGridAppData::Success),
                                                   Common::Field("Data", &SteamGridAppData::Data),
                                                   Common::Field("Errors", &SteamGridAppData::Errors));
};

struct SteamGridItemData {
    bool Success = false;
    std::vector<SteamGridItem> Data;
    std::vector<std::string> Errors;
    static SteamGridItemData FromJson(const std::string& json);

    static constexpr auto Fields = std::make_tuple(Common::Field("Success", &SteamGridItemData::Success),
                                                   Common::Field("Data", &SteamGridItemData::Data),
                                                   Common::Field("Errors", &SteamGridItemData::Errors));
};

} // namespace SteamGridDB

struct SteamMiniProfile {
    struct Badge {
        std::optional<std::string> Name;
        std::optional<std::string> Xp;
        std::int32_t Level = 0;
        std::optional<std::string> Description;
        std::optional<std::string> Icon;

        static constexpr auto Fields =
            std::make_tuple(Common::Field("Name", &Badge::Name, Common::JsonName("name")),
                            Common::Field("Xp", &Badge::Xp, Common::JsonName("xp")),
                            Common::Field("Level", &Badge::Level, Common::JsonName("level")),
                            Common::Field("Description", &Badge::Description, Common::JsonName("description")),
                            Common::Field("Icon", &Badge::Icon, Common::JsonName("icon")));
    };
    struct Game {
        std::optional<std::string> Name;
        bool IsNonSteam = false;
        std::optional<std::string> Logo;

        static constexpr auto Fields =
            std::make_tuple(Common::Field("Name", &Game::Name, Common::JsonName("name")),
                            Common::Field("IsNonSteam", &Game::IsNonSteam, Common::JsonName("is_non_steam")),
                            Common::Field("Logo", &Game::Logo, Common::JsonName("logo")));
    };
    struct ProfileBackground {
        std::optional<std::string> VideoWebm;
        std::optional<std::string> VideoMp4;

        static constexpr auto Fields =
            std::make_tuple(Common::Field("VideoWebm", &ProfileBackground::VideoWebm, Common::JsonName("video/webm")),
                            Common::Field("VideoMp4", &ProfileBackground::VideoMp4, Common::JsonName("video/mp4")));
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
    // The program's own slots for the loaded frame and animation; never in JSON.
    std::shared_ptr<void> AvatarFrameStream;
    std::optional<std::string> AnimatedAvatar;
    std::shared_ptr<void> AnimatedAvatarStream;

    static SteamMiniProfile FromJson(const std::string& json);

    static constexpr auto Fields = std::make_tuple(
        Common::Field("Level", &SteamMiniProfile::Level, Common::JsonName("level")),
        Common::Field("LevelClass", &SteamMiniProfile::LevelClass, Common::JsonName("level_class")),
        Common::Field("AvatarUrl", &SteamMiniProfile::AvatarUrl, Common::JsonName("avatar_url")),
        Common::Field("PersonaName", &SteamMiniProfile::PersonaName, Common::JsonName("persona_name")),
        Common::Field("FavoriteBadge", &SteamMiniProfile::FavoriteBadge, Common::JsonName("favorite_badge")),
        Common::Field("InGame", &SteamMiniProfile::InGame, Common::JsonName("in_game")),
        Common::Field("Background", &SteamMiniProfile::Background, Common::JsonName("profile_background")),
        Common::Field("AvatarFrame", &SteamMiniProfile::AvatarFrame, Common::JsonName("avatar_frame")),
        Common::Field("AnimatedAvatar", &SteamMiniProfile::AnimatedAvatar, Common::JsonName("animated_avatar")));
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

// The artwork lookup as its callers see it.
class ISteamGridDBWebApiServiceImpl
{
public:
    virtual ~ISteamGridDBWebApiServiceImpl() = default;

    // The artwork service's game of a Steam app; nothing when the service refuses, answers with
    // an error status or not at all.
    virtual QCoro::Task<std::optional<SteamGridDB::SteamGridApp>> GetSteamGridAppBySteamAppId(std::int64_t appId) = 0;
    // The game's artwork of one kind, each item marked with that kind; nothing on failure.
    virtual QCoro::Task<std::optional<std::vector<SteamGridDB::SteamGridItem>>>
    GetSteamGridItemsByGameId(std::int64_t gameId, SteamGridDB::SteamGridItemType type) = 0;
    // The site asked (its item and author pages are under it too).
    virtual const QUrl& Site() const noexcept = 0;
};

// The web profile of a Steam account as its callers see it.
class ISteamworksWebApiService
{
public:
    virtual ~ISteamworksWebApiService() = default;

    // The account's web profile; only its id when the mini-profile cannot be had.
    // OverflowException for an account number above the largest signed 32-bit value.
    virtual QCoro::Task<SteamWebUser> GetUserInfo(std::uint64_t steamId64) = 0;
    // The mini-profile of an account number (the low 32 bits of a Steam id); nothing when it
    // cannot be had. Never fails.
    virtual QCoro::Task<std::optional<SteamMiniProfile>> GetUserMiniProfile(std::int64_t accountId) = 0;
};

// The outside Steam database site; it has no lookups yet.
class ISteamDbWebApiService
{
public:
    virtual ~ISteamDbWebApiService() = default;
};

// Each lookup client is a named client of its own (45-second time limit) that logs under its name.
class SteamGridDBWebApiServiceImpl final : public ISteamGridDBWebApiServiceImpl
{
public:
    static constexpr std::string_view DefaultClientName = "SteamGridDBWebApiS";

    explicit SteamGridDBWebApiServiceImpl(SteamWebLookupOptions options);
    QCoro::Task<std::optional<SteamGridDB::SteamGridApp>> GetSteamGridAppBySteamAppId(std::int64_t appId) override;
    QCoro::Task<std::optional<std::vector<SteamGridDB::SteamGridItem>>>
    GetSteamGridItemsByGameId(std::int64_t gameId, SteamGridDB::SteamGridItemType type) override;
    // The path and query of a kind of artwork of a game.
    static QString ItemsPathAndQuery(std::int64_t gameId, SteamGridDB::SteamGridItemType type);
    const QUrl& Site() const noexcept override { return options_.SteamGridDB; }

private:
    QCoro::Task<std::optional<std::string>> GetAsync(QString pathAndQuery);

    SteamWebLookupOptions options_;
    std::shared_ptr<Common::HttpClient> client_;
};

class SteamworksWebApiServiceImpl final : public ISteamworksWebApiService
{
public:
    static constexpr std::string_view DefaultClientName = "SteamworksWebApiS";

    explicit SteamworksWebApiServiceImpl(SteamWebLookupOptions options);
    QCoro::Task<SteamWebUser> GetUserInfo(std::uint64_t steamId64) override;
    QCoro::Task<std::optional<SteamMiniProfile>> GetUserMiniProfile(std::int64_t accountId) override;

private:
    SteamWebLookupOptions options_;
    std::shared_ptr<Common::HttpClient> client_;
};

class SteamDbWebApiServiceImpl final : public ISteamDbWebApiService
{
public:
    static constexpr std::string_view DefaultClientName = "SteamDbWebApiS";

    explicit SteamDbWebApiServiceImpl(const SteamWebLookupOptions& options);

    const std::shared_ptr<Common::HttpClient>& Client() const noexcept { return client_; }

private:
    std::shared_ptr<Common::HttpClient> client_;
};

// Decodes the HTML character references of a text (&amp; &#39; &#x27; …).
std::string DecodeHtmlEntities(std::string_view text);

} // namespace Veyra::SteamClient
