// SPDX-License-Identifier: GPL-3.0-or-later
// What an edit changed in an app, as the edited-apps rows show it.
#include "plugins/game-list/rules/AppEditComparison.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::UI::ViewModels;
using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppEdit;
using Veyra::SteamClient::SteamAppLaunchItem;
using Veyra::SteamClient::SteamLaunchEdit;

// Builds an app whose current values differ in part from the values stored in OriginalEdit and
// checks the rows that Compare derives from the two. Launch items are paired by their position in
// the two lists, so the same app is compared a second time after its list has grown past the
// original one. The other test covers an app that carries no original values.
TEST(AppEditComparison, BasicFieldsAndLaunchItemsByPosition)
{
    SteamApp app;
    app.AppId = 10;
    app.Name = "New name";
    app.SortAs = "Same";
    app.Developer = std::string("Valve");
    auto original = std::make_shared<SteamAppEdit>();
    original->Name = "Old name";
    original->SortAs = "Same"; // set but not changed: no row
    original->Developer = std::string(); // was empty
    // Three originals face two current items: position 2 has no partner now and is reported as
    // Removed.
    original->LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(std::vector<SteamLaunchEdit>{
        {"Play", "game.exe", std::nullopt, std::nullopt, "windows"},
        {"Tool", "tool.exe", std::nullopt, std::nullopt, std::nullopt},
        {"Gone", "old.exe", std::nullopt, std::nullopt, std::nullopt},
    });
    app.OriginalEdit = original;
    app.LaunchItems = std::vector<SteamAppLaunchItem>{
        {"Play", "game.exe", std::nullopt, std::nullopt, "windows"},
        {"Tool", "tool.exe", "-safe", std::nullopt, std::nullopt},
    };
    const AppEditComparison c = AppEditComparison::Compare(app);
    ASSERT_EQ(c.BasicChanges.size(), 2u);
    EXPECT_EQ(c.BasicChanges[0].Field, BasicEditField::Name);
    EXPECT_EQ(c.BasicChanges[0].OriginalValue, QStringLiteral("Old name"));
    EXPECT_EQ(c.BasicChanges[0].NewValue, QStringLiteral("New name"));
    EXPECT_EQ(c.BasicChanges[1].Field, BasicEditField::Developer);
    // A null QString equals an empty one, so either form passes here.
    EXPECT_EQ(c.BasicChanges[1].OriginalValue, QString());
    ASSERT_EQ(c.LaunchChanges.size(), 3u);
    EXPECT_EQ(c.LaunchChanges[0].Status, LaunchEditStatus::Unchanged);
    EXPECT_EQ(c.LaunchChanges[1].Status, LaunchEditStatus::Modified);
    EXPECT_EQ(c.LaunchChanges[2].Status, LaunchEditStatus::Removed);
    EXPECT_FALSE(c.LaunchChanges[2].Edited);
    EXPECT_EQ(c.ChangedLaunchCount(), 2);
    // Two basic changes plus two launch changes; the Unchanged row is listed but not counted.
    EXPECT_EQ(c.ChangeCount(), 4);

    // This lands at position 2, where the original has "Gone", so it counts as Modified. Only the
    // next item, at position 3, has no original and is Added.
    app.LaunchItems->push_back({"Added", "new.exe", std::nullopt, std::nullopt, std::nullopt});
    app.LaunchItems->push_back({"More", "more.exe", std::nullopt, std::nullopt, std::nullopt});
    const AppEditComparison grown = AppEditComparison::Compare(app);
    ASSERT_EQ(grown.LaunchChanges.size(), 4u);
    EXPECT_EQ(grown.LaunchChanges[2].Status, LaunchEditStatus::Modified);
    EXPECT_EQ(grown.LaunchChanges[3].Status, LaunchEditStatus::Added);
}

TEST(AppEditComparison, AnUneditedAppHasNoChanges)
{
    SteamApp app;
    // A name alone makes no row, because OriginalEdit is not set.
    app.Name = "Plain";
    const AppEditComparison c = AppEditComparison::Compare(app);
    EXPECT_TRUE(c.BasicChanges.empty());
    EXPECT_TRUE(c.LaunchChanges.empty());
    EXPECT_EQ(c.ChangeCount(), 0);
}
