// SPDX-License-Identifier: GPL-3.0-or-later
// The watch of Steam's app-info cache over a fake Steam tree: Steam's rewrite drops an applied
// edit, and the watch writes it back once Steam is closed, without a click, and tells so; its
// own write does not start it again.
#include "FakeSteamTree.h"

#include "AwaitTask.h"

#include "plugins/game-list/services/SteamCacheWatch.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::GameList;
using GameListTest::CacheApp;

namespace {

const std::vector<CacheApp> kWatchedCache{{10, "Alpha", "Game", {}}, {20, "Beta", "Game", {}}};

std::string NameInCache(Veyra::SteamClient::SteamServiceImpl& steam, std::uint32_t id)
{
    for (const auto& app : LumoraTest::Await(steam.GetAppInfos(true)).Apps)
        if (app.AppId == id)
            return app.Name;
    return {};
}

} // namespace

TEST(SteamCacheWatch, ASteamRewriteIsUndoneOnceSteamIsClosed)
{
    GameListTest::FakeSteamTree tree;
    tree.WriteCache(kWatchedCache);
    Veyra::SteamClient::SteamServiceImpl steam(tree.Settings());
    Veyra::SteamClient::SteamAppEdit edit;
    edit.Name = "Alpha Remastered";
    steam.SaveLocalAppInfoEdits({{10, edit}});
    ASSERT_TRUE(steam.SaveAppInfosToSteam());
    ASSERT_EQ(NameInCache(steam, 10), "Alpha Remastered");

    bool steamRunning = true;
    int told = 0;
    SteamCacheWatch::Dependencies deps;
    deps.SteamDirectory = [&] { return tree.SteamDir(); };
    deps.IsSteamRunning = [&] { return steamRunning; };
    deps.HasStoredEdits = [&] { return !steam.GetAppInfoEdits().empty(); };
    deps.WriteEdits = [&] { return steam.SaveAppInfosToSteam(); };
    deps.Reapplied = [&] { ++told; };
    deps.Settle = std::chrono::milliseconds(50);
    deps.SteamPoll = std::chrono::milliseconds(50);
    SteamCacheWatch watch(deps);
    watch.Start();
    QSignalSpy waiting(&watch, &SteamCacheWatch::WaitingForSteam);
    QSignalSpy reapplied(&watch, &SteamCacheWatch::EditsReapplied);

    // Steam, running, writes its cache without the edit: the edit waits for Steam to end.
    tree.WriteCache(kWatchedCache);
    ASSERT_TRUE(waiting.wait(10000));
    EXPECT_EQ(NameInCache(steam, 10), "Alpha");
    EXPECT_EQ(reapplied.count(), 0);
    EXPECT_TRUE(watch.IsWaitingForSteam());

    steamRunning = false;
    ASSERT_TRUE(reapplied.wait(10000));
    EXPECT_FALSE(watch.IsWaitingForSteam()) << "the edits no longer wait once written back";
    EXPECT_EQ(NameInCache(steam, 10), "Alpha Remastered");
    EXPECT_EQ(NameInCache(steam, 20), "Beta") << "every other app as Steam wrote it";
    EXPECT_EQ(told, 1);

    // A second rewrite with Steam closed is answered too; an undone edit is written back as well.
    steam.SaveLocalAppInfoEdits({{10, Veyra::SteamClient::SteamAppEdit{}}});
    edit.Name = "Beta Deluxe";
    steam.SaveLocalAppInfoEdits({{20, edit}});
    tree.WriteCache(kWatchedCache);
    ASSERT_TRUE(reapplied.wait(10000));
    EXPECT_EQ(NameInCache(steam, 10), "Alpha");
    EXPECT_EQ(NameInCache(steam, 20), "Beta Deluxe");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(watch.CacheSignature(tree.SteamDir()).empty(), false);
}
