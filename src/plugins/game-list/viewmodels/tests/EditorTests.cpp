// SPDX-License-Identifier: GPL-3.0-or-later
// The app editor (draft, saved edit, artwork from a local stand-in of the artwork service) and
// the edited-apps page (rows, summaries, filters, export, undo, import, apply).
#include "GameListFixture.h"

#include "LocalHttpServer.h"
#include "plugins/game-list/rules/AppEditComparison.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"
#include "plugins/game-list/viewmodels/EditAppsPageViewModel.h"
#include "ui-kit/texts/LineBreaks.h"
#include "ui-kit/texts/Strings.h"

#include "common/base/system/File.h"
#include "common/core/common/CancellationToken.h"
#include "common/core/common/ILogger.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/http/ImageHttpClientService.h"
#include "common/core/mvvm/FusilladeHttpClientFactory.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace GameListTest;
using Veyra::SteamClient::SteamAppLaunchItem;
using Veyra::SteamClient::SteamAppType;
namespace fs = std::filesystem;

namespace {

// A temporary folder with an empty Steam folder in it.
class TempSteam
{
public:
    // The empty "Steam" folder exists from the start, as the view models are given its path as
    // Steam's directory.
    TempSteam() { fs::create_directories(Root() / "Steam"); }
    fs::path Root() const { return fs::path(dir_.path().toStdString()); }
    std::string SteamDir() const { return (Root() / "Steam").string(); }

private:
    // Removes the whole tree when the object goes, so a TempSteam has to live as long as anything
    // that uses its paths.
    QTemporaryDir dir_;
};

// Encodes a small picture of one colour in memory. The same colour gives the same bytes again, so
// a test can call it a second time for its expected value.
QByteArray Png(QColor color)
{
    QImage image(6, 9, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image writer needs an open device; the buffer writes straight into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Reads a whole file byte for byte. A missing file gives an empty string, so comparing it with a
// real picture fails instead of throwing.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives the app a single launch item for Linux with no arguments, the original that later launch
// edits are compared with. The app is taken by value, so the caller's copy stays as it was.
Veyra::SteamClient::SteamApp WithLaunch(Veyra::SteamClient::SteamApp app)
{
    app.LaunchItems = std::vector<SteamAppLaunchItem>{{"Play", "alpha.sh", std::nullopt, std::nullopt, "linux"}};
    return app;
}

using EditorTest = ViewModelFixture;

} // namespace

// Saves a draft three times: unchanged, changed and reset. Each save compares it with the app's
// original values, and what differs goes into edits, the fixture's store by app id.
TEST_F(EditorTest, TheDraftIsStoredAsItsDifferenceFromTheOriginals)
{
    Load({WithLaunch(MakeApp(10, "Alpha")), MakeApp(20, "Beta")});
    // The same app object serves each editor below, which is how a later editor sees what an
    // earlier one saved.
    auto app = library->Find(10);
    {
        EditAppInfoPageViewModel editor(app);
        LumoraTest::Await(editor.SaveEditAppInfoAsync());
        EXPECT_TRUE(edits.empty()) << "an unchanged draft stores nothing";
    }
    {
        EditAppInfoPageViewModel editor(app);
        // Changes the name and the arguments of item 0, adds an empty item as number 1 and moves
        // it up. The list ends as tool.sh, then alpha.sh with "-vulkan".
        editor.SetDraftName(QStringLiteral("Alpha Remastered"));
        editor.setLaunchField(0, QStringLiteral("arguments"), QStringLiteral("-vulkan"));
        editor.addLaunchItem();
        editor.setLaunchField(1, QStringLiteral("executable"), QStringLiteral("tool.sh"));
        editor.upLaunchItem(1);
        LumoraTest::Await(editor.SaveEditAppInfoAsync());
    }
    ASSERT_EQ(edits.count(10), 1u);
    EXPECT_EQ(edits[10].Name, std::optional<std::string>("Alpha Remastered"));
    EXPECT_FALSE(edits[10].Developer) << "unchanged fields stay out of the edit";
    ASSERT_TRUE(edits[10].LaunchItems);
    // The launch items are stored as the complete list in its new order, not as single
    // differences.
    ASSERT_EQ(edits[10].LaunchItems->size(), 2u);
    EXPECT_EQ((*edits[10].LaunchItems)[0].Executable, std::optional<std::string>("tool.sh"));
    EXPECT_EQ((*edits[10].LaunchItems)[1].Arguments, std::optional<std::string>("-vulkan"));
    EXPECT_TRUE(app->IsEdited());
    EXPECT_EQ(LastToast(), QStringLiteral("Game details saved. Open the Edit tab and click Save & Apply to apply "
                                          "changes to Steam."));

    // The editor of an edited app starts from the edited values; reset goes back to the originals
    // and saving that undoes the edit.
    EditAppInfoPageViewModel again(app);
    EXPECT_EQ(again.DraftName(), QStringLiteral("Alpha Remastered"));
    EXPECT_EQ(again.DraftLaunchItems().size(), 2u);
    again.resetEditAppInfo();
    EXPECT_EQ(again.DraftName(), QStringLiteral("Alpha"));
    EXPECT_EQ(again.DraftLaunchItems().size(), 1u);
    // The draft now equals the originals, so saving it leaves an empty edit. The next check holds
    // whether that edit is kept or erased, as operator[] would add an empty one.
    LumoraTest::Await(again.SaveEditAppInfoAsync());
    EXPECT_TRUE(edits[10].IsEmpty());
    EXPECT_FALSE(app->IsEdited());
    EXPECT_EQ(app->App().Name, "Alpha");
}

// Takes a picture from search to file: the service looks up the app, lists its pictures and
// downloads one, the editor holds it, and saving writes it into Steam's grid folder. A reset in a
// second editor then removes that file and leaves a copy in the backup folder.
TEST_F(EditorTest, ArtworkFromTheArtworkServiceLandsInTheGridFolderAndAResetKeepsABackup)
{
    Load({MakeApp(10, "Alpha")});
    TempSteam tree;
    Veyra::SteamClient::SteamUser user;
    // Steam's folders use the account number, the low 32 bits of this id: 76561197960287930 gives
    // 22202, so the pictures go to userdata/22202/config/grid.
    user.SteamId64 = 76561197960287930LL;
    const fs::path backups = tree.Root() / "backups";
    const QByteArray cover = Png(Qt::darkGreen);

    LumoraTest::LocalHttpServer server;
    const QByteArray base = server.Base();
    // The service is asked in two steps: Steam app 10 is its game 77, and the pictures are then
    // listed for game 77.
    server.On("/api/v2/games/steam/10", [](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{
            200, "OK", {{"Content-Type", "application/json"}}, R"({"success":true,"data":{"id":77,"name":"Alpha"}})"};
    });
    // Picture 9 comes before picture 5, so an editor that kept the order of the reply would fail
    // the check on the first result. The address of 9 leads to the HTML page below.
    server.On("/api/v2/grids/game/77", [base](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{
            200,
            "OK",
            {{"Content-Type", "application/json"}},
            R"({"success":true,"data":[{"id":9,"score":0,"url":")" + base + R"(/html","thumb":")" + base +
                R"(/t9.png","author":{"name":"b","steam64":"2"}},{"id":5,"score":3,"url":")" + base +
                R"(/full5.png","thumb":")" + base + R"(/t5.png","author":{"name":"a","steam64":"1"}}]})"};
    });
    server.On("/full5.png", [cover](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{200, "OK", {{"Content-Type", "image/png"}}, cover};
    });
    // Announces a PNG but sends HTML, so the type header can't tell that it is no picture; the
    // bytes have to be looked at.
    server.On("/html", [](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{200, "OK", {{"Content-Type", "image/png"}}, "<html>moved</html>"};
    });

    Veyra::SteamClient::SteamWebLookupOptions options;
    options.SteamGridDB = QUrl(QString::fromLatin1(base));
    options.SteamGridDBApiKey = [] { return std::string("test-key"); };
    const auto direct = [] {
        // No cookies and no proxy, so requests reach the local server directly, whatever proxy the
        // machine is set up with.
        Veyra::Common::CurlHttpHandlerOptions curl;
        curl.UseCookies = false;
        curl.UseProxy = false;
        return std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(curl));
    };
    options.MakeHandler = direct;
    auto images = std::make_shared<Veyra::Common::ImageHttpClientService>(
        std::make_shared<Veyra::Common::EmptyLoggerFactory>(),
        std::make_shared<Veyra::Common::DefaultHttpPlatformHelperService>(),
        std::make_shared<Veyra::Common::FusilladeHttpClientFactory>(direct()));

    auto& env = GameListEnvironment::Current();
    env.SteamGrid = std::make_shared<Veyra::SteamClient::SteamGridDBWebApiServiceImpl>(options);
    // The function holds its own share of the image service, which therefore lives as long as the
    // environment keeps the function.
    env.DownloadImage = [images](QString url, Veyra::Common::CancellationToken cancel) {
        return images->GetImageMemoryStreamAsync(std::move(url), false, false, false,
                                                 Veyra::Common::HttpHandlerCategory::UserInitiated, cancel);
    };
    env.SteamDirectory = [&tree] { return tree.SteamDir(); };
    env.CurrentSteamUser = [user] { return std::optional<Veyra::SteamClient::SteamUser>(user); };
    // The folder is not created here; saving the reset has to do that.
    env.ArtworkBackupDirectory = [backups] { return backups.string(); };

    using Kind = EditAppInfoPageViewModel::Kind;
    // The portrait cover of app 10 is the file "10p" in the grid folder of the signed-in account.
    const fs::path grid =
        fs::path(tree.SteamDir()) / "userdata" / std::to_string(user.AccountId()) / "config" / "grid" / "10p.png";
    {
        EditAppInfoPageViewModel editor(library->Find(10));
        LumoraTest::Await(editor.RefreshSteamGridItemListAsync(Kind::Grid));
        ASSERT_EQ(editor.SteamGridResults().size(), 2u);
        EXPECT_EQ(editor.SteamGridResults()[0].Id, 5) << "ordered by id";

        // A download that is no picture is refused and nothing is held.
        LumoraTest::Await(editor.ApplyCustomImageToAppAsync(Kind::Grid, editor.SteamGridResults()[1]));
        EXPECT_FALSE(editor.IsImageChanged(Kind::Grid));
        EXPECT_EQ(LastToast(), QStringLiteral("Failed to save Grid picture"));

        LumoraTest::Await(editor.ApplyCustomImageToAppAsync(Kind::Grid, editor.SteamGridResults()[0]));
        // The picture is held by the editor now; the save below is what puts it in the grid
        // folder.
        ASSERT_TRUE(editor.IsImageChanged(Kind::Grid));
        EXPECT_FALSE(editor.IsChangingImage());
        LumoraTest::Await(editor.SaveEditAppInfoAsync());
        EXPECT_EQ(LastToast(), QStringLiteral("Custom artwork saved. Restart Steam for changes to take effect."));
    }
    // The file has exactly the downloaded bytes; the picture is not encoded again.
    EXPECT_EQ(Contents(grid), cover.toStdString());
    EXPECT_TRUE(edits.empty()) << "pictures alone store no edit";

    {
        EditAppInfoPageViewModel editor(library->Find(10));
        // Resetting counts as a change even though this new editor holds no picture, or the save
        // would have nothing to do and the file would stay.
        editor.resetImage(static_cast<int>(Kind::Grid));
        EXPECT_TRUE(editor.IsImageChanged(Kind::Grid));
        LumoraTest::Await(editor.SaveEditAppInfoAsync());
    }
    EXPECT_FALSE(fs::exists(grid));
    // The backup keeps the file name and is sorted by account, so two accounts' pictures for the
    // same app don't collide.
    EXPECT_EQ(Contents(backups / std::to_string(user.AccountId()) / "10p.png"), cover.toStdString());

    // A closed editor drops a late download.
    EditAppInfoPageViewModel closed(library->Find(10));
    closed.OnClosing();
    LumoraTest::Await(closed.ApplyCustomImageToAppAsync(Kind::Hero, {}));
    EXPECT_FALSE(closed.IsImageChanged(Kind::Hero));
}

