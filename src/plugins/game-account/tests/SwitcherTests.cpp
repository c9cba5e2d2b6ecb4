// SPDX-License-Identifier: GPL-3.0-or-later
// Table-driven switching on fake launcher trees inside a fake Wine prefix in a temporary folder:
// save two accounts, switch between them and back, and compare the launcher's files byte for byte.
#include "plugins/game-account/BasicPlatformSwitcher.h"

#include "common/base/system/File.h"

#include "TestFiles.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;
using GameAccountTest::Read;
using GameAccountTest::Write;

namespace {

// Two launchers modelled on the shipped rows: one whose account id is a file the switcher writes
// (with two login files of the same name from different folders and a wildcard set), and one
// whose account is a JSON value.
std::vector<PlatformAccount> Rows()
{
    return ParsePlatformTable(R"([
      {"FullName": "Idfile", "Platform": 16384, "AllFilesRequired": true,
       "DefaultExePath": "%ProgramFiles%\\Idfile\\Launcher.exe", "ExeExtraArgs": "--silent \"a b\"",
       "ExesToEnd": ["Launcher.exe"],
       "LoginFiles": {
         "%ProgramData%\\Idfile\\svc_events.json": "pdta_svc_events.json",
         "%LocalAppData%\\Idfile\\svc_events.json": "lad_svc_events.json",
         "%Documents%\\Idfile\\Profiles\\*": "Profiles\\",
         "%AppData%\\Idfile\\Cache\\data_*": "Cache\\",
         "%ProgramData%\\Idfile\\ZentraVoridev.id": "ZentraVoridev.id"},
       "ClearPaths": ["SAME_AS_LOGIN_FILES"],
       "UniqueIdPath": "%ProgramData%\\Idfile\\ZentraVoridev.id", "UniqueIdType": 1},
      {"FullName": "Jsonid", "Platform": 2048, "AllFilesRequired": true,
       "DefaultExePath": "%ProgramFiles(x86)%\\Jsonid\\Jsonid.exe", "ExesToEnd": ["Jsonid"],
       "ClearPaths": ["JSON_EMPTY_VALUE::%AppData%\\Jsonid\\Jsonid.config::$.Client.SavedAccountNames"],
       "AddNewFilesToClear": ["%LocalAppData%\\Jsonid\\Cookies", "%LocalAppData%\\Jsonid\\x\\..\\Keep"],
       "LoginFiles": {"JSON_SELECT_FIRST,::%AppData%\\Jsonid\\Jsonid.config::$.Client.SavedAccountNames": "email.json"},
       "UniqueIdPath": "%AppData%\\Jsonid\\Jsonid.config::$.Client.SavedAccountNames", "UniqueIdRegex": ",",
       "UniqueIdType": 5}
    ])");
}

class SwitcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home_ = fs::temp_directory_path() / ("ga-switch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        prefix_ = PrefixRoot{(home_ / "pfx").string(), "steamuser"};
        SwitcherEnvironment env;
        env.DataRoot = (home_ / "data").string();
        env.Paths.Prefix = prefix_;
        env.Start = [this](const LaunchCommand& command) {
            starts_.push_back(command);
            return startWorks_;
        };
        int next = 0;
        env.NewId = [next]() mutable { return "id" + std::to_string(++next) + "aaaaaaaaaaaaa"; };
        // A stand-in wineserver: notes the prefix it waits for, and waits as long as `hold` exists.
        wineserverLog_ = home_ / "wineserver.log";
        const fs::path server = home_ / "wineserver";
        Write(server, "#!/bin/sh\necho \"$WINEPREFIX $*\" >> '" + wineserverLog_.string() + "'\nwhile [ -e '" +
                          (home_ / "hold").string() + "' ]; do sleep 0.05; done\n");
        fs::permissions(server, fs::perms::owner_all);
        env.WineServerProgram = server.string();
        env.WineServerTimeout = std::chrono::milliseconds(2000);
        switcher_.emplace(std::move(env));
    }
    std::vector<std::string> WineserverWaits() const
    {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(wineserverLog_) ? Read(wineserverLog_) : std::string());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void TearDown() override { fs::remove_all(home_); }

    fs::path Local() const { return fs::path(prefix_.UserFolder()) / "AppData/Local"; }
    fs::path Roaming() const { return fs::path(prefix_.UserFolder()) / "AppData/Roaming"; }
    fs::path Data() const { return fs::path(prefix_.DriveC()) / "ProgramData"; }
    fs::path Docs() const { return fs::path(prefix_.UserFolder()) / "Documents"; }

    // The signed-in state of the first launcher for `who`.
    void SignInIdfile(const std::string& who)
    {
        fs::remove_all(Docs() / "Idfile/Profiles");
        fs::remove_all(Roaming() / "Idfile/Cache");
        Write(Data() / "Idfile/svc_events.json", "machine " + who + std::string("\0\xff", 2));
        Write(Local() / "Idfile/svc_events.json", "user " + who);
        Write(Docs() / "Idfile/Profiles" / who / "profile.bin", "profile of " + who);
        Write(Roaming() / "Idfile/Cache/data_0", "cache " + who);
        Write(Roaming() / "Idfile/Cache/index", "not saved");
    }
    std::map<std::string, std::string> IdfileState() const
    {
        std::map<std::string, std::string> state;
        for (const auto& root : {Data() / "Idfile", Local() / "Idfile", Docs() / "Idfile", Roaming() / "Idfile"}) {
            if (!fs::exists(root)) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (entry.is_regular_file()) {
                    state[entry.path().string()] = Read(entry.path());
                }
            }
        }
        return state;
    }

    fs::path home_;
    PrefixRoot prefix_;
    std::vector<LaunchCommand> starts_;
    fs::path wineserverLog_;
    bool startWorks_ = true;
    std::optional<BasicPlatformSwitcher> switcher_;
};

// The switcher of a test's folder, as another process sees it.
SwitcherEnvironment EnvironmentOf(const fs::path& home)
{
    SwitcherEnvironment env;
    env.DataRoot = (home / "data").string();
    env.Paths.Prefix = PrefixRoot{(home / "pfx").string(), "steamuser"};
    env.Start = [](const LaunchCommand&) { return true; };
    env.WineServerProgram = (home / "no-wineserver").string();
    return env;
}

} // namespace

