// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of Steam's local files and processes on a fake Steam folder made under a temporary HOME.
#include "NestingCases.h"
#include "RecordingLogger.h"

#include "common/base/keyvalues/KeyValues.h"
#include "common/base/serialization/MessagePackWriter.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "common/core/common/Registry.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/local/SteamDownloadWatch.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/local/SteamServiceImpl.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Veyra::SteamClient;
namespace fs = std::filesystem;

namespace {

// Gives each test its own home folder with an empty Steam folder in it, and points the
// process-wide settings (runtime folder, registry store, registry.vdf, log factory) there. SetUp
// does not change HOME itself; a test that needs the lookup under HOME sets it, and TearDown puts
// it back. PATH is not covered, so a test that changes it must restore it.
class FakeSteam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in the buffer it is given, so the pattern has to be a
        // writable string that is read again only after the call.
        std::string pattern = (fs::temp_directory_path() / "fake-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        steam_ = (home_ / ".local" / "share" / "Steam").string();
        fs::create_directories(fs::path(steam_) / "config");
        fs::create_directories(fs::path(steam_) / "steamapps");
        fs::create_directories(fs::path(steam_) / "appcache");
        // Locks of files in folders not ours go to the private runtime folder: a fresh one here.
        fs::create_directories(home_ / "run");
        // Replaces the mode instead of adding to it, so the folder is open to its owner alone
        // whatever the umask was.
        fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        // A variable that is not set gives a null array, and one set to nothing gives an empty
        // array that is not null. TearDown relies on this difference to choose between unsetting
        // and restoring.
        previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        previousHome_ = qgetenv("HOME");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((home_ / "run").string()));
        Veyra::Common::Registry::SetStoreDirectory(QString::fromStdString((home_ / "store").string()));
        // Only the path is set here; neither the file nor its folder exists yet. Tests that need
        // Steam's registry write it themselves, and others rely on it being absent.
        Veyra::Common::Registry::SetSteamRegistryFile(
            QString::fromStdString((home_ / ".steam" / "registry.vdf").string()));
        Veyra::Common::Log::ResetForTesting();
        // The function holds its own reference to the recording factory, so the factory stays
        // alive for as long as the log can ask for it.
        Veyra::Common::Log::FactorySource = [factory = logs_] { return factory; };
    }
    void TearDown() override
    {
        Veyra::Common::Registry::SetSteamRegistryFile(QString());
        Veyra::Common::Registry::SetStoreDirectory(QString());
        for (const auto& [name, value] :
             {std::pair{"XDG_RUNTIME_DIR", previousRuntime_}, std::pair{"HOME", previousHome_}})
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        Veyra::Common::Log::ResetForTesting();
        // Comes last, when the registry and the environment no longer point into the folder. Links
        // inside it are removed as links, without following them.
        fs::remove_all(home_);
    }
    // Makes the missing parent folders, then writes a temporary file and renames it over the
    // target. A failed assertion ends this helper only, not the test that called it.
    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path.string(), text).Ok());
    }
    static std::string Read(const fs::path& path)
    {
        auto text = Veyra::Common::ReadRegularFile(path.string());
        // The marker makes a comparison with expected content fail with a readable text, and lets
        // a test tell a file that cannot be read from an empty one.
        return text ? text.Value() : std::string("<missing>");
    }
    static Veyra::Common::KeyValues::KeyValue Parse(const fs::path& path)
    {
        auto parsed = Veyra::Common::KeyValues::Parse(Read(path));
        // A function with a return value cannot use the ASSERT form, so a failure is recorded here
        // and an empty document is returned.
        EXPECT_TRUE(parsed);
        return parsed ? *parsed.document : Veyra::Common::KeyValues::KeyValue();
    }
    // The folder name follows the id and the size is fixed: id 30 gives "installdir" "Dir30" and
    // "SizeOnDisk" 123, which the library test expects back.
    static std::string Manifest(std::uint32_t id, int stateFlags, const char* name = "Game")
    {
        return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n\t\"name\"\t\t\"" + name +
               "\"\n\t\"installdir\"\t\t\"Dir" + std::to_string(id) + "\"\n\t\"StateFlags\"\t\t\"" +
               std::to_string(stateFlags) + "\"\n\t\"SizeOnDisk\"\t\t\"123\"\n}\n";
    }

    fs::path home_;
    std::string steam_;
    QByteArray previousRuntime_;
    QByteArray previousHome_;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
};

// Three kinds of account. The first has the most-recent mark under two spellings with different
// values, the second has only its name so that the defaults show, and the third has a key that is
// no number and must be skipped. The ids are chosen for their account ids: 76561197960287930 -
// 76561197960265728 = 22202, and 76561202255233023 minus the same base is 4294967295, the largest
// unsigned 32-bit value.
const char* kLoginUsers = R"("users"
{
	"76561197960287930"
	{
		"AccountName"		"alice"
		"PersonaName"		"Alice"
		"RememberPassword"		"1"
		"AllowAutoLogin"		"1"
		"mostrecent"		"0"
		"MostRecent"		"1"
		"Timestamp"		"1700000000"
	}
	"76561202255233023"
	{
		"AccountName"		"bob"
	}
	"not-a-number"
	{
		"AccountName"		"broken"
	}
}
)";

} // namespace

TEST_F(FakeSteam, RememberedAccountsAndTheAutoLoginSwitch)
{
    Write(fs::path(steam_) / "config" / "loginusers.vdf", kLoginUsers);
    // The chooser flag starts at "1" so that the update further down can be seen to turn it to
    // "0"; with the chooser on, the expected end state would not be reached by accident.
    Write(fs::path(steam_) / "config" / "config.vdf",
          "\"InstallConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t\t\"Auth\"\n\t\t{"
          "\n\t\t\t\"AlwaysShowUserChooser\"\t\t\"1\"\n"
          "\t\t}\n\t}\n}\n");
    std::vector<SteamUser> users;
    ASSERT_TRUE(TryGetRememberUserList(steam_, users));
    // The entry under "not-a-number" is left out without making the whole read fail, because two
    // usable accounts remain.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].AccountName, "alice");
    EXPECT_TRUE(users[0].AutoLogin); // from AllowAutoLogin
    EXPECT_FALSE(users[0].MostRecent); // the lower-case key wins
    EXPECT_EQ(users[0].Timestamp, 1700000000);
    EXPECT_TRUE(users[0].RememberPassword);
    EXPECT_EQ(users[0].AccountId(), 22202u);
    EXPECT_EQ(users[1].AccountName, "bob");
    EXPECT_FALSE(users[1].AutoLogin || users[1].AllowAutoLogin || users[1].MostRecent || users[1].RememberPassword ||
                 users[1].WantsOfflineMode);
    // The one flag whose default is true: an account without the key is read as skipping the
    // warning, and the update below then writes it out as "1".
    EXPECT_TRUE(users[1].SkipOfflineModeWarning);
    EXPECT_EQ(users[1].State, PersonaState::Default);
    EXPECT_EQ(users[1].AccountId(), 4294967295u); // account ids above 2^31 stay unsigned
    EXPECT_EQ(users[1].UserdataPath(), "userdata/4294967295");

    // Switch the automatic sign-in to bob; alice is left out of the list given.
    users[1].AutoLogin = users[1].MostRecent = true;
    // Only bob is handed over, yet alice's entry stays in the file with her name and merely loses
    // the most-recent mark. Accounts missing from the list are thus updated, not deleted.
    ASSERT_TRUE(UpdateLocalUserData(steam_, {users[1]}));
    const auto document = Parse(fs::path(steam_) / "config" / "loginusers.vdf");
    const auto& root = document.Children().front();
    const auto* alice = root.Find("76561197960287930");
    const auto* bob = root.Find("76561202255233023");
    EXPECT_EQ(alice->FindText("MostRecent"), "0");
    EXPECT_EQ(alice->FindText("AccountName"), "alice");
    EXPECT_EQ(bob->FindText("AutoLogin"), "1");
    EXPECT_EQ(bob->FindText("AllowAutoLogin"), "1");
    EXPECT_EQ(bob->FindText("MostRecent"), "1");
    EXPECT_EQ(bob->FindText("SkipOfflineModeWarning"), "1");
    const auto config = Parse(fs::path(steam_) / "config" / "config.vdf");
    EXPECT_EQ(config.Children().front().Find("WebStorage")->Find("Auth")->FindText("AlwaysShowUserChooser"), "0");

    // Steam's registry is only written where Steam made its key.
    EXPECT_FALSE(SetSteamCurrentUser(QStringLiteral("bob")));
    // The same call failed just above while this file was absent. With the "Steam" key in place it
    // succeeds, and it also adds the values the key did not have.
    Write(home_ / ".steam" / "registry.vdf",
          "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n\t\t\t\t\"Steam\"\n"
          "\t\t\t\t{\n\t\t\t\t\t\"AutoLoginUser\"\t\t\"alice\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
    ASSERT_TRUE(SetSteamCurrentUser(QStringLiteral("bob")));
    for (const char* name : {"AutoLoginUser", "AutoLoginUser_steamchina"}) {
        const auto value = Veyra::Common::Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:") +
                                                                    QString::fromLatin1(name));
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->ToText(), QStringLiteral("bob"));
    }
    // The switch also sets this value, although the file written above had only "AutoLoginUser".
    EXPECT_EQ(Veyra::Common::Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:RememberPassword"))
                  ->ToText(),
              QStringLiteral("1"));
    // Without a registry value, the usual place under HOME.
    qputenv("HOME", QByteArray::fromStdString(home_.string()));
    // With no configured program and no "SteamPath" in the registry written above, the search ends
    // at ".local/share/Steam" under the HOME just set.
    EXPECT_EQ(FindSteamDirectory(std::nullopt), steam_);
    // A configured program decides the folder by its path alone: "/opt/steam/steam.sh" gives
    // "/opt/steam", without a need for the file to exist.
    EXPECT_EQ(FindSteamDirectory(std::string("/opt/steam/steam.sh")), "/opt/steam");

    // An unreadable account list is not trusted; a list of only broken accounts neither.
    Write(fs::path(steam_) / "config" / "loginusers.vdf", "\"users\"\n{\n\t\"x\"\n\t{\n\t}\n}\n");
    EXPECT_FALSE(TryGetRememberUserList(steam_, users));
    fs::remove(fs::path(steam_) / "config" / "loginusers.vdf");
    // An absent file counts as a successful read of no accounts, unlike a file that is there but
    // gives no usable account. Callers can therefore tell "nobody is remembered" from "the list
    // must not be relied on".
    EXPECT_TRUE(TryGetRememberUserList(steam_, users));
    EXPECT_TRUE(users.empty());
}