// Opens the picture, the page and the author of five results and compares the full list of
// addresses handed out. An address that should have been refused would show up as an extra entry.
TEST_F(EditorTest, ArtworkResultsOpenTheirPictureTheirPageAndTheirAuthorOnTheSite)
{
    Load({MakeApp(10, "Alpha")});
    GameListEnvironment::Current().SteamGridDBSite = QStringLiteral("https://grid.example/");
    using Item = Veyra::SteamClient::SteamGridDB::SteamGridItem;
    using Kind = Veyra::SteamClient::SteamGridDB::SteamGridItemType;
    const auto item = [](int id, Kind kind, std::string url, std::string steam64) {
        Item value;
        value.Id = id;
        value.GridType = kind;
        value.Url = std::move(url);
        value.Author.Steam64 = std::move(steam64);
        return value;
    };
    EditAppInfoPageViewModel editor(library->Find(10));
    // Results 1 and 4 have usable picture addresses and authors. 2 and 3 have addresses of other
    // schemes, a text that is no number and an empty author, so their site pages alone open. 5 is
    // a Header with neither, and its page is under "grid", not "header".
    editor.SetSteamGridItemsForTesting(
        {item(1, Kind::Grid, "https://cdn.example/1.png", "76561197960287930"),
         item(2, Kind::Hero, "javascript:alert(1)", "1 OR 1"), item(3, Kind::Logo, "file:///etc/passwd", ""),
         item(4, Kind::Icon, "http://cdn.example/4.ico", "7"), item(5, Kind::Header, "", "")});
    // Runs to 5, one past the last result, and -1 follows below: an index out of range must open
    // nothing.
    for (int i = 0; i < 6; ++i) {
        editor.openSteamGridDBImageUrl(i);
        editor.openSteamGridDBAppUrl(i);
        editor.openSteamGridDBAuthorUrl(i);
    }
    editor.openSteamGridDBAppUrl(-1);
    // Pictures only by http or https, author pages only for account numbers.
    EXPECT_EQ(opened, (std::vector<QString>{
                          QStringLiteral("https://cdn.example/1.png"),
                          QStringLiteral("https://grid.example/grid/1"),
                          QStringLiteral("https://grid.example/profile/76561197960287930"),
                          QStringLiteral("https://grid.example/hero/2"),
                          QStringLiteral("https://grid.example/logo/3"),
                          QStringLiteral("http://cdn.example/4.ico"),
                          QStringLiteral("https://grid.example/icon/4"),
                          QStringLiteral("https://grid.example/profile/7"),
                          QStringLiteral("https://grid.example/grid/5"),
                      }));
}

