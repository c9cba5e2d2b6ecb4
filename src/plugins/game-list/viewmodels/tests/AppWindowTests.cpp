// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app achievement and cloud-file windows' view model over the real bridge and the fake
// steamclient.so: achievements and stats of the app's stats schema with their state from the
// client, and a chosen cloud file downloaded.
#include "FakeSteam.h"

#include "plugins/game-list/viewmodels/AppWindowViewModels.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/Log.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"
#include "ui-kit/texts/Strings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veyra::SteamClient::Bridge;
using namespace Veyra::Zentrix::Plugins::GameList;
using BridgeTest::FakeSteam;
using nlohmann::json;
using namespace Qt::StringLiterals;

namespace {

// Binary KeyValues with inline keys, as Steam writes the stats schema.
class Schema
{
public:
    // Opens a nested table. Whatever is written next belongs to it until the matching End(), and
    // nothing here checks the balance, so each Table needs exactly one End.
    Schema& Table(const std::string& key) { return Head(0, key); }
    Schema& Text(const std::string& key, const std::string& value)
    {
        // Type byte 1, the key and its NUL, then the value and its NUL: Text("name", "Kills")
        // gives 01, "name", 00, "Kills", 00.
        Head(1, key);
        out_ += value;
        out_.push_back('\0');
        return *this;
    }
    Schema& Int(const std::string& key, std::int32_t value)
    {
        Head(2, key);
        // The four bytes are copied in the machine's own order and have no terminator, as their
        // length is fixed. The format is little-endian, so the fixture relies on a little-endian
        // host.
        out_.append(reinterpret_cast<const char*>(&value), 4);
        return *this;
    }
    Schema& End()
    {
        out_.push_back('\x08');
        return *this;
    }
    // One more end mark closes the root level, which no Table call opened. The result is a new
    // string; out_ itself is left as it was.
    std::string Done() const { return out_ + '\x08'; }

private:
    Schema& Head(char type, const std::string& key)
    {
        // Each entry starts alike: type byte, key, NUL. The NUL has to be pushed by itself,
        // because appending a std::string adds its characters without a terminator.
        out_.push_back(type);
        out_ += key;
        out_.push_back('\0');
        return *this;
    }
    // Holds NULs in the middle, so it must be passed on as a std::string with its length and never
    // as a C string.
    std::string out_;
};

class AppWindow : public ::testing::Test
{
protected:
    // The resolver reads steam when it is called, not now. It captures the fixture, so it is valid
    // only while the fixture lives.
    AppWindow() : service([this] { return std::optional<std::string>(steam.SteamFolder().string()); })
    {
        Steam::ResetForTesting();
        // The expected texts below are English, and the culture is shared by the whole process, so
        // it can't be left to the machine or to an earlier test.
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QLocale::English));
        GameListEnvironment::Current() = GameListEnvironment{};
        GameListEnvironment::Current().SteamDirectory = [this] { return steam.SteamFolder().string(); };
    }
    ~AppWindow() override
    {
        // The environment outlives the fixture, while its SteamDirectory function points into it.
        // It is replaced here, before the members are destroyed.
        GameListEnvironment::Current() = GameListEnvironment{};
        Steam::SetInstallPathResolver({});
    }

    // Writes a schema with two achievements, ACH_WIN and ACH_LOSE, as bits 0 and 1 of stat 1, and
    // one plain stat, "kills", as stat 2. It must run before load() for the view model to find it.
    void WriteSchema(std::uint32_t appId)
    {
        Schema s;
        s.Table(std::to_string(appId)).Table("stats");
        // Stat 1 gives its type as a number under "type_int", stat 2 as text under "type", so both
        // spellings pass through the reader.
        s.Table("1").Int("type_int", 4).Table("bits");
        s.Table("0").Text("name", "ACH_WIN").Table("display");
        // ACH_WIN's display name is a table by language, ACH_LOSE's is plain text. The first End
        // closes that language table, so "desc" lands in "display" again.
        s.Table("name").Text("english", "Winner").End().Text("desc", "Win a round").Text("icon", "win.jpg");
        s.Text("icon_gray", "win_gray.jpg").End().End();
        s.Table("1").Text("name", "ACH_LOSE").Table("display").Text("name", "Loser").Text("icon", "lose.jpg");
        s.End().End();
        s.End().End(); // bits, stat 1
        s.Table("2").Text("type", "int").Text("name", "kills").Table("display").Text("name", "Kills").End().End();
        s.End().End(); // stats, app
        const std::filesystem::path dir = steam.SteamFolder() / "appcache" / "stats";
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete when the method returns.
        std::ofstream(dir / ("UserGameStatsSchema_" + std::to_string(appId) + ".bin"), std::ios::binary) << s.Done();
    }

    // Declared before service, so it is built first and destroyed last; the service's resolver
    // reads it.
    FakeSteam steam;
    SteamworksLocalApiServiceImpl service;
};

} // namespace

