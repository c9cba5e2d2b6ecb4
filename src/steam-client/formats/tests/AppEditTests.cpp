// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of what an app edit changes in a record's property table and how it is undone.
#include "TableBuilder.h"

#include "steam-client/formats/AppEdit.h"

#include <gtest/gtest.h>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;

namespace {

SteamAppPropertyTable Record()
{
    return Table({{"appinfo",
                   {{"appid", 70},
                    {"common",
                     {{"name", "Half-Life"},
                      {"name_localized", {{"german", "Halbes Leben"}}},
                      {"associations",
                       {{"0", {{"type", "developer"}, {"name", "Valve"}}},
                        {"1", {{"type", "developer"}, {"name", "Gearbox"}}},
                        {"2", {{"type", "franchise"}, {"name", "HL"}}}}}}},
                    {"extended", {{"developer", "Valve"}}},
                    {"config", {{"launch", {{"0", {{"executable", "hl.exe"}}}}}}}}}});
}

const SteamAppPropertyTable& AppInfo(const SteamAppPropertyTable& root)
{
    return *root.Table("appinfo");
}

} // namespace

TEST(AppEditProperties, EditThenResetGivesBackTheRecord)
{
    const SteamAppPropertyTable original = Record();
    SteamAppPropertyTable root = original;
    SteamAppEdit edit;
    edit.Name = "My HL";
    edit.SortAs = "HL";
    edit.Developer = "Me";
    edit.Publisher = "Pub";
    edit.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(std::vector<SteamLaunchEdit>{
        {std::nullopt, "a", std::nullopt, std::nullopt, std::nullopt}, {"Label", "b", "-x", "", "linux"}});
    ASSERT_TRUE(SteamAppEditProperties::Apply(root, edit));
    const SteamAppPropertyTable& common = *AppInfo(root).Table("common");
    EXPECT_EQ(common.String("name"), "My HL");
    EXPECT_EQ(common.Item("name_localized"), nullptr);
    EXPECT_EQ(common.String("sortas"), "HL");
    EXPECT_EQ(AppInfo(root).Table("extended")->String("publisher"), "Pub");
    EXPECT_EQ(*common.Table("associations"), Table({{"0", {{"type", "developer"}, {"name", "Me"}}},
                                                    {"2", {{"type", "franchise"}, {"name", "HL"}}},
                                                    {"3", {{"type", "publisher"}, {"name", "Pub"}}}}));
    // The appended publisher entry takes the next free number: 0 and 2 exist, count 2 is taken.
    EXPECT_EQ(common.Table("associations")->Properties.back().Name, "3");
    EXPECT_EQ(*AppInfo(root).Table("config")->Table("launch"), Table({{"0", {{"executable", "a"}}},
                                                                      {"1",
                                                                       {{"executable", "b"},
                                                                        {"description", "Label"},
                                                                        {"arguments", "-x"},
                                                                        {"config", {{"oslist", "linux"}}}}}}));

    const std::optional<SteamAppEdit> originals = SteamAppEditProperties::ReadOriginals(&AppInfo(root));
    ASSERT_TRUE(originals);
    EXPECT_EQ(originals->Name, "Half-Life");
    EXPECT_EQ(originals->SortAs, "Half-Life"); // no sort name before: the original name
    EXPECT_EQ(originals->Developer, "Valve");
    EXPECT_EQ(originals->Publisher, "");
    ASSERT_TRUE(originals->LaunchItems);
    EXPECT_EQ(originals->LaunchItems->at(0).Executable, "hl.exe");

    // Editing again keeps the true originals; an empty edit then restores the record.
    SteamAppEdit again;
    again.Name = "Other";
    ASSERT_TRUE(SteamAppEditProperties::Apply(root, again));
    EXPECT_EQ(SteamAppEditProperties::ReadOriginals(&AppInfo(root))->Name, "Half-Life");
    EXPECT_EQ(AppInfo(root).Table("extended")->String("developer"), "Valve");
    ASSERT_TRUE(SteamAppEditProperties::Apply(root, SteamAppEdit{}));
    EXPECT_EQ(root, original);
    EXPECT_EQ(AppInfo(root).Item("steam_edit"), nullptr);
    EXPECT_FALSE(SteamAppEditProperties::ReadOriginals(&AppInfo(root)));
    EXPECT_FALSE(SteamAppEditProperties::Apply(root, SteamAppEdit{}));
}