TEST_F(FakeSteam, ConfiguredProgramAgainstTheRegistryProgram)
{
    const std::string script = (fs::path(steam_) / "steam.sh").string();
    // The program has to exist, since the link and the ".." path can only be recognised as the
    // same file by resolving them on disk.
    Write(script, "#!/bin/sh\n");
    fs::create_directories(home_ / ".steam");
    fs::create_directory_symlink(steam_, home_ / ".steam" / "steam");
    const std::string viaLink = (home_ / ".steam" / "steam" / "steam.sh").string();
    // Differs from the real folder only in letter case. On a case-sensitive file system nothing
    // lies there, so it must not count as the same program.
    const std::string upper = (home_ / ".local" / "share" / "STEAM" / "steam.sh").string();
    const std::string dotted = (fs::path(steam_) / "ubuntu12_32" / ".." / "." / "steam.sh").string();
    const std::optional<std::string> none;

    // A missing or blank path on either side never matches. Two present paths match when they lead
    // to the same file: "ubuntu12_32/.././steam.sh" and the path through the link both end at
    // steam.sh in Steam's folder.
    const struct {
        std::optional<std::string> configured, registry;
        bool same;
    } cases[] = {
        {script, none, false},
        {script, std::string(" \t"), false},
        {none, script, false},
        {script, script, true},
        {viaLink, script, true}, // the usual link to Steam's folder
        {dotted, script, true},
        {upper, script, false}, // another file on a case-sensitive file system
        {std::string("/opt/steam/steam.sh"), script, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSystemSteamProgramPath(c.configured, c.registry), c.same)
            << c.configured.value_or("<none>") << " / " << c.registry.value_or("<none>");
    }

    const std::optional<std::string> registryDir = steam_;
    // The registry's folder is used when nothing is configured, when the text is blank and when
    // the configured program is the registry's own. Only another program brings its own folder, as
    // "/opt/steam" two lines further down.
    EXPECT_EQ(GetEffectiveSteamDirPath(none, registryDir, script), registryDir);
    EXPECT_EQ(GetEffectiveSteamDirPath(std::string("  "), registryDir, script), registryDir);
    EXPECT_EQ(GetEffectiveSteamDirPath(viaLink, registryDir, script), registryDir);
    EXPECT_EQ(GetEffectiveSteamDirPath(std::string("/opt/steam/steam.sh"), registryDir, script), "/opt/steam");
    // A bare file name has no folder part to take, so there is no result, and the registry's
    // folder does not step in.
    EXPECT_EQ(GetEffectiveSteamDirPath(std::string("steam.sh"), registryDir, script), std::nullopt);
}