TEST_F(AppWindow, AchievementsShowWithTheirStateAndStats)
{
    WriteSchema(440);
    // ACH_LOSE is left out of the client's state on purpose: an achievement of the schema that the
    // client reports nothing about must still be listed, as not achieved.
    steam.Write({{"apps", {{"440", {{"subscribed", true}, {"installed", true}}}}},
                 {"intStats", {{"kills", 17}}},
                 {"achievements", {{"ACH_WIN", {{"achieved", true}, {"unlockTime", 1600000000u}}}}}});
    // The second argument picks the window: 1 shows achievements and stats, 2 (used further down)
    // the cloud files.
    AppWindowViewModel vm(440, 1, &service);
    ASSERT_TRUE(vm.load());
    const QVariantList rows = vm.Achievements();
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap win = rows[0].toMap();
    EXPECT_EQ(win.value(u"id"_s).toString(), u"ACH_WIN"_s);
    EXPECT_EQ(win.value(u"name"_s).toString(), u"Winner"_s);
    EXPECT_EQ(win.value(u"description"_s).toString(), u"Win a round"_s);
    EXPECT_TRUE(win.value(u"achieved"_s).toBool());
    // The expected text goes through the same local-time conversion, so the check holds in any
    // time zone.
    EXPECT_EQ(win.value(u"unlockTime"_s).toString(),
              LocalTimeOfUnixSeconds(1600000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The schema has just the file name "win.jpg"; the address is completed with the app id. An
    // achieved row takes "icon", not "icon_gray".
    EXPECT_EQ(win.value(u"iconUrl"_s).toString(),
              u"https://shared.cloudflare.steamstatic.com/community_assets/images/apps/440/win.jpg"_s);
    const QVariantMap lose = rows[1].toMap();
    EXPECT_FALSE(lose.value(u"achieved"_s).toBool());
    // A missing unlock time must read as empty, not as a date in 1970.
    EXPECT_TRUE(lose.value(u"unlockTime"_s).toString().isEmpty());
    EXPECT_EQ(vm.SummaryText(), u"1 of 2 achievements unlocked"_s);
    ASSERT_EQ(vm.Stats().size(), 1);
    EXPECT_EQ(vm.Stats()[0].toMap().value(u"name"_s).toString(), u"Kills"_s);
    // The value is found by the stat's schema name "kills", while the row shows its display name
    // "Kills".
    EXPECT_EQ(vm.Stats()[0].toMap().value(u"value"_s).toString(), u"17"_s);
    EXPECT_TRUE(steam.Logged("RequestCurrentStats"));

    // The client's reply to the request is taken when the window next asks for its callbacks.
    vm.PumpForTesting();
    // Taking the reply must neither lose nor double a row, so the summary stays the same.
    EXPECT_EQ(vm.SummaryText(), u"1 of 2 achievements unlocked"_s);
}

TEST_F(AppWindow, WithoutASchemaOrSteamTheWindowSaysSo)
{
    // App 570 is known to the client but WriteSchema is not called. That is an empty window with a
    // status text, not a failed load; app 0 below does fail.
    steam.Write({{"apps", {{"570", {{"subscribed", true}}}}}});
    AppWindowViewModel none(570, 1, &service);
    ASSERT_TRUE(none.load());
    EXPECT_TRUE(none.Achievements().isEmpty());
    EXPECT_EQ(none.StatusText(), u"This app has no achievements or stats."_s);

    AppWindowViewModel refused(0, 1, &service);
    EXPECT_FALSE(refused.load());
    EXPECT_EQ(refused.StatusText(), u"Steam did not accept app 0."_s);
}

TEST_F(AppWindow, ACloudFileIsListedAndDownloadedNeverOverAnother)
{
    steam.Write({{"apps", {{"440", {{"subscribed", true}}}}},
                 {"files",
                  {{{"name", "saves/slot1.sav"}, {"data", "first save"}, {"timestamp", 1600000000}},
                   {{"name", "../escape.sav"}, {"data", "x"}}}}});
    AppWindowViewModel vm(440, 2, &service);
    ASSERT_TRUE(vm.load());
    // The name with "../" is still listed; it is turned down at the download.
    ASSERT_EQ(vm.Files().size(), 2);
    const QVariantMap row = vm.Files()[0].toMap();
    EXPECT_EQ(row.value(u"name"_s).toString(), u"saves/slot1.sav"_s);
    // "first save" is 10 characters, so 10 bytes.
    EXPECT_EQ(row.value(u"bytes"_s).toLongLong(), 10);
    EXPECT_EQ(row.value(u"date"_s).toString(),
              LocalTimeOfUnixSeconds(1600000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    QTemporaryDir downloads;
    vm.SetDownloadFolder(downloads.path());
    const QString first = vm.download(0);
    // The cloud name's own folder, "saves", is created below the download folder.
    EXPECT_EQ(first, QDir(downloads.path()).filePath(u"saves/slot1.sav"_s));
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "first save");
    EXPECT_EQ(vm.DownloadText(), u"Saved to "_s + first);
    // The same file again gets a number before its extension, and the first copy is kept.
    EXPECT_EQ(vm.download(0), QDir(downloads.path()).filePath(u"saves/slot1 (2).sav"_s));

    // A name that would leave the folder is refused.
    EXPECT_TRUE(vm.download(1).isEmpty());
    EXPECT_TRUE(vm.DownloadText().startsWith(u"../escape.sav could not be downloaded"_s))
        << vm.DownloadText().toStdString();
    EXPECT_FALSE(QFile::exists(QDir(downloads.path()).filePath(u"../escape.sav"_s)));
}
