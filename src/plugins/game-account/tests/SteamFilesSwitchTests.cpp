// SPDX-License-Identifier: GPL-3.0-or-later
// Steam switching on a fake Steam for Linux tree under a temporary HOME, through the real Steam
// service: loginusers.vdf, the auto-login user of Steam's registry.vdf and the persona state of
// localconfig.vdf.
#include "plugins/game-account/SteamPlatformSwitcher.h"

#include "plugins/game-account/GameAccountBackend.h"

#include "AwaitTask.h"
#include "common/base/keyvalues/KeyValues.h"
#include "common/core/common/Registry.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/local/SteamServiceImpl.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;
using GameAccountTest::Read;
using GameAccountTest::Write;

namespace {

// SteamID64s: alice's low half is small, bob's is at or above 2^31.
constexpr std::uint64_t AliceId = 76561197960265729ull;
constexpr std::uint64_t BobId = 0x01100001FFFFFFF0ull;

std::string User(std::uint64_t id, const char* name, bool recent, const char* extra = "")
{
    return "\t\"" + std::to_string(id) + "\"\n\t{\n\t\t\"AccountName\"\t\t\"" + name + "\"\n\t\t\"PersonaName\"\t\t\"" +
           name + " persona\"\n\t\t\"RememberPassword\"\t\t\"1\"\n" +
           "\t\t\"WantsOfflineMode\"\t\t\"0\"\n\t\t\"SkipOfflineModeWarning\"\t\t\"0\"\n\t\t\"AllowAutoLogin\"\t\t\"1\""
           "\n" +
           "\t\t\"MostRecent\"\t\t\"" + (recent ? "1" : "0") + "\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n" + extra +
           "\t}\n";
}

class SteamFilesSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ga-steam-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        steam_ = home_ / ".local/share/Steam";
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((home_ / "run").string()));
        Veyra::Common::Registry::SetStoreDirectory(QString::fromStdString((home_ / "store").string()));
        Veyra::Common::Registry::SetSteamRegistryFile(QString::fromStdString(RegistryVdf().string()));
        Write(RegistryVdf(), "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
                             "\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"AutoLoginUser\"\t\t\"alice\"\n\t\t\t\t}\n"
                             "\t\t\t}\n\t\t}\n\t}\n}\n");
        // The Steam program: a real child process that ends at once.
        Write(steam_ / "steam.sh", "#!/bin/sh\nexit 0\n");
        fs::permissions(steam_ / "steam.sh", fs::perms::owner_all);
        fs::create_directories(steam_ / "steamapps");
        Write(steam_ / "config/loginusers.vdf", "\"users\"\n{\n" + User(AliceId, "alice", true) +
                                                    User(BobId, "bob", false, "\t\t\"Extra\"\t\t\"kept\"\n") +
                                                    User(76561197960265730ull, "carol", false) + "}\n");
        for (const auto id : {AliceId, BobId}) {
            Write(LocalConfig(id),
                  "\"UserLocalConfigStore\"\n{\n\t\"FriendStoreLocalPrefs_" + SteamPlatformSwitcher::AccountNumber(id) +
                      "\"\t\t\"{\\\"ePersonaState\\\":1,\\\"strNonFriendsAllowedToMsg\\\":\\\"\\\"}\"\n}\n");
        }
        Veyra::SteamClient::SteamServiceImpl::Settings settings;
        settings.SteamProgramPath = [this] {
            return std::optional<QString>(QString::fromStdString((steam_ / "steam.sh").string()));
        };
        settings.AppDataDirectory = [this] { return QString::fromStdString((home_ / "data").string()); };
        settings_ = settings;
        service_.emplace(settings);
        ASSERT_EQ(fs::path(service_->SteamDirPath()), steam_);
    }
    void TearDown() override
    {
        Veyra::Common::Registry::SetSteamRegistryFile(QString());
        Veyra::Common::Registry::SetStoreDirectory(QString());
        qputenv("XDG_RUNTIME_DIR", previousRuntime_);
        fs::remove_all(home_);
    }
    fs::path RegistryVdf() const { return home_ / ".steam/registry.vdf"; }
    fs::path LocalConfig(std::uint64_t id) const
    {
        return steam_ / "userdata" / SteamPlatformSwitcher::AccountNumber(id) / "config/localconfig.vdf";
    }
    std::map<std::string, Veyra::SteamClient::SteamUser> Users() const
    {
        std::vector<Veyra::SteamClient::SteamUser> users;
        EXPECT_TRUE(Veyra::SteamClient::TryGetRememberUserList(steam_.string(), users));
        std::map<std::string, Veyra::SteamClient::SteamUser> byName;
        for (const auto& user : users) {
            byName[user.AccountName.value_or("")] = user;
        }
        return byName;
    }

    fs::path home_;
    fs::path steam_;
    QByteArray previousRuntime_;
    Veyra::SteamClient::SteamServiceImpl::Settings settings_;
    std::optional<Veyra::SteamClient::SteamServiceImpl> service_;
};

} // namespace

