// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the property table, its binary reader, skipper, writers and text dump.
#include "TableBuilder.h"

#include "common/base/system/Exceptions.h"
#include "steam-client/formats/PropertyCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;
using Veyra::Common::EndOfStreamException;
using Veyra::Common::InvalidDataException;
using Veyra::Common::NotImplementedException;

namespace {

// Builds a tree with plain and explicitly typed values, an empty table, and the key "after" behind
// the closed "appinfo" table, so a reader must return to the root level to find it. The Uint64 has
// all its bits set, so treating it as signed anywhere would show up as -1. Int64 is not in here;
// it has its own round trip below.
SteamAppPropertyTable EveryType()
{
    return Table({{"appinfo",
                   {{"name", "Half-Life"},
                    {"n", -7},
                    {"f", SteamAppPropertyType::Float, 1.5f},
                    {"w", SteamAppPropertyType::WString, std::u16string(u"W\xD800x")}, // unpaired surrogate kept
                    {"c", SteamAppPropertyType::Color, SteamAppColor{17, 1, 2, 3}},
                    {"u", SteamAppPropertyType::Uint64, std::uint64_t{0xFFFFFFFFFFFFFFFFull}},
                    {"empty", {}}}},
                  {"after", "x"}});
}

// Reads one table from the start of the bytes and also checks that the reader stopped exactly at
// their end. Callers rely on that second check: a value read or skipped with the wrong length
// fails here even if the table looks right. With a StringTable in the options it reads indexed
// keys too, despite its name.
SteamAppPropertyTable ReadInline(const std::string& bytes, PropertyReadOptions options = {})
{
    AppInfoCursor cursor(bytes);
    SteamAppPropertyTable table = ReadPropertyTable(cursor, options);
    EXPECT_EQ(cursor.Position(), bytes.size());
    return table;
}

// Turns the outcome of a read into text that a table of cases can compare. Running out of data
// gives a fixed marker, whatever that exception says; an exception of another type is not caught
// and fails the test.
std::string FailureOf(const std::string& bytes, PropertyReadOptions options = {})
{
    try {
        AppInfoCursor cursor(bytes);
        ReadPropertyTable(cursor, options);
    } catch (const InvalidDataException& e) {
        return e.Message();
    } catch (const EndOfStreamException&) {
        return "<end of data>";
    }
    return "<no failure>";
}

// Each level is three bytes: type 0, the name "t" and its NUL. The end bytes number one more than
// the levels, because the root table needs its own. Nested(2) is thus 6 opening bytes and 3 end
// bytes. The explicit length 3 is needed because the literal starts with a NUL.
std::string Nested(int levels)
{
    std::string bytes;
    for (int i = 0; i < levels; ++i)
        bytes += std::string("\x00t\x00", 3);
    return bytes + std::string(static_cast<std::size_t>(levels) + 1, '\x08');
}

} // namespace

TEST(PropertyCodec, BothWritersReadBackEveryType)
{
    const SteamAppPropertyTable table = EveryType();
    std::string inlineBytes;
    WritePropertyTable(inlineBytes, table);
    const SteamAppPropertyTable back = ReadInline(inlineBytes);
    EXPECT_EQ(back, table);
    EXPECT_EQ(back.Table("appinfo")->Item("c")->AsColor(), (SteamAppColor{17, 1, 2, 3}));
    // Table equality ignores the order of entries, so the comparison above cannot notice a
    // reordering. Writing the read table again and comparing bytes can.
    std::string again;
    WritePropertyTable(again, back);
    EXPECT_EQ(again, inlineBytes);

    // The pool starts with a repeated text, as a key table in a file may have one. Both copies
    // must stay in place, since dropping one would shift the indices that existing records use.
    AppInfoKeyPool pool = AppInfoKeyPool::From({"after", "after"});
    std::string indexed;
    WritePropertyTable_0x07564429(indexed, table, pool);
    // Keys in depth-first order after the existing ones; the repeated existing text keeps index 0.
    EXPECT_EQ(pool.Strings,
              (std::vector<std::string>{"after", "after", "appinfo", "name", "n", "f", "w", "c", "u", "empty"}));
    EXPECT_EQ(pool.Index.at("after"), 0u);
    PropertyReadOptions options;
    // Taken after the write, because writing adds the missing keys to the pool. These are views,
    // so the pool must stay alive and unchanged while they are in use.
    const std::vector<std::string_view> keys = Views(pool.Strings);
    options.StringTable = &keys;
    options.Bound = indexed.size();
    EXPECT_EQ(ReadInline(indexed, options), table);
}