// Follows two edited games through the page: listing and texts, filters and search, export, undo
// and import, and last the write to Steam. Each part starts from the edits the part before it
// left.
TEST_F(EditorTest, EditedAppsPageListsExportsUndoesImportsAndApplies)
{
    Load({WithLaunch(MakeApp(10, "Alpha", SteamAppType::Game, 4)), MakeApp(20, "Beta"), MakeApp(30, "Gamma")});
    Veyra::SteamClient::SteamAppEdit named;
    named.Name = "Beta Renamed";
    LumoraTest::Await(library->SaveGameAppEditAsync(library->Find(20), named));
    Veyra::SteamClient::SteamAppEdit launch;
    launch.Name = "Alpha 2";
    // The original has one item, "Play", without arguments. Play with "-x" and the new "Safe" make
    // two launch changes; with the name, app 10 has three and app 20 one.
    launch.LaunchItems = std::make_shared<const std::vector<Veyra::SteamClient::SteamLaunchEdit>>(
        std::vector<Veyra::SteamClient::SteamLaunchEdit>{{"Play", "alpha.sh", "-x", std::nullopt, "linux"},
                                                         {"Safe", "alpha.sh", "-safe", std::nullopt, "linux"}});
    LumoraTest::Await(library->SaveGameAppEditAsync(library->Find(10), launch));

    // Made after both edits were saved, so its first listing already has them.
    EditAppsPageViewModel page;
    ASSERT_EQ(page.FilteredGames().size(), 2u);
    EXPECT_EQ(page.FilteredGames()[0]->App->AppId(), 10u) << "most changes first";
    EXPECT_EQ(page.FilteredGames()[0]->ChangeBadge, QStringLiteral("3 changes"));
    EXPECT_EQ(page.FilteredGames()[1]->ChangeBadge, QStringLiteral("1 change"));
    EXPECT_EQ(page.FilteredGames()[0]->Metadata, QStringLiteral("App ID 10 · Changed: Name, Launch options (2)"));
    {
        // In Chinese the id is worded as the rest of the library words it.
        using Veyra::Zentrix::Client::Resources::Strings;
        // The culture is shared by the whole process. It goes back to English before the ASSERT,
        // which would otherwise leave the test early with Chinese still set.
        Strings::SetCulture(QLocale(QLocale::Chinese, QLocale::China));
        EditAppsPageViewModel chinese;
        // Both summaries are read while Chinese is set. The row's Metadata is read after the
        // change back and is still Chinese, so rows keep the text they were made with.
        const std::pair<QString, const char*> summaries[] = {{chinese.GameCountSummary(), "已编辑的游戏：2"},
                                                             {chinese.ChangeCountSummary(), "2 个启动项"}};
        Strings::SetCulture(QLocale(QLocale::English));
        ASSERT_FALSE(chinese.FilteredGames().empty());
        EXPECT_TRUE(chinese.FilteredGames()[0]->Metadata.startsWith(QString::fromUtf8("应用 ID 10 · 已更改：")))
            << chinese.FilteredGames()[0]->Metadata.toStdString();
        // The page's summaries wrap at their spaces and punctuation, never inside a word ("2 个启"
        // over "动项").
        const auto han = [](QChar c) { return c.script() == QChar::Script_Han; };
        for (const auto& [summary, words] : summaries) {
            SCOPED_TRACE(summary.toStdString());
            // The summaries have invisible word joiners (U+2060) that forbid a line break. They
            // are removed before the visible words are compared.
            EXPECT_TRUE(QString(summary).remove(QChar(0x2060)).contains(QString::fromUtf8(words)));
            QTextBoundaryFinder lines(QTextBoundaryFinder::Line, summary);
            // A boundary at position n lies between characters n-1 and n. If both are Chinese, a
            // word would be split; next to a space or a mark the break is fine. The loop leaves
            // out the end of the text and stops at -1, when no boundary is left.
            for (qsizetype at = lines.toNextBoundary(); at > 0 && at < summary.size(); at = lines.toNextBoundary())
                EXPECT_FALSE(han(summary[at - 1]) && han(summary[at])) << "a line may break at " << at;
        }
    }
    // Two names are the basic changes, Play and Safe the launch options: 2 + 2 = 4.
    EXPECT_EQ(page.ChangeCountSummary(), QStringLiteral("4 changes · 2 basic info · 2 launch options"));
    EXPECT_EQ(page.GameCountSummary(), QStringLiteral("Edited games: 2"));
    page.SetFilterIndex(2);
    EXPECT_EQ(page.FilteredGames().size(), 1u);
    // The first number stays the total of edited games; the filter changes only the second.
    EXPECT_EQ(page.GameCountSummary(), QStringLiteral("Edited games: 2 · Showing 1"));
    page.SetFilterIndex(0);
    // "-safe" occurs in the arguments of one launch item and in no name, so the search has to look
    // into the launch edits. "beta" below shows that case does not matter.
    page.SetSearchText(QStringLiteral("-safe"));
    ASSERT_EQ(page.FilteredGames().size(), 1u);
    EXPECT_EQ(page.FilteredGames()[0]->App->AppId(), 10u);
    page.SetSearchText(QStringLiteral("beta"));
    ASSERT_EQ(page.FilteredGames().size(), 1u);
    page.SetSearchText({});
    page.SetSortIndex(2);
    EXPECT_EQ(page.FilteredGames()[0]->App->AppId(), 10u);

    // Export, undo one, import: the import asks before replacing the other's local edit.
    TempSteam tree;
    const QString backup = QString::fromStdString((tree.Root() / "edits.stmbak").string());
    auto& env = GameListEnvironment::Current();
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. The
    // environment keeps that object while the page waits for the answer, so the path is still
    // there.
    env.PickSaveFile = [backup](QString suggested) -> QCoro::Task<std::optional<QString>> {
        EXPECT_TRUE(suggested.startsWith(QStringLiteral("steam-edited-apps-")));
        co_return QString(backup);
    };
    env.PickOpenFile = [backup]() -> QCoro::Task<std::optional<QString>> { co_return QString(backup); };
    // Both edited games are in the file, so it can bring back app 20 after the undo on the next
    // line.
    EXPECT_EQ(LumoraTest::Await(page.ExportAsync()), std::optional<int>(2));
    LumoraTest::Await(page.UndoEditAsync(20));
    EXPECT_EQ(page.FilteredGames().size(), 1u);
    // The file's edit of app 10 meets a local one, which leads to the question. Declining gives 0,
    // so app 20 is not imported either.
    answers = {false};
    EXPECT_EQ(LumoraTest::Await(page.ImportAsync()), 0) << "declined: the local edit of app 10 stays";
    // One question for the import, counted before the second attempt asks again.
    EXPECT_EQ(questions.size(), 1u);
    answers = {true};
    EXPECT_EQ(LumoraTest::Await(page.ImportAsync()), 2);
    EXPECT_EQ(page.FilteredGames().size(), 2u);
    EXPECT_EQ(library->Find(20)->App().Name, "Beta Renamed");

    // A damaged file imports nothing and says so.
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(backup.toStdString(), "garbage").Ok());
    EXPECT_EQ(LumoraTest::Await(page.ImportAsync()), 0);
    EXPECT_EQ(LastToast(), QStringLiteral("Import failed. The file format may be invalid."));

    // Apply: Steam runs, so it is ended, the cache written and Steam started again.
    int writes = 0;
    int starts = 0;
    // Clears the fixture's flag as a real end would, so Steam counts as stopped from then on.
    env.EndSteam = [this]() -> QCoro::Task<bool> {
        steamRunning = false;
        co_return true;
    };
    env.SaveEditsToSteam = [&] {
        ++writes;
        return true;
    };
    env.StartSteam = [&] { ++starts; };
    answers = {true};
    const auto result = LumoraTest::Await(page.ApplyToSteamAsync());
    // AppliedAndRestarted needs Steam to have been running before; the undo test below ends with
    // plain Applied, as Steam is closed there.
    EXPECT_EQ(result.Kind, AppEditApplier::Outcome::AppliedAndRestarted);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(page.IsApplying());
}

