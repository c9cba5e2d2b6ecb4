// SPDX-License-Identifier: GPL-3.0-or-later
// The partner accelerator library's records (games, areas, servers, game information, pictures)
// and the reading of its JSON answers. Texts are UTF-8; a missing text is none.
//
// JSON rules: member names match exactly, unknown members are skipped, trailing commas are
// tolerated; numbers must be JSON numbers (a quoted number fails), JSON null is accepted for
// texts, records and lists and fails for numbers and booleans. Any failure fails the whole
// document. Documents above MaxDocumentBytes are refused before parsing.
//
// Equality is by value, except that area and server lists compare by identity (two lists read
// separately are unequal even with the same content). Thread: any; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaly::Models {

using Text = std::optional<std::string>;

struct XunYouGame {
    std::int32_t Id = 0;
    Text Name;
    Text IconUrl;
    Text PicUrl;
    Text PicMD5;
    Text LogoUrl;
    Text LogoMD5;

    friend bool operator==(const XunYouGame&, const XunYouGame&) = default;
};

struct XunYouGameServer {
    std::int32_t Id = 0;
    Text Name;

    friend bool operator==(const XunYouGameServer&, const XunYouGameServer&) = default;
};

using XunYouGameServerList = std::shared_ptr<std::vector<XunYouGameServer>>;

struct XunYouGameArea {
    std::int32_t Id = 0;
    Text Name;
    XunYouGameServerList Servers; // identity equality

    friend bool operator==(const XunYouGameArea&, const XunYouGameArea&) = default;
};

using XunYouGameAreaList = std::shared_ptr<std::vector<XunYouGameArea>>;

struct XunYouGameInfo {
    std::int32_t Id = 0;
    std::int32_t OperatorId = 0; // XunYouGameOperatorId; any number is kept
    bool ShowStart = false;
    XunYouGameAreaList Areas; // identity equality

    friend bool operator==(const XunYouGameInfo&, const XunYouGameInfo&) = default;
};

struct XunYouPicInfoUrl {
    Text Crc;
    Text Url;

    friend bool operator==(const XunYouPicInfoUrl&, const XunYouPicInfoUrl&) = default;
};

struct XunYouPicInfo {
    std::optional<XunYouPicInfoUrl> Icon;
    std::optional<XunYouPicInfoUrl> Large;
    std::optional<XunYouPicInfoUrl> Logo;
    std::optional<XunYouPicInfoUrl> Small;

    friend bool operator==(const XunYouPicInfo&, const XunYouPicInfo&) = default;
};

// The platform that operates a game, as the partner numbers it.
enum class XunYouGameOperatorId : std::int32_t {
    Unknown = 0,
    STEAM = 10001,
    ORIGIN = 10002,
    BATTLE_NET = 66,
    XBOX_ONE = 11006,
    PS = 11002,
    SWITCH = 11007,
    STEAM_DECK = 11093,
    EPIC = 718,
    UPLAY = 1683,
    GOG = 811,
    MicrosoftStore = 753,
};

// A document that is not valid JSON of the expected shape.
class XunYouJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t MaxDocumentBytes = 16 * 1024 * 1024;

// The text with every comma that is followed (after white space) by "]" or "}" outside a string
// removed, so that a strict reader accepts it.
std::string RemoveTrailingCommas(std::string_view json);

// {"data": {"gamelist": [...]}}: the list, or none when "data" or "gamelist" is missing or null.
// Throws XunYouJsonError on a bad document.
std::optional<std::vector<XunYouGame>> ParseGameList(std::span<const std::byte> utf8);
// {"gameinfo": {...}}: the game information, or none when missing or null.
std::optional<XunYouGameInfo> ParseGameInfo(std::span<const std::byte> utf8);
// {"icon": {...}, "large": ..., "logo": ..., "small": ...}; none for a JSON null document.
std::optional<XunYouPicInfo> ParsePicInfo(std::span<const std::byte> utf8);

// Compact JSON writing in member order, null values as null (the reverse of the parsers).
std::string ToJson(const std::vector<XunYouGame>& gameList);
std::string ToJson(const XunYouGameInfo& info);
std::string ToJson(const XunYouPicInfo& info);

// The record's text form: "XunYouGame { Id = 1, Name = ... }".
std::string ToString(const XunYouGame& game);

} // namespace Tessaly::Models
