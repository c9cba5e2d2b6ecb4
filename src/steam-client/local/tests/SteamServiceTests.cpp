// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the installation service's asynchronous cache reads, artwork and toasts, on a fake
// Steam folder in a temporary directory.
#include "AwaitTask.h"
#include "RecordingLogger.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/http/ImageHttpClientService.h"
#include "common/core/toast/IToast.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/local/SteamServiceImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Veyra::SteamClient;
namespace fs = std::filesystem;
using Veyra::Common::ToastIcon;

namespace {

// Drives the installation service end to end against files written by each test, with toasts,
// image downloads and logs replaced by recorders. The fixture makes a fresh folder tree, hands its
// paths to the service through callbacks in settings_, and puts the fakes into the process-wide
// provider and logger. A test then writes its input files, adjusts settings_ before it constructs
// the service, waits for each task with Await, and compares results with what the recorders hold.
// Both globals must be set before the code under test runs and cleared after it, since they
// outlive a single test.
class RecordingToast final : public Veyra::Common::IToast
{
public:
    // Locked because a toast may come from a worker thread while the test thread reads the list.
    // The duration is dropped, so tests can compare icon and text alone.
    void Show(ToastIcon icon, const QString& text, std::optional<int>) override
    {
        std::lock_guard lock(mutex);
        shown.emplace_back(icon, text);
    }
    // Forwards to the std::optional<int> overload, so both kinds of toast land in one list. It
    // must not lock here itself: that overload takes the mutex, and std::mutex is not recursive.
    void Show(ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override { Show(icon, text, 0); }
    // Returns a copy made under the lock, so a caller can index it freely even if more toasts
    // arrive.
    std::vector<std::pair<ToastIcon, QString>> Shown()
    {
        std::lock_guard lock(mutex);
        return shown;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<ToastIcon, QString>> shown;
};

class FakeImages final : public Veyra::Common::IImageHttpClientService
{
public:
    // Addresses in the order they were asked for. No lock guards the list, so read it only when no
    // image request is running, as after an Await.
    std::vector<QString> requested;
    // Answers without any network. The fixed bytes differ from the "grid" and "cache" contents the
    // artwork test writes, so the result alone tells which source was used.
    QCoro::Task<std::optional<QByteArray>> GetImageMemoryStreamAsync(QString requestUri, bool, bool, bool,
                                                                     Veyra::Common::HttpHandlerCategory,
                                                                     Veyra::Common::CancellationToken) override
    {
        requested.push_back(requestUri);
        co_return QByteArray("downloaded");
    }
};

class SteamService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp needs the six trailing X characters and overwrites them in place, hence a
        // mutable string. Afterwards pattern holds the path of the folder really created.
        std::string pattern = (fs::temp_directory_path() / "steam-service-XXXXXX").string();
        // On failure this returns from SetUp before root_ is set, and GoogleTest skips the test
        // body.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        steam_ = (root_ / "Steam").string();
        fs::create_directories(fs::path(steam_) / "steamapps");
        fs::create_directories(fs::path(steam_) / "appcache");
        fs::create_directories(fs::path(steam_) / "config");
        Veyra::Common::Log::ResetForTesting();
        // The lambda holds its own shared_ptr rather than this, because the static FactorySource
        // can outlive the fixture object.
        Veyra::Common::Log::FactorySource = [factory = logs_] { return factory; };
        Veyra::Common::ServiceCollection services;
        services.AddSingleton<Veyra::Common::IToast>(toast_);
        services.AddSingleton<Veyra::Common::IImageHttpClientService>(images_);
        // FileToAppInfo and GetDownloadingAppList are called without a toast argument, so this
        // provider is how their messages reach toast_.
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
        // Both callbacks capture this, so a service must not outlive the fixture; the tests keep
        // theirs as locals. The steam.sh file is named but never created: the tests work in the
        // folder around it.
        settings_.SteamProgramPath = [this] {
            return std::optional<QString>(QString::fromStdString(steam_ + "/steam.sh"));
        };
        settings_.AppDataDirectory = [this] { return QString::fromStdString((root_ / "data").string()); };
    }
    // Without these resets a later test in the same process would still reach this test's fakes
    // and recorder. remove_all deletes symbolic links without following them.
    void TearDown() override
    {
        Veyra::Common::Ioc::SetProvider(nullptr);
        Veyra::Common::Log::ResetForTesting();
        fs::remove_all(root_);
    }
    // Creates missing parent folders and replaces a file already there, which lets a test swap one
    // cache for another. A failed assertion returns from this helper alone: the test is marked
    // failed but its body goes on.
    static void Write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path.string(), bytes).Ok());
    }
    // The cache's bytes; with depotSizes each app holds 64-bit depot sizes, as Steam's do.
    std::string CacheBytes(int apps, bool depotSizes = false, std::uint32_t magic = AppInfoMagic29)
    {
        LegacyAppInfoWriter writer(magic, 1);
        for (int i = 1; i <= apps; ++i) {
            SteamAppPropertyTable root;
            SteamAppPropertyTable& appinfo = root.GetOrAddTable("appinfo");
            appinfo.GetOrAddTable("common").SetPropertyValue("name", SteamAppPropertyType::String,
                                                             "App " + std::to_string(i));
            appinfo.GetOrAddTable("extended")
                .SetPropertyValue("developer", SteamAppPropertyType::String, std::string("Valve"));
            // 5000000000 is above 4294967296, the count of 32-bit values, so the size needs the
            // 64-bit type. Adding i makes each size distinct: app 3 gets depot "4" with size
            // 5000000003.
            if (depotSizes)
                appinfo.GetOrAddTable("depots")
                    .GetOrAddTable(std::to_string(i + 1))
                    .SetPropertyValue("size", SteamAppPropertyType::Int64, std::int64_t{5000000000} + i);
            writer.Add(static_cast<std::uint32_t>(i), {}, 1, root);
        }
        return writer.Finish();
    }
    void WriteCache(int apps, bool depotSizes = false)
    {
        Write(fs::path(steam_) / "appcache" / "appinfo.vdf", CacheBytes(apps, depotSizes));
    }

    fs::path root_;
    std::string steam_;
    SteamServiceImpl::Settings settings_;
    // Shared with the logger's factory callback, as toast_ and images_ are with the provider, so
    // the test can inspect the same objects the service writes to.
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    std::shared_ptr<RecordingToast> toast_ = std::make_shared<RecordingToast>();
    std::shared_ptr<FakeImages> images_ = std::make_shared<FakeImages>();
};

} // namespace