// Reads the facts the editor shows for a fully described installed app and for a bare one, and
// resolves three save-file rules: one in the game's folder, one in the Windows profile and one
// with an unknown root.
TEST_F(EditorTest, TheFactsShowTheAppAndItsSaveFileRulesResolveToFolders)
{
    // The last argument is the cloud quota: 3 << 30 is 3 times 1024³ bytes, shown as "3 GB". Sizes
    // are counted by 1024, so the 1536 bytes on disk below read "1.5 KB".
    auto app = MakeApp(70, "Gamma", SteamAppType::Game, 4, 3LL << 30);
    app.CloudMaxnumFiles = 25;
    app.SizeOnDisk = 1536;
    app.OSList = std::string("windows;linux");
    app.InstalledDir = "/games/steamapps/common/Gamma";
    app.LastUpdatedUnixSeconds = 1700000000;
    Veyra::SteamClient::SteamAppSaveFile local;
    local.Root = "gameinstall";
    local.Path = "saves";
    local.Pattern = "*.sav";
    Veyra::SteamClient::SteamAppSaveFile roaming;
    roaming.Root = "WinAppDataRoaming";
    // The placeholder in braces is replaced by the 64-bit id of the current Steam user, set below.
    roaming.Path = "Gamma/{64BitSteamID}";
    roaming.Pattern = "*";
    Veyra::SteamClient::SteamAppSaveFile unknown;
    // A root the program doesn't know keeps its row but gets an empty folder, not a guessed one.
    unknown.Root = "SomethingElse";
    unknown.Path = "saves";
    unknown.Pattern = "*";
    app.SaveFiles = std::vector<Veyra::SteamClient::SteamAppSaveFile>{local, roaming, unknown};
    Veyra::SteamClient::SteamUser user;
    user.SteamId64 = 76561197960287930LL;
    GameListEnvironment::Current().CurrentSteamUser = [user] { return std::optional(user); };
    Load({app, MakeApp(80, "Delta")});

    EditAppInfoPageViewModel installed(library->Find(70));
    EXPECT_TRUE(installed.IsInstalled());
    EXPECT_TRUE(installed.IsCloudArchive());
    EXPECT_EQ(installed.OSList(), QStringLiteral("windows;linux"));
    EXPECT_EQ(installed.SizeOnDiskText(), QStringLiteral("1.5 KB"));
    EXPECT_EQ(installed.CloudQuotaText(), QStringLiteral("3 GB"));
    EXPECT_EQ(installed.CloudMaxnumFiles(), 25);
    EXPECT_EQ(installed.LastUpdatedText(),
              QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    const struct {
        const char* Root;
        const char* Pattern;
        // The Windows root leads into the app's own prefix beside "common":
        // /games/steamapps/common/Gamma leads to /games/steamapps/compatdata/70/pfx. An empty
        // value stands for no folder.
        QString Folder;
    } rules[] = {
        {"gameinstall", "*.sav", QStringLiteral("/games/steamapps/common/Gamma/saves")},
        {"WinAppDataRoaming", "*",
         QStringLiteral("/games/steamapps/compatdata/70/pfx/drive_c/users/steamuser/AppData/Roaming/Gamma/"
                        "76561197960287930")},
        {"SomethingElse", "*", QString()},
    };
    const QVariantList rows = installed.SaveFilesList();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap row = rows[i].toMap();
        EXPECT_EQ(row.value(QStringLiteral("root")).toString(), QLatin1String(rules[i].Root));
        EXPECT_EQ(row.value(QStringLiteral("pattern")).toString(), QLatin1String(rules[i].Pattern));
        // cleanPath drops doubled and trailing slashes on the view model's side, so the check is
        // about which folder it is, not how it is written.
        EXPECT_EQ(QDir::cleanPath(row.value(QStringLiteral("formatDirPath")).toString()),
                  rules[i].Folder.isEmpty() ? QString() : rules[i].Folder);
    }
    // The folders are worked out for the rows shown; the library's app must not have been changed
    // by that.
    EXPECT_FALSE(library->Find(70)->App().SaveFiles->front().FormatDirPath) << "the app's own rules stay as read";

    // Neither installed nor with a quota: no facts of either, no rules; sizes of 0 read "0 B".
    EditAppInfoPageViewModel bare(library->Find(80));
    EXPECT_FALSE(bare.IsInstalled());
    EXPECT_FALSE(bare.IsCloudArchive());
    EXPECT_EQ(bare.SizeOnDiskText(), QStringLiteral("0 B"));
    // A time that was never set gives an empty text instead of a date in 1970.
    EXPECT_TRUE(bare.LastUpdatedText().isEmpty());
    EXPECT_TRUE(bare.SaveFilesList().isEmpty());

    // Texts by key, else the English given.
    EXPECT_EQ(GameListTexts::Get(QStringLiteral("LaunchItem"), QStringLiteral("x")), QStringLiteral("Startup items"));
    EXPECT_EQ(GameListTexts::Get(QStringLiteral("NoSuchKeyAnywhere"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
}

// Tries each way a picture can arrive: by path, by file address and through the file chooser. What
// is refused must leave the slot as it was, which is checked after every attempt.
TEST_F(EditorTest, APickedOrDroppedFileBecomesThePictureOnlyWhenItIsARegularImageFile)
{
    Load({MakeApp(10, "Alpha")});
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("cover.png"));
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    {
        // Both files are closed at the end of this block, so their content is on disk before the
        // editor reads them. The text file is named .png to show that the extension doesn't
        // decide.
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Png(Qt::red));
        QFile notes(text);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
    }
    // Opening a fifo to read blocks until someone writes to it. It has to be turned down as no
    // regular file, or the editor would hang here.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    const struct {
        const char* Name;
        QString File;
    } refused[] = {
        {"missing", dir.filePath(QStringLiteral("gone.png"))},
        {"not an image", text},
        {"a fifo", fifo},
        {"a folder", dir.path()},
        {"a relative path", QStringLiteral("cover.png")},
        {"no file", QString()},
    };
    EditAppInfoPageViewModel editor(library->Find(10));
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(editor.setImageFile(static_cast<int>(EditAppInfoPageViewModel::Kind::Logo), c.File));
        EXPECT_FALSE(editor.IsImageChanged(EditAppInfoPageViewModel::Kind::Logo));
    }
    // A local path and a file address both work.
    EXPECT_TRUE(editor.setImageFile(static_cast<int>(EditAppInfoPageViewModel::Kind::Logo), png));
    EXPECT_TRUE(editor.setImageFile(static_cast<int>(EditAppInfoPageViewModel::Kind::Hero),
                                    QUrl::fromLocalFile(png).toString()));
    EXPECT_TRUE(editor.IsImageChanged(EditAppInfoPageViewModel::Kind::Logo));
    // The editor holds the file's own bytes, not a picture encoded again.
    EXPECT_EQ(editor.HeldImage(EditAppInfoPageViewModel::Kind::Hero), std::optional<QByteArray>(Png(Qt::red)));
    EXPECT_FALSE(editor.IsImageChanged(EditAppInfoPageViewModel::Kind::Grid));

    // The file chooser's answer is taken the same way; a cancelled chooser changes nothing.
    std::optional<QString> answer = png;
    GameListEnvironment::Current().PickOpenFile = [&answer]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(answer);
    };
    LumoraTest::Await(editor.PickImageFileAsync(EditAppInfoPageViewModel::Kind::Grid));
    EXPECT_TRUE(editor.IsImageChanged(EditAppInfoPageViewModel::Kind::Grid));
    // An empty answer is what a cancelled chooser gives.
    answer.reset();
    LumoraTest::Await(editor.PickImageFileAsync(EditAppInfoPageViewModel::Kind::Header));
    EXPECT_FALSE(editor.IsImageChanged(EditAppInfoPageViewModel::Kind::Header));

    // After closing, even the file that was accepted above is refused.
    editor.OnClosing();
    EXPECT_FALSE(editor.setImageFile(static_cast<int>(EditAppInfoPageViewModel::Kind::Header), png))
        << "a closed editor takes nothing";
}

