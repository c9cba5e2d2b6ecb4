// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_steam: writes Steam's app-info cache for the journeys with the program's own
// writers, and reads one back with the program's own reader.
//
//   lumora_world_steam appinfo <description.json> <out.vdf>
//   lumora_world_steam read <appinfo.vdf>     one JSON line per app: {"appid", "name", "type"}
//
// The description: {"format": "legacy" (default) or "shard", "magic": 0x07564429 (legacy only,
// the default), "universe": 1, "apps": [{"appid": 10, "changeNumber": 1, "table": TABLE,
// "tail": "<Base64 of bytes after the table>"}]}. A TABLE is a JSON object or a list of
// [key, value] pairs (duplicate keys and their order kept). A value is a text (String), an
// integer (Int32), a number with a fraction (Float), a TABLE, or one of {"$string": "..."},
// {"$int32": n}, {"$float": x}, {"$uint64": "n"}, {"$int64": "n"}, {"$wstring": "..."},
// {"$color": [r, g, b, a]},
// {"$table": TABLE}. "fillers": {"from": 900000, "count": 20000, "tailBytes": 8192} appends that
// many apps of type "Config" ("Filler <id>") with that many bytes after each table, for a cache
// of Steam's own size. A failure says what is wrong on stderr and exits 1.
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/PropertyTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Veyra::SteamClient;
using Json = nlohmann::ordered_json;