// Run by SwitcherTest.ASwitchKilledHalfwayLeavesOneAccountWholeOnceTheStartUndoesIt: switches
// and dies at the step LUMORA_SWITCH_CRASH_AT names ("restored 2", "swapped 1", ...).
TEST(SwitchCrashChild, SwitchesAndDiesHalfway)
{
    const QByteArray home = qgetenv("LUMORA_SWITCH_CRASH_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by SwitcherTest.ASwitchKilledHalfwayLeavesOneAccountWholeOnceTheStartUndoesIt";
    auto env = EnvironmentOf(home.toStdString());
    const std::string at = qgetenv("LUMORA_SWITCH_CRASH_AT").toStdString();
    env.SwitchStepForTesting = [at](std::string_view step, std::size_t count) {
        if (std::string(step) + " " + std::to_string(count) == at)
            _exit(37);
    };
    BasicPlatformSwitcher(std::move(env)).ChangeUser(Rows()[0], qgetenv("LUMORA_SWITCH_CRASH_TO").toStdString());
    _exit(1); // not reached
}

TEST_F(SwitcherTest, IdFileLauncherSwitchesBetweenTwoAccountsAndBackByteForByte)
{
    const auto row = Rows()[0];
    SignInIdfile("alice");
    auto saved = switcher_->SaveCurrentAccount(row, "alice");
    ASSERT_EQ(saved.Outcome, SwitchOutcome::Switched) << saved.Message;
    const auto aliceId = saved.Message;
    EXPECT_EQ(switcher_->GetUniqueId(row), aliceId); // the new id was written into the launcher's id file
    const auto aliceState = IdfileState();

    // Same-named files from two folders are kept apart in the account folder.
    const auto aliceFolder = fs::path(switcher_->StoreOf(row).AccountFolder("alice").value());
    EXPECT_EQ(Read(aliceFolder / "pdta_svc_events.json"), "machine alice" + std::string("\0\xff", 2));
    EXPECT_EQ(Read(aliceFolder / "lad_svc_events.json"), "user alice");

    // Bob signs in (the launcher removed alice's id file), and is saved.
    fs::remove(Data() / "Idfile/ZentraVoridev.id");
    SignInIdfile("bob");
    saved = switcher_->SaveCurrentAccount(row, "bob");
    ASSERT_EQ(saved.Outcome, SwitchOutcome::Switched) << saved.Message;
    const auto bobId = saved.Message;
    ASSERT_NE(aliceId, bobId);
    const auto bobState = IdfileState();

    auto result = switcher_->ChangeUser(row, aliceId);
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    auto state = IdfileState();
    for (const auto& [path, bytes] : aliceState) {
        EXPECT_EQ(state[path], bytes) << path;
    }
    EXPECT_FALSE(fs::exists(Docs() / "Idfile/Profiles/bob/profile.bin"));

    result = switcher_->ChangeUser(row, bobId);
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    state = IdfileState();
    for (const auto& [path, bytes] : bobState) {
        EXPECT_EQ(state[path], bytes) << path;
    }

    result = switcher_->ChangeUser(row, bobId);
    EXPECT_EQ(result.Outcome, SwitchOutcome::AlreadyCurrent);
    EXPECT_EQ(result.Message, "Already the currently logged in account (no operation is performed)");

    // Every start is an argument vector through Wine in the prefix.
    ASSERT_EQ(starts_.size(), 3u);
    EXPECT_EQ(starts_[0].Program, "wine");
    EXPECT_EQ(starts_[0].Arguments,
              (std::vector<std::string>{prefix_.DriveC() + "/Program Files/Idfile/Launcher.exe", "--silent", "a b"}));
    EXPECT_EQ(starts_[0].Environment,
              (std::vector<std::pair<std::string, std::string>>{{"WINEPREFIX", prefix_.Folder}}));
}

TEST_F(SwitcherTest, JsonValueLauncherSwitchesAndSignsOut)
{
    const auto row = Rows()[1];
    const auto config = Roaming() / "Jsonid/Jsonid.config";
    const auto signIn = [&](const std::string& names) {
        Write(config, R"({"Client": {"SavedAccountNames": ")" + names + R"(", "Other": 1}})");
    };
    signIn("alice@x.test,old@x.test");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "alice").Outcome, SwitchOutcome::Switched);
    signIn("bob@x.test");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "bob").Outcome, SwitchOutcome::Switched);
    EXPECT_EQ(switcher_->StoreOf(row).ReadIds(), (OrderedTextMap{{"alice@x.test", "alice"}, {"bob@x.test", "bob"}}));

    auto result = switcher_->ChangeUser(row, "alice@x.test");
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    EXPECT_EQ(switcher_->GetUniqueId(row), "alice@x.test");
    const auto json = nlohmann::json::parse(Read(config));
    EXPECT_EQ(json["Client"]["Other"], 1);
    result = switcher_->ChangeUser(row, "bob@x.test");
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    EXPECT_EQ(switcher_->GetUniqueId(row), "bob@x.test");

    // A new sign-in empties the value and deletes only the listed files that are safe to name.
    Write(Local() / "Jsonid/Cookies", "c");
    Write(Local() / "Jsonid/Keep", "k");
    result = switcher_->NewUserLogin(row);
    ASSERT_NE(result.Outcome, SwitchOutcome::Failed) << result.Message;
    EXPECT_EQ(switcher_->GetUniqueId(row), "");
    EXPECT_FALSE(fs::exists(Local() / "Jsonid/Cookies"));
    EXPECT_TRUE(fs::exists(Local() / "Jsonid/Keep"));
    EXPECT_EQ(starts_.back().Arguments.at(0), prefix_.DriveC() + "/Program Files (x86)/Jsonid/Jsonid.exe");
}