// Undoes one field, then the whole edit: declined, failing and at last done. Then it writes the
// result to Steam. The store, the page's row and the app are checked at each stage, because a
// failed undo must leave all three as they were.
TEST_F(EditorTest, UndoAsksPerGameUndoesOneFieldShowsFailuresAndIsWrittenToSteam)
{
    Load({WithLaunch(MakeApp(10, "Alpha")), MakeApp(20, "Beta")});
    Veyra::SteamClient::SteamAppEdit edit;
    edit.Name = "Alpha 2";
    edit.Developer = "Someone";
    LumoraTest::Await(library->SaveGameAppEditAsync(library->Find(10), edit));
    EditAppsPageViewModel page;
    ASSERT_EQ(page.FilteredGames().size(), 1u);
    const QVariantMap row = page.FilteredGamesList().value(0).toMap();
    EXPECT_TRUE(row.value(u"hasBasicChanges"_qs).toBool());
    EXPECT_FALSE(row.value(u"hasLaunchChanges"_qs).toBool());
    // Name and developer differ from the originals and no launch item does, so both changes are
    // basic ones.
    EXPECT_EQ(row.value(u"basicChangeBadge"_qs).toString(), u"2 changes"_qs);

    // One field: the other stays.
    EXPECT_TRUE(LumoraTest::Await(page.UndoFieldAsync(10, u"Developer"_qs)));
    EXPECT_FALSE(edits[10].Developer);
    EXPECT_EQ(edits[10].Name, std::optional<std::string>("Alpha 2"));
    EXPECT_EQ(library->Find(10)->App().Name, "Alpha 2");
    // The field has no difference left, so there is nothing to undo, and the call reports false.
    EXPECT_FALSE(LumoraTest::Await(page.UndoFieldAsync(10, u"Developer"_qs))) << "no longer changed";

    // The whole game: asked first, naming it; declined keeps the edit.
    answers = {false};
    EXPECT_FALSE(LumoraTest::Await(page.ConfirmAndUndoEditAsync(10)));
    ASSERT_EQ(questions.size(), 1u);
    // The question uses the edited name, the one the user sees in the list, not the original
    // "Alpha".
    EXPECT_EQ(questions.back(), u"Undo the local game info edits for “Alpha 2”?"_qs);
    EXPECT_TRUE(library->Find(10)->IsEdited());

    // A failing store says so and keeps the row.
    failSaves = true;
    answers = {true};
    EXPECT_FALSE(LumoraTest::Await(page.ConfirmAndUndoEditAsync(10)));
    EXPECT_EQ(LastToast(), u"Could not undo the local game info edits."_qs);
    EXPECT_EQ(toasts.back().first, ToastKind::Error);
    EXPECT_EQ(page.FilteredGames().size(), 1u);
    // Undoing a single field asks nothing but depends on the same store, so its failure must be
    // reported too.
    EXPECT_FALSE(LumoraTest::Await(page.UndoFieldAsync(10, u"Name"_qs)));
    EXPECT_EQ(toasts.back().first, ToastKind::Error);

    // Undone: nothing is listed, yet Steam's cache still has the edited name, so "Save & Apply"
    // stays available and writes the undo.
    failSaves = false;
    answers = {true};
    EXPECT_TRUE(LumoraTest::Await(page.ConfirmAndUndoEditAsync(10)));
    EXPECT_TRUE(page.FilteredGames().empty());
    EXPECT_TRUE(page.CanApply());
    int writes = 0;
    // With Steam closed the edits are written straight away. Nothing has to be ended or started,
    // so no function for either is set here.
    steamRunning = false;
    GameListEnvironment::Current().SaveEditsToSteam = [&] {
        ++writes;
        return true;
    };
    const auto result = LumoraTest::Await(page.ApplyToSteamAsync());
    EXPECT_EQ(result.Kind, AppEditApplier::Outcome::Applied);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(page.CanApply()) << "written: nothing left to apply";
}