TEST_F(SteamService, CacheIsDeliveredInBatchesOf128)
{
    WriteCache(301);
    // Hiding the last of 301 apps leaves 300, which split into 128 + 128 + 44. A filter that
    // failed would show as a last id of 301.
    settings_.HiddenApps = [] { return std::map<std::uint32_t, std::string>{{301, "Hidden"}}; };
    SteamServiceImpl service(settings_);
    std::vector<std::size_t> sizes;
    std::vector<std::uint32_t> ids;
    const std::thread::id caller = std::this_thread::get_id();
    // Starts true and is only ever lowered, so one callback on the calling thread is enough to
    // fail. It would also stay true with no callbacks at all, which the check on sizes rules out.
    bool offThread = true;
    LumoraTest::Await(service.ReadAppInfosInBatchesAsync([&](std::vector<SteamApp>& batch) {
        offThread = offThread && std::this_thread::get_id() != caller;
        sizes.push_back(batch.size());
        for (const SteamApp& app : batch)
            ids.push_back(app.AppId);
    }));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{128, 128, 44}));
    EXPECT_TRUE(offThread);
    ASSERT_EQ(ids.size(), 300u);
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 300u); // the hidden app is left out

    // The raw read keeps the hidden app.
    const std::vector<SteamApp> raw = LumoraTest::Await(service.GetAppInfos(true)).Apps;
    ASSERT_EQ(raw.size(), 301u);
    EXPECT_TRUE(raw.back().RawTable);
}