TEST_F(SwitcherTest, UnsavedCurrentAccountFailedClearAndFailedStartAreReported)
{
    const auto row = Rows()[1];
    const auto config = Roaming() / "Jsonid/Jsonid.config";
    Write(config, R"({"Client": {"SavedAccountNames": "alice@x.test"}})");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "alice").Outcome, SwitchOutcome::Switched);
    EXPECT_FALSE(switcher_->SaveCurrentAccount(row, "..").Outcome == SwitchOutcome::Switched);

    // Carol is signed in but not saved: nothing changes unless the caller lets her go.
    const std::string carol = R"({"Client": {"SavedAccountNames": "carol@x.test"}})";
    Write(config, carol);
    auto result = switcher_->ChangeUser(row, "alice@x.test");
    EXPECT_EQ(result.Outcome, SwitchOutcome::CurrentNotSaved);
    EXPECT_EQ(Read(config), carol);

    EXPECT_EQ(switcher_->ChangeUser(row, "nobody").Message, "No data in platform: Jsonid");

    // A launcher that cannot be started is a failure, not a success.
    startWorks_ = false;
    result = switcher_->ChangeUser(row, "alice@x.test", true);
    EXPECT_EQ(result.Outcome, SwitchOutcome::Failed);
    EXPECT_EQ(result.Message, "Failed to start the Jsonid process");

    // A configuration file that cannot be rewritten stops the switch before anything is restored.
    startWorks_ = true;
    Write(config, carol);
    fs::permissions(config.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    result = switcher_->ChangeUser(row, "alice@x.test", true);
    fs::permissions(config.parent_path(), fs::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_EQ(result.Outcome, SwitchOutcome::Failed);
        EXPECT_EQ(Read(config), carol);
    }
}

TEST_F(SwitcherTest, RegistryLauncherInThePrefixSwitchesItsValuesAndFiles)
{
    const auto rows = LoadEmbeddedPlatforms();
    const auto row = *std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.FullName == "Epic Games"; });
    const auto ini = Local() / "EpicGamesLauncher/Saved/Config/WindowsEditor/GameUserSettings.ini";
    const auto userReg = [&](const std::string& id) {
        return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
               "[Software\\\\Epic Games\\\\Unreal Engine\\\\Identifiers] 1700000000\n"
               "#time=1da0f2e3c4b5a60\n\"AccountId\"=\"" +
               id + "\"\n\"MachineId\"=\"m1\"\n\n[Software\\\\Wine] 1700000001\n\"Version\"=\"win10\"\n";
    };
    const auto signIn = [&](const std::string& id) {
        Write(prefix_.UserRegistryFile(), userReg(id));
        Write(ini, "[RememberMe]\r\nData=" + id + std::string("\0\x01", 2));
    };
    signIn("aaa111");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "alice").Outcome, SwitchOutcome::Switched);
    const auto aliceIni = Read(ini);
    signIn("bbb222");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "bob").Outcome, SwitchOutcome::Switched);
    const auto bobIni = Read(ini);
    EXPECT_EQ(switcher_->StoreOf(row).ReadIds(), (OrderedTextMap{{"aaa111", "alice"}, {"bbb222", "bob"}}));
    EXPECT_EQ(ReadTextMap(RegJsonPath(switcher_->StoreOf(row).AccountFolder("alice").value())),
              (OrderedTextMap{{"REG:HKCU\\Software\\Epic Games\\Unreal Engine\\Identifiers:AccountId", "aaa111"}}));

    for (const auto& [id, bytes] : {std::pair{"aaa111", aliceIni}, {"bbb222", bobIni}, {"aaa111", aliceIni}}) {
        const auto result = switcher_->ChangeUser(row, id);
        ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
        EXPECT_EQ(switcher_->GetUniqueId(row), id);
        EXPECT_EQ(Read(ini), bytes);
        // Only the account's value changed: every other line of the registry file is Wine's own.
        EXPECT_EQ(Read(prefix_.UserRegistryFile()), userReg(id));
    }
    EXPECT_EQ(switcher_->ChangeUser(row, "aaa111").Outcome, SwitchOutcome::AlreadyCurrent);
    EXPECT_EQ(starts_.back().Program, "wine");
    EXPECT_EQ(
        starts_.back().Arguments,
        (std::vector<std::string>{prefix_.DriveC() + "/Program Files (x86)/Epic Games/Launcher/Portal/Binaries/Win32/"
                                                     "EpicGamesLauncher.exe"}));

    // A signed-out launcher keeps the key with an empty value.
    ASSERT_NE(switcher_->NewUserLogin(row).Outcome, SwitchOutcome::Failed);
    EXPECT_EQ(switcher_->GetUniqueId(row), "");
    EXPECT_FALSE(fs::exists(ini));

    // A damaged registry file stops the switch before any file is touched.
    Write(prefix_.UserRegistryFile(), "WINE REGISTRY Version 2\n\"stray\"=\"value\"\n");
    Write(ini, "kept");
    const auto result = switcher_->ChangeUser(row, "bbb222", true);
    EXPECT_EQ(result.Outcome, SwitchOutcome::Failed);
    EXPECT_EQ(Read(ini), "kept");
}

