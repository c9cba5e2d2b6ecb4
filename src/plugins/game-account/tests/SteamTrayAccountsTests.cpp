// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's Steam account rows over a made-up list of remembered users: their order and texts,
// one snapshot per burst of changes and none for a change that alters no row, the load states,
// rows that went stale before their click, and the web pictures the page fetches.
#include "plugins/game-account/SteamTrayAccounts.h"

#include "plugins/game-account/GameAccountBackend.h"

#include "AwaitTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Veyra::Zentrix::Plugins::GameAccount;
using Veyra::Zentrix::Client::TrayAccountsSnapshot;
using Veyra::Zentrix::Client::TrayAccountsStatus;

namespace {

TrayUser MakeUser(std::int64_t id, const char* account, const char* nick, std::int64_t time, bool recent = false,
                  const char* remark = "")
{
    TrayUser user;
    user.User.SteamId64 = id;
    user.User.AccountName = account;
    if (*nick != '\0') {
        user.User.PersonaName = nick;
    }
    user.User.Timestamp = time;
    user.User.MostRecent = recent;
    user.Remark = QString::fromUtf8(remark);
    return user;
}

// Runs what was posted to this thread (the queued builds and reads).
void Drain()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
}

struct Tray {
    std::vector<TrayUser> Users;
    std::optional<std::uint64_t> Current;
    int Reads = 0;
    bool ReadFails = false;
    std::vector<std::pair<std::int64_t, bool>> Switches; // id, still valid when asked
    std::function<void()> BeforeStillValid;
    std::unique_ptr<SteamTrayAccounts> Accounts;
    std::vector<TrayAccountsSnapshot> Seen;

    Tray()
    {
        SteamTrayAccounts::Source source;
        source.Users = [this] { return Users; };
        source.CurrentAccount = [this] { return Current; };
        source.ReadUsers = [this] {
            ++Reads;
            if (ReadFails) {
                throw std::runtime_error("Unable to read Steam's saved account list.");
            }
        };
        source.Switch = [this](const Veyra::SteamClient::SteamUser& user, std::function<bool()> stillValid) {
            if (BeforeStillValid) {
                BeforeStillValid(); // what changes while Steam is ended
            }
            Switches.emplace_back(user.SteamId64, stillValid());
        };
        Accounts = std::make_unique<SteamTrayAccounts>(std::move(source));
    }
    Veyra::Zentrix::Client::TraySubscription Subscribe()
    {
        return Accounts->Subscribe([this](const TrayAccountsSnapshot& snapshot) { Seen.push_back(snapshot); });
    }
    QStringList Names(const TrayAccountsSnapshot& snapshot) const
    {
        QStringList names;
        for (const auto& row : snapshot.Rows) {
            names << row.Name + (row.HasDetail() ? QStringLiteral(" / ") + row.Detail : QString());
        }
        return names;
    }
};

} // namespace

TEST(SteamTrayAccounts, RowsPutTheSignedInAccountFirstThenTheRecentOneThenTheNewest)
{
    Tray tray;
    tray.Users = {
        MakeUser(76561197960265731, "carol_a", "Carol", 300),
        MakeUser(76561197960265732, "dave_a", "Dave", 100, true),
        MakeUser(76561197960265733, "erin_a", "", 50), // no name at all
        MakeUser(76561197960265734, "frank_a", "Franky", 300, false, " FRANK_A "), // remark = account name
        MakeUser(76561197960265735, "gina_a", "Gina", 200, false, "Main"),
        MakeUser(76561197960265736, "hank_a", "  ", 10, false, "Alt"), // remark, blank nickname
    };
    tray.Current = 76561197960265735;
    const auto token = tray.Subscribe();
    Drain();
    ASSERT_FALSE(tray.Seen.empty());
    const auto& last = tray.Seen.back();
    ASSERT_EQ(last.Status, TrayAccountsStatus::Loaded);
    EXPECT_EQ(tray.Names(last),
              (QStringList{QStringLiteral("Main / Gina"), QStringLiteral("Dave"), QStringLiteral("Carol"),
                           QStringLiteral("Franky"), QStringLiteral("Steam account name (76561197960265733)"),
                           QStringLiteral("Alt")}));
    EXPECT_TRUE(last.Rows[0].IsCurrent);
    EXPECT_TRUE(last.Rows[1].ShowRecentBadge());
    EXPECT_TRUE(last.Rows[2].ShowSwitchHint());
    EXPECT_EQ(tray.Reads, 1) << "the first subscriber starts the read";

    // Not connected to Steam: no row is current and the recent one leads.
    tray.Current.reset();
    tray.Accounts->Trigger();
    Drain();
    EXPECT_EQ(tray.Names(tray.Seen.back()).front(), QStringLiteral("Dave"));
    EXPECT_FALSE(tray.Seen.back().Rows.front().IsCurrent);
}