TEST_F(SteamService, GetAppInfosTellsWhatItCouldNotRead)
{
    // One service serves all the steps below, so each GetAppInfos call has to reflect the file as
    // it is at that moment, not an earlier read.
    SteamServiceImpl service(settings_);
    const std::string cache = (fs::path(steam_) / "appcache" / "appinfo.vdf").string();
    // 64-bit depot sizes in every app: the list is whole.
    WriteCache(300, true);
    for (const bool raw : {false, true}) {
        const auto whole = LumoraTest::Await(service.GetAppInfos(raw));
        EXPECT_EQ(whole.Apps.size(), 300u);
        EXPECT_TRUE(whole.Read.Complete);
        EXPECT_EQ(whole.Read.AppsRead, 300u);
        EXPECT_EQ(whole.Read.FailedRecords, 0u);
    }
    // Cut to two thirds: the apps before the cut, and which file failed. (With keys inline: a
    // file whose key table trails the records loses it to the cut, and so every app.)
    const std::string bytes = CacheBytes(300, true, AppInfoMagic28);
    Write(cache, bytes.substr(0, bytes.size() * 2 / 3));
    const auto cut = LumoraTest::Await(service.GetAppInfos(false));
    EXPECT_FALSE(cut.Read.Complete);
    EXPECT_EQ(cut.Read.File, cache);
    EXPECT_FALSE(cut.Read.Error.empty());
    // Records are nearly equal in size, so two thirds of 300 gives about 200 apps. The wide bounds
    // avoid tying the test to exact record lengths.
    EXPECT_GT(cut.Apps.size(), 150u);
    EXPECT_LT(cut.Apps.size(), 300u);
    EXPECT_EQ(cut.Read.AppsRead, cut.Apps.size());
    EXPECT_EQ(cut.Apps.front().AppId, 1u);

    // One record with a type the reader refuses: that app alone is left out, and counted.
    LegacyAppInfoWriter writer(AppInfoMagic28, 1);
    for (std::uint32_t id = 1; id <= 3; ++id) {
        SteamAppPropertyTable root;
        root.GetOrAddTable("appinfo").GetOrAddTable("common").SetPropertyValue("name", SteamAppPropertyType::String,
                                                                               std::string("N"));
        writer.Add(id, {}, 1, root);
    }
    std::string damaged = writer.Finish();
    // The search looks for app id 2 as a little-endian 32-bit value and starts past the 8-byte
    // file header. The explicit length 4 is needed because the string has zero bytes in it.
    const std::size_t second = damaged.find(std::string("\x02\0\0\0", 4), 8);
    ASSERT_NE(second, std::string::npos);
    // The offset counts from the start of the id, 68 bytes in all. The value 4 written here is the
    // one the error text below must report.
    damaged[second + 8 + 60] = '\x04'; // the second record's first type byte
    Write(cache, damaged);
    const auto one = LumoraTest::Await(service.GetAppInfos(false));
    ASSERT_EQ(one.Apps.size(), 2u);
    EXPECT_EQ(one.Apps[0].AppId, 1u);
    // App 3 shows that the reader carries on after the refused record instead of stopping there.
    EXPECT_EQ(one.Apps[1].AppId, 3u);
    EXPECT_FALSE(one.Read.Complete);
    EXPECT_EQ(one.Read.FailedRecords, 1u);
    EXPECT_EQ(one.Read.File, cache);
    EXPECT_NE(one.Read.Error.find("Unsupported Steam appinfo property type: 4."), std::string::npos);
}

TEST_F(SteamService, BatchReadFailuresAndCancellationReachTheCaller)
{
    WriteCache(300);
    SteamServiceImpl service(settings_);
    // An empty callback is refused even though a readable cache is in place.
    EXPECT_THROW(LumoraTest::Await(service.ReadAppInfosInBatchesAsync({})), Veyra::Common::ArgumentNullException);

    Veyra::Common::CancellationTokenSource cancel;
    int batches = 0;
    EXPECT_THROW(LumoraTest::Await(service.ReadAppInfosInBatchesAsync(
                     [&](std::vector<SteamApp>&) {
                         ++batches;
                         // Cancelling from inside the first callback leaves two of the three
                         // batches (128, 128, 44) undelivered, so a count of 1 shows that the
                         // token is honoured between batches.
                         cancel.Cancel();
                     },
                     cancel.Token())),
                 Veyra::Common::OperationCanceledException);
    EXPECT_EQ(batches, 1);

    // A damaged cache: the batch read fails; GetAppInfos logs and gives what it read (nothing).
    Write(fs::path(steam_) / "appcache" / "appinfo.vdf", std::string("\x30\x44\x56\x07\0\0\0\0", 8));
    EXPECT_THROW(LumoraTest::Await(service.ReadAppInfosInBatchesAsync([](std::vector<SteamApp>&) {})),
                 Veyra::Common::InvalidDataException);
    const auto damaged = LumoraTest::Await(service.GetAppInfos(false));
    EXPECT_TRUE(damaged.Apps.empty());
    EXPECT_FALSE(damaged.Read.Complete);
    // The file's first four bytes, 30 44 56 07, read as a little-endian number give 0x07564430.
    const std::string message = "\"appinfo.vdf\" magic code is not supported: 0x07564430";
    const auto shown = toast_->Shown();
    // Must stop the test here, as back() on an empty vector is undefined. The last toast is
    // compared because the earlier failed batch read is free to have shown one too.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::make_pair(ToastIcon::Error, QString::fromStdString(message)));
    bool logged = false;
    for (const auto& entry : logs_->Entries())
        logged = logged || entry.rendered == QString::fromStdString("GetAppInfos msg: " + message);
    EXPECT_TRUE(logged);
}