TEST_F(SwitcherTest, RowsThatNeedTheRegistryWithoutAPrefixOrACredentialAnswerAClearError)
{
    SwitcherEnvironment env;
    env.DataRoot = (home_ / "data").string();
    env.Start = [](const LaunchCommand&) { return true; };
    const BasicPlatformSwitcher noPrefix(std::move(env));
    for (const auto& row : LoadEmbeddedPlatforms()) {
        const bool credential = row.FullName == "Epic Games (New)";
        if (row.FullName != "Epic Games" && !credential && row.FullName != "GOG Galaxy") {
            continue;
        }
        for (const BasicPlatformSwitcher* switcher :
             {&noPrefix, static_cast<const BasicPlatformSwitcher*>(&*switcher_)}) {
            if (switcher != &noPrefix && !credential) {
                continue;
            }
            const auto saved = switcher->SaveCurrentAccount(row, "x");
            EXPECT_EQ(saved.Outcome, SwitchOutcome::Failed);
            EXPECT_NE(
                saved.Message.find(credential ? "not supported on this system" : "needs the Wine or Proton prefix"),
                std::string::npos)
                << saved.Message;
        }
    }
}

TEST_F(SwitcherTest, ThePrefixIsTouchedOnlyAfterWineHasEndedInIt)
{
    const auto row = Rows()[0];
    SignInIdfile("alice");
    const auto aliceId = switcher_->SaveCurrentAccount(row, "alice").Message;
    fs::remove(Data() / "Idfile/ZentraVoridev.id");
    SignInIdfile("bob");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "bob").Outcome, SwitchOutcome::Switched);
    const auto before = WineserverWaits().size();

    ASSERT_EQ(switcher_->ChangeUser(row, aliceId).Outcome, SwitchOutcome::Switched);
    const auto waits = WineserverWaits();
    ASSERT_EQ(waits.size(), before + 1);
    EXPECT_EQ(waits.back(), prefix_.Folder + " -w");

    // Wine still running in the prefix (the server does not end in time): nothing is changed.
    const auto state = IdfileState();
    Write(home_ / "hold", "");
    const auto blocked = switcher_->NewUserLogin(row);
    EXPECT_EQ(blocked.Outcome, SwitchOutcome::Failed);
    EXPECT_NE(blocked.Message.find("Wine is still running"), std::string::npos) << blocked.Message;
    EXPECT_EQ(IdfileState(), state);
    fs::remove(home_ / "hold");
}