namespace {

// Turns a JSON description into an app-info file, or prints the apps of such a file as JSON lines.
// For writing, TableOf and PropertyOf call each other down the description and build a property
// tree, which the writer for the chosen format takes app by app until Finish returns the bytes.
// The output file is opened only after that, so a bad description leaves an existing file
// untouched. For reading, the first four bytes choose the reader. Errors travel as exceptions up
// to main, which prints them and returns 1.
[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

// Declared ahead because PropertyOf and TableOf call each other for nested tables.
SteamAppPropertyTable TableOf(const Json& json, const std::string& where);

// Decodes each UTF-8 sequence to a code point and writes it as one or two UTF-16 units. It relies
// on text that came through the JSON parser, which refuses malformed UTF-8.
std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t length = 1;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            code = byte & 0x1F;
            length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            code = byte & 0x0F;
            length = 3;
        } else {
            code = byte & 0x07;
            length = 4;
        }
        // Has to come before the loop below, which reads up to length - 1 bytes further on.
        if (i + length > text.size())
            Fail("a $wstring is not UTF-8");
        // Each following byte adds six bits. For E2 82 AC the first byte gives 0x2, the second
        // makes it 0x82 and the third 0x20AC, the euro sign.
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits give 0xD83D and whose lower ten bits give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// Picks the property type from the JSON form: plain texts and numbers first, then the one-member
// "$" objects, then tables. A boolean or null matches none of these and fails. The path in `where`
// grows by one key per level, as in "10/appinfo/common", so that a message names the place.
SteamAppProperty PropertyOf(const std::string& key, const Json& value, const std::string& where)
{
    const std::string at = where + "/" + key;
    if (value.is_string())
        return {key, SteamAppPropertyType::String, value.get<std::string>()};
    if (value.is_number_integer()) {
        // Read as 64 bits first so that the range can be checked before narrowing: 3000000000 is
        // refused instead of becoming a negative Int32.
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
            Fail(at + ": the integer does not fit Int32 (write {\"$uint64\": \"...\"})");
        return {key, SteamAppPropertyType::Int32, static_cast<std::int32_t>(number)};
    }
    // The parser tells the two kinds apart by notation, so 1 becomes an Int32 and 1.0 a Float.
    if (value.is_number_float())
        return {key, SteamAppPropertyType::Float, value.get<float>()};
    // This test must precede the general table branch, as a typed value is an object too. A real
    // table whose only key starts with "$" therefore has to be written as a list of pairs or
    // inside {"$table": ...}.
    if (value.is_object() && value.size() == 1 && value.begin().key().starts_with("$")) {
        const std::string type = value.begin().key();
        const Json& inner = value.begin().value();
        if (type == "$string" && inner.is_string())
            return {key, SteamAppPropertyType::String, inner.get<std::string>()};
        if (type == "$int32" && inner.is_number_integer())
            return {key, SteamAppPropertyType::Int32, inner.get<std::int32_t>()};
        if (type == "$float" && inner.is_number())
            return {key, SteamAppPropertyType::Float, inner.get<float>()};
        // The text form carries all 64 bits past tools that treat JSON numbers as doubles. A text
        // that is no number makes stoull throw, which ends in main like any other failure.
        if (type == "$uint64" && (inner.is_string() || inner.is_number_unsigned())) {
            const std::uint64_t number =
                inner.is_string() ? std::stoull(inner.get<std::string>()) : inner.get<std::uint64_t>();
            return {key, SteamAppPropertyType::Uint64, number};
        }
        if (type == "$int64" && (inner.is_string() || inner.is_number_integer())) {
            const std::int64_t number =
                inner.is_string() ? std::stoll(inner.get<std::string>()) : inner.get<std::int64_t>();
            return {key, SteamAppPropertyType::Int64, number};
        }
        if (type == "$wstring" && inner.is_string())
            return {key, SteamAppPropertyType::WString, Utf16(inner.get<std::string>())};
        if (type == "$color" && inner.is_array() && inner.size() == 4) {
            SteamAppColor color;
            color.R = inner[0].get<std::uint8_t>();
            color.G = inner[1].get<std::uint8_t>();
            color.B = inner[2].get<std::uint8_t>();
            color.A = inner[3].get<std::uint8_t>();
            return {key, SteamAppPropertyType::Color, color};
        }
        // The inner value goes straight to TableOf, so its own keys are not tested for a typed
        // value: {"$table": {"$string": "x"}} gives a table with a property named "$string".
        if (type == "$table")
            return {key, SteamAppPropertyType::Table, std::make_unique<SteamAppPropertyTable>(TableOf(inner, at))};
        // Without this, a misspelt type would fall through to the next branch and be written as a
        // table.
        Fail(at + ": " + type + " is not a value type the writers know, or its value has the wrong form");
    }
    if (value.is_object() || value.is_array())
        return {key, SteamAppPropertyType::Table, std::make_unique<SteamAppPropertyTable>(TableOf(value, at))};
    Fail(at + ": a value must be a text, a number, a table or a typed value");
}

SteamAppPropertyTable TableOf(const Json& json, const std::string& where)
{
    SteamAppPropertyTable table;
    if (json.is_object()) {
        // ordered_json keeps the members as the description has them, where the default
        // nlohmann::json would sort them by key.
        for (const auto& [key, value] : json.items())
            table.Properties.push_back(PropertyOf(key, value, where));
    } else if (json.is_array()) {
        // The list form is the one that can repeat a key: [["a", 1], ["a", 2]] gives two
        // properties named "a", in that order.
        for (const Json& pair : json) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
                Fail(where + ": a table list holds [key, value] pairs");
            table.Properties.push_back(PropertyOf(pair[0].get<std::string>(), pair[1], where));
        }
    } else {
        Fail(where + ": a table is an object or a list of [key, value] pairs");
    }
    return table;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gathers six bits per character and emits a byte whenever eight are there. For "TWE=", T and W
// give 12 bits, of which the top eight are "M"; E brings the remaining four to ten, which give
// "a", and the last two bits are dropped. Characters outside the alphabet, line breaks included,
// fail.
std::string Base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const auto at = alphabet.find(c);
        if (at == std::string::npos)
            Fail("a tail is not Base64");
        // Bits already emitted are not cleared; they move up and out of the unsigned value, and
        // the mask below keeps them out of the next byte.
        bits = (bits << 6) | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

int WriteAppInfo(const std::string& descriptionPath, const std::string& outPath)
{
    const Json description = Json::parse(ReadFile(descriptionPath));
    const std::string format = description.value("format", std::string("legacy"));
    const Json apps = description.value("apps", Json::array());
    const Json fillers = description.value("fillers", Json::object());
    const auto fillerFrom = fillers.value("from", 900000u);
    const auto fillerCount = fillers.value("count", 0u);
    const std::string fillerTail(fillers.value("tailBytes", 0u), 'x');
    // Goes through TableOf like the described apps. nlohmann reads a braced list as an object only
    // when every element is a pair that starts with a text, so the nesting of the braces matters.
    const auto filler = [](std::uint32_t id) {
        return TableOf(
            Json{{"appinfo",
                  {{"appid", id}, {"common", {{"name", "Filler " + std::to_string(id)}, {"type", "Config"}}}}}},
            std::to_string(id));
    };
    std::string bytes;
    if (format == "legacy") {
        LegacyAppInfoWriter writer(description.value("magic", AppInfoMagic29), description.value("universe", 1u));
        for (const Json& app : apps) {
            // at() throws when "appid" or "table" is missing, while value() falls back to the
            // default given.
            const auto id = app.at("appid").get<std::uint32_t>();
            const std::array<std::uint8_t, 16> opaque{};
            writer.Add(id, opaque, app.value("changeNumber", 1u), TableOf(app.at("table"), std::to_string(id)),
                       Base64Decode(app.value("tail", std::string())));
        }
        // The end is exclusive: from 900000 with a count of 20000 writes the ids 900000 to 919999,
        // after the described apps. With the default count of 0 nothing is added.
        for (std::uint32_t id = fillerFrom; id < fillerFrom + fillerCount; ++id)
            writer.Add(id, std::array<std::uint8_t, 16>{}, 1, filler(id), fillerTail);
        bytes = writer.Finish();
    } else if (format == "shard") {
        // This writer is given no magic, universe or change number, so those entries of a
        // description have no effect here.
        AppInfoShardWriter writer;
        for (const Json& app : apps) {
            const auto id = app.at("appid").get<std::uint32_t>();
            writer.Add(id, TableOf(app.at("table"), std::to_string(id)),
                       Base64Decode(app.value("tail", std::string())));
        }
        for (std::uint32_t id = fillerFrom; id < fillerFrom + fillerCount; ++id)
            writer.Add(id, filler(id), fillerTail);
        bytes = writer.Finish();
    } else {
        Fail("the format is \"legacy\" or \"shard\", not \"" + format + "\"");
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check because the last buffered bytes are written only now; a full disk
    // may not show until this point, and the destructor would hide it.
    out.close();
    if (!out)
        Fail("cannot write " + outPath);
    return 0;
}

int ReadAppInfo(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    AppInfoReadOptions options;
    options.Threads = 1;
    // Called with each app as the reader finds it, so lines may already be out when a later
    // failure ends the run. It takes no lock of its own, which matters if Threads is ever raised.
    const auto print = [](SteamApp&& app) {
        Json line{{"appid", app.AppId}, {"name", app.Name}, {"type", static_cast<int>(app.Type)}};
        std::cout << line.dump() << '\n';
    };
    // Stays 0 for a file shorter than four bytes, which then is not read past its end. memcpy
    // takes the bytes without needing them aligned.
    std::uint32_t magic = 0;
    if (bytes.size() >= 4)
        std::memcpy(&magic, bytes.data(), 4);
    // Everything that does not carry the shard magic goes to the legacy reader, unknown files
    // included.
    if (magic == AppInfoShardMagic)
        ReadAppInfoShard(bytes, path, options, print);
    else
        ReadLegacyAppInfos(bytes, path, options, print);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The counts below include the program's own name, so "appinfo" with its two paths makes
        // 4. A wrong command or count returns 2, apart from the 1 of a run that failed.
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "appinfo" && argc == 4)
            return WriteAppInfo(argv[2], argv[3]);
        if (command == "read" && argc == 3)
            return ReadAppInfo(argv[2]);
        std::fputs("usage: lumora_world_steam appinfo <description.json> <out.vdf> | read <appinfo.vdf>\n", stderr);
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lumora_world_steam: %s\n", failure.what());
        return 1;
    }
}