TEST_F(FakeSteam, CustomGridImagesAreStoredReplacedAndRemoved)
{
    SteamUser alice;
    // Account id 22202, which names the folder under "userdata" that the grid images go to.
    alice.SteamId64 = 76561197960287930; // account 22202
    const fs::path grid = fs::path(steam_) / "userdata" / "22202" / "config" / "grid";
    const auto read = [](const fs::path& path) {
        auto text = Veyra::Common::ReadRegularFile(path.string());
        return text ? text.Value() : std::string("<missing>");
    };

    // Nothing to remove: false, and the folder is made all the same.
    EXPECT_FALSE(SaveAppImageToSteamFile(steam_, std::monostate{}, alice, 10, SteamGridItemType::Grid));
    EXPECT_TRUE(fs::is_directory(grid));

    // The file name is the app id with a suffix for the kind. Icon and Header share "10.png", so
    // saving one replaces the other; the loop passes because each round checks its file right
    // after writing it.
    const struct {
        SteamGridItemType kind;
        const char* file;
    } kinds[] = {{SteamGridItemType::Grid, "10p.png"},
                 {SteamGridItemType::Hero, "10_hero.png"},
                 {SteamGridItemType::Logo, "10_logo.png"},
                 {SteamGridItemType::Icon, "10.png"},
                 {SteamGridItemType::Header, "10.png"}};
    for (const auto& k : kinds) {
        const std::string bytes = std::string("png\0") + k.file;
        ASSERT_TRUE(SaveAppImageToSteamFile(steam_, bytes, alice, 10, k.kind)) << k.file;
        EXPECT_EQ(read(grid / k.file), bytes);
    }

    // A file source is copied over the old image; a source naming no file (or a folder) writes
    // nothing and is no failure.
    Write(home_ / "cover.png", "cover bytes");
    // The source is a variant with three meanings: raw bytes are written, a file name is copied
    // from, and an empty source removes the image.
    ASSERT_TRUE(SaveAppImageToSteamFile(steam_, AppImageFile{(home_ / "cover.png").string()}, alice, 10,
                                        SteamGridItemType::Grid));
    EXPECT_EQ(read(grid / "10p.png"), "cover bytes");
    EXPECT_TRUE(SaveAppImageToSteamFile(steam_, AppImageFile{(home_ / "none.png").string()}, alice, 20,
                                        SteamGridItemType::Grid));
    EXPECT_TRUE(SaveAppImageToSteamFile(steam_, AppImageFile{home_.string()}, alice, 20, SteamGridItemType::Grid));
    // App 20 has had no image so far, so a file here could only come from one of the two calls
    // with an unusable source, both of which returned true.
    EXPECT_FALSE(fs::exists(grid / "20p.png"));

    // A write that cannot happen is reported and keeps the old image.
    fs::permissions(grid, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Without write permission on the folder no new file can be made or renamed in it, while the
    // old image stays readable. The result is kept in a variable so that the permissions can be
    // restored before a check fails.
    const bool written = SaveAppImageToSteamFile(steam_, std::string("new"), alice, 10, SteamGridItemType::Grid);
    fs::permissions(grid, fs::perms::owner_all, fs::perm_options::replace);
    // Root is not held back by permission bits, so the write succeeds for it and there would be
    // nothing to check.
    if (::geteuid() != 0) {
        EXPECT_FALSE(written);
        EXPECT_EQ(read(grid / "10p.png"), "cover bytes");
    }

    // Removal returns true here because there was an image to remove; the same call at the start
    // of the test returned false.
    EXPECT_TRUE(SaveAppImageToSteamFile(steam_, std::monostate{}, alice, 10, SteamGridItemType::Grid));
    EXPECT_FALSE(fs::exists(grid / "10p.png"));
    EXPECT_FALSE(SaveAppImageToSteamFile("", std::string("x"), alice, 10, SteamGridItemType::Grid));
}

TEST_F(FakeSteam, ForgettingAnAccountStaysInsideUserdata)
{
    Write(fs::path(steam_) / "config" / "loginusers.vdf", kLoginUsers);
    Write(fs::path(steam_) / "userdata" / "22202" / "config" / "localconfig.vdf",
          "\"UserLocalConfigStore\"\n{\n\t\"friends\"\t\t\"{\\\"ePersonaState\\\":1,\\\"x\\\":2}\"\n}\n");
    // The persona state is the number after the key, and nothing else changes.
    ASSERT_TRUE(SetPersonaState(steam_, "22202", PersonaState::Invisible));
    EXPECT_EQ(Read(fs::path(steam_) / "userdata" / "22202" / "config" / "localconfig.vdf"),
              "\"UserLocalConfigStore\"\n{\n\t\"friends\"\t\t\"{\\\"ePersonaState\\\":7,\\\"x\\\":2}\"\n}\n");
    // The account id becomes part of a path, so text with a path step in it is refused and no
    // folder outside "userdata" is reached.
    EXPECT_FALSE(SetPersonaState(steam_, "../22202", PersonaState::Online));

    SteamUser zero;
    // This id gives account id 0, as 76561197960265728 is the base that is subtracted. The
    // deletion is refused and the "userdata" folder as a whole stays.
    zero.SteamId64 = 76561197960265728;
    EXPECT_FALSE(DeleteLocalUserData(steam_, zero, true));
    EXPECT_TRUE(fs::exists(fs::path(steam_) / "userdata"));

    // A userdata entry that is a link to elsewhere is not followed.
    const fs::path outside = home_ / "precious";
    fs::create_directories(outside / "keep");
    fs::create_symlink(outside, fs::path(steam_) / "userdata" / "4294967295");
    SteamUser bob;
    bob.SteamId64 = 76561202255233023;
    // The call succeeds and bob leaves the account list, but the content behind the link is
    // untouched. His account id, 4294967295, is the name of the link made above.
    EXPECT_TRUE(DeleteLocalUserData(steam_, bob, true));
    EXPECT_TRUE(fs::exists(outside / "keep"));

    SteamUser alice;
    alice.SteamId64 = 76561197960287930;
    EXPECT_TRUE(DeleteLocalUserData(steam_, alice, true));
    EXPECT_FALSE(fs::exists(fs::path(steam_) / "userdata" / "22202"));
    // Only the unreadable "not-a-number" entry is left: the list cannot be trusted.
    std::vector<SteamUser> users;
    // Both numbered accounts were taken out of loginusers.vdf by the two deletions, which shows
    // that forgetting an account edits the list as well as the folder.
    EXPECT_FALSE(TryGetRememberUserList(steam_, users));
    EXPECT_TRUE(users.empty());
}

TEST_F(FakeSteam, LibrariesManifestsAndInstalledApps)
{
    const fs::path mounted = home_ / "games";
    const fs::path unmounted = home_ / "usb";
    const fs::path later = home_ / "later";
    // These folders must exist for their entries to count: entry "3" names a folder that was not
    // made and is dropped for that reason, while "2" exists and is dropped because its "mounted"
    // is "0".
    fs::create_directories(mounted / "steamapps");
    fs::create_directories(unmounted / "steamapps");
    fs::create_directories(later / "steamapps");
    // "0" is the Steam folder itself (listed once); "5" comes after a gap in the numbers.
    Write(fs::path(steam_) / "steamapps" / "libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam_ +
              "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + mounted.string() +
              "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" + unmounted.string() +
              "\"\n\t\t\"mounted\"\t\t\"0\"\n\t}\n\t\"3\"\n\t{\n\t\t\"path\"\t\t\"" + (home_ / "none").string() +
              "\"\n\t}\n\t\"5\"\n\t{\n\t\t\"path\"\t\t\"" + later.string() + "\"\n\t}\n}\n");
    // The Steam folder comes first and the others follow in the order of their numbers. The gap at
    // "4" does not end the list, so "5" is still found.
    EXPECT_EQ(GetLibraryPaths(steam_),
              (std::vector<std::string>{steam_ + "/steamapps", (mounted / "steamapps").string(),
                                        (later / "steamapps").string()}));

    // The flags decide who counts as installed further down. 4 and 6 (4 + 2) contain the bit 4;
    // 1026 (1024 + 2) does not, so app 20 is listed as an app but is not in the installed set.
    Write(fs::path(steam_) / "steamapps" / "appmanifest_10.acf", Manifest(10, 4));
    Write(fs::path(steam_) / "steamapps" / "appmanifest_20.acf", Manifest(20, 1026));
    Write(mounted / "steamapps" / "appmanifest_30.acf", Manifest(30, 6, "Third"));
    Write(mounted / "steamapps" / "appmanifest_40.acf",
          "\"AppState\"\n{\n\t\"AppId\"\t\t\"40\"\n\t\"installdir\"\t\t\"d\"\n}\n");
    // An empty manifest and one of only zero bytes must be passed over without ending the scan or
    // adding an app.
    Write(mounted / "steamapps" / "appmanifest_50.acf", "");
    Write(mounted / "steamapps" / "appmanifest_60.acf", std::string(3, '\0'));
    // A sound manifest, left out only because its library is not mounted.
    Write(unmounted / "steamapps" / "appmanifest_70.acf", Manifest(70, 4));

    const std::vector<SteamApp> apps = GetDownloadingAppList(steam_);
    // Apps 10, 20 and 30. App 40 has no name, 50 and 60 have no content, and 70 lies in the
    // library that is not read.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[2].Name, "Third");
    // The manifest holds just "Dir30"; the full path is built from the library the manifest was
    // found in, plus "common".
    EXPECT_EQ(apps[2].InstalledDir, (mounted / "steamapps" / "common" / "Dir30").string());
    EXPECT_EQ(apps[2].SizeOnDisk, 123);
    EXPECT_EQ(GetInstalledAppIds(steam_), (SteamAppIdSet{10, 30}));
    EXPECT_FALSE(FileToAppInfo((mounted / "steamapps" / "appmanifest_40.acf").string())); // no "name"

    // The id is taken from the file name alone, so the file need not exist. A name of another
    // form, or one with no number in it, gives 0.
    EXPECT_EQ(IdFromAcfFilename("/x/appmanifest_730.acf"), 730u);
    EXPECT_EQ(IdFromAcfFilename("/x/foo.acf"), 0u);
    EXPECT_EQ(IdFromAcfFilename("/x/appmanifest_x.acf"), 0u);

    // With no artwork on disk the localised flat name is still returned, so a path from this call
    // does not prove that the file exists.
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Logo, "schinese"),
              steam_ + "/appcache/librarycache/10_logo_schinese.png");
    // Once the file without a language is there, it is preferred to the localised name that has no
    // file.
    Write(fs::path(steam_) / "appcache" / "librarycache" / "10_logo.png", "png");
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Logo, "schinese"),
              steam_ + "/appcache/librarycache/10_logo.png");
    // The per-app folder of newer clients comes first: its own file, a localised one, one in a
    // subfolder; a kind it lacks falls back to the flat name.
    const fs::path folder = fs::path(steam_) / "appcache" / "librarycache" / "10";
    Write(folder / "b2" / "library_600x900.jpg", "jpg");
    Write(folder / "a1" / "library_600x900_schinese.jpg", "jpg");
    // Both subfolders hold a candidate. The localised one wins when a language is asked for, and
    // with an empty language the plain one in "b2" is found.
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Library600x900, "schinese"),
              (folder / "a1" / "library_600x900_schinese.jpg").string());
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Library600x900, ""),
              (folder / "b2" / "library_600x900.jpg").string());
    // A file directly in the app's folder comes before those in subfolders, even before a
    // localised one: the same question as above now has another answer.
    Write(folder / "library_600x900.jpg", "jpg");
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Library600x900, "schinese"),
              (folder / "library_600x900.jpg").string());
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Logo, "schinese"),
              steam_ + "/appcache/librarycache/10_logo.png");
    Write(folder / "logo.png", "png");
    EXPECT_EQ(GetAppLibCacheFilePath(steam_, 10, LibCacheType::Logo, ""), (folder / "logo.png").string());
    SteamUser user;
    user.SteamId64 = 76561197960287930;
    // The path is built from the user, the app and the kind; nothing was saved there in this test.
    // The name agrees with the one a Grid image is stored under.
    EXPECT_EQ(GetAppCustomImageFilePath(steam_, 10, user, LibCacheType::Library600x900),
              steam_ + "/userdata/22202/config/grid/10p.png");
    // This kind has no custom file to look for, so the result is empty instead of a path.
    EXPECT_FALSE(GetAppCustomImageFilePath(steam_, 10, user, LibCacheType::Icon));
}

