// SPDX-License-Identifier: GPL-3.0-or-later
// The stats schema: loading through the property-table reader and the walk into achievements.
#include "steam-client/bridge/StatsSchema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Bridge;
namespace Schema = Veyra::SteamClient::Bridge::AchievementSchema;

namespace {

// Binary KeyValues bytes: entries appended in order, tables closed with End().
class Bytes
{
public:
    // Opens a table that stays open until a matching End. The outermost level has no Table call;
    // Done closes it.
    Bytes& Table(const std::string& key) { return Head(0, key); }
    Bytes& End()
    {
        out_.push_back('\x08');
        return *this;
    }
    // The value ends at its NUL, so a text with a NUL inside would be cut short and shift
    // everything after it.
    Bytes& Text(const std::string& key, const std::string& value)
    {
        Head(1, key);
        out_ += value;
        out_.push_back('\0');
        return *this;
    }
    // Numbers are copied as they lie in memory, in the byte order of the machine that runs the
    // test.
    Bytes& Int(const std::string& key, std::int32_t value) { return Raw(2, key, &value, 4); }
    Bytes& Float(const std::string& key, float value) { return Raw(3, key, &value, 4); }
    Bytes& U64(const std::string& key, std::uint64_t value) { return Raw(7, key, &value, 8); }
    Bytes& Wide(const std::string& key)
    {
        Head(5, key);
        // The length is given because append would otherwise take "\0\0" for an empty string and
        // write nothing.
        out_.append("\0\0", 2);
        return *this;
    }
    // Adds the end marker of the root to a copy and leaves the builder unchanged. Tables still
    // open at this point make the result malformed.
    std::string Done() { return out_ + '\x08'; }

private:
    // Each entry begins with a type byte and then the key with its NUL; the value follows
    // directly, without a length.
    Bytes& Head(char type, const std::string& key)
    {
        out_.push_back(type);
        out_ += key;
        out_.push_back('\0');
        return *this;
    }
    Bytes& Raw(char type, const std::string& key, const void* value, std::size_t size)
    {
        Head(type, key);
        out_.append(static_cast<const char*>(value), size);
        return *this;
    }
    std::string out_;
};

// Leaves the bit's table open so that the caller can chain more fields. Each use needs its own
// End.
Bytes& Bit(Bytes& b, const std::string& index, const std::string& name)
{
    return b.Table(index).Text("name", name);
}

TEST(StatsSchemaLoadTest, OnlyAWellFormedFileLoads)
{
    // The bytes are 0, "440", NUL, 2, "version", NUL, the four bytes of 3, then 8 for the table
    // and 8 for the root. The cases below each damage this in one place.
    const std::string good = Bytes().Table("440").Int("version", 3).End().Done();
    ASSERT_TRUE(LoadAsBinary(std::string_view(good)).has_value());
    EXPECT_FALSE(LoadAsBinary(std::string_view(good + '\x08'))) << "a byte after the end marker";
    EXPECT_FALSE(LoadAsBinary(std::string_view(good.substr(0, good.size() - 1)))) << "no end marker";
    // Everything but the wide text is well formed here, so a refusal can come only from that type,
    // two tables down.
    EXPECT_FALSE(LoadAsBinary(std::string_view(Bytes().Table("a").Table("b").Wide("w").End().End().Done())))
        << "wide text, however deep";
    std::string badType = good;
    // The first byte is the type of the "440" entry; 9 is not a type the reader accepts.
    badType[0] = '\x09';
    EXPECT_FALSE(LoadAsBinary(std::string_view(badType)));

    char pattern[] = "/tmp/lumora-schema-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    const std::string folder = ::mkdtemp(pattern);
    const std::string path = StatsSchemaPath(folder, 440);
    EXPECT_EQ(path, folder + "/appcache/stats/UserGameStatsSchema_440.bin");
    EXPECT_FALSE(LoadAsBinary(path)) << "missing";
    std::filesystem::create_directories(folder + "/appcache/stats");
    std::ofstream(path, std::ios::binary) << good;
    const auto root = LoadAsBinary(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Name, "<root>");
    // The file's tables hang under an added root node. "VERSION" finds "version", so keys match
    // regardless of case.
    EXPECT_EQ(AsInteger(Item(Item(&*root, "440"), "VERSION"), 0), 3);
    std::filesystem::remove_all(folder);
}

TEST(StatsSchemaLoadTest, LookupsAndIntegerReadings)
{
    const std::string bytes = Bytes()
                                  .Float("f", 3.9F)
                                  .Float("g", -3.9F)
                                  .Float("huge", 3e10F)
                                  .U64("u", (std::uint64_t{7} << 32) | 5)
                                  .Text("t", " 12 ")
                                  .Text("x", "abc")
                                  .Table("tab")
                                  .End()
                                  .Int("dup", 1)
                                  .Int("DUP", 2)
                                  .Done();
    const auto root = LoadAsBinary(std::string_view(bytes));
    ASSERT_TRUE(root);
    // This points into root, which must stay alive as long as nodes are used.
    const KeyValueNode node = &*root;
    // Floats are cut toward zero: 3.9 gives 3 and -3.9 gives -3, where rounding down would give
    // -4.
    EXPECT_EQ(AsInteger(Item(node, "F"), 0), 3);
    EXPECT_EQ(AsInteger(Item(node, "g"), 0), -3);
    // 3e10 does not fit into 32 bits and is held at the largest value; it neither wraps nor falls
    // back to the default.
    EXPECT_EQ(AsInteger(Item(node, "huge"), 0), 2147483647);
    // Only the low 32 bits count: the 7 in the upper half is dropped and 5 remains.
    EXPECT_EQ(AsInteger(Item(node, "u"), 0), 5);
    EXPECT_EQ(AsInteger(Item(node, "t"), 0), 12);
    // Text that is no number gives the caller's default, as a table does below. The spaces around
    // 12 above do no harm.
    EXPECT_EQ(AsInteger(Item(node, "x"), 7), 7);
    EXPECT_EQ(AsInteger(Item(node, "tab"), 7), 7);
    EXPECT_EQ(AsInteger(Item(Item(node, "f"), "child"), 7), 7) << "Item of a leaf is the invalid node";
    EXPECT_TRUE(AsBoolean(Item(node, "t"), false));
    // The keys differ only in case and so count as the same key twice. Item throws, while
    // FindChild treats the key as absent, so the choice between them decides whether such a file
    // stops the walk.
    EXPECT_THROW(Item(node, "dup"), std::runtime_error);
    EXPECT_EQ(Schema::FindChild(node, "dup"), nullptr) << "a duplicated key reads as absent";
}

TEST(StatsSchemaWalkTest, StatTypesFromTextAndNumbers)
{
    const std::string bytes = Bytes()
                                  .Table("a")
                                  .Text("type", "ACHIEVEMENTS ")
                                  .End()
                                  .Table("b")
                                  .Text("type", "4")
                                  .Int("type_int", 5)
                                  .End()
                                  .Table("c")
                                  .Int("type_int", 2)
                                  .End()
                                  .Table("d")
                                  .Text("type", "averagerate")
                                  .End()
                                  .Table("e")
                                  .Text("type", "GroupAchievements")
                                  .Int("type_int", 5)
                                  .End()
                                  .Table("f")
                                  .Text("type", "other")
                                  .End()
                                  .Done();
    const auto root = LoadAsBinary(std::string_view(bytes));
    ASSERT_TRUE(root);
    // The type text is matched by name, ignoring case and outer spaces, so a gives 4. A text that
    // is no known name gives 0, even "4" in b, where the type_int of 5 is not consulted. type_int
    // decides only where there is no text, as in c.
    const std::pair<const char*, int> expected[] = {{"a", 4}, {"b", 0}, {"c", 2}, {"d", 3}, {"e", 5}, {"f", 0}};
    for (const auto& [key, type] : expected)
        EXPECT_EQ(Schema::GetStatType(Item(&*root, key)), type) << key;
}

TEST(StatsSchemaWalkTest, AchievementsAreFilteredGroupedAndOrdered)
{
    Bytes b;
    // The tables follow the real nesting: app, stats, stat, bits, bit. Each bit below is there for
    // one rule of filtering or ordering, and its name says which.
    b.Table("440").Table("stats");
    b.Table("1").Text("type", "achievements").Table("bits");
    Bit(b, "0", "BASE_1")
        .Int("permission", 2)
        .Table("display")
        .Table("name")
        .Text("schinese", "x")
        .Text("english", "First")
        .End()
        .Text("desc", "Do it")
        .Text("icon", "a.jpg")
        .Text("icon_gray", "a_g.jpg")
        .Int("hidden", 1)
        .End()
        .End();
    Bit(b, "1", "IN_G2").Int("groupid", 2).End();
    Bit(b, "2", "IN_G1").Int("groupid", 1).End();
    // The group id is no number, so the bit is dropped, not moved to the ungrouped ones.
    Bit(b, "3", "BAD_GROUP").Text("groupid", "x").End();
    Bit(b, "4", "DUPLICATE").End();
    Bit(b, "5", "IN_DLC_MINUS").Int("groupid", 3).End();
    Bit(b, "6", "ARCHIVED").Int("archived", 1).End();
    Bit(b, "7", "BASE_2").End();
    b.End().End(); // bits, stat 1
    b.Table("2").Int("type_int", 5).Table("bits");
    Bit(b, "0", "DUPLICATE").End();
    Bit(b, "1", "BAD_GROUP").End(); // counted above although skipped there
    b.End().End();
    b.Table("3").Text("type", "int").Text("name", "kills").Int("permission", 2).Int("incrementonly", 1).End();
    b.End(); // stats
    b.Table("groups");
    // Group 2 stands before group 1 in the file and has an order, while group 1 has none. The
    // negative app id of group 3 makes it unusable, and its achievement goes with it.
    b.Table("2").Int("order", 1).Int("dlcappid", 0).Text("name", "Two").End();
    b.Table("1").Text("dlcappid", "1000").End();
    b.Table("3").Text("dlcappid", "-1").End();
    b.End();
    b.End(); // 440
    // The string from Done lives only until the end of this statement, so the loaded nodes must
    // own their text.
    const auto root = LoadAsBinary(std::string_view(b.Done()));
    ASSERT_TRUE(root);
    const KeyValueNode app = Item(&*root, "440");

    const auto achievements = Schema::ReadAchievements(app, 440, "german", "german");
    std::vector<std::string> ids;
    for (const auto& achievement : achievements)
        ids.push_back(achievement.Id);
    // Ungrouped achievements come first in file order, with the archived one kept. IN_G2 follows
    // with order 1, then IN_G1, whose missing order counts as the largest integer. Both DUPLICATE
    // entries are gone, since neither can be told from the other by its id.
    EXPECT_EQ(ids, (std::vector<std::string>{"BASE_1", "ARCHIVED", "BASE_2", "IN_G2", "IN_G1"}));
    const AchievementInfo& first = achievements[0];
    EXPECT_EQ(first.Name, "First") << "neither language: english";
    EXPECT_EQ(first.Description, "Do it");
    EXPECT_EQ(first.IconLocked, "a_g.jpg");
    EXPECT_TRUE(first.IsHidden);
    // BASE_1 has permission 2, which marks it as protected and therefore not editable.
    EXPECT_TRUE(first.IsProtection());
    EXPECT_FALSE(first.CanEdit());
    EXPECT_TRUE(achievements[1].IsArchived);
    EXPECT_EQ(achievements[2].Name, "BASE_2") << "no display name: the id";
    ASSERT_TRUE(achievements[3].Set);
    // The fields are the group's id, name, app id and order. An app id of 0 is accepted, unlike
    // the -1 of group 3.
    EXPECT_EQ(*achievements[3].Set, (AchievementSet{2, "Two", 0, 1}));
    ASSERT_TRUE(achievements[4].Set);
    EXPECT_EQ(achievements[4].Set->DlcAppId, 1000u);
    EXPECT_EQ(achievements[4].Set->Name, "1") << "no name: the group's key";
    EXPECT_EQ(achievements[4].Set->Order, 2147483647);

    const auto stats = Schema::ReadStats(app, "english", "english");
    // Stats 1 and 2 hold achievements and are left out here, so only the integer stat remains.
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].Id, "kills");
    EXPECT_EQ(stats[0].Type, 1);
    EXPECT_TRUE(stats[0].IncrementOnly);
    EXPECT_EQ(stats[0].Permission, 2);
}

TEST(StatsSchemaWalkTest, WithoutGroupsTheFileOrderStays)
{
    Bytes b;
    b.Table("7").Table("stats").Table("1").Int("type_int", 4).Table("bits");
    Bit(b, "0", "Z").End();
    Bit(b, "1", "A").End();
    // Closes bits, stat 1, stats and the app, in that order.
    b.End().End().End().End();
    const auto root = LoadAsBinary(std::string_view(b.Done()));
    ASSERT_TRUE(root);
    const auto achievements = Schema::ReadAchievements(Item(&*root, "7"), 7, "english", "english");
    ASSERT_EQ(achievements.size(), 2u);
    // "Z" stays ahead of "A": with no groups table, nothing is sorted by name.
    EXPECT_EQ(achievements[0].Id, "Z");
    // A null app node is valid input and gives an empty list, so a lookup that found nothing can
    // be passed straight in.
    EXPECT_TRUE(Schema::ReadAchievements(nullptr, 7, "english", "english").empty());
}

} // namespace
