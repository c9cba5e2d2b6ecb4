// SPDX-License-Identifier: GPL-3.0-or-later
// Where the page's backend finds a table launcher's prefix: from the program the user chose.
#include "plugins/game-account/GameAccountBackend.h"

#include "plugins/game-account/AccountShortcut.h"
#include "plugins/game-account/AccountStore.h"

#include "plugins/game-account/GameAccountSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

TEST(GameAccountBackend, TheLaunchersPrefixComesFromItsProgramPath)
{
    std::string pattern = (fs::temp_directory_path() / "ga-backend-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "proton/pfx/drive_c/users/steamuser");
    fs::create_directories(root / "wine/drive_c/users/Public");
    fs::create_directories(root / "wine/drive_c/users/kim");

    const auto proton = PrefixOfProgram((root / "proton/pfx/drive_c/Program Files/Battle.net/Battle.net.exe").string());
    ASSERT_TRUE(proton);
    EXPECT_EQ(fs::path(proton->Folder), root / "proton/pfx");
    EXPECT_EQ(proton->UserName, "steamuser");
    const auto wine = PrefixOfProgram((root / "wine/drive_c/Riot Games/RiotClientServices.exe").string());
    ASSERT_TRUE(wine);
    EXPECT_EQ(wine->UserName, "kim");
    EXPECT_FALSE(PrefixOfProgram("/usr/bin/steam"));
    fs::remove_all(root);
}

TEST(GameAccountBackend, AnAccountShortcutStartsTheProgramWithTheNameAsOneArgument)
{
    std::string pattern = (fs::temp_directory_path() / "ga-shortcut-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const QString folder = QString::fromStdString(pattern);
    QString error;
    const QString path =
        CreateSteamAccountShortcut(folder, QStringLiteral("/opt/lumora/lumora"), QStringLiteral("bob \"x\" --evil"),
                                   QStringLiteral("Bob/../Main\nExec=rm"), error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(fs::path(path.toStdString()).parent_path(), fs::path(pattern));
    const auto text = GameAccountTest::Read(path.toStdString());
    EXPECT_NE(text.find("Exec=/opt/lumora/lumora -clt steam -account \"bob \\\\\"x\\\\\" --evil\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nExec=rm"), std::string::npos) << "the title cannot add a key";
    EXPECT_TRUE((fs::status(path.toStdString()).permissions() & fs::perms::owner_exec) != fs::perms::none);

    EXPECT_TRUE(CreateSteamAccountShortcut(folder, QStringLiteral("/opt/lumora/lumora"), QStringLiteral(" "),
                                           QStringLiteral("x"), error)
                    .isEmpty());
    fs::remove_all(pattern);
}

namespace {

// The plugin's settings loaded from a folder of the test's own, as the host loads them.
struct LoadedSettings {
    explicit LoadedSettings(const fs::path& folder)
    {
        using namespace Veyra::Zentrix::Client;
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<GameAccountSettings_>> monitor;
        ISettings::Load<GameAccountSettings_>(false, configure, monitor, QString::fromStdString(folder.string()));
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    }
    ~LoadedSettings()
    {
        Veyra::Common::Ioc::SetProvider(nullptr);
        Veyra::Zentrix::Client::GameAccountSettings::ResetForTesting();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Client::GameAccountSettings_>();
    }
};

} // namespace

TEST(GameAccountBackend, AnAvatarIsACopyOfThePictureInTheAccountsOwnFolder)
{
    using Veyra::Zentrix::UI::ViewModels::GameAccountOutcome;
    std::string pattern = (fs::temp_directory_path() / "ga-avatar-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const LoadedSettings settings(root / "data");
    GameAccountBackend::Options options;
    options.DataRoot = (root / "data").string();
    GameAccountBackend backend(options);
    const auto table = LoadEmbeddedPlatforms();
    ASSERT_FALSE(table.empty());
    const QString platform = QString::fromStdString(table.front().FullName);
    const AccountStore store(options.DataRoot, table.front());
    for (const auto& [id, name] : {std::pair{"id-1", "alice"}, std::pair{"id-2", "bob"}}) {
        std::string folder;
        ASSERT_TRUE(store.ReserveFolder(id, name, folder));
        ASSERT_TRUE(store.Record(id, name));
    }
    GameAccountTest::Write(root / "me.jpg", std::string("\xff\xd8\xff\0jpeg", 8));
    GameAccountTest::Write(root / "other.png", "png");

    const auto set =
        backend.SetAvatar(platform, QStringLiteral("id-1"), QString::fromStdString((root / "me.jpg").string()));
    ASSERT_EQ(set.Outcome, GameAccountOutcome::Done) << set.Message.toStdString();
    const fs::path avatar = *store.AccountFolder("alice") + "/avatar.png";
    EXPECT_EQ(fs::path(set.Message.toStdString()), avatar);
    EXPECT_EQ(GameAccountTest::Read(avatar), std::string("\xff\xd8\xff\0jpeg", 8)) << "byte for byte";
    // A second picture replaces the first; bob's folder is not touched.
    ASSERT_EQ(backend.SetAvatar(platform, QStringLiteral("id-1"), QString::fromStdString((root / "other.png").string()))
                  .Outcome,
              GameAccountOutcome::Done);
    EXPECT_EQ(GameAccountTest::Read(avatar), "png");
    EXPECT_FALSE(fs::exists(*store.AccountFolder("bob") + "/avatar.png"));

    // Not a regular file, not saved, Steam: refused, nothing written.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(
        backend.SetAvatar(platform, QStringLiteral("id-2"), QString::fromStdString((root / "fifo").string())).Outcome,
        GameAccountOutcome::Failed);
    EXPECT_EQ(
        backend.SetAvatar(platform, QStringLiteral("id-9"), QString::fromStdString((root / "me.jpg").string())).Outcome,
        GameAccountOutcome::Failed);
    EXPECT_EQ(
        backend
            .SetAvatar(QStringLiteral("Steam"), QStringLiteral("1"), QString::fromStdString((root / "me.jpg").string()))
            .Outcome,
        GameAccountOutcome::Failed);
    EXPECT_FALSE(fs::exists(*store.AccountFolder("bob") + "/avatar.png"));

    // The launcher the user picks is stored under the platform's name; a second pick replaces it.
    const fs::path launcher = root / "pfx/drive_c/Launcher/launcher.exe";
    GameAccountTest::Write(launcher, "MZ");
    backend.StoreLauncherPath(platform, QStringLiteral("/nowhere/launcher.exe"));
    backend.StoreLauncherPath(platform, QString::fromStdString(launcher.string()));
    EXPECT_EQ(backend.StoredLauncherPath(platform).toStdString(), launcher.string());
    EXPECT_TRUE(backend.HasLauncher(platform));
    EXPECT_EQ(backend.StoredLauncherPath(QStringLiteral("Steam")), QString());
    fs::remove_all(root);
}

TEST(GameAccountBackend, LauncherPathsAndRemarksAreSavedWhenTheyChange)
{
    std::string pattern = (fs::temp_directory_path() / "ga-saved-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const auto table = LoadEmbeddedPlatforms();
    ASSERT_FALSE(table.empty());
    const QString platform = QString::fromStdString(table.front().FullName);
    const fs::path launcher = root / "pfx/drive_c/Launcher/launcher.exe";
    GameAccountTest::Write(launcher, "MZ");
    {
        const LoadedSettings settings(root / "data");
        GameAccountBackend::Options options;
        options.DataRoot = (root / "data").string();
        GameAccountBackend backend(options);
        backend.StoreLauncherPath(platform, QString::fromStdString(launcher.string()));
        backend.SetRemark(platform, QStringLiteral("id-1"), QStringLiteral("main account"));
    } // no clean exit: whatever was not saved by now is gone

    // What the next start reads from the settings file.
    std::string written;
    for (const auto& entry : fs::recursive_directory_iterator(root / "data"))
        if (entry.is_regular_file() && entry.path().filename() == "GameAccountSettings.json")
            written = GameAccountTest::Read(entry.path());
    EXPECT_NE(written.find(launcher.string()), std::string::npos) << written;
    EXPECT_NE(written.find("main account"), std::string::npos) << written;
    fs::remove_all(root);
}