TEST_F(FakeSteam, AppInfoCacheOfTheSteamFolder)
{
    // App 10 is the only one with a manifest, which is what makes its launch items appear in the
    // normal read below.
    Write(fs::path(steam_) / "steamapps" / "appmanifest_10.acf", Manifest(10, 4));
    // Builds the least an app needs to be read: a name and a type under "common", and one launch
    // entry whose executable carries the id, so that a mix-up between apps would show.
    const auto record = [](std::uint32_t id, const char* name) {
        SteamAppPropertyTable root;
        SteamAppPropertyTable& appinfo = root.GetOrAddTable("appinfo");
        SteamAppPropertyTable& common = appinfo.GetOrAddTable("common");
        common.SetPropertyValue("name", SteamAppPropertyType::String, std::string(name));
        common.SetPropertyValue("type", SteamAppPropertyType::String, std::string("Game"));
        appinfo.GetOrAddTable("config").GetOrAddTable("launch").GetOrAddTable("0").SetPropertyValue(
            "executable", SteamAppPropertyType::String, std::string("run-" + std::to_string(id)));
        return root;
    };
    LegacyAppInfoWriter legacy(AppInfoMagic29, 1);
    legacy.Add(10, {}, 1, record(10, "Ten"));
    legacy.Add(20, {}, 1, record(20, "Twenty"));
    legacy.Add(30, {}, 1, record(30, "Hidden"));
    Write(fs::path(steam_) / "appcache" / "appinfo.vdf", legacy.Finish());
    std::vector<SteamApp> apps;
    const auto collect = [&apps](SteamApp&& app) { apps.push_back(std::move(app)); };
    // App 30 is in the map of hidden apps and is not delivered, so two of the three records
    // arrive.
    const AppInfoReadResult result = ReadAppInfos(steam_, false, {{30, "Hidden"}}, nullptr, collect);
    EXPECT_TRUE(result.Complete) << result.Error;
    ASSERT_EQ(apps.size(), 2u);
    ASSERT_TRUE(apps[0].LaunchItems);
    EXPECT_EQ(apps[0].LaunchItems->at(0).Executable, "run-10");
    // App 20 has the same launch entry in the cache as app 10 but no manifest; its launch items
    // are left unread.
    EXPECT_FALSE(apps[1].LaunchItems);

    // Shards, once there, are the cache.
    AppInfoShardWriter shard;
    shard.Add(40, record(40, "Forty"));
    // From here on the folder of shards replaces appinfo.vdf, although that file still lies beside
    // it with its three apps.
    Write(fs::path(steam_) / "appcache" / "appinfo" / "appinfo_1f.vdf", shard.Finish());
    // The part after the underscore is not hexadecimal, so the file is not taken for a shard. If
    // it were, its content would make the next read fail.
    Write(fs::path(steam_) / "appcache" / "appinfo" / "appinfo_zz.vdf", "not a shard");
    // The collecting function appends, so the apps of the first read have to go before the next
    // count.
    apps.clear();
    EXPECT_TRUE(ReadAppInfos(steam_, true, {}, nullptr, collect).Complete);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].Name, "Forty");

    // A damaged cache is reported, not delivered as a whole list.
    Write(fs::path(steam_) / "appcache" / "appinfo" / "appinfo_1f.vdf", "broken");
    // The failure comes back in the result, with a text, and not as an exception. The caller has
    // to look at Complete, since apps may already have been delivered by then.
    const AppInfoReadResult broken = ReadAppInfos(steam_, false, {}, nullptr, collect);
    EXPECT_FALSE(broken.Complete);
    EXPECT_FALSE(broken.Error.empty());
}

TEST_F(FakeSteam, EditsStore)
{
    SteamAppEdits edits;
    // The largest id is entered first, yet the text below starts with 10: the order follows the
    // numbers and not the time of entry.
    edits[570].Name = "Mine";
    // An edit that changes nothing is still written, as an empty object, and is still there after
    // reading.
    edits[10] = SteamAppEdit{};
    edits[20].LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(
        std::vector<SteamLaunchEdit>{{"Play", "run", std::nullopt, std::nullopt, "linux"}});
    // Members without a value are left out of the text: the launch entry has five members, and
    // only the three given are written.
    EXPECT_EQ(
        SerializeAppInfoEdits(edits),
        R"({"10":{},"20":{"LaunchItems":[{"Label":"Play","Executable":"run","Platform":"linux"}]},"570":{"Name":"Mine"}})");
    const std::string path = (home_ / "data" / "steam-app-edits.json").string();
    // A store that does not exist yet reads as no edits. Its folder is missing as well, and the
    // write that follows makes it.
    EXPECT_TRUE(ReadAppInfoEdits(path).empty());
    WriteAppInfoEdits(path, edits);
    const SteamAppEdits back = ReadAppInfoEdits(path);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.at(570).Name, "Mine");
    EXPECT_TRUE(back.at(10).IsEmpty());
    // The lists are compared by content, as the read made a list of its own and the two pointers
    // differ.
    EXPECT_EQ(*back.at(20).LaunchItems, *edits.at(20).LaunchItems);
    // The ids must fit an unsigned 32-bit number: 4294967296 is one more than the largest, and -1
    // is below the range. The others have the wrong type at the root or in a member, or end too
    // early.
    for (const char* bad : {"null", "[]", R"({"-1":{}})", R"({"4294967296":{}})", R"({"1":{"Name":5}})", "{"})
        EXPECT_THROW(ParseAppInfoEdits(bad), Veyra::Common::InvalidDataException) << bad;
}

TEST(SteamAppEdits, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // `levels` counts the root object and the app's edit, which holds the nesting (in a member no
    // reader uses) as the root of a document one level shallower would.
    for (const auto& c : LumoraTest::NestingCases) {
        // The extra member is unknown to the reader but still has to be parsed, so its depth
        // counts towards the limit although its content is dropped.
        const std::string text = R"({"570":{"Name":"Mine","Extra":)" + LumoraTest::NestedLists(c.levels - 1) + "}}";
        if (c.read) {
            // Getting the name back shows that an unknown member does not spoil the edit around
            // it.
            EXPECT_EQ(ParseAppInfoEdits(text).at(570).Name, "Mine") << c.levels;
        } else {
            // Too deep a text is reported like any other bad store, by the exception that callers
            // already handle, and not by running out of stack.
            EXPECT_THROW(ParseAppInfoEdits(text), Veyra::Common::InvalidDataException) << c.levels;
        }
    }
}

// A person with many edited apps: a store of 30,000 of them is read and written whole, in the
// order of the app ids, as a store of three is. Reading or writing it used to walk every key
// already seen for each new one: minutes for such a store, long enough that a save seemed to do
// nothing and the library's window stood still.
TEST_F(FakeSteam, AStoreOfManyEditedAppsIsReadAndWrittenWhole)
{
    SteamAppEdits edits;
    // Each app gets its id as its name, so a shifted or mixed-up record would show in the checks
    // below.
    for (std::uint32_t id = 1; id <= 30000; ++id) {
        edits[id].Name = std::to_string(id);
        edits[id].SortAs = "s";
    }
    const std::string path = (home_ / "data" / "steam-app-edits.json").string();
    WriteAppInfoEdits(path, edits);
    const SteamAppEdits back = ReadAppInfoEdits(path);
    ASSERT_EQ(back.size(), edits.size());
    EXPECT_EQ(back.at(1).Name, edits.at(1).Name);
    EXPECT_EQ(back.at(29999).Name, "29999");
    const std::string text = SerializeAppInfoEdits(back);
    // Reading and writing again gives the same bytes as the file. The limit of 64 MiB (64 << 20
    // bytes) is passed explicitly so that the large file is read whole.
    EXPECT_EQ(text, Veyra::Common::ReadRegularFile(path, {.MaxSize = std::size_t{64} << 20}).Value());
    // Shows the order by number: as text, "10" would come before "9".
    EXPECT_LT(text.find("\"9\":"), text.find("\"10\":"));
}