// Steam's caches hold signed 64-bit values (depot sizes) and tables closed by the alternate end
// byte 11: both read, skip, write back byte for byte with either key form, and dump.
TEST(PropertyCodec, Int64AndAlternateEndRoundTrip)
{
    // The cast keeps the bit pattern, so -5 is written as 0xFFFFFFFFFFFFFFFB.
    const auto i64 = [](std::int64_t v) {
        std::string out;
        AppendU64(out, static_cast<std::uint64_t>(v));
        return out;
    };
    // Lengths are given because the literals contain NULs: 8 bytes open "depots" and 5 open "731",
    // making 13. The literals are split after each escape because "\x00d" would otherwise take the
    // "d" as a further hex digit. The two closing 0x0B bytes end "731" and then "depots".
    const std::string depots = std::string("\x00"
                                           "depots\x00"
                                           "\x00"
                                           "731\x00",
                                           13) +
                               std::string("\x0A"
                                           "size\x00",
                                           6) +
                               i64(-5) +
                               std::string("\x0A"
                                           "download\x00",
                                           10) +
                               i64(9876543210123) + "\x0B" + "\x0B";
    // The 29 bytes are 9 to open "appinfo", 8 to open "common", 6 for the type and key of "name",
    // 5 for its value and 1 to end "common". After the depots, one 0x08 closes "appinfo" and the
    // other the root, so both kinds of end byte occur in one tree.
    const std::string bytes = std::string("\x00"
                                          "appinfo\x00"
                                          "\x00"
                                          "common\x00"
                                          "\x01"
                                          "name\x00"
                                          "Game\x00"
                                          "\x08",
                                          29) +
                              depots + "\x08\x08";
    struct Case {
        const char* name;
        std::string bytes;
        // Null means that the keys stand inline in the bytes; otherwise they are indices into this
        // list.
        const std::vector<std::string_view>* strings;
    };
    // The same tree with keys as indices.
    const std::vector<std::string_view> strings = {"appinfo", "common", "name", "depots", "731", "size", "download"};
    const auto idx = [](std::uint32_t i) {
        std::string out;
        AppendU32(out, i);
        return out;
    };
    // The type byte of a nested table, held as a string so that the NUL survives the concatenation
    // below.
    const std::string table(1, '\0');
    const std::string indexed = table + idx(0) + table + idx(1) + "\x01" + idx(2) + std::string("Game\x00\x08", 6) +
                                table + idx(3) + table + idx(4) + "\x0A" + idx(5) + i64(-5) + "\x0A" + idx(6) +
                                i64(9876543210123) + "\x0B\x0B\x08\x08";
    const Case cases[] = {{"inline", bytes, nullptr}, {"indexed", indexed, &strings}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyReadOptions options;
        options.StringTable = c.strings;
        options.Bound = c.bytes.size();
        const SteamAppPropertyTable table = ReadInline(c.bytes, options);
        const SteamAppPropertyTable* node = table.Table("appinfo")->Table("depots");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->EndByte, 11);
        EXPECT_EQ(node->Table("731")->Item("size")->Type, SteamAppPropertyType::Int64);
        EXPECT_EQ(node->Table("731")->Item("size")->AsInt64(), -5);
        EXPECT_EQ(node->Table("731")->Item("download")->AsInt64(), 9876543210123);
        // The typed getters do not convert: an Int64 read as Uint64 gives no value, not the huge
        // number its bits would make.
        EXPECT_FALSE(node->Table("731")->Item("size")->AsUint64());

        std::string written;
        if (c.strings) {
            // Starting from the same list gives each key the index it has in the input; an empty
            // pool would number keys by order of writing instead.
            AppInfoKeyPool pool = AppInfoKeyPool::From(strings);
            WritePropertyTable_0x07564429(written, table, pool);
        } else {
            WritePropertyTable(written, table);
        }
        EXPECT_EQ(written, c.bytes);

        // The root has neither type byte nor name of its own, so the type 0 for a table is passed
        // in and the cursor starts at its first entry. The skipper must accept both end bytes to
        // arrive at the end.
        AppInfoCursor skip(c.bytes);
        SkipPropertyValue(skip, 0, c.strings != nullptr, c.bytes.size());
        EXPECT_EQ(skip.Position(), c.bytes.size());
        // The model's read skips "depots" whole.
        options.Selection = AppInfoSelection::Root;
        const SteamAppPropertyTable filtered = ReadInline(c.bytes, options);
        EXPECT_EQ(filtered.Table("appinfo")->Table("common")->String("name"), "Game");
        EXPECT_EQ(filtered.Table("appinfo")->Item("depots"), nullptr);
    }
    EXPECT_EQ(SteamAppPropertyTypeName(SteamAppPropertyType::Int64), "Int64");
    EXPECT_EQ(ReadInline(bytes).Table("appinfo")->Table("depots")->ToString(),
              "\"731\"\n{\n\t\"size\"\t\t\"-5\"\n\t\"download\"\t\t\"9876543210123\"\n}\n");
    // Set from text like the other numbers; a table built in memory ends with 8.
    SteamAppPropertyTable made;
    // Spaces around the number are accepted, and the value does not fit in 32 bits, so a narrower
    // parse would be caught.
    EXPECT_TRUE(made.SetPropertyValueFromText("n", SteamAppPropertyType::Int64, " -9000000000 "));
    EXPECT_EQ(made.Item("n")->AsInt64(), -9000000000);
    std::string out;
    WritePropertyTable(out, made);
    EXPECT_EQ(out, std::string("\x0An\x00", 3) + i64(-9000000000) + "\x08");
}