TEST(SteamTrayAccounts, OnlyHttpsAvatarsWithoutUserInformationAreShown)
{
    struct Case {
        const char* Text;
        std::optional<QString> Expected;
    };
    const Case cases[] = {
        {"https://avatars.steamstatic.com/a_medium.jpg",
         QStringLiteral("https://avatars.steamstatic.com/a_medium.jpg")},
        {" https://avatars.steamstatic.com/b.jpg ", QStringLiteral("https://avatars.steamstatic.com/b.jpg")},
        {"http://avatars.steamstatic.com/a.jpg", std::nullopt},
        {"https://user:pw@avatars.steamstatic.com/a.jpg", std::nullopt},
        {"file:///home/u/a.png", std::nullopt},
        {"/home/u/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StaticAvatarUrl(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
    }

    Tray tray;
    auto user = MakeUser(76561197960265731, "carol_a", "Carol", 1);
    user.AvatarMedium = QStringLiteral("http://x.example/a.jpg");
    user.AvatarIcon = QStringLiteral("https://x.example/icon.jpg");
    user.AvatarFull = QStringLiteral("https://x.example/full.jpg");
    tray.Users = {user};
    const auto token = tray.Subscribe();
    Drain();
    EXPECT_EQ(tray.Seen.back().Rows.at(0).AvatarUrl, QStringLiteral("https://x.example/icon.jpg"));
}

TEST(SteamTrayAccounts, ABurstOfChangesGivesOneSnapshotAndAChangeWithoutEffectNone)
{
    Tray tray;
    tray.Users = {MakeUser(76561197960265731, "carol_a", "Carol", 1), MakeUser(76561197960265732, "dave_a", "Dave", 2)};
    tray.Users[0].User.StoredNickName = "Carol";
    const auto token = tray.Subscribe();
    Drain();
    ASSERT_EQ(tray.Seen.size(), 2u);
    EXPECT_EQ(tray.Seen[0].Status, TrayAccountsStatus::Loading);
    EXPECT_TRUE(tray.Seen[0].Rows.empty()) << "no rows while loading, though the list holds users";
    EXPECT_EQ(tray.Seen[1].Status, TrayAccountsStatus::Loaded);

    // The persona name alone is hidden behind the stored nickname: no row changes.
    tray.Users[0].User.PersonaName = "Someone else";
    tray.Accounts->Trigger();
    Drain();
    EXPECT_EQ(tray.Seen.size(), 2u);

    // Every avatar arriving one after the other: one snapshot.
    for (auto& user : tray.Users) {
        user.AvatarMedium = QStringLiteral("https://x.example/") + QString::number(user.User.SteamId64);
        tray.Accounts->Trigger();
    }
    tray.Accounts->Trigger();
    Drain();
    ASSERT_EQ(tray.Seen.size(), 3u);
    EXPECT_EQ(tray.Seen[2].Rows.at(0).AvatarUrl, QStringLiteral("https://x.example/76561197960265732"))
        << "dave is newer";
}

TEST(SteamTrayAccounts, AFailedReadIsShownAndTheReloadRetriesIt)
{
    Tray tray;
    tray.ReadFails = true;
    tray.Users = {MakeUser(76561197960265731, "carol_a", "Carol", 1)};
    auto entry = tray.Accounts->Entry([] {});
    EXPECT_EQ(entry->NameResourceKey, QStringLiteral("UserFastChange"));
    const auto token = entry->AccountSnapshots([&](const TrayAccountsSnapshot& s) { tray.Seen.push_back(s); });
    Drain();
    ASSERT_FALSE(tray.Seen.empty());
    EXPECT_EQ(tray.Seen.back().Status, TrayAccountsStatus::Failed);
    EXPECT_TRUE(tray.Seen.back().Rows.empty());

    tray.ReadFails = false;
    entry->RefreshCommand();
    Drain();
    EXPECT_EQ(tray.Reads, 2);
    EXPECT_EQ(tray.Seen.back().Status, TrayAccountsStatus::Loaded);
    EXPECT_EQ(tray.Seen.back().Rows.size(), 1u);
}

TEST(SteamTrayAccounts, AStaleRowDoesNotSwitchAndAnEndedSubscriptionHearsNothing)
{
    Tray tray;
    tray.Users = {MakeUser(76561197960265731, "carol_a", "Carol", 1), MakeUser(76561197960265732, "dave_a", "Dave", 2)};
    auto token = tray.Subscribe();
    Drain();
    const auto rows = tray.Seen.back().Rows;
    ASSERT_EQ(rows.size(), 2u);

    rows[1].Command(); // carol, still as she was
    ASSERT_EQ(tray.Switches.size(), 1u);
    EXPECT_EQ(tray.Switches[0], (std::pair<std::int64_t, bool>{76561197960265731, true}));

    // Carol's record is replaced while Steam ends: the switch is told to stop.
    tray.BeforeStillValid = [&] { tray.Users[0].User.AccountName = "carol2"; };
    rows[1].Command();
    ASSERT_EQ(tray.Switches.size(), 2u);
    EXPECT_FALSE(tray.Switches[1].second);
    // Replaced before the click: nothing runs at all.
    tray.BeforeStillValid = {};
    rows[1].Command();
    EXPECT_EQ(tray.Switches.size(), 2u);
    // A row without a sign-in name never switches.
    tray.Users[1].User.AccountName = " ";
    rows[0].Command();
    EXPECT_EQ(tray.Switches.size(), 2u);

    const auto seen = tray.Seen.size();
    tray.Accounts->Trigger();
    token.reset(); // ends before the queued build runs
    Drain();
    EXPECT_EQ(tray.Seen.size(), seen);
}

TEST(SteamTrayAccounts, PicturesFetchedForThePageRefreshTheRowsOnceForABurst)
{
    using Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails;
    GameAccountBackend::Options options;
    int lookups = 0;
    options.LookupWebDetails =
        [&lookups](std::uint64_t steamId64) -> QCoro::Task<std::optional<GameAccountWebDetails>> {
        ++lookups;
        co_return GameAccountWebDetails{QStringLiteral("https://avatars.example/") + QString::number(steamId64), {}};
    };
    GameAccountBackend backend(std::move(options));
    Tray tray;
    const auto users = std::vector<TrayUser>{MakeUser(76561197960265731, "carol_a", "Carol", 1),
                                             MakeUser(76561197960265732, "dave_a", "Dave", 2)};
    // As the plugin reads them: Steam's list with the pictures known so far.
    tray.Accounts = std::make_unique<SteamTrayAccounts>([&] {
        SteamTrayAccounts::Source source;
        source.Users = [&] {
            auto shown = users;
            for (auto& user : shown) {
                if (const auto web = backend.KnownWebDetails(static_cast<std::uint64_t>(user.User.SteamId64))) {
                    user.AvatarMedium = web->ImagePath;
                }
            }
            return shown;
        };
        return source;
    }());
    backend.SetWebDetailsListener([&tray] { tray.Accounts->Trigger(); });
    const auto token = tray.Subscribe();
    Drain();
    ASSERT_EQ(tray.Seen.back().Status, TrayAccountsStatus::Loaded);
    const auto before = tray.Seen.size();

    for (const auto& user : users) {
        LumoraTest::Await(backend.WebDetails(QString::number(user.User.SteamId64)));
    }
    Drain();
    ASSERT_EQ(tray.Seen.size(), before + 1);
    EXPECT_EQ(tray.Seen.back().Rows.at(0).AvatarUrl, QStringLiteral("https://avatars.example/76561197960265732"));
    EXPECT_EQ(tray.Seen.back().Rows.at(1).AvatarUrl, QStringLiteral("https://avatars.example/76561197960265731"));

    // The same pictures again: nothing new to show.
    LumoraTest::Await(backend.WebDetails(QStringLiteral("76561197960265731")));
    Drain();
    EXPECT_EQ(tray.Seen.size(), before + 1);
    EXPECT_EQ(lookups, 3);
}