TEST_F(FakeSteam, SteamProcessesAreThoseOfItsFolder)
{
    // A program named like Steam's client inside the Steam folder, and one outside it.
    const fs::path inside = fs::path(steam_) / "ubuntu12_32" / "steam";
    const fs::path outside = home_ / "elsewhere" / "steam";
    fs::create_directories(inside.parent_path());
    fs::create_directories(outside.parent_path());
    // Both are copies of the same harmless program under the same name, so only the folder they
    // run from can tell them apart.
    fs::copy_file("/bin/sleep", inside);
    fs::copy_file("/bin/sleep", outside);
    QProcess client;
    QProcess stranger;
    client.start(QString::fromStdString(inside.string()), {QStringLiteral("600")});
    stranger.start(QString::fromStdString(outside.string()), {QStringLiteral("600")});
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(stranger.waitForStarted());
    // The list must hold exactly this one pid; a search by name alone would also bring the other
    // process.
    EXPECT_EQ(FindSteamProcesses(steam_), std::vector<int>{static_cast<int>(client.processId())});
    EXPECT_EQ(GetSteamProcessPid(steam_), static_cast<int>(client.processId()));
    EXPECT_FALSE(IsSteamChinaLauncher(steam_));
    EXPECT_TRUE(KillSteamProcesses(steam_, std::chrono::seconds(5)));
    // The ended process is a child of this one and stays as a zombie until it is waited for, so it
    // is collected before the final check that no Steam process is left.
    EXPECT_TRUE(client.waitForFinished());
    // The kill must spare a process with the same name outside the folder. The test then ends it
    // itself, as it would otherwise sleep for 600 seconds.
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished();
    EXPECT_TRUE(FindSteamProcesses(steam_).empty());
}

TEST_F(FakeSteam, SavingEditsIntoSteamIsRefusedWhileSteamRuns)
{
    SteamServiceImpl::Settings settings;
    // The service takes the folder of this path as Steam's; steam.sh itself is not created here,
    // and this test does not start it.
    settings.SteamProgramPath = [this] { return std::optional<QString>(QString::fromStdString(steam_ + "/steam.sh")); };
    settings.AppDataDirectory = [this] { return QString::fromStdString((home_ / "data").string()); };
    SteamServiceImpl service(settings);
    ASSERT_EQ(service.SteamDirPath(), steam_);
    SteamAppPropertyTable root;
    root.GetOrAddTable("appinfo").GetOrAddTable("common").SetPropertyValue("name", SteamAppPropertyType::String,
                                                                           std::string("Original"));
    LegacyAppInfoWriter writer(AppInfoMagic28, 1);
    writer.Add(10, {}, 1, root);
    // Kept so that the file can be compared byte for byte after the refused save.
    const std::string cache = writer.Finish();
    const fs::path cachePath = fs::path(steam_) / "appcache" / "appinfo.vdf";
    Write(cachePath, cache);
    SteamAppEdits edits;
    edits[10].Name = "Edited";
    // Goes into the store in the data folder only. Steam's cache is changed by SaveAppInfosToSteam
    // alone, as the checks that follow show.
    service.SaveLocalAppInfoEdits(edits);
    EXPECT_EQ(service.GetAppInfoEdits().at(10).Name, "Edited");

    const fs::path client = fs::path(steam_) / "ubuntu12_32" / "steam";
    fs::create_directories(client.parent_path());
    fs::copy_file("/bin/sleep", client);
    QProcess steam;
    steam.start(QString::fromStdString(client.string()), {QStringLiteral("600")});
    ASSERT_TRUE(steam.waitForStarted());
    // The edit is stored and the cache is sound, so the running process is the only reason for the
    // refusal. Nothing may have been written by then.
    EXPECT_FALSE(service.SaveAppInfosToSteam());
    EXPECT_EQ(Read(cachePath), cache);
    steam.kill();
    // Waiting also collects the ended child; until then its pid would still exist when the save
    // looks for Steam processes.
    steam.waitForFinished();

    EXPECT_TRUE(service.SaveAppInfosToSteam());
    // Saving again writes nothing and finds the edits in place; an edit of an app the cache
    // does not hold is not in place.
    const std::string saved = Read(cachePath);
    // A repeated save returns true with the same bytes in the file, so true means that the edits
    // are in place and not that something was written.
    EXPECT_TRUE(service.SaveAppInfosToSteam());
    EXPECT_EQ(Read(cachePath), saved);
    SteamAppEdits missing;
    missing[99].Name = "Nowhere";
    // Adds app 99 to the store and keeps the edit of app 10, since saving replaces edits app by
    // app. The next save therefore fails for 99 alone, and app 10 still reads as edited.
    service.SaveLocalAppInfoEdits(missing);
    EXPECT_FALSE(service.SaveAppInfosToSteam());
    std::vector<SteamApp> apps;
    ReadAppInfos(steam_, false, {}, nullptr, [&apps](SteamApp&& app) { apps.push_back(std::move(app)); });
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].Name, "Edited");
    // The write keeps the former name next to the new one, so that the edit can be recognised and
    // taken back later.
    EXPECT_EQ(apps[0].BaseName, "Original");
}

