// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the partner library's JSON answers with nlohmann-json's DOM.
#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"
#include "common/base/serialization/JsonReader.h"

#include <nlohmann/json.hpp>

namespace Tessaly::Models {

namespace {

using nlohmann::json;

// The one place where this file throws. A document of the wrong shape ends in XunYouJsonError,
// while a JSON null in the places the parsers allow is reported as an empty optional instead.
[[noreturn]] void Fail(const std::string& what)
{
    throw XunYouJsonError(what);
}

// Null means that the name is absent; a member whose value is JSON null still gives a pointer, and
// callers test for it separately. The pointer leads into the given object and must not outlive it.
// Anything but an object fails, so "gameinfo": [] is refused at the first field read from it.
const json* Member(const json& object, const char* name)
{
    if (!object.is_object()) {
        Fail(std::string("expected an object around \"") + name + "\"");
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// An absent member leaves out as it was, so the record's default stands. Unlike in ReadText, an
// explicit null is an error, and so is 1.0, which is held as a floating-point number.
void ReadInt(const json& object, const char* name, std::int32_t& out)
{
    const json* value = Member(object, name);
    if (value == nullptr) {
        return;
    }
    if (!value->is_number_integer()) {
        Fail(std::string("\"") + name + "\" is not an integer");
    }
    const auto number = value->is_number_unsigned() ? static_cast<std::int64_t>(value->get<std::uint64_t>())
                                                    : value->get<std::int64_t>();
    // The second test is needed for large unsigned values: 18446744073709551615 becomes -1 in the
    // cast above and would pass the first.
    if (number < INT32_MIN || number > INT32_MAX ||
        (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))) {
        Fail(std::string("\"") + name + "\" is out of range");
    }
    out = static_cast<std::int32_t>(number);
}

// Absent keeps the default; null, 0 and 1 are refused.
void ReadBool(const json& object, const char* name, bool& out)
{
    const json* value = Member(object, name);
    if (value == nullptr) {
        return;
    }
    if (!value->is_boolean()) {
        Fail(std::string("\"") + name + "\" is not a boolean");
    }
    out = value->get<bool>();
}

// Absent and null both leave out untouched, which in a new record means unset. An empty string is
// stored and stays distinct from that.
void ReadText(const json& object, const char* name, Text& out)
{
    const json* value = Member(object, name);
    if (value == nullptr || value->is_null()) {
        return;
    }
    if (!value->is_string()) {
        Fail(std::string("\"") + name + "\" is not a string");
    }
    out = value->get<std::string>();
}

XunYouGame GameFrom(const json& node)
{
    XunYouGame game;
    ReadInt(node, "game_id", game.Id);
    ReadText(node, "game_name", game.Name);
    ReadText(node, "game_icon_url", game.IconUrl);
    ReadText(node, "game_pic_url", game.PicUrl);
    ReadText(node, "game_pic_md5_url", game.PicMD5);
    ReadText(node, "game_logo_url", game.LogoUrl);
    ReadText(node, "game_logo_md5_url", game.LogoMD5);
    return game;
}

// Null stands for a list that is absent or null, an empty vector for []. Positions are kept:
// [null, {"game_id": 7}] gives two records, the first with default values. One bad element throws
// and gives up the whole list.
template <typename T, typename F>
std::shared_ptr<std::vector<T>> ListFrom(const json& object, const char* name, F element)
{
    const json* value = Member(object, name);
    if (value == nullptr || value->is_null()) {
        return nullptr;
    }
    if (!value->is_array()) {
        Fail(std::string("\"") + name + "\" is not an array");
    }
    auto list = std::make_shared<std::vector<T>>();
    list->reserve(value->size());
    for (const json& item : *value) {
        if (item.is_null()) {
            list->push_back(T{}); // a null element reads as a new record
            continue;
        }
        list->push_back(element(item));
    }
    return list;
}

XunYouGameServer ServerFrom(const json& node)
{
    XunYouGameServer server;
    ReadInt(node, "server_id", server.Id);
    ReadText(node, "server_name", server.Name);
    return server;
}

XunYouGameArea AreaFrom(const json& node)
{
    XunYouGameArea area;
    ReadInt(node, "area_id", area.Id);
    ReadText(node, "area_name", area.Name);
    area.Servers = ListFrom<XunYouGameServer>(node, "game_server", ServerFrom);
    return area;
}

// An empty object gives a value with both texts unset, which is not the same as no value.
std::optional<XunYouPicInfoUrl> PicUrlFrom(const json& object, const char* name)
{
    const json* value = Member(object, name);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    XunYouPicInfoUrl url;
    ReadText(*value, "crc", url.Crc);
    ReadText(*value, "url", url.Url);
    return url;
}

// The size is checked first, before the text is copied and parsed, and the depth of nesting is
// limited while parsing. The document null is valid here, so each parser tests for it before
// asking for members.
json Document(std::span<const std::byte> utf8)
{
    if (utf8.size() > MaxDocumentBytes) {
        Fail("the document is larger than the limit");
    }
    const std::string cleaned =
        RemoveTrailingCommas(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    json document = Veyra::Common::ParseJsonWithinOrDiscarded<json>(cleaned, Veyra::Common::JsonReadDepth);
    if (document.is_discarded()) {
        Fail("the document is not valid JSON");
    }
    return document;
}

// Writes unset as null, which ReadText turns back into unset.
json TextJson(const Text& text)
{
    return text ? json(*text) : json(nullptr);
}

// Writes the keys that GameFrom reads, with null for unset texts. A renamed key has to change in
// both.
json GameJson(const XunYouGame& game)
{
    json node = json::object();
    node["game_id"] = game.Id;
    node["game_name"] = TextJson(game.Name);
    node["game_icon_url"] = TextJson(game.IconUrl);
    node["game_pic_url"] = TextJson(game.PicUrl);
    node["game_pic_md5_url"] = TextJson(game.PicMD5);
    node["game_logo_url"] = TextJson(game.LogoUrl);
    node["game_logo_md5_url"] = TextJson(game.LogoMD5);
    return node;
}

json PicUrlJson(const std::optional<XunYouPicInfoUrl>& url)
{
    // The nullptr becomes a JSON null through the return type; PicUrlFrom reads it back as no
    // value.
    if (!url) {
        return nullptr;
    }
    json node = json::object();
    node["crc"] = TextJson(url->Crc);
    node["url"] = TextJson(url->Url);
    return node;
}

// Compact output with non-ASCII text left as UTF-8. With the replace handler a broken UTF-8
// sequence becomes U+FFFD, where the default handler would throw. Object keys come out sorted, not
// in the order they were assigned.
std::string Dump(const json& node)
{
    return node.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// Drops a comma when only white space stands between it and a closing bracket: [1, 2, ] becomes
// [1, 2 ]. Just one comma goes, so [1,,] becomes [1,] and still fails in the parser. Commas inside
// strings are kept.
std::string RemoveTrailingCommas(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the string, and an escaped backslash does not hide the quote behind it.
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[++i]);
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == ',') {
            // Looks ahead without moving i, so the white space itself is still copied by the outer
            // loop.
            std::size_t next = i + 1;
            while (next < text.size() &&
                   (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r')) {
                ++next;
            }
            if (next < text.size() && (text[next] == ']' || text[next] == '}')) {
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// Gives no value when the document, "data" or "gamelist" is null, or when one of the two members
// is absent. An empty array gives an empty vector, so callers can tell no answer from no games.
std::optional<std::vector<XunYouGame>> ParseGameList(std::span<const std::byte> utf8)
{
    const json document = Document(utf8);
    if (document.is_null()) {
        return std::nullopt;
    }
    const json* data = Member(document, "data");
    if (data == nullptr || data->is_null()) {
        return std::nullopt;
    }
    auto list = ListFrom<XunYouGame>(*data, "gamelist", GameFrom);
    if (!list) {
        return std::nullopt;
    }
    // The list was made in this call and has no other owner, so its contents can be moved out
    // instead of copied.
    return std::move(*list);
}

std::optional<XunYouGameInfo> ParseGameInfo(std::span<const std::byte> utf8)
{
    const json document = Document(utf8);
    if (document.is_null()) {
        return std::nullopt;
    }
    // Points into document, which therefore has to stay alive until the last field is read.
    const json* node = Member(document, "gameinfo");
    if (node == nullptr || node->is_null()) {
        return std::nullopt;
    }
    XunYouGameInfo info;
    ReadInt(*node, "game_id", info.Id);
    ReadInt(*node, "game_operator_id", info.OperatorId);
    ReadBool(*node, "show_start", info.ShowStart);
    info.Areas = ListFrom<XunYouGameArea>(*node, "game_area", AreaFrom);
    return info;
}

// The four pictures sit at the top level without a wrapping object. {} gives a record with no
// pictures, while null gives no record.
std::optional<XunYouPicInfo> ParsePicInfo(std::span<const std::byte> utf8)
{
    const json document = Document(utf8);
    if (document.is_null()) {
        return std::nullopt;
    }
    XunYouPicInfo info;
    info.Icon = PicUrlFrom(document, "icon");
    info.Large = PicUrlFrom(document, "large");
    info.Logo = PicUrlFrom(document, "logo");
    info.Small = PicUrlFrom(document, "small");
    return info;
}

// Builds the nesting that ParseGameList expects. An empty vector is written as [] and reads back
// as an empty list, not as no value.
std::string ToJson(const std::vector<XunYouGame>& gameList)
{
    json list = json::array();
    for (const XunYouGame& game : gameList) {
        list.push_back(GameJson(game));
    }
    json data = json::object();
    data["gamelist"] = std::move(list);
    json document = json::object();
    document["data"] = std::move(data);
    return Dump(document);
}

std::string ToJson(const XunYouGameInfo& info)
{
    json node = json::object();
    node["game_id"] = info.Id;
    node["game_operator_id"] = info.OperatorId;
    node["show_start"] = info.ShowStart;
    // Null lists are written as null and empty ones as [], for areas and for servers alike, so
    // that ParseGameInfo restores the same difference.
    if (info.Areas) {
        json areas = json::array();
        for (const XunYouGameArea& area : *info.Areas) {
            json a = json::object();
            a["area_id"] = area.Id;
            a["area_name"] = TextJson(area.Name);
            if (area.Servers) {
                json servers = json::array();
                for (const XunYouGameServer& server : *area.Servers) {
                    json s = json::object();
                    s["server_id"] = server.Id;
                    s["server_name"] = TextJson(server.Name);
                    servers.push_back(std::move(s));
                }
                a["game_server"] = std::move(servers);
            } else {
                a["game_server"] = nullptr;
            }
            areas.push_back(std::move(a));
        }
        node["game_area"] = std::move(areas);
    } else {
        node["game_area"] = nullptr;
    }
    json document = json::object();
    document["gameinfo"] = std::move(node);
    return Dump(document);
}

// Writes the four keys even without pictures, with null for each one that is unset.
std::string ToJson(const XunYouPicInfo& info)
{
    json document = json::object();
    document["icon"] = PicUrlJson(info.Icon);
    document["large"] = PicUrlJson(info.Large);
    document["logo"] = PicUrlJson(info.Logo);
    document["small"] = PicUrlJson(info.Small);
    return Dump(document);
}

// Meant for reading, not parsing: texts are not escaped, and unset looks like empty. Id 7 with
// just the name Dota starts as "XunYouGame { Id = 7, Name = Dota, IconUrl = , PicUrl = ".
std::string ToString(const XunYouGame& game)
{
    const auto text = [](const Text& t) { return t ? *t : std::string(); };
    return "XunYouGame { Id = " + std::to_string(game.Id) + ", Name = " + text(game.Name) +
           ", IconUrl = " + text(game.IconUrl) + ", PicUrl = " + text(game.PicUrl) + ", PicMD5 = " + text(game.PicMD5) +
           ", LogoUrl = " + text(game.LogoUrl) + ", LogoMD5 = " + text(game.LogoMD5) + " }";
}

} // namespace Tessaly::Models