TEST_F(SteamService, NoLibraryAndBadManifestAreToasted)
{
    const fs::path manifest = fs::path(steam_) / "steamapps" / "appmanifest_5.acf";
    // The root key holds a string where a table is expected, so the text parses but has the wrong
    // shape.
    Write(manifest, "\"AppState\"\t\"not a table\"\n");
    EXPECT_FALSE(FileToAppInfo(manifest.string()));
    EXPECT_TRUE(GetDownloadingAppList((root_ / "missing").string()).empty());
    const auto shown = toast_->Shown();
    // The order follows the two calls above: the manifest's toast first, then the one for the
    // missing library folder.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(ToastIcon::None,
                                       QString::fromStdString(manifest.string() +
                                                              "\r\ncontains unexpected content.\r\nThis game will be "
                                                              "ignored.")));
    EXPECT_EQ(shown[1], std::make_pair(ToastIcon::None, QStringLiteral("No game library found.")));
}

TEST_F(SteamService, ArtworkPrefersTheUsersGridThenTheLibraryCacheThenTheWeb)
{
    Write(fs::path(steam_) / "config" / "loginusers.vdf", R"("users"
{
	"76561197960287930"
	{
		"AccountName"		"alice"
		"MostRecent"		"1"
	}
})");
    settings_.SteamLanguage = [] { return std::string("schinese"); };
    settings_.CdnHost = [] { return std::string("cdn.test"); };
    SteamServiceImpl service(settings_);
    SteamApp app;
    app.AppId = 10;
    // Folders under userdata go by the 32-bit account number, which is the 64-bit id in
    // loginusers.vdf less 76561197960265728: 76561197960287930 gives 22202.
    const fs::path grid = fs::path(steam_) / "userdata" / "22202" / "config" / "grid" / "10_logo.png";
    const fs::path cache = fs::path(steam_) / "appcache" / "librarycache" / "10_logo_schinese.png";
    Write(grid, "grid");
    Write(cache, "cache");
    EXPECT_EQ(LumoraTest::Await(service.GetAppImageAsync(app, LibCacheType::Logo)), QByteArray("grid"));
    fs::remove(grid);
    EXPECT_EQ(LumoraTest::Await(service.GetAppImageAsync(app, LibCacheType::Logo)), QByteArray("cache"));
    fs::remove(cache);
    // Checked before the third request: both answers so far came from disk and asked nothing of
    // the web. Each removal above takes away the preferred source, so the same call falls to the
    // next.
    EXPECT_TRUE(images_->requested.empty());
    EXPECT_EQ(LumoraTest::Await(service.GetAppImageAsync(app, LibCacheType::Logo)), QByteArray("downloaded"));
    ASSERT_EQ(images_->requested.size(), 1u);
    // The language is part of the library cache's file name but not of this address.
    EXPECT_EQ(images_->requested[0], QStringLiteral("https://cdn.test/steam/apps/10/logo.png"));
    // No icon hash: no address, nothing to download.
    EXPECT_FALSE(LumoraTest::Await(service.GetAppImageAsync(app, LibCacheType::Icon)));
}

TEST_F(SteamService, EditsAreMergedIntoTheStoreOnAWorkerThread)
{
    SteamServiceImpl service(settings_);
    SteamAppEdits first;
    first[10].Name = "Ten";
    first[20].Name = "Twenty";
    LumoraTest::Await(service.SaveLocalAppInfoEditsAsync(first));
    SteamAppEdits second;
    // This save names app 20 alone, so app 10 surviving below proves a merge rather than a
    // replacement of the whole store.
    second[20] = SteamAppEdit{}; // a reset is stored as an empty edit
    LumoraTest::Await(service.SaveLocalAppInfoEditsAsync(second));
    LumoraTest::Await(service.SaveLocalAppInfoEditsAsync({})); // nothing to write
    const SteamAppEdits stored = service.GetAppInfoEdits();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(10).Name, "Ten");
    EXPECT_TRUE(stored.at(20).IsEmpty());
    EXPECT_TRUE(service.EditsSetAsidePath().empty());
}