TEST_F(FakeSteam, DownloadWatchReportsWrittenRenamedAndDeletedManifests)
{
    const fs::path steamapps = fs::path(steam_) / "steamapps";
    // Guards the list of events, which the watch's callbacks fill while the test waits for them.
    std::mutex lock;
    std::condition_variable signal;
    std::vector<std::string> events;
    const auto record = [&](std::string event) {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
        signal.notify_all();
    };
    // The count is the total since the start, not the number of new events. The condition is
    // checked before sleeping, so an event that came before the call is not missed, and the wait
    // gives up after ten seconds.
    const auto waitFor = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return signal.wait_for(guard, std::chrono::seconds(10), [&] { return events.size() >= count; });
    };
    SteamDownloadWatch watch;
    ASSERT_TRUE(watch.Start(
        GetLibraryPaths(steam_),
        [&](SteamApp&& app) { record("changed " + std::to_string(app.AppId) + " " + std::to_string(app.StateFlags)); },
        [&](std::uint32_t appId) { record("deleted " + std::to_string(appId)); }));
    // Written in place, then replaced through a rename, then removed; other files are not reported.
    {
        const std::string text = Manifest(10, 1026);
        // Opened and written directly, unlike Write, to cover a manifest that is changed in place.
        // The file is empty for a moment and complete only after fclose, and just the complete
        // state may be reported.
        FILE* f = std::fopen((steamapps / "appmanifest_10.acf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Each step waits for its event before the next one starts, so that two quick changes cannot
    // merge into one report.
    ASSERT_TRUE(waitFor(1));
    Write(steamapps / "notes.txt", "x");
    Write(steamapps / "appmanifest_10.acf", Manifest(10, 4)); // temporary file + rename
    ASSERT_TRUE(waitFor(2));
    fs::remove(steamapps / "appmanifest_10.acf");
    ASSERT_TRUE(waitFor(3));
    watch.Stop();
    // The exact list also proves what was not reported: nothing for notes.txt, nothing for the
    // temporary file of the rename, and one event instead of several for the write in place.
    EXPECT_EQ(events, (std::vector<std::string>{"changed 10 1026", "changed 10 4", "deleted 10"}));
}

TEST_F(FakeSteam, LegacyEditsFileIsConvertedOnce)
{
    // Gives the binary property table that one record of the older file carries. Without a base
    // name the "steam_edit" table is left out, which is the case of a name with nothing to compare
    // it with.
    const auto changes = [](const char* name, const char* baseName) {
        SteamAppPropertyTable root;
        SteamAppPropertyTable& appinfo = root.GetOrAddTable("appinfo");
        appinfo.GetOrAddTable("common").SetPropertyValue("name", SteamAppPropertyType::String, std::string(name));
        appinfo.GetOrAddTable("extended")
            .SetPropertyValue("developer", SteamAppPropertyType::String, std::string("Dev"));
        if (baseName)
            appinfo.GetOrAddTable("steam_edit")
                .SetPropertyValue("base_name", SteamAppPropertyType::String, std::string(baseName));
        std::string bytes;
        WritePropertyTable(bytes, root);
        return bytes;
    };
    std::vector<std::byte> buffer;
    Veyra::Common::MessagePackWriter writer(buffer);
    // The announced length has to equal the number of record calls below, four. Each record is
    // itself a list of three: the id, an empty slot and the table's bytes.
    writer.WriteArrayHeader(4);
    const auto record = [&writer](std::uint32_t appId, const std::string& bytes) {
        writer.WriteArrayHeader(3);
        writer.WriteUInt64(appId);
        writer.WriteNil();
        writer.WriteBinary(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
    };
    record(10, changes("New name", nullptr));
    // The record is not lost for that: its developer differs, so app 20 stays in the result with
    // no name edit.
    record(20, changes("Same", "Same")); // the name equals its base name: no name edit
    // An id of 0 names no app, so the record is dropped although its table is sound.
    record(0, changes("dropped", nullptr));
    // The length is given explicitly, as the content is a single raw byte and not text. The record
    // must be skipped without stopping the conversion of the others.
    record(30, std::string("\x08", 1)); // no appinfo: dropped
    const fs::path folder = home_ / "data";
    // The file lies beside the place of the JSON store, which does not exist yet. That is the
    // condition under which the read below converts it.
    Write(folder / "modifications.vdf", std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    const std::string store = (folder / "steam-app-edits.json").string();
    const SteamAppEdits edits = ReadAppInfoEdits(store);
    // Four records went in; those of app 0 and app 30 are dropped.
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits.at(10).Name, "New name");
    EXPECT_EQ(edits.at(10).Developer, "Dev");
    EXPECT_FALSE(edits.at(20).Name);
    // The conversion leaves the older file where it was. From now on the JSON store is there and
    // is read instead, as the next two checks show.
    EXPECT_TRUE(fs::exists(folder / "modifications.vdf"));
    EXPECT_EQ(Read(store).front(), '{');
    EXPECT_EQ(ReadAppInfoEdits(store).at(10).Name, "New name");
    EXPECT_THROW(ParseStoredAppInfoEdits(std::string_view("\xc0", 1)), Veyra::Common::InvalidDataException);
}

TEST_F(FakeSteam, RegistryPathsTakeTheirOnDiskSpelling)
{
    const std::string script = (fs::path(steam_) / "steam.sh").string();
    Write(script, "#!/bin/sh\n");
    const std::string share = (home_ / ".local" / "share").string();
    // Each existing part of the path takes the spelling it has on disk: "STEAM/Steam.SH" becomes
    // "Steam/steam.sh". From the first part that does not exist the text is kept, as "NoSuchFile"
    // in the last case.
    const struct {
        std::optional<std::string> given;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(" "), std::nullopt},
        {share + "/STEAM/Steam.SH", script},
        {share + "//steam///steam.sh/", script}, // doubled and trailing separators vanish
        {share + "/./Steam/steam.sh", script},
        {share + "/missing/STEAM", share + "/missing/STEAM"}, // below a missing folder: as given
        {share + "/STEAM/NoSuchFile", steam_ + "/NoSuchFile"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFullPath(c.given), c.expected) << c.given.value_or("<none>");

    // registry.vdf in another letter case than the disk: the folder and program as on disk,
    // read again on each call of the library lookup.
    Write(home_ / ".steam" / "registry.vdf",
          "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n\t\t\t\t\"Steam\"\n"
          "\t\t\t\t{\n\t\t\t\t\t\"SteamPath\"\t\t\"" +
              share + "/steam\"\n\t\t\t\t\t\"SteamExe\"\t\t\"" + share +
              "/steam/STEAM.sh\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
    const SteamRegistryPaths registry = ReadSteamRegistryPaths();
    // The registry says "steam" and "STEAM.sh"; both come back as the disk spells them, which lets
    // later comparisons with a real path succeed.
    EXPECT_EQ(registry.Directory, steam_);
    EXPECT_EQ(registry.Program, script);
    // Without a configured program, or with the registry's own, the registry's folder is the
    // answer. Another program gives the folder it lies in.
    EXPECT_EQ(ResolveSteamDynamicLinkLibraryPath(std::nullopt), steam_);
    EXPECT_EQ(ResolveSteamDynamicLinkLibraryPath(script), steam_);
    EXPECT_EQ(ResolveSteamDynamicLinkLibraryPath(std::string("/opt/steam/steam.sh")), "/opt/steam");

    // The service computes the folder once per configured value.
    std::optional<QString> configured;
    SteamServiceImpl::Settings settings;
    // The variable is taken by reference, so the assignments below act like a user changing the
    // setting while the service runs.
    settings.SteamProgramPath = [&configured] { return configured; };
    SteamServiceImpl service(settings);
    EXPECT_EQ(service.SteamDirPath(), steam_);
    // Holding this entry keeps its memory in use, so a new entry cannot get the same address and
    // the pointer comparisons below mean what they say.
    const auto first = service.DirectoryCacheForTesting();
    EXPECT_EQ(service.SteamDirPath(), steam_);
    EXPECT_EQ(service.DirectoryCacheForTesting(), first);
    configured = QStringLiteral("/opt/steam/steam.sh");
    EXPECT_EQ(service.SteamDirPath(), "/opt/steam");
    EXPECT_EQ(service.DirectoryCacheForTesting()->ToString(),
              "SteamDirectoryCache { Configured = /opt/steam/steam.sh, Directory = /opt/steam }");
    configured = QString::fromStdString(script); // the registry's program (as on disk)
    EXPECT_EQ(service.SteamDirPath(), steam_);
    // Another spelling names another file here: the folder as typed.
    configured = QString::fromStdString(share + "/steam/STEAM.sh");
    // The program path differs from the registry's in letter case and is not corrected the way
    // registry paths are. It counts as another program, whose folder is taken from the text.
    EXPECT_EQ(service.SteamDirPath(), share + "/steam");
    configured.reset();
    EXPECT_EQ(service.SteamDirPath(), steam_);
    // Going back to no configured program gives an equal folder but a new entry: only the last
    // computed one is kept, not one for each value seen.
    EXPECT_NE(service.DirectoryCacheForTesting(), first);
}

namespace {

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The input must have
// plain line feeds; one that already has CR LF would get a second return.
std::string Crlf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The comment line is there to be kept by a rewrite. "AutoLoginUser_steamchina" is missing on
// purpose for the switch: it has to add that value as well as change the existing one.
const char* kRegistry = R"("Registry"
{
	// Steam's own registry, with a comment of the user's
	"HKCU"
	{
		"Software"
		{
			"Valve"
			{
				"Steam"
				{
					"SteamPath"		"/home/u/.local/share/Steam"
					"AutoLoginUser"		"alice"
				}
			}
		}
	}
}
)";

// The files of the folder other than the named ones (temporary files left behind).
std::vector<std::string> Others(const fs::path& folder, std::initializer_list<const char*> known)
{
    // Looks at one level only, and folders count as entries too. An empty result therefore means
    // that nothing but the named files lies directly in the folder.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

} // namespace

TEST_F(FakeSteam, TheAccountSwitchChangesBothFilesInPlaceOrNeither)
{
    const fs::path users = fs::path(steam_) / "config" / "loginusers.vdf";
    const fs::path registry = home_ / ".steam" / "registry.vdf";
    const QString registryPath = QString::fromStdString(registry.string());
    // The comment and the line ends are in the file so that a rewrite from parsed data, which
    // would lose them, can be told from a change in place.
    Write(users, Crlf(std::string("// the accounts Steam remembers\n") + kLoginUsers));
    Write(registry, Crlf(kRegistry));

    // The function returns the failure as text, so an empty string is success.
    ASSERT_EQ(SwitchSteamAccountFiles(steam_, registryPath, QStringLiteral("bob")), QString());
    const std::string switched = Read(users);
    EXPECT_NE(switched.find("// the accounts Steam remembers\r\n"), std::string::npos) << switched;
    const auto lineFeeds = std::count(switched.begin(), switched.end(), '\n');
    const auto returns = std::count(switched.begin(), switched.end(), '\r');
    EXPECT_EQ(lineFeeds, returns) << "every line still ends in CR LF";
    const auto document = Parse(users);
    const auto* alice = document.Children().front().Find("76561197960287930");
    const auto* bob = document.Children().front().Find("76561202255233023");
    ASSERT_TRUE(alice && bob);
    // The exact comparison looks at each spelling by itself. Both have to be "0": the reader
    // prefers the lower-case key, so a mark left under either spelling could contradict the other.
    EXPECT_EQ(alice->FindText("MostRecent", Veyra::Common::KeyValues::KeyCompare::Exact), "0");
    EXPECT_EQ(alice->FindText("mostrecent", Veyra::Common::KeyValues::KeyCompare::Exact), "0");
    // A value the switch has no business with, checked to be left as it was.
    EXPECT_EQ(alice->FindText("PersonaName"), "Alice");
    EXPECT_EQ(bob->FindText("MostRecent"), "1");
    EXPECT_EQ(bob->FindText("AutoLogin"), "1");
    EXPECT_EQ(bob->FindText("AllowAutoLogin"), "1");
    const std::string registryText = Read(registry);
    EXPECT_NE(registryText.find("// Steam's own registry, with a comment of the user's\r\n"), std::string::npos);
    for (const char* name : {"AutoLoginUser", "AutoLoginUser_steamchina"}) {
        EXPECT_EQ(Veyra::Common::Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:") +
                                                           QString::fromLatin1(name))
                      ->ToText(),
                  QStringLiteral("bob"))
            << name;
    }

    // The second file cannot take its place: the first is put back, both are as they were.
    const std::string registryBefore = Read(registry);
    // The hook makes just the rename onto registry.vdf fail. loginusers.vdf is replaced before it,
    // so this is the moment when one file is new and the other old.
    SetFailingRenameForTesting([](const std::string& target) { return target.ends_with("registry.vdf"); });
    const QString failure = SwitchSteamAccountFiles(steam_, registryPath, QStringLiteral("alice"));
    // The hook is global to the process and is cleared before the checks, so that a failing one
    // cannot leave it set for later tests.
    SetFailingRenameForTesting({});
    EXPECT_TRUE(failure.contains(QStringLiteral("registry.vdf cannot be replaced"))) << failure.toStdString();
    // This is the state after the first, successful switch, with bob as the current user: the
    // failed switch to alice left no trace in either file.
    EXPECT_EQ(Read(users), switched);
    EXPECT_EQ(Read(registry), registryBefore);
    EXPECT_TRUE(Others(users.parent_path(), {"loginusers.vdf", "config.vdf"}).empty());
    EXPECT_TRUE(Others(registry.parent_path(), {"registry.vdf"}).empty());

    // Nothing is written when either file cannot be read or the account is unknown.
    struct Case {
        const char* what;
        std::string registry;
        QString account;
        const char* told;
    };
    // Each case has its own reason to refuse: a file cut off before its closing braces, a
    // well-formed one without the key to write into, and an account that is not in the list. The
    // last column is the part of the message that tells the user which one it was.
    const Case cases[] = {
        {"a damaged registry.vdf", "\"Registry\"\n{\n\t\"HKCU\"\n", QStringLiteral("alice"), "registry.vdf"},
        {"no Steam key", "\"Registry\"\n{\n}\n", QStringLiteral("alice"), "no Steam key"},
        {"an account Steam does not know", Crlf(kRegistry), QStringLiteral("carol"), "no account named \"carol\""},
    };
    for (const Case& c : cases) {
        Write(registry, c.registry);
        const QString told = SwitchSteamAccountFiles(steam_, registryPath, c.account);
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << c.what << ": " << told.toStdString();
        EXPECT_EQ(Read(users), switched) << c.what;
        // Even the damaged registry.vdf is left byte for byte as it was found, neither repaired
        // nor replaced by a new one.
        EXPECT_EQ(Read(registry), c.registry) << c.what;
    }
}

TEST_F(FakeSteam, TheAccountSwitchKeepsLinksAndWritesTheFilesTheyEndIn)
{
    // A Flatpak Steam's registry.vdf behind a relative link, and an account list kept in a
    // dotfiles folder behind a chain of two links.
    const fs::path flatpak = home_ / ".var/app/com.valvesoftware.Steam/.steam/registry.vdf";
    const fs::path dotfiles = home_ / "dotfiles/steam/loginusers.vdf";
    Write(flatpak, kRegistry);
    Write(dotfiles, kLoginUsers);
    const fs::path registry = home_ / ".steam" / "registry.vdf";
    const fs::path users = fs::path(steam_) / "config" / "loginusers.vdf";
    fs::create_directories(registry.parent_path());
    // The target is relative and is resolved from the folder of the link, ".steam", not from the
    // working directory of the process.
    fs::create_symlink("../.var/app/com.valvesoftware.Steam/.steam/registry.vdf", registry);
    fs::create_symlink(dotfiles, home_ / "dotfiles/current");
    fs::create_symlink(home_ / "dotfiles/current", users);
    const std::string journal = (home_ / "data" / "SteamAccountSwitch.json").string();

    ASSERT_EQ(
        SwitchSteamAccountFiles(steam_, QString::fromStdString(registry.string()), QStringLiteral("bob"), {}, journal),
        QString());
    // A rename onto the link's own path would have put a regular file in its place and left the
    // real file with its old content. The checks cover both: the links are still links, and the
    // files behind them have changed.
    EXPECT_TRUE(fs::is_symlink(registry));
    EXPECT_TRUE(fs::is_symlink(users));
    EXPECT_TRUE(fs::is_symlink(home_ / "dotfiles/current"));
    EXPECT_NE(Read(flatpak).find("\"AutoLoginUser\"\t\t\"bob\""), std::string::npos) << Read(flatpak);
    const auto list = Parse(dotfiles);
    const auto* bob = list.Children().front().Find("76561202255233023");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->FindText("MostRecent"), "1");
    // Nothing beside the files or the links, and no record of the switch once it is whole.
    EXPECT_TRUE(Others(flatpak.parent_path(), {"registry.vdf"}).empty());
    EXPECT_TRUE(Others(dotfiles.parent_path(), {"loginusers.vdf"}).empty());
    EXPECT_TRUE(Others(users.parent_path(), {"loginusers.vdf", "config.vdf"}).empty());
    EXPECT_TRUE(Others(registry.parent_path(), {"registry.vdf"}).empty());
    // The record of the switch is gone after success, while its lock file stays in the folder and
    // is expected there.
    EXPECT_TRUE(Others(home_ / "data", {"SteamAccountSwitch.json.lock"}).empty());
}

// Steam from Flathub: its folder and its registry.vdf lie in the sandbox's own home, and
// "~/.steam" does not exist at all. The switch finds and writes that registry.vdf.
TEST_F(FakeSteam, AFlatpakSteamSwitchesItsOwnRegistryVdf)
{
    qputenv("HOME", QByteArray::fromStdString(home_.string()));
    const fs::path sandbox = home_ / ".var/app/com.valvesoftware.Steam";
    const fs::path steam = sandbox / ".local/share/Steam";
    const fs::path registry = sandbox / ".steam/registry.vdf";
    Write(steam / "config" / "loginusers.vdf", kLoginUsers);
    Write(registry, kRegistry);
    // A condition of the test: if ".steam" existed, the last check could not show that the switch
    // made nothing there.
    ASSERT_FALSE(fs::exists(home_ / ".steam"));

    EXPECT_EQ(SteamRegistryFileOf(steam.string()), QString::fromStdString(registry.string()));
    EXPECT_EQ(SteamRegistryFileOf(steam_), QString::fromStdString((home_ / ".steam" / "registry.vdf").string()))
        << "Steam for Linux keeps the registry store's file";
    // This name begins with the sandbox's full name, so a comparison of plain text beginnings
    // would match it. The comparison has to end at a folder boundary.
    EXPECT_EQ(SteamRegistryFileOf((home_ / ".var/app/com.valvesoftware.SteamLink").string()),
              QString::fromStdString((home_ / ".steam" / "registry.vdf").string()))
        << "only a folder inside the sandbox is the sandbox's";

    const std::string journal = (home_ / "data" / "SteamAccountSwitch.json").string();
    ASSERT_EQ(SwitchSteamAccountFiles(steam.string(), SteamRegistryFileOf(steam.string()), QStringLiteral("bob"), {},
                                      journal),
              QString());
    EXPECT_NE(Read(registry).find("\"AutoLoginUser\"\t\t\"bob\""), std::string::npos) << Read(registry);
    EXPECT_FALSE(fs::exists(home_ / ".steam")) << "nothing is made where Steam does not look";
}

// Steam from Flathub runs in its sandbox, where its programs have the sandbox's own paths: its
// processes are known by the sandbox's ".flatpak-info" under the process's root folder.
TEST_F(FakeSteam, AFlatpakSteamsProcessesAreKnownByTheirSandbox)
{
    // The name must match as a whole, so "SteamLink" fails, and it must stand in the
    // "[Application]" section, so the same line under "[Instance]" does not count. CR LF line ends
    // are accepted.
    const struct {
        const char* info; // nullptr: no file; "fifo": a FIFO in its place
        bool steam;
    } cases[] = {
        {"[Application]\nname=com.valvesoftware.Steam\nruntime=runtime/com.valvesoftware.Steam.Platform\n", true},
        {"[Application]\r\nname=com.valvesoftware.Steam\r\n", true},
        {"[Application]\nname=org.mozilla.firefox\n", false},
        {"[Application]\nname=com.valvesoftware.SteamLink\n", false},
        {"[Instance]\nname=com.valvesoftware.Steam\n[Application]\nname=org.other.App\n", false},
        {nullptr, false},
        {"fifo", false},
    };
    int index = 0;
    for (const auto& [info, steam] : cases) {
        // Each case has a root folder of its own, so that the file of one cannot be found by the
        // next.
        const fs::path root = home_ / ("root" + std::to_string(index++));
        SCOPED_TRACE(info ? info : "no file");
        fs::create_directories(root);
        if (info != nullptr && std::string(info) == "fifo")
            ASSERT_EQ(::mkfifo((root / ".flatpak-info").c_str(), 0600), 0);
        else if (info != nullptr)
            Write(root / ".flatpak-info", info);
        // For the FIFO this also checks that the call returns at all: a plain open for reading
        // would wait for a writer that is not there.
        EXPECT_EQ(RunsInFlatpakSteam(root.string()), steam);
    }
}

// Steam from Flathub starts in its sandbox, through flatpak; Steam for Linux by its own program.
// Stand-ins of both write what they were started with.
TEST_F(FakeSteam, SteamStartsAsItWasInstalled)
{
    qputenv("HOME", QByteArray::fromStdString(home_.string()));
    const fs::path bin = home_ / "bin";
    const QByteArray previousPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + previousPath);
    const auto standIn = [](const fs::path& script, const fs::path& record) {
        // The arguments are written to a ".part" file that is renamed when complete, so the
        // waiting loop cannot see half a record. printf puts a space after each argument, hence
        // the space at the end of the expected texts.
        Write(script, "#!/bin/sh\nprintf '%s ' \"$@\" > '" + record.string() + ".part'\nmv '" + record.string() +
                          ".part' '" + record.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
    };
    const fs::path flatpakSteam = home_ / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    standIn(bin / "flatpak", home_ / "flatpak-started");
    const struct {
        fs::path folder;
        fs::path record;
        std::string arguments;
    } cases[] = {
        {flatpakSteam, home_ / "flatpak-started", "run com.valvesoftware.Steam -silent -tcp "},
        {steam_, home_ / "steam-started", "-silent -tcp "},
    };
    for (const auto& [folder, record, arguments] : cases) {
        SCOPED_TRACE(folder.string());
        // In the sandbox's folder steam.sh records to a file that no case waits for. If that file
        // exists at the end, the program was started directly and not through flatpak.
        standIn(folder / "steam.sh", folder == flatpakSteam ? home_ / "flatpak-steam.sh-started" : record);
        SteamServiceImpl::Settings settings;
        settings.SteamProgramPath = [folder] {
            return std::optional(QString::fromStdString((folder / "steam.sh").string()));
        };
        SteamServiceImpl service(settings);
        // The one text has to arrive as two arguments; passed on unsplit it would print the same,
        // so the record proves the order and the content.
        EXPECT_TRUE(service.StartSteam(QStringLiteral("-silent -tcp")));
        // StartSteam returns before the program has done its work, so the record is polled for
        // every 20 ms, for 20 seconds at most. On a timeout the comparison fails with "<missing>".
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(Read(record), arguments);
    }
    EXPECT_FALSE(fs::exists(home_ / "flatpak-steam.sh-started")) << "the sandbox's steam.sh was run from outside it";

    // A flatpak, or a Steam program, that cannot run is a failure the caller says; where no
    // flatpak is on PATH at all, so is that.
    const fs::path broken = home_ / "broken-bin";
    // The file exists and may be executed, but its interpreter does not, so it is found on PATH
    // and fails only when it is started.
    Write(broken / "flatpak", "#!/nonexistent/interpreter\n");
    fs::permissions(broken / "flatpak", fs::perms::owner_all);
    Write(fs::path(steam_) / "steam.sh", "#!/nonexistent/interpreter\n");
    fs::permissions(fs::path(steam_) / "steam.sh", fs::perms::owner_all);
    // The first folder has a flatpak that cannot run and the second has none. Steam for Linux
    // fails in both rounds because its own steam.sh was broken above and does not depend on PATH.
    for (const fs::path& path : {broken, home_ / "empty-bin"}) {
        SCOPED_TRACE(path.string());
        fs::create_directories(path);
        // Replaces the whole value this time, so that a flatpak installed on the machine cannot be
        // found.
        qputenv("PATH", QByteArray::fromStdString(path.string()));
        for (const fs::path& folder : {flatpakSteam, fs::path(steam_)}) {
            SteamServiceImpl::Settings settings;
            settings.SteamProgramPath = [folder] {
                return std::optional(QString::fromStdString((folder / "steam.sh").string()));
            };
            SteamServiceImpl service(settings);
            EXPECT_FALSE(service.StartSteam(std::nullopt)) << folder;
        }
    }
    // TearDown restores only XDG_RUNTIME_DIR and HOME, so PATH has to be put back here for the
    // tests that follow.
    qputenv("PATH", previousPath);
}

// Run by FakeSteam.ASwitchEndedBetweenItsTwoWritesIsUndoneAtTheNextStart: switches to bob and
// dies once the first file is replaced.
TEST(SteamSwitchCrashChild, DiesBetweenTheTwoWrites)
{
    // The variable is set only by the test that starts this one as a separate process. In a normal
    // run of the whole suite it is absent and the test is skipped.
    const QByteArray home = qgetenv("LUMORA_STEAM_SWITCH_CRASH_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by FakeSteam.ASwitchEndedBetweenItsTwoWritesIsUndoneAtTheNextStart";
    const fs::path root(home.toStdString());
    // _exit ends the process at once, with no destructors and no exit handlers, so nothing gets to
    // tidy up, as after a kill. The number lets the parent recognise this way of ending.
    SetBetweenSwitchWritesForTesting([] { _exit(37); });
    SwitchSteamAccountFiles((root / ".local/share/Steam").string(),
                            QString::fromStdString((root / ".steam/registry.vdf").string()), QStringLiteral("bob"), {},
                            (root / "data/SteamAccountSwitch.json").string());
    // Another code than the hook's, so the parent can tell a switch that never reached the hook
    // from one that was cut between the writes.
    _exit(1); // not reached
}

TEST_F(FakeSteam, ASwitchEndedBetweenItsTwoWritesIsUndoneAtTheNextStart)
{
    const fs::path users = fs::path(steam_) / "config" / "loginusers.vdf";
    const fs::path registry = home_ / ".steam" / "registry.vdf";
    const QString registryPath = QString::fromStdString(registry.string());
    const std::string journal = (home_ / "data" / "SteamAccountSwitch.json").string();
    const auto bobSignsIn = [&] {
        const auto list = Parse(users);
        const auto* bob = list.Children().front().Find("76561202255233023");
        return bob != nullptr && bob->FindText("MostRecent") == "1";
    };
    struct Case {
        const char* what;
        const char* steamWritesAfterwards; // loginusers.vdf as Steam rewrote it after the kill
    };
    for (const Case& c :
         {Case{"nothing changed since", nullptr}, Case{"Steam rewrote its account list since", "\"users\"\n{\n}\n"}}) {
        // Both files are written anew for each round, because the previous round has changed them.
        Write(users, kLoginUsers);
        Write(registry, kRegistry);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMORA_STEAM_SWITCH_CRASH_HOME"), QString::fromStdString(home_.string()));
        child.setProcessEnvironment(environment);
        // Starts this same test program, limited by the filter to the one test above. A real
        // process has to die here, as the hook would otherwise end the whole run.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SteamSwitchCrashChild.DiesBetweenTheTwoWrites")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 37) << "the child must die between the writes";
        // Cut between the writes: the account list names bob, Steam's registry still alice.
        ASSERT_TRUE(bobSignsIn()) << c.what;
        // The second file must still be the old one. Otherwise the cut came too late, and the
        // recovery would have nothing to prove.
        ASSERT_EQ(Read(registry), kRegistry) << c.what;
        ASSERT_TRUE(fs::exists(journal)) << c.what;
        if (c.steamWritesAfterwards != nullptr)
            Write(users, c.steamWritesAfterwards);

        EXPECT_EQ(RecoverSteamAccountSwitch(steam_, registryPath, journal), QString()) << c.what;
        // The account list goes back to its old content only if it is still as the switch left it.
        // Once Steam has rewritten it, Steam's version stays and the old copy is not put over it.
        EXPECT_EQ(Read(users), c.steamWritesAfterwards != nullptr ? c.steamWritesAfterwards : kLoginUsers) << c.what;
        EXPECT_EQ(Read(registry), kRegistry) << c.what;
        // The record goes in both cases, also when the list was left alone. If it stayed, a later
        // start would try to undo the same switch again.
        EXPECT_FALSE(fs::exists(journal)) << c.what;
        EXPECT_TRUE(Others(users.parent_path(), {"loginusers.vdf", "config.vdf"}).empty()) << c.what;
        EXPECT_TRUE(Others(registry.parent_path(), {"registry.vdf"}).empty()) << c.what;
    }
    // With nothing to undo, a start changes nothing.
    EXPECT_EQ(RecoverSteamAccountSwitch(steam_, registryPath, journal), QString());
    // By now the record has been removed, so the extra recovery succeeds with an empty text and
    // leaves the registry as it is; it can run at every start.
    EXPECT_EQ(Read(registry), kRegistry);
}
