// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the app-info readers: a property table with inline or indexed keys (whatever reads must
// write back to exactly the bytes it was read from, and read again to an equal table; the
// selective read and the skipper must agree with the full read), and whole legacy and shard files
// (any input reads or fails cleanly, the walk agrees with the reader on the record count, and a
// legacy file read in batches gives what the read app by app gives), the legacy edits file (reads
// or fails cleanly), and the lent-device and legacy edit records in both binary forms (whatever
// decodes survives a round trip).
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/PropertyCodec.h"
#include "steam-client/formats/SteamRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace Veyra::SteamClient;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The highest pool index of a key anywhere in the table.
std::int64_t HighestIndex(const SteamAppPropertyTable& table, AppInfoKeyPool& pool)
{
    std::int64_t highest = -1;
    for (const SteamAppProperty& property : table.Properties) {
        highest = std::max<std::int64_t>(highest, pool.IndexOf(property.Name));
        if (const auto* nested = std::get_if<std::unique_ptr<SteamAppPropertyTable>>(&property.Value());
            nested && *nested)
            highest = std::max(highest, HighestIndex(**nested, pool));
    }
    return highest;
}

void FuzzTable(std::string_view bytes, bool indexed)
{
    const std::vector<std::string> strings = {"appinfo", "common", "name", "config", "launch", "k"};
    PropertyReadOptions options;
    options.StringTable = indexed ? &strings : nullptr;
    options.Bound = bytes.size();
    SteamAppPropertyTable table;
    std::size_t consumed = 0;
    try {
        AppInfoCursor cursor(bytes);
        table = ReadPropertyTable(cursor, options);
        consumed = cursor.Position();
    } catch (const std::exception&) {
        return;
    }
    // The skipper accepts exactly what the full read accepts and ends at the same place.
    AppInfoCursor skip(bytes);
    SkipPropertyValue(skip, 0, indexed, bytes.size());
    Check(skip.Position() == consumed);
    // The selective read of the same bytes succeeds too.
    PropertyReadOptions filtered = options;
    filtered.Selection = AppInfoSelection::Root;
    filtered.KeepLaunchConfig = true;
    AppInfoCursor again(bytes);
    ReadPropertyTable(again, filtered);
    Check(again.Position() == consumed);
    if (indexed) {
        // Looked up by index, the parts are those the texts give.
        const AppInfoKeySelections selections(strings);
        filtered.Selections = &selections;
        for (const bool keep : {true, false}) {
            filtered.KeepLaunchConfig = keep;
            PropertyReadOptions plain = filtered;
            plain.Selections = nullptr;
            AppInfoCursor byIndex(bytes);
            AppInfoCursor byText(bytes);
            Check(ReadPropertyTable(byIndex, filtered) == ReadPropertyTable(byText, plain));
            Check(byIndex.Position() == consumed);
        }
    }

    std::string written;
    if (indexed) {
        AppInfoKeyPool pool = AppInfoKeyPool::From(strings);
        WritePropertyTable_0x07564429(written, table, pool);
        Check(pool.Strings.size() == strings.size());
        // The skipper's highest key index is the highest index the table's bytes hold.
        std::int64_t highest = -1;
        AppInfoCursor keys(written);
        SkipPropertyValue(keys, 0, true, written.size(), &highest);
        Check(highest == HighestIndex(table, pool));
    } else {
        WritePropertyTable(written, table);
    }
    Check(written == bytes.substr(0, consumed));
    AppInfoCursor back(written);
    Check(ReadPropertyTable(back, options) == table);
    table.ToString();
}

void FuzzFile(std::string_view bytes, bool shard)
{
    std::size_t apps = 0;
    AppInfoReadOptions options;
    options.Raw = true;
    try {
        if (shard)
            ReadAppInfoShard(bytes, "appinfo_00.vdf", options, [&apps](SteamApp&&) { ++apps; });
        else
            ReadLegacyAppInfos(bytes, "appinfo.vdf", options, [&apps](SteamApp&&) { ++apps; });
    } catch (const std::exception&) {
        return;
    }
    // The walk checks no more than the reader does, so it takes every file the reader took.
    std::size_t walked = 0;
    try {
        walked = WalkAppInfo(bytes);
    } catch (const std::exception&) {
        Check(false);
    }
    Check(walked == apps);
}

// A legacy file read app by app and in batches: the same apps and failures in the same order, and
// the same message at the end.
void FuzzBatches(std::string_view bytes)
{
    std::vector<std::int64_t> events; // an app's id, or minus the id of a record that failed
    AppInfoReadOptions options;
    options.RecordFailed = [&events](std::uint32_t appId, const std::exception&) {
        events.push_back(-static_cast<std::int64_t>(appId));
    };
    std::string end;
    try {
        ReadLegacyAppInfos(bytes, "appinfo.vdf", options, [&events](SteamApp&& app) { events.push_back(app.AppId); });
    } catch (const std::exception& e) {
        end = e.what();
    }
    const std::vector<std::int64_t> one = std::move(events);
    events.clear();
    std::string batchedEnd;
    try {
        ReadLegacyAppInfoBatches(bytes, "appinfo.vdf", options, [&events](std::vector<SteamApp>&& apps) {
            Check(!apps.empty());
            for (const SteamApp& app : apps)
                events.push_back(app.AppId);
        });
    } catch (const std::exception& e) {
        batchedEnd = e.what();
    }
    Check(events == one && batchedEnd == end);
}

void FuzzEdits(std::string_view bytes)
{
    try {
        ReadLegacyAppInfoEdits(bytes);
    } catch (const std::exception&) {
    }
}

// Whatever decodes encodes again and decodes to an equal value.
template <class T, class Serializer>
void FuzzRecord(std::span<const std::byte> bytes)
{
    T value;
    try {
        value = Serializer::template Deserialize<T>(bytes);
    } catch (const std::exception&) {
        return;
    }
    std::vector<std::byte> again;
    try {
        again = Serializer::Serialize(value);
    } catch (const std::exception&) {
        return; // a text that is not UTF-8 decodes but does not encode
    }
    Check(Serializer::template Deserialize<T>(again) == value);
}

void FuzzRecords(std::string_view text)
{
    const auto bytes = std::as_bytes(std::span<const char>(text.data(), text.size()));
    using Veyra::Common::CompactSerializer;
    using Veyra::Common::MessagePackSerializer;
    FuzzRecord<DisableAuthorizedDevice, CompactSerializer>(bytes);
    FuzzRecord<DisableAuthorizedDevice, MessagePackSerializer>(bytes);
    FuzzRecord<std::vector<ModifiedApp>, CompactSerializer>(bytes);
    FuzzRecord<std::vector<ModifiedApp>, MessagePackSerializer>(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 7) {
    case 0:
        FuzzTable(bytes, false);
        break;
    case 1:
        FuzzTable(bytes, true);
        break;
    case 2:
        FuzzFile(bytes, false);
        FuzzBatches(bytes);
        break;
    case 3:
        FuzzFile(bytes, true);
        break;
    case 4:
        FuzzEdits(bytes);
        break;
    default:
        FuzzRecords(bytes);
        break;
    }
    return 0;
}