TEST(PropertyCodec, EmptyTableIsTheEndByte)
{
    EXPECT_TRUE(ReadInline("\x08").Properties.empty());
    std::string bytes;
    WritePropertyTable(bytes, SteamAppPropertyTable());
    EXPECT_EQ(bytes, "\x08");
}

TEST(PropertyCodec, DepthLimit)
{
    // With the root counted, 63 nested tables make 64 levels, the deepest that is read; one more
    // is refused.
    EXPECT_NO_THROW(ReadInline(Nested(63)));
    EXPECT_EQ(FailureOf(Nested(64)), "The Steam appinfo property table is too deeply nested.");
}

TEST(PropertyCodec, MalformedInputMessages)
{
    const std::vector<std::string_view> strings = {"k"};
    PropertyReadOptions indexedBounded;
    indexedBounded.StringTable = &strings;
    // Sets where the record ends, independently of how many bytes the string holds, so a case can
    // place the boundary inside a value.
    const auto bounded = [&](std::size_t bound) {
        PropertyReadOptions o = indexedBounded;
        o.Bound = bound;
        return o;
    };
    const std::string index0("\x00\x00\x00\x00", 4);
    struct Case {
        std::string bytes;
        PropertyReadOptions options;
        std::string message;
    };
    // An indexed key takes 5 bytes with its type, so an Int32 fills bytes 5 to 8. Bound 9 ends
    // right after it, where the end byte is missing; bound 7 cuts through the value. For strings,
    // bound 5 leaves no room for a value and bound 8 ends before a NUL. Index 1 is the first one
    // outside the single-entry string table. The last two cases set no bound and simply run out of
    // data.
    const Case cases[] = {
        {std::string("\x04k\x00\x01\x02\x03\x04\x08", 8), {}, "Unsupported Steam appinfo property type: 4."},
        {std::string("\x09k\x00\x08", 4), {}, "Unsupported Steam appinfo property type: 9."},
        {std::string("\x0Ck\x00\x08", 4), {}, "Unsupported Steam appinfo property type: 12."},
        {std::string("\x00t\x00\x04k\x00\x01\x02\x03\x04\x0B\x08", 12),
         {},
         "Unsupported Steam appinfo property type: 4."},
        {"\x01" + std::string("\x01\x00\x00\x00", 4) + "v" + std::string(1, '\0') + "\x08", indexedBounded,
         "Invalid Steam appinfo string table index."},
        {"\x02" + index0 + "abcd", bounded(9), "Unterminated Steam appinfo property table."},
        {"\x02" + index0 + "abcd\x08", bounded(7), "A Steam appinfo property crosses its record boundary."},
        {"\x01" + index0, bounded(5), "Missing Steam appinfo string value."},
        {"\x01" + index0 + "abc", bounded(8), "Unterminated Steam appinfo string value."},
        {std::string("\x01k\x00v", 4), {}, "<end of data>"},
        {std::string("\x02k", 2), {}, "<end of data>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf(c.bytes, c.options), c.message) << c.message;
}

TEST(PropertyCodec, WritersRefuseWhatCannotBeEncoded)
{
    // Two exception types are expected: one for text the format cannot hold, as a NUL would end it
    // early, and one for a type that has no encoding.
    const auto writeFailure = [](const SteamAppPropertyTable& table) -> std::string {
        try {
            std::string out;
            WritePropertyTable(out, table);
        } catch (const InvalidDataException& e) {
            return e.Message();
        } catch (const NotImplementedException& e) {
            return e.Message();
        }
        return "<no failure>";
    };
    EXPECT_EQ(writeFailure(Table({{std::string("a\0b", 3), "v"}})),
              "A Steam appinfo string cannot contain a NUL character.");
    EXPECT_EQ(writeFailure(Table({{"k", std::string("a\0b", 3)}})),
              "A Steam appinfo string cannot contain a NUL character.");
    EXPECT_EQ(writeFailure(Table({{"k", SteamAppPropertyType::WString, std::u16string(u"a\0b", 3)}})),
              "A Steam appinfo wide string cannot contain a NUL character.");
    EXPECT_EQ(writeFailure(Table({{"k", SteamAppPropertyType::_Invalid_, std::monostate{}}})),
              "The value type _Invalid_ has not been implemented.");
    EXPECT_EQ(writeFailure(Table({{"k", static_cast<SteamAppPropertyType>(4), std::monostate{}}})),
              "The value type 4 has not been implemented.");
}

TEST(PropertyCodec, RootSelectionKeepsOnlyWhatTheModelReads)
{
    // Most groups mix entries to keep with entries to drop, so keeping or dropping a whole group
    // by mistake fails. "Name" differs from "name" in case alone and must go, while the contents
    // of "steam_edit" stay whatever their keys are.
    const SteamAppPropertyTable record = Table(
        {{"appinfo",
          {{"appid", 10},
           {"common",
            {{"name", "Game"}, {"Name", "case differs"}, {"icon", "x"}, {"name_localized", {{"german", "Spiel"}}}}},
           {"extended", {{"developer", "Valve"}, {"homepage", "h"}}},
           {"config", {{"launch", {{"0", {{"executable", "a"}}}}}, {"installdir", "d"}}},
           {"ufs", {{"quota", 5}, {"hidden", 1}}},
           {"depots", {{"1", {{"x", SteamAppPropertyType::WString, std::u16string(u"w")}}}}},
           {"steam_edit", {{"anything", "kept"}}}}},
         {"other", "dropped"}});
    AppInfoKeyPool pool;
    std::string bytes;
    WritePropertyTable_0x07564429(bytes, record, pool);
    const std::vector<std::string_view> keys = Views(pool.Strings);
    for (const bool keepLaunch : {true, false}) {
        PropertyReadOptions options;
        options.StringTable = &keys;
        options.Bound = bytes.size();
        options.Selection = AppInfoSelection::Root;
        options.KeepLaunchConfig = keepLaunch;
        SteamAppPropertyTable expected =
            Table({{"appinfo",
                    {{"common", {{"name", "Game"}, {"name_localized", {{"german", "Spiel"}}}}},
                     {"extended", {{"developer", "Valve"}}},
                     {"ufs", {{"quota", 5}}},
                     {"steam_edit", {{"anything", "kept"}}}}}});
        // Without the launch option "config" is absent altogether, not left as an empty table.
        // Appending it last is fine because equality ignores order.
        if (keepLaunch)
            expected.Table("appinfo")->Properties.push_back(
                Entry("config", {{"launch", {{"0", {{"executable", "a"}}}}}}).property);
        EXPECT_EQ(ReadInline(bytes, options), expected) << keepLaunch;
    }
    // The skipper works over inline keys as well.
    std::string inlineBytes;
    WritePropertyTable(inlineBytes, record);
    PropertyReadOptions options;
    options.Bound = inlineBytes.size();
    options.Selection = AppInfoSelection::Root;
    const SteamAppPropertyTable filtered = ReadInline(inlineBytes, options);
    // The four are "common", "extended", "ufs" and "steam_edit"; "config" is missing because
    // KeepLaunchConfig is left at its default here.
    EXPECT_EQ(filtered.Table("appinfo")->Properties.size(), 4u);
}

TEST(PropertyTable, SetAndLookUp)
{
    SteamAppPropertyTable table = Table({{"common", {{"name", "a"}}}, {"n", 7}});
    EXPECT_TRUE(table.SetPropertyValue("new", SteamAppPropertyType::String, std::string("x")));
    EXPECT_EQ(table.Properties.back().Name, "new");
    // Setting the same type and value again reports false, so the result tells whether the table
    // changed.
    EXPECT_FALSE(table.SetPropertyValue("new", SteamAppPropertyType::String, std::string("x")));
    // This gives true although "n" already holds 7, so the result of the text form must not be
    // read as "changed". Text that is no number throws instead of returning false.
    EXPECT_TRUE(table.SetPropertyValueFromText("n", SteamAppPropertyType::Int32, " 7 "));
    EXPECT_EQ(table.Item("n")->AsInt32(), 7);
    EXPECT_THROW(table.SetPropertyValueFromText("n", SteamAppPropertyType::Int32, "seven"),
                 Veyra::Common::FormatException);
    // A set replaces the type along with the value, after which the old getter finds nothing.
    EXPECT_TRUE(table.SetPropertyValue("n", SteamAppPropertyType::Uint64, std::uint64_t{9}));
    EXPECT_EQ(table.Item("n")->AsUint64(), 9u);
    EXPECT_EQ(table.Item("n")->AsInt32(), std::nullopt);
    EXPECT_EQ(table.Item("common")->AsInt32(), std::nullopt);

    // The empty path names the table itself and is found. A path that leads through a plain value,
    // as "n" then "x" below, is not found and does not throw.
    EXPECT_TRUE(table.HasProperty({}));
    EXPECT_TRUE(table.HasProperty({"common", "name"}));
    EXPECT_FALSE(table.HasProperty({"common", "Name"}));
    EXPECT_FALSE(table.HasProperty({"n", "x"}));
    // Names may repeat in the list, and a removal takes out each entry with the name and returns
    // how many there were.
    table.Properties.push_back(table.Properties.front());
    EXPECT_EQ(table.RemoveProperty("common"), 2u);
    EXPECT_EQ(table.Item("common"), nullptr);
}

TEST(PropertyTable, EqualityIgnoresOrderAndCopiesAreDeep)
{
    SteamAppPropertyTable a = Table({{"x", 1}, {"t", {{"y", "z"}}}});
    const SteamAppPropertyTable b = Table({{"t", {{"y", "z"}}}, {"x", 1}});
    EXPECT_EQ(a, b);
    // Equal tables must hash alike, so the hash may not depend on entry order either.
    EXPECT_EQ(a.Hash(), b.Hash());
    SteamAppPropertyTable copy = a;
    // Changes a nested table, since a copy that shared its child tables would pass a test on root
    // values but alter the original here.
    copy.Table("t")->SetPropertyValue("y", SteamAppPropertyType::String, std::string("changed"));
    EXPECT_EQ(a.Table("t")->String("y"), "z");
    EXPECT_FALSE(copy == a);
}

TEST(PropertyTable, TextDump)
{
    const SteamAppPropertyTable table =
        Table({{"a\"b\\c", "q\"\\"},
               {"t", {{"n", -3}, {"c", SteamAppPropertyType::Color, SteamAppColor{255, 1, 2, 3}}}},
               {"f", SteamAppPropertyType::Float, 0.1f},
               {"u", SteamAppPropertyType::Uint64, std::uint64_t{18446744073709551615ull}}});
    // Quotes and backslashes are escaped in names and values alike. The float must print as its
    // short form 0.1, not with the extra digits of the nearest binary value.
    EXPECT_EQ(table.ToString(), "\"a\\\"b\\\\c\"\t\t\"q\\\"\\\\\"\n"
                                "\"t\"\n{\n"
                                "\t\"n\"\t\t\"-3\"\n"
                                "\t\"c\"\t\t\"Color [A=255, R=1, G=2, B=3]\"\n"
                                "}\n"
                                "\"f\"\t\t\"0.1\"\n"
                                "\"u\"\t\t\"18446744073709551615\"\n");
    EXPECT_EQ(SteamAppPropertyTable().ToString(), "");
    // The end marker is a type without a value, so a dump that meets it as an entry throws instead
    // of printing something.
    EXPECT_THROW(Table({{"k", SteamAppPropertyType::_EndOfTable_, std::monostate{}}}).ToString(),
                 NotImplementedException);
}