TEST_F(SwitcherTest, LoggingInToANewAccountSavesTheCurrentOneFirst)
{
    const auto row = Rows()[0];
    SignInIdfile("alice");
    const auto aliceId = switcher_->SaveCurrentAccount(row, "alice").Message;
    // The launcher refreshed alice's session after she was saved.
    Write(Local() / "Idfile/svc_events.json", "user alice, refreshed");

    ASSERT_EQ(switcher_->NewUserLogin(row).Outcome, SwitchOutcome::Switched);
    EXPECT_FALSE(fs::exists(Local() / "Idfile/svc_events.json")) << "signed out";
    SignInIdfile("bob");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "bob").Outcome, SwitchOutcome::Switched);

    ASSERT_EQ(switcher_->ChangeUser(row, aliceId).Outcome, SwitchOutcome::Switched);
    EXPECT_EQ(Read(Local() / "Idfile/svc_events.json"), "user alice, refreshed");
}

TEST_F(SwitcherTest, ASwitchKilledHalfwayLeavesOneAccountWholeOnceTheStartUndoesIt)
{
    const auto row = Rows()[0];
    SignInIdfile("alice");
    const auto aliceId = switcher_->SaveCurrentAccount(row, "alice").Message;
    const auto aliceState = IdfileState();
    fs::remove(Data() / "Idfile/ZentraVoridev.id");
    SignInIdfile("bob");
    const auto bobId = switcher_->SaveCurrentAccount(row, "bob").Message;
    // Bob's launcher goes on after he was saved: the switch saves this state before leaving it.
    Write(Local() / "Idfile/svc_events.json", "user bob, refreshed");
    const auto bobState = IdfileState();
    const auto leftovers = [this] {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(home_ / "pfx"))
            if (entry.path().string().find(".lumora-") != std::string::npos)
                found.push_back(entry.path().string());
        if (fs::exists(switcher_->StoreOf(Rows()[0]).PlatformLoginCache() + "/.switch.json"))
            found.push_back(".switch.json");
        return found;
    };

    // Killed while it builds the new state (the launcher's files are untouched), and while it
    // renames the new state in, after two of its five places and after all of them.
    for (const char* at : {"restored 2", "swapped 2", "swapped 5"}) {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMORA_SWITCH_CRASH_HOME"), QString::fromStdString(home_.string()));
        environment.insert(QStringLiteral("LUMORA_SWITCH_CRASH_TO"), QString::fromStdString(aliceId));
        environment.insert(QStringLiteral("LUMORA_SWITCH_CRASH_AT"), QString::fromLatin1(at));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SwitchCrashChild.SwitchesAndDiesHalfway")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 37) << at << ": the child must die inside the switch";
        if (std::string(at).starts_with("restored")) {
            auto live = IdfileState();
            std::erase_if(live, [](const auto& file) { return file.first.find(".lumora-new") != std::string::npos; });
            EXPECT_EQ(live, bobState) << at << ": the new state is built beside the launcher's files";
        } else {
            ASSERT_NE(IdfileState(), bobState) << at << ": the child died before it changed anything";
            // Wine still runs in the prefix: the start leaves everything for later.
            Write(home_ / "hold", "");
            EXPECT_EQ(switcher_->RecoverInterruptedSwitch(row), BasicPlatformSwitcher::Recovery::Pending) << at;
            if (std::string(at) == "swapped 2") {
                // A save meanwhile would copy a half state: it is refused, and says why.
                EXPECT_EQ(switcher_->SaveCurrentAccount(row, "bob").Message,
                          "An earlier account switch of Idfile did not finish and cannot be undone yet: try again "
                          "once nothing of its Wine prefix runs any more.");
            }
            EXPECT_NE(IdfileState(), bobState) << at;
            EXPECT_EQ(WineserverWaits().back(), prefix_.Folder + " -w");
            fs::remove(home_ / "hold");
        }
        // The start undoes the switch: bob's state whole, as it was before it, nothing left over.
        EXPECT_EQ(switcher_->RecoverInterruptedSwitch(row), BasicPlatformSwitcher::Recovery::Undone) << at;
        EXPECT_EQ(IdfileState(), bobState) << at;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << at;
        EXPECT_EQ(switcher_->RecoverInterruptedSwitch(row), BasicPlatformSwitcher::Recovery::Nothing) << at;
    }

    // The switch then goes through, and back to bob gives his refreshed state.
    auto result = switcher_->ChangeUser(row, aliceId);
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    EXPECT_EQ(IdfileState(), aliceState);
    result = switcher_->ChangeUser(row, bobId);
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    EXPECT_EQ(IdfileState(), bobState);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(SwitcherTest, ALinkedLoginFileStaysALinkAndSavedAccountsAreTheUsersAlone)
{
    const auto row = Rows()[1];
    // The launcher's configuration is kept in a dotfiles folder, linked into the prefix.
    const auto config = Roaming() / "Jsonid/Jsonid.config";
    const auto dotfile = home_ / "dotfiles/Jsonid.config";
    Write(dotfile, R"({"Client": {"SavedAccountNames": "alice@x.test"}})");
    fs::create_directories(config.parent_path());
    fs::create_symlink(dotfile, config);
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "alice").Outcome, SwitchOutcome::Switched);
    Write(dotfile, R"({"Client": {"SavedAccountNames": "bob@x.test"}})");
    ASSERT_EQ(switcher_->SaveCurrentAccount(row, "bob").Outcome, SwitchOutcome::Switched);

    const auto result = switcher_->ChangeUser(row, "alice@x.test");
    ASSERT_EQ(result.Outcome, SwitchOutcome::Switched) << result.Message;
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_EQ(nlohmann::json::parse(Read(dotfile))["Client"]["SavedAccountNames"], "alice@x.test");
    EXPECT_EQ(GameAccountTest::Others(dotfile.parent_path(), {"Jsonid.config"}), std::vector<std::string>{});

    // Every file of the store is 0600 and every folder 0700, also once an older version left
    // them readable by all.
    const fs::path store = home_ / "data" / "LoginData";
    const auto notPrivate = [&store] {
        std::vector<std::string> open;
        for (const auto& entry : fs::recursive_directory_iterator(store)) {
            const auto wanted =
                entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
            if (entry.status().permissions() != wanted)
                open.push_back(entry.path().string());
        }
        if (fs::status(store).permissions() != fs::perms::owner_all)
            open.push_back(store.string());
        return open;
    };
    EXPECT_EQ(notPrivate(), std::vector<std::string>{});
    for (const auto& entry : fs::recursive_directory_iterator(store))
        fs::permissions(entry.path(), entry.is_directory()
                                          ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec
                                          : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::others_read);
    ASSERT_NE(notPrivate(), std::vector<std::string>{});
    MakeStorePrivate((home_ / "data").string());
    EXPECT_EQ(notPrivate(), std::vector<std::string>{});
}

TEST_F(SwitcherTest, AnUnfinishedSwitchOfAnOlderVersionIsUndoneToo)
{
    // An older version kept copies of the places in "<store>/.switch": the launcher's settings
    // as they were, and a file that did not exist before the switch.
    const auto row = Rows()[1];
    const auto config = Roaming() / "Jsonid/Jsonid.config";
    const auto cookies = Local() / "Jsonid/Cookies";
    Write(config, "half switched");
    Write(cookies, "new");
    const fs::path journal = switcher_->StoreOf(row).PlatformLoginCache() + "/.switch";
    Write(journal / "0", "as it was");
    Write(journal / "places.json", nlohmann::json::array({{{"place", config.string()}, {"kept", true}},
                                                          {{"place", cookies.string()}, {"kept", false}}})
                                       .dump());
    EXPECT_EQ(switcher_->RecoverInterruptedSwitch(row), BasicPlatformSwitcher::Recovery::Undone);
    EXPECT_EQ(Read(config), "as it was");
    EXPECT_FALSE(fs::exists(cookies));
    EXPECT_FALSE(fs::exists(journal));
}
