// SPDX-License-Identifier: GPL-3.0-or-later
// The record reader that fills SteamApp straight from a record's bytes must give what reading the
// selected table and extracting from it gives: the same apps from varied records, and the same
// failure (type and message) for damaged ones.
#include "TableBuilder.h"

#include "steam-client/formats/AppInfoFile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;

namespace {

constexpr std::uint32_t kAppId = 70;

std::string Optional(const std::optional<std::string>& text)
{
    return text ? "'" + *text + "'" : "-";
}

// Every field the read fills, as one text, so that a difference shows in the failure.
std::string Describe(const SteamApp& app)
{
    std::ostringstream out;
    out << "name=" << app.Name << " sortas=" << app.SortAs << " base=" << app.BaseName
        << " type=" << static_cast<int>(app.Type) << " parent=" << app.ParentId << " dev=" << app.Developer
        << " pub=" << app.Publisher << " os=" << app.OSList << " quota=" << app.CloudQuota
        << " files=" << app.CloudMaxnumFiles << " unfit=" << int(app.UnfitNumbers) << " state=" << app.StateFlags
        << " edited=" << app.IsEdited;
    out << " names=[";
    app.LocalizedNames.ForEach([&](std::string_view l, std::string_view n) { out << l << ':' << n << ';'; });
    out << "]";
    if (app.LaunchItems) {
        out << " launch=[";
        for (const SteamAppLaunchItem& i : *app.LaunchItems)
            out << Optional(i.Label) << Optional(i.Executable) << Optional(i.Arguments) << Optional(i.WorkingDir)
                << Optional(i.Platform) << ';';
        out << "]";
    }
    if (app.SaveFiles) {
        out << " saves=[";
        for (const SteamAppSaveFile& s : *app.SaveFiles)
            out << Optional(s.Root) << Optional(s.Path) << Optional(s.Pattern) << s.Recursive << s.AppId << ';';
        out << "]";
    }
    if (app.OriginalEdit) {
        const SteamAppEdit& e = *app.OriginalEdit;
        out << " originals=" << Optional(e.Name) << Optional(e.SortAs) << Optional(e.Developer) << Optional(e.Publisher)
            << (e.LaunchItems ? std::to_string(e.LaunchItems->size()) : "-");
    }
    return out.str();
}

// A record's table in both key forms: inline texts, and indices into a string table (whose keys
// are looked up by text, or by index as the file readers do).
struct Encoded {
    std::string bytes;
    std::shared_ptr<const std::vector<std::string>> keys; // what `strings` views
    std::vector<std::string_view> strings;
    bool indexed = false;
    std::shared_ptr<const AppInfoKeySelections> byIndex;
    std::string Label() const { return indexed ? (byIndex ? "indexed keys by index" : "indexed keys") : "inline keys"; }
};

std::vector<Encoded> Encodings(const SteamAppPropertyTable& table)
{
    Encoded inlineKeys;
    WritePropertyTable(inlineKeys.bytes, table);
    Encoded indexed;
    AppInfoKeyPool pool;
    WritePropertyTable_0x07564429(indexed.bytes, table, pool);
    indexed.keys = std::make_shared<const std::vector<std::string>>(pool.Strings);
    indexed.strings = Views(*indexed.keys);
    indexed.indexed = true;
    Encoded byIndex = indexed;
    byIndex.byIndex = std::make_shared<AppInfoKeySelections>(byIndex.strings);
    return {inlineKeys, indexed, byIndex};
}

PropertyReadOptions RootRead(const Encoded& encoded, bool installed, std::size_t bound)
{
    PropertyReadOptions read;
    read.StringTable = encoded.indexed ? &encoded.strings : nullptr;
    read.Selections = encoded.byIndex.get();
    read.Bound = bound;
    read.Selection = AppInfoSelection::Root;
    read.KeepLaunchConfig = installed;
    return read;
}

std::string ThroughTable(std::string_view bytes, const PropertyReadOptions& read, const SteamAppIdSet* installed);

// The table read looks keys up by text, as the definition of what is kept.
std::string ExpectedThroughTable(std::string_view bytes, PropertyReadOptions read, const SteamAppIdSet* installed)
{
    read.Selections = nullptr;
    return ThroughTable(bytes, read, installed);
}

// The app, or the failure as "<type>: <message>".
std::string ThroughTable(std::string_view bytes, const PropertyReadOptions& read, const SteamAppIdSet* installed)
{
    try {
        AppInfoCursor input(bytes);
        SteamAppPropertyTable table = ReadPropertyTable(input, read);
        SteamApp app;
        app.AppId = kAppId;
        app.ExtractReaderProperty(&table, installed);
        return Describe(app) + " at=" + std::to_string(input.Position());
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

std::string ThroughRecordReader(std::string_view bytes, const PropertyReadOptions& read, const SteamAppIdSet* installed)
{
    try {
        AppInfoCursor input(bytes);
        SteamAppRecordReader reader;
        reader.Read(input, read);
        SteamApp app;
        app.AppId = kAppId;
        reader.ApplyTo(app, installed && installed->contains(kAppId));
        return Describe(app) + " at=" + std::to_string(input.Position());
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

SteamAppPropertyTable FullApp()
{
    const Entry common(
        "common", {{"name", "Long Enough Name To Leave The Small Buffer"},
                   {"type", "Game"},
                   {"oslist", "windows,linux"},
                   {"sortas", "Name, Long"},
                   {"parent", 60},
                   {"icon", "abcdef"},
                   {"metacritic_score", 80},
                   {"ratio", SteamAppPropertyType::Float, 0.5f},
                   {"tint", SteamAppPropertyType::Color, SteamAppColor{255, 1, 2, 3}},
                   {"size", SteamAppPropertyType::Uint64, std::uint64_t{1} << 40},
                   {"bytes", SteamAppPropertyType::Int64, std::int64_t{-5}},
                   {"wide", SteamAppPropertyType::WString, std::u16string(u"ab")},
                   {"name_localized", {{"english", "English name"}, {"german", "  "}, {"french", "Nom"}, {"n", 3}}},
                   {"associations", {{"0", {{"type", "developer"}}}}}});
    const Entry extended("extended", {{"developer", "Dev"}, {"publisher", "Pub"}, {"description", "text"}});
    const Entry launch1("1", {{"executable", "b.exe"}, {"config", {{"oslist", "linux"}}}});
    const Entry launch0("0", {{"executable", "a.exe"}, {"arguments", "-x"}, {"description", "Play"}});
    const Entry config("config", {{"installdir", "dir"}, {"launch", {launch1, launch0}}});
    const Entry depots("depots", {{"71", {{"maxsize", SteamAppPropertyType::Uint64, std::uint64_t{5}}}}});
    const Entry save1("1", {{"root", "gameinstall"}, {"path", "saves"}, {"pattern", "*"}, {"recursive", "1"}});
    const Entry save0("0", {{"root", "WinAppDataLocal"}, {"path", "g"}, {"pattern", "*.sav"}});
    const Entry ufs("ufs", {{"quota", 1000}, {"maxnumfiles", 7}, {"savefiles", {save1, save0}}});
    return Table({{"appinfo", {{"appid", static_cast<std::int32_t>(kAppId)}, common, extended, config, depots, ufs}}});
}

} // namespace

TEST(AppInfoRecordReader, GivesTheAppsTheTableReadGives)
{
    using T = SteamAppPropertyType;
    const std::vector<std::pair<const char*, SteamAppPropertyTable>> cases = {
        {"a full app", FullApp()},
        {"an empty record", Table({})},
        {"no appinfo", Table({{"other", {{"common", {{"name", "x"}}}}}})},
        {"appinfo as a text, then a table", Table({{"appinfo", "x"}, {"appinfo", {{"common", {{"name", "n"}}}}}})},
        {"two appinfo tables",
         Table({{"appinfo", {{"common", {{"name", "first"}}}}}, {"appinfo", {{"common", {{"name", "second"}}}}}})},
        {"members of the wrong type first",
         Table({{"appinfo",
                 {{"common",
                   {{"name", 5},
                    {"name", "later"},
                    {"type", 3},
                    {"parent", "12"},
                    {"oslist", T::Uint64, std::uint64_t{1}},
                    {"name_localized", "x"},
                    {"name_localized", {{"english", "e"}}}}},
                  {"extended", "not a table"},
                  {"extended", {{"developer", "late"}}},
                  {"ufs", {{"quota", "10"}, {"maxnumfiles", 4}, {"savefiles", 1}}}}}})},
        {"keys in other letter case",
         Table({{"AppInfo", {{"common", {{"name", "x"}}}}}, {"appinfo", {{"Common", {{"name", "y"}}}}}})},
        {"a numeric type and an empty sort name",
         Table({{"appinfo", {{"common", {{"name", "Numbered"}, {"type", "2"}, {"sortas", ""}}}}}})},
        {"an edit whose original sort name is empty",
         Table({{"appinfo",
                 {{"common", {{"name", "Edited Name Of Some Length"}, {"type", "game"}}},
                  {"steam_edit",
                   {{"zentrix_original",
                     {{"sortas", {{"sortas", ""}}}, {"developer", {{"developer", "Old Dev"}}}}}}}}}})},
        {"an edit with a base name and base localised names",
         Table({{"appinfo",
                 {{"common", {{"type", "tool"}}},
                  {"steam_edit", {{"base_name", "Base"}, {"base_name_localized", {{"german", "Basis"}}}}}}}})},
    };
    SteamAppIdSet installed{kAppId};
    for (const auto& [label, table] : cases) {
        for (const Encoded& encoded : Encodings(table)) {
            for (const SteamAppIdSet* set :
                 {static_cast<const SteamAppIdSet*>(nullptr), static_cast<const SteamAppIdSet*>(&installed)}) {
                SCOPED_TRACE(std::string(label) + " (" + encoded.Label() + ")" + (set ? " installed" : ""));
                const PropertyReadOptions read = RootRead(encoded, set != nullptr, encoded.bytes.size());
                EXPECT_EQ(ExpectedThroughTable(encoded.bytes, read, set),
                          ThroughRecordReader(encoded.bytes, read, set));
            }
        }
    }
}

// A DLC's parent and the cloud figures are read from any integer type Steam stores them as, and
// from decimal text; a value that does not fit its field leaves it unset and is marked, never
// taken cut down. Both readers agree on every form.
TEST(AppInfoRecordReader, NumbersAreReadInTheFormsSteamStoresThem)
{
    using T = SteamAppPropertyType;
    const auto app = [](Entry parent, Entry quota, Entry files) {
        return Table({{"appinfo", {{"common", {{"name", "DLC"}, {"type", "DLC"}, parent}}, {"ufs", {quota, files}}}}});
    };
    struct Case {
        const char* label;
        SteamAppPropertyTable table;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"32-bit integers", app({"parent", 440}, {"quota", 1000}, {"maxnumfiles", 7}),
         "parent=440 dev= pub= os= quota=1000 files=7 unfit=0"},
        {"decimal text", app({"parent", "440"}, {"quota", " +1048576 "}, {"maxnumfiles", "-3"}),
         "parent=440 dev= pub= os= quota=1048576 files=-3 unfit=0"},
        {"64-bit values",
         app({"parent", T::Uint64, std::uint64_t{440}}, {"quota", T::Int64, std::int64_t{5} << 32},
             {"maxnumfiles", T::Int64, std::int64_t{9}}),
         "parent=440 dev= pub= os= quota=21474836480 files=9 unfit=0"},
        {"a 32-bit parent with its top bit set is the unsigned id",
         app({"parent", -2}, {"quota", 0}, {"maxnumfiles", 0}),
         "parent=4294967294 dev= pub= os= quota=0 files=0 unfit=0"},
        {"values beyond their fields",
         app({"parent", T::Int64, std::int64_t{1} << 32}, {"quota", T::Uint64, ~std::uint64_t{0}},
             {"maxnumfiles", "3000000000"}),
         "parent=0 dev= pub= os= quota=0 files=0 unfit=7"},
        {"text that is no number", app({"parent", "12abc"}, {"quota", "-"}, {"maxnumfiles", "   "}),
         "parent=0 dev= pub= os= quota=0 files=0 unfit=3"},
        {"no number at all", app({"parent", T::Float, 1.5f}, {"quota", {{"nested", 1}}}, {"other", 1}),
         "parent=0 dev= pub= os= quota=0 files=0 unfit=0"},
    };
    for (const Case& c : cases) {
        for (const Encoded& encoded : Encodings(c.table)) {
            SCOPED_TRACE(std::string(c.label) + " (" + encoded.Label() + ")");
            const PropertyReadOptions read = RootRead(encoded, false, encoded.bytes.size());
            const std::string viaTable = ExpectedThroughTable(encoded.bytes, read, nullptr);
            EXPECT_NE(viaTable.find(c.expected), std::string::npos) << viaTable;
            EXPECT_EQ(viaTable, ThroughRecordReader(encoded.bytes, read, nullptr));
        }
    }
}

TEST(AppInfoRecordReader, DamagedRecordsFailAsTheTableReadFails)
{
    SteamAppIdSet installed{kAppId};
    for (const Encoded& encoded : Encodings(FullApp())) {
        const std::string& good = encoded.bytes;
        // Every shorter record, and every byte replaced by a few telling values: a type code out
        // of range, a table start, an end of table, a NUL and a large index byte.
        std::vector<std::string> damaged;
        for (std::size_t size = 0; size < good.size(); ++size)
            damaged.push_back(good.substr(0, size));
        for (std::size_t at = 0; at < good.size(); ++at)
            for (const char value : {'\x04', '\x00', '\x08', '\x01', '\xFF'}) {
                std::string bytes = good;
                bytes[at] = value;
                damaged.push_back(std::move(bytes));
            }
        std::size_t failures = 0;
        for (const std::string& bytes : damaged) {
            // The bound is the record's end as the framing gives it.
            const PropertyReadOptions read = RootRead(encoded, true, bytes.size());
            const std::string expected = ExpectedThroughTable(bytes, read, &installed);
            ASSERT_EQ(expected, ThroughRecordReader(bytes, read, &installed))
                << encoded.Label() << ", record of " << bytes.size() << " bytes";
            failures += expected.find("Exception") != std::string::npos;
        }
        // Both outcomes were compared: damage that fails, and damage that still reads.
        EXPECT_GT(failures, 0u);
        EXPECT_LT(failures, damaged.size());
    }
}