TEST_F(SteamFilesSwitch, OnlyTheTargetSignsInWithItsOfflineChoiceAndPersonaState)
{
    const auto folder = [this] { return service_->SteamDirPath(); };
    SteamPlatformSwitcher switcher(*service_, SteamPlatformSwitcher::LocalConfigPersonaWriter(folder), nullptr);

    SteamSwitchTarget bob{QStringLiteral("bob"), BobId, 7};
    bob.WantsOfflineMode = true;
    bob.SkipOfflineModeWarning = true;
    ASSERT_TRUE(LumoraTest::Await(switcher.SwapToAccount(bob))) << switcher.LastMessage().toStdString();
    auto users = Users();
    for (const auto& [name, user] : users) {
        EXPECT_EQ(user.AutoLogin, name == "bob") << name;
        EXPECT_EQ(user.MostRecent, name == "bob") << name;
        EXPECT_EQ(user.WantsOfflineMode, name == "bob") << name;
        EXPECT_EQ(user.PersonaName, name + " persona") << "other values are kept";
        EXPECT_EQ(user.Timestamp, 1700000000);
    }
    EXPECT_NE(Read(steam_ / "config/loginusers.vdf").find("\"Extra\"\t\t\"kept\""), std::string::npos);
    EXPECT_EQ(Veyra::Common::Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:AutoLoginUser"))
                  ->ToText(),
              QStringLiteral("bob"));
    // The account number above 2^31 names its own folder.
    EXPECT_EQ(SteamPlatformSwitcher::AccountNumber(BobId), "4294967280");
    EXPECT_NE(Read(LocalConfig(BobId)).find("\\\"ePersonaState\\\":7,"), std::string::npos) << Read(LocalConfig(BobId));

    // Back to alice with -1: her persona state stays as Steam has it.
    const auto aliceConfig = Read(LocalConfig(AliceId));
    ASSERT_TRUE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("alice"), AliceId, -1})));
    users = Users();
    EXPECT_TRUE(users["alice"].AutoLogin && users["alice"].MostRecent);
    EXPECT_FALSE(users["bob"].AutoLogin || users["bob"].MostRecent);
    EXPECT_TRUE(users["bob"].WantsOfflineMode) << "only the target's offline choice is written";
    EXPECT_EQ(Read(LocalConfig(AliceId)), aliceConfig);

    // A new sign-in leaves nobody to sign in automatically.
    ASSERT_TRUE(LumoraTest::Await(switcher.NewUserLogin()));
    for (const auto& [name, user] : Users()) {
        EXPECT_FALSE(user.AutoLogin || user.MostRecent) << name;
    }
    EXPECT_EQ(Veyra::Common::Registry::ReadRegistryKey(QStringLiteral("HKCU\\Software\\Valve\\Steam:AutoLoginUser"))
                  ->ToText(),
              QString());
    EXPECT_FALSE(SteamPlatformSwitcher::CurrnetUserAdd());
}

TEST_F(SteamFilesSwitch, DeletingAnAccountKeepsItsUserDataUnlessAskedToRemoveIt)
{
    GameAccountBackend::Options options;
    options.DataRoot = (home_ / "data").string();
    options.Steam = std::make_shared<Veyra::SteamClient::SteamServiceImpl>(settings_);
    options.SteamDir = [this] { return steam_.string(); };
    int changes = 0;
    options.SteamUsersChanged = [&changes] { ++changes; };
    GameAccountBackend backend(std::move(options));
    const auto carolId = QString::number(76561197960265730ull);
    Write(steam_ / "userdata/2/config/localconfig.vdf", "\"UserLocalConfigStore\"\n{\n}\n");

    // Bob: the entry goes, "userdata" of his account stays.
    ASSERT_EQ(backend.DeleteAccount(QStringLiteral("Steam"), QString::number(BobId), false).Outcome,
              Veyra::Zentrix::UI::ViewModels::GameAccountOutcome::Done);
    EXPECT_FALSE(Users().contains("bob"));
    EXPECT_TRUE(fs::exists(LocalConfig(BobId)));
    // Carol with her data: her folder goes, nobody else's.
    ASSERT_EQ(backend.DeleteAccount(QStringLiteral("Steam"), carolId, true).Outcome,
              Veyra::Zentrix::UI::ViewModels::GameAccountOutcome::Done);
    EXPECT_EQ(Users().size(), 1u);
    EXPECT_FALSE(fs::exists(steam_ / "userdata/2"));
    EXPECT_TRUE(fs::exists(LocalConfig(AliceId)));
    EXPECT_TRUE(fs::exists(LocalConfig(BobId)));
    // An account Steam does not remember is a failure, not a success.
    EXPECT_EQ(backend.DeleteAccount(QStringLiteral("Steam"), carolId, false).Outcome,
              Veyra::Zentrix::UI::ViewModels::GameAccountOutcome::Failed);
    EXPECT_EQ(changes, 2) << "the tray's copy of the list is read again after each removal";
}