// A save folder's path wraps at its folders: a line may break only after a separator, never
// inside a folder's name ("compatdata/1" over "245620/pfx"), and it reads as the same path.
TEST(EditorPaths, AFolderPathWrapsOnlyAtItsFolders)
{
    // An absolute path, one with two leading slashes and a relative one that ends in a slash: the
    // odd ends must not lead to a break in the wrong place.
    for (const QString path : {QStringLiteral("/home/player/.steam/steam/steamapps/compatdata/1245620/pfx/drive_c"),
                               QStringLiteral("//server/share/games"), QStringLiteral("relative/folder/")}) {
        SCOPED_TRACE(path.toStdString());
        const QString shown = Veyra::Zentrix::Client::Resources::BreakablePath(path);
        // The shown text differs from the path only by zero-width spaces (U+200B), which allow a
        // break, and word joiners (U+2060), which forbid one. Without them it must be the same
        // path.
        EXPECT_EQ(QString(shown).remove(QChar(0x200B)).remove(QChar(0x2060)), path);
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
        int breaks = 0;
        for (qsizetype at = lines.toNextBoundary(); at > 0 && at < shown.size(); at = lines.toNextBoundary()) {
            ++breaks;
            // A break at n comes after character n-1. In "a/", zero-width space, "b" it is at 3:
            // character 2 is the zero-width space and character 1 the slash.
            EXPECT_EQ(shown[at - 1], QChar(0x200B)) << "a line may break at " << at;
            EXPECT_EQ(shown[at - 2], u'/') << "a line may break at " << at;
        }
        // A path with no break at all would pass the loop unchecked and could not wrap, so at
        // least one is required.
        EXPECT_GT(breaks, 0);
    }
}