TEST(AppEditProperties, SmallCases)
{
    // A sort name that did not exist: an empty wrapper, and the reset removes the key again.
    SteamAppPropertyTable root = Record();
    SteamAppEdit sort;
    sort.SortAs = "S";
    ASSERT_TRUE(SteamAppEditProperties::Apply(root, sort));
    EXPECT_TRUE(AppInfo(root).Table("steam_edit")->Table("zentrix_original")->Table("sortas")->Properties.empty());
    SteamAppEditProperties::Apply(root, SteamAppEdit{});
    EXPECT_EQ(AppInfo(root).Table("common")->Item("sortas"), nullptr);

    // An empty developer drops every developer association.
    root = Record();
    SteamAppEdit developer;
    developer.Developer = "";
    SteamAppEditProperties::Apply(root, developer);
    EXPECT_EQ(*AppInfo(root).Table("common")->Table("associations"),
              Table({{"2", {{"type", "franchise"}, {"name", "HL"}}}}));
    EXPECT_EQ(AppInfo(root).Table("extended")->String("developer"), "");

    // The second marker form: restored once and removed.
    root =
        Table({{"appinfo", {{"common", {{"name", "Edited"}}}, {"steam_edit", {{"base_name", "Base"}, {"keep", 1}}}}}});
    EXPECT_EQ(SteamAppEditProperties::ReadOriginals(&AppInfo(root))->Name, "Base");
    EXPECT_TRUE(SteamAppEditProperties::Apply(root, SteamAppEdit{}));
    EXPECT_EQ(root, Table({{"appinfo", {{"common", {{"name", "Base"}}}, {"steam_edit", {{"keep", 1}}}}}}));

    SteamAppPropertyTable noAppInfo = Table({{"x", 1}});
    SteamAppEdit name;
    name.Name = "n";
    EXPECT_FALSE(SteamAppEditProperties::Apply(noAppInfo, name));
    // Missing tables are created.
    SteamAppPropertyTable bare = Table({{"appinfo", {}}});
    EXPECT_TRUE(SteamAppEditProperties::Apply(bare, name));
    EXPECT_EQ(AppInfo(bare).Table("common")->String("name"), "n");
}

TEST(AppEdit, DiffAndOverrides)
{
    SteamAppEdit a;
    a.Name = "x";
    a.LaunchItems =
        std::make_shared<const std::vector<SteamLaunchEdit>>(std::vector<SteamLaunchEdit>{{"l", {}, {}, {}, {}}});
    SteamAppEdit b = a;
    b.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(*a.LaunchItems);
    EXPECT_FALSE(a == b); // launch items by identity
    EXPECT_TRUE(SteamAppEdit::Diff(a, b).IsEmpty());
    b.Name.reset();
    EXPECT_EQ(SteamAppEdit::Diff(a, b).Name, "x");
    SteamAppEdit overrides;
    overrides.Developer = "d";
    const SteamAppEdit merged = SteamAppEdit::WithOverrides(a, overrides);
    EXPECT_EQ(merged.Name, "x");
    EXPECT_EQ(merged.Developer, "d");
    EXPECT_EQ(SteamAppEdit::WithOverrides(a, std::nullopt), a);

    const SteamAppPropertyTable legacy = Table(
        {{"common", {{"name", "Same"}}}, {"steam_edit", {{"base_name", "Same"}}}, {"extended", {{"publisher", "P"}}}});
    const SteamAppEdit read = SteamAppEditProperties::ReadLegacyEdit(legacy);
    EXPECT_FALSE(read.Name);
    EXPECT_EQ(read.Publisher, "P");
    EXPECT_FALSE(read.LaunchItems);
}