namespace {

GameAccountBackend::Options SteamBackendOptions(const fs::path& home, const fs::path& steam,
                                                const Veyra::SteamClient::SteamServiceImpl::Settings& settings)
{
    GameAccountBackend::Options options;
    options.DataRoot = (home / "data").string();
    options.Steam = std::make_shared<Veyra::SteamClient::SteamServiceImpl>(settings);
    options.SteamDir = [steam] { return steam.string(); };
    return options;
}

} // namespace

TEST_F(SteamFilesSwitch, OfflineModeAndAChosenStatusAreKeptOnTheAccountTheySignIn)
{
    using Veyra::Zentrix::UI::ViewModels::GameAccountOutcome;
    using Veyra::Zentrix::UI::ViewModels::SteamSignIn;
    GameAccountBackend backend(SteamBackendOptions(home_, steam_, settings_));
    const auto bobConfig = Read(LocalConfig(BobId));

    // Offline: both offline flags, the persona state as Steam has it.
    auto result = LumoraTest::Await(backend.SwitchSteamAs(QString::number(BobId), SteamSignIn{true, -1}));
    ASSERT_EQ(result.Outcome, GameAccountOutcome::Done) << result.Message.toStdString();
    auto users = Users();
    EXPECT_TRUE(users["bob"].AutoLogin && users["bob"].MostRecent);
    EXPECT_TRUE(users["bob"].WantsOfflineMode);
    EXPECT_FALSE(users["alice"].WantsOfflineMode);
    // (Steam's reader always answers true for the warning flag: the file tells.)
    const auto file = Read(steam_ / "config/loginusers.vdf");
    const auto bobAt = file.find("\"" + std::to_string(BobId) + "\"");
    const auto bobBlock = file.substr(bobAt, file.find("\t}", bobAt) - bobAt);
    EXPECT_NE(bobBlock.find("\"SkipOfflineModeWarning\"\t\t\"1\""), std::string::npos) << bobBlock;
    EXPECT_EQ(Read(LocalConfig(BobId)), bobConfig);
    // A plain switch later keeps the offline choice.
    result = LumoraTest::Await(backend.SwitchTo(QStringLiteral("Steam"), QString::number(BobId), false));
    ASSERT_EQ(result.Outcome, GameAccountOutcome::Done) << result.Message.toStdString();
    EXPECT_TRUE(Users()["bob"].WantsOfflineMode);

    // A status: an online sign-in with that persona state.
    result = LumoraTest::Await(backend.SwitchSteamAs(QString::number(BobId), SteamSignIn{false, 7}));
    ASSERT_EQ(result.Outcome, GameAccountOutcome::Done) << result.Message.toStdString();
    users = Users();
    EXPECT_FALSE(users["bob"].WantsOfflineMode);
    EXPECT_TRUE(users["bob"].AutoLogin);
    EXPECT_NE(Read(LocalConfig(BobId)).find("\\\"ePersonaState\\\":7,"), std::string::npos);

    // An account Steam does not remember switches nothing.
    EXPECT_EQ(
        LumoraTest::Await(backend.SwitchSteamAs(QStringLiteral("76561197960265999"), SteamSignIn{true, -1})).Outcome,
        GameAccountOutcome::Failed);
    EXPECT_TRUE(Users()["bob"].AutoLogin);
}

TEST_F(SteamFilesSwitch, TheUserdataFolderIsTheAccountsOwnOrAClearFailure)
{
    using Veyra::Zentrix::UI::ViewModels::GameAccountOutcome;
    GameAccountBackend backend(SteamBackendOptions(home_, steam_, settings_));
    const auto carolId = QString::number(76561197960265730ull);
    struct Case {
        QString AccountId;
        GameAccountOutcome Outcome;
        std::string Text; // the folder, or the start of the failure
    };
    const Case cases[] = {
        {QString::number(BobId), GameAccountOutcome::Done,
         (steam_ / "userdata" / SteamPlatformSwitcher::AccountNumber(BobId)).string()},
        {carolId, GameAccountOutcome::Failed, "This account has no Userdata folder on this computer yet: "},
        {QStringLiteral("../../etc"), GameAccountOutcome::Failed, "Failed to retrieve Steam user information"},
    };
    for (const auto& c : cases) {
        const auto folder = backend.UserDataFolder(c.AccountId);
        EXPECT_EQ(folder.Outcome, c.Outcome) << c.AccountId.toStdString();
        EXPECT_EQ(folder.Message.toStdString().rfind(c.Text, 0), 0u) << folder.Message.toStdString();
    }

    auto options = SteamBackendOptions(home_, steam_, settings_);
    options.SteamDir = [] { return std::string(); };
    GameAccountBackend noSteam(std::move(options));
    EXPECT_EQ(noSteam.UserDataFolder(QString::number(BobId)).Message,
              QStringLiteral("The current Steam path is incorrect"));
}
