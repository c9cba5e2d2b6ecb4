// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the app-info readers: a property table with inline or indexed keys (whatever reads must
// write back to exactly the bytes it was read from, and read again to an equal table; the
// selective read and the skipper must agree with the full read), and whole legacy and shard files
// (any input reads or fails cleanly, the walk agrees with the reader on the record count, a file
// held in blocks reads as in one piece, and a legacy file read in batches gives what the read app
// by app gives), the legacy edits file (reads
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
#include <typeinfo>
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

// Every field a normal read fills, or the failure ("<type>: <message>").
template <class Fill>
std::string Filled(const Fill& fill)
{
    try {
        SteamApp app;
        app.AppId = 70;
        const std::size_t at = fill(app);
        std::string out = app.Name + "|" + app.SortAs + "|" + app.BaseName + "|" +
                          std::to_string(static_cast<int>(app.Type)) + "|" + std::to_string(app.ParentId) + "|" +
                          app.Developer.str() + "|" + app.Publisher.str() + "|" + app.OSList.str() + "|" +
                          std::to_string(app.CloudQuota) + "|" + std::to_string(app.CloudMaxnumFiles) + "|" +
                          std::to_string(app.StateFlags) + "|" + std::to_string(app.IsEdited) + "|" +
                          std::to_string(app.UnfitNumbers) + "|";
        app.LocalizedNames.ForEach(
            [&out](std::string_view l, std::string_view n) { out.append(l).append(":").append(n).append(";"); });
        if (app.LaunchItems)
            for (const SteamAppLaunchItem& item : *app.LaunchItems)
                out += item.Executable.value_or("-") + item.Arguments.value_or("-") + item.Label.value_or("-") + ";";
        if (app.SaveFiles)
            for (const SteamAppSaveFile& rule : *app.SaveFiles)
                out += rule.Root.value_or("-") + rule.Path.value_or("-") + rule.Pattern.value_or("-") + ";";
        if (app.OriginalEdit)
            out += "edit:" + app.OriginalEdit->Name.value_or("-") + app.OriginalEdit->SortAs.value_or("-");
        return out + " at " + std::to_string(at);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

// The record reader fills an app as reading the selected table and extracting from it does, and
// fails where that fails, with the same failure; by key text and by key index alike.
void FuzzRecordReader(std::string_view bytes, const std::vector<std::string_view>* strings)
{
    const SteamAppIdSet installed{70};
    const AppInfoKeySelections selections = strings ? AppInfoKeySelections(*strings) : AppInfoKeySelections();
    for (const bool keep : {true, false}) {
        PropertyReadOptions read;
        read.StringTable = strings;
        read.Bound = bytes.size();
        read.Selection = AppInfoSelection::Root;
        read.KeepLaunchConfig = keep;
        const SteamAppIdSet* set = keep ? &installed : nullptr;
        const std::string expected = Filled([&](SteamApp& app) {
            AppInfoCursor input(bytes);
            const SteamAppPropertyTable table = ReadPropertyTable(input, read);
            app.ExtractReaderProperty(&table, set);
            return input.Position();
        });
        for (const bool byIndex : {false, true}) {
            if (byIndex && !strings)
                continue;
            PropertyReadOptions fields = read;
            fields.Selections = byIndex ? &selections : nullptr;
            Check(Filled([&](SteamApp& app) {
                      AppInfoCursor input(bytes);
                      SteamAppRecordReader reader;
                      reader.Read(input, fields);
                      reader.ApplyTo(app, keep);
                      return input.Position();
                  }) == expected);
        }
    }
}

void FuzzTable(std::string_view bytes, bool indexed)
{
    // The keys the record reader looks for after the first six (whose indices the seeds use).
    const std::vector<std::string_view> strings = {
        "appinfo",   "common",           "name",     "config",         "launch",    "k",       "extended",
        "ufs",       "steam_edit",       "sortas",   "name_localized", "parent",    "type",    "oslist",
        "developer", "publisher",        "quota",    "maxnumfiles",    "savefiles", "english", "executable",
        "root",      "zentrix_original", "base_name"};
    FuzzRecordReader(bytes, indexed ? &strings : nullptr);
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

// The input in blocks of 16 bytes, as a file read into blocks (FileBlocks) holds it.
class InBlocks
{
public:
    explicit InBlocks(std::string_view bytes) : size_(bytes.size())
    {
        for (std::size_t at = 0; at < bytes.size(); at += 16)
            storage_.emplace_back(bytes.substr(at, 16));
        for (std::string& block : storage_)
            pointers_.push_back(block.data());
    }
    BlockBytes View() const { return {pointers_, 4, size_}; }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
    std::size_t size_;
};

// A raw read's apps (their ids, record sizes and tables) and the message that ended it.
std::string RawRead(const BlockBytes& bytes, bool shard)
{
    std::string trace;
    AppInfoReadOptions options;
    options.Raw = true;
    const auto publish = [&trace](SteamApp&& app) {
        trace += std::to_string(app.AppId) + ":" + std::to_string(app.RawData ? app.RawData->size() : 0) + ":" +
                 (app.RawTable ? app.RawTable->ToString() : std::string()) + ";";
    };
    try {
        if (shard)
            ReadAppInfoShard(bytes, "appinfo_00.vdf", options, publish);
        else
            ReadLegacyAppInfos(bytes, "appinfo.vdf", options, publish);
    } catch (const std::exception& e) {
        trace += std::string("end: ") + e.what();
    }
    return trace;
}

void FuzzFile(std::string_view bytes, bool shard)
{
    // Held in blocks, the file reads as in one piece.
    Check(RawRead(InBlocks(bytes).View(), shard) == RawRead(bytes, shard));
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
    // Held in blocks, the file gives the same apps and failures.
    events.clear();
    std::string blocksEnd;
    try {
        const InBlocks blocks(bytes);
        ReadLegacyAppInfos(blocks.View(), "appinfo.vdf", options,
                           [&events](SteamApp&& app) { events.push_back(app.AppId); });
    } catch (const std::exception& e) {
        blocksEnd = e.what();
    }
    Check(events == one && blocksEnd == end);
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