// A damaged store is kept aside whole, and editing goes on in a new one, whether the damage is
// met by a read or by a save. A second damaged store never replaces the first kept copy: each
// takes the next free name, and the service names the copy it made.
TEST_F(SteamService, ADamagedEditsStoreIsKeptAsideAndEditingGoesOn)
{
    const fs::path store = root_ / "data" / "steam-app-edits.json";
    const std::vector<std::string> asides = {store.string() + ".load.bak", store.string() + ".load.2.bak"};
    SteamAppEdits ten;
    ten[10].Name = "Ten";
    // The order of the passes matters: the first takes the ".load.bak" name, so the second must
    // move on to ".load.2.bak". A new service each time keeps the first pass's state out of the
    // second.
    for (const bool readFirst : {true, false}) {
        SteamServiceImpl service(settings_);
        // The two damaged texts differ in their last word, so the final check can tell whether the
        // first copy was overwritten.
        const std::string damaged = std::string("{\"10\": {\"Name\": broken ") + (readFirst ? "one" : "two");
        Write(store, damaged);
        if (readFirst)
            EXPECT_TRUE(service.GetAppInfoEdits().empty());
        LumoraTest::Await(service.SaveLocalAppInfoEditsAsync(ten));
        const std::string& aside = asides[readFirst ? 0 : 1];
        EXPECT_EQ(service.EditsSetAsidePath(), aside);
        auto kept = Veyra::Common::ReadRegularFile(aside);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept.Value(), damaged);
        const SteamAppEdits stored = service.GetAppInfoEdits();
        // The store holds the new edit alone; nothing is salvaged from the damaged text. The
        // streamed flag names the failing pass.
        ASSERT_EQ(stored.size(), 1u) << readFirst;
        EXPECT_EQ(stored.at(10).Name, "Ten");
    }
    auto first = Veyra::Common::ReadRegularFile(asides[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Value(), "{\"10\": {\"Name\": broken one");
}

// A save cut off by a kill leaves its hidden temporary file beside the store (or where a linked
// store ends); the start removes those, and nothing else.
TEST_F(SteamService, AStartRemovesTheTemporariesOfACutEditsSave)
{
    const fs::path data = root_ / "data";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(data);
    Write(elsewhere / "steam-app-edits.json", "{}");
    // The store is a link, so leftovers have to be looked for in two folders: the link's own and
    // its target's.
    fs::create_symlink(elsewhere / "steam-app-edits.json", data / "steam-app-edits.json");
    const std::vector<fs::path> ours = {data / ".steam-app-edits.json.tmp-a1B2c3",
                                        elsewhere / ".steam-app-edits.json.tmp-Zz9Yy8"};
    // Near misses that must survive: a suffix of seven characters instead of six, a temporary of
    // another file, and a damaged store's kept copy.
    const std::vector<fs::path> others = {data / ".steam-app-edits.json.tmp-longer1", data / ".other.json.tmp-a1B2c3",
                                          data / "steam-app-edits.json.load.bak"};
    for (const fs::path& path : ours)
        Write(path, std::string(1000, 'x'));
    for (const fs::path& path : others)
        Write(path, "keep");
    SteamServiceImpl service(settings_);
    service.RemoveEditsStoreLeftovers();
    for (const fs::path& path : ours)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : others)
        EXPECT_TRUE(fs::exists(path)) << path;
    // The link must still be a link, not replaced by a plain file or removed with the leftovers.
    EXPECT_TRUE(fs::is_symlink(data / "steam-app-edits.json"));
}

TEST(SteamAppEditBackup, StreamsCarryTheJsonForm)
{
    SteamAppEdits edits;
    edits[570].Name = "Mine";
    edits[10] = SteamAppEdit{};
    std::stringstream stream;
    SteamAppEditBackup::Write(stream, edits);
    // An empty edit is written as {} rather than dropped, so a reset survives the round trip.
    // Fields that are not set, here all but Name, are left out.
    EXPECT_EQ(stream.str(), R"({"10":{},"570":{"Name":"Mine"}})");
    // Writing does not move a stringstream's read position, so the same stream can be read from
    // its start without a seek.
    const SteamAppEdits back = SteamAppEditBackup::ReadEdits(stream);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(570).Name, "Mine");
    EXPECT_TRUE(back.at(10).IsEmpty());
    // Only a first "{" selects JSON: leading white space is the legacy form, which this is not.
    std::istringstream spaced(" {}");
    EXPECT_ANY_THROW(SteamAppEditBackup::ReadSeekable(spaced));
    // A null is refused both as the whole document and as one app's edit; it does not count as an
    // empty edit.
    std::istringstream null("null");
    EXPECT_ANY_THROW(SteamAppEditBackup::ReadEdits(null));
    std::istringstream jsonNull("{\"1\":null}");
    EXPECT_ANY_THROW(SteamAppEditBackup::ReadEdits(jsonNull));
}
