// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam account switch, the elevated restart, the switch lock and the per-app child
// commands, against a scripted Steam service and the real executable.
#include "HostTestSupport.h"

#include "host/startup/ElevatedProcess.h"
#include "host/startup/ExclusiveFileLock.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/Program.h"
#include "host/startup/StartupTexts.h"
#include "host/startup/SteamAccountSwitch.h"
#include "plugin-api/PluginTexts.h"
#include "steam-client/service/HeadlessSteamIdleWorker.h"
#include "steam-client/service/ISteamService.h"
#include "ui-kit/texts/Strings.h"

#include <QtTestSupport.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using HostTest::TestStartup;
using Veyra::Zentrix::Client::ElevatedProcess;
using Veyra::Zentrix::Client::HeadlessSteamIdleWorker;
using Veyra::Zentrix::Client::StartupTexts;
using Veyra::Zentrix::Client::SteamAccountSwitch;
using Veyra::Zentrix::Client::SteamRememberedUser;

class ScriptedSteam final : public Veyra::Zentrix::Client::ISteamService
{
public:
    bool readable = true;
    bool killable = true;
    std::vector<SteamRememberedUser> users;
    std::vector<QString> calls;
    std::vector<SteamRememberedUser> written;
    QString currentUser;
    std::optional<QString> startArguments;

    bool TryGetRememberUserList(std::vector<SteamRememberedUser>& out) override
    {
        calls.push_back(QStringLiteral("read"));
        out = users;
        return readable;
    }
    QString usersFile;
    QString RememberedUsersFile() const override { return usersFile; }
    QCoro::Task<bool> TryKillSteamProcess() override
    {
        calls.push_back(QStringLiteral("kill"));
        co_return killable;
    }
    void UpdateLocalUserData(const std::vector<SteamRememberedUser>& values) override
    {
        calls.push_back(QStringLiteral("write"));
        written = values;
    }
    QCoro::Task<> SetSteamCurrentUserAsync(QString accountName) override
    {
        calls.push_back(QStringLiteral("current"));
        currentUser = accountName;
        co_return;
    }
    QCoro::Task<QString> SwitchCurrentAccountAsync(QString accountName,
                                                   Veyra::Zentrix::Client::SteamSignInChoice) override
    {
        calls.push_back(QStringLiteral("switch"));
        if (switchFailure.isEmpty()) {
            currentUser = accountName;
        }
        co_return QString(switchFailure);
    }
    QString switchFailure;
    bool startFails = false;
    bool StartSteam(const std::optional<QString>& arguments) override
    {
        calls.push_back(QStringLiteral("start"));
        startArguments = arguments;
        return !startFails;
    }
    QString SteamProgramPath() const override { return QStringLiteral("/usr/games/steam"); }
};

ScriptedSteam TwoUsers()
{
    ScriptedSteam steam;
    steam.users = {{QStringLiteral("alice"), true, true}, {QStringLiteral("bob"), false, false}};
    return steam;
}

class SteamCommandTest : public HostTest::HostFixture
{
};

TEST_F(SteamCommandTest, SwitchMakesTheAccountTheOnlyRecentAndAutoLoginUser)
{
    ScriptedSteam steam = TwoUsers();
    const auto result = LumoraTest::RunTask(
        SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, QStringLiteral("bob"), QStringLiteral("-silent")));
    EXPECT_EQ(result, SteamAccountSwitch::SwitchResult::Switched);
    EXPECT_TRUE(SteamAccountSwitch::Describe(result, QStringLiteral("bob")).isEmpty());
    // One step for both of Steam's files, never the two halves apart.
    EXPECT_EQ(steam.calls, (std::vector<QString>{QStringLiteral("read"), QStringLiteral("kill"),
                                                 QStringLiteral("switch"), QStringLiteral("start")}));
    EXPECT_EQ(steam.currentUser, QStringLiteral("bob"));
    EXPECT_EQ(steam.startArguments, QStringLiteral("-silent"));
}

TEST_F(SteamCommandTest, ASwitchWhoseFilesCannotBeWrittenIsAFailureAndSteamComesBack)
{
    ScriptedSteam steam = TwoUsers();
    steam.switchFailure = QStringLiteral("/home/u/.steam/registry.vdf cannot be replaced: Input/output error");
    QString detail;
    const auto result = LumoraTest::RunTask(
        SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, QStringLiteral("bob"), std::nullopt, &detail));
    EXPECT_EQ(result, SteamAccountSwitch::SwitchResult::FilesNotWritten);
    EXPECT_EQ(detail, steam.switchFailure);
    EXPECT_EQ(steam.calls, (std::vector<QString>{QStringLiteral("read"), QStringLiteral("kill"),
                                                 QStringLiteral("switch"), QStringLiteral("start")}));
    EXPECT_TRUE(steam.currentUser.isEmpty());
    const QString told = SteamAccountSwitch::Describe(result, QStringLiteral("bob"), detail);
    EXPECT_TRUE(told.contains(QStringLiteral("was not switched"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("registry.vdf cannot be replaced"))) << told.toStdString();
}

TEST_F(SteamCommandTest, ASwitchAfterWhichSteamCannotStartIsAFailureThatSaysTheFilesAreSwitched)
{
    ScriptedSteam steam = TwoUsers();
    steam.startFails = true;
    const auto result = LumoraTest::RunTask(
        SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, QStringLiteral("bob"), std::nullopt));
    EXPECT_EQ(result, SteamAccountSwitch::SwitchResult::SteamNotStarted);
    EXPECT_EQ(steam.currentUser, QStringLiteral("bob")) << "Steam's files are switched all the same";
    const QString told = SteamAccountSwitch::Describe(result, QStringLiteral("bob"));
    EXPECT_TRUE(told.contains(QStringLiteral("could not be started"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("bob"))) << told.toStdString();
}

TEST_F(SteamCommandTest, SwitchStopsBeforeChangingAnythingWhenItCannotGoOn)
{
    struct Case {
        const char* what;
        QString account;
        bool readable;
        bool killable;
        std::vector<QString> calls;
        SteamAccountSwitch::SwitchResult result;
        const char* told; // part of what the user reads
    };
    using R = SteamAccountSwitch::SwitchResult;
    const Case cases[] = {
        {"unknown account",
         QStringLiteral("carol"),
         true,
         true,
         {QStringLiteral("read")},
         R::AccountUnknown,
         "an account named \"carol\""},
        {"names compare exactly",
         QStringLiteral("Bob"),
         true,
         true,
         {QStringLiteral("read")},
         R::AccountUnknown,
         "an account named \"Bob\""},
        {"users unreadable",
         QStringLiteral("bob"),
         false,
         true,
         {QStringLiteral("read")},
         R::UsersUnreadable,
         "cannot be read"},
        {"Steam cannot be ended",
         QStringLiteral("bob"),
         true,
         false,
         {QStringLiteral("read"), QStringLiteral("kill")},
         R::SteamNotEnded,
         "could not be closed"},
    };
    for (const Case& c : cases) {
        ScriptedSteam steam = TwoUsers();
        steam.readable = c.readable;
        steam.killable = c.killable;
        const auto result =
            LumoraTest::RunTask(SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, c.account, std::nullopt));
        EXPECT_EQ(steam.calls, c.calls) << c.what;
        EXPECT_TRUE(steam.written.empty()) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(SteamAccountSwitch::Describe(result, c.account).contains(QString::fromUtf8(c.told))) << c.what;
    }
}

// A FIFO (or a folder) where Steam keeps its remembered accounts is said as that, and a damaged
// file is named as one, not as a question whether Steam is installed; no file keeps the question.
TEST_F(SteamCommandTest, AnAccountsFileThatIsNoRegularFileIsSaidAsSuch)
{
    using R = SteamAccountSwitch::SwitchResult;
    const QString fifo = QDir(root.path()).filePath(QStringLiteral("loginusers.vdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString regular = QDir(root.path()).filePath(QStringLiteral("regular.vdf"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\"users\" {");
    file.close();
    for (const QString& path : {fifo, regular}) {
        ScriptedSteam steam = TwoUsers();
        steam.readable = false;
        steam.usersFile = path;
        QString detail;
        const auto result = LumoraTest::RunTask(
            SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, QStringLiteral("bob"), std::nullopt, &detail));
        const QString told = SteamAccountSwitch::Describe(result, QStringLiteral("bob"), detail);
        EXPECT_EQ(detail, path);
        EXPECT_FALSE(told.contains(QStringLiteral("is Steam installed"))) << told.toStdString();
        if (path == fifo) {
            EXPECT_EQ(result, R::UsersUnreadable);
            EXPECT_TRUE(told.contains(fifo) && told.contains(QStringLiteral("is not a regular file")))
                << told.toStdString();
        } else {
            // Cut (or nested too deep): named, and said to be no file of Steam's format.
            EXPECT_EQ(result, R::UsersDamaged);
            EXPECT_TRUE(told.contains(regular) && told.contains(QStringLiteral("cannot be read as Steam's")))
                << told.toStdString();
        }
    }
    // No file at all keeps the question.
    ScriptedSteam steam = TwoUsers();
    steam.readable = false;
    steam.usersFile = QDir(root.path()).filePath(QStringLiteral("missing.vdf"));
    QString detail;
    const auto result = LumoraTest::RunTask(
        SteamAccountSwitch::SwitchSavedSteamAccountAsync(steam, QStringLiteral("bob"), std::nullopt, &detail));
    EXPECT_EQ(result, R::UsersUnreadable);
    EXPECT_TRUE(SteamAccountSwitch::Describe(result, QStringLiteral("bob"), detail)
                    .contains(QStringLiteral("is Steam installed")));
}

TEST_F(SteamCommandTest, TheSwitchSpeaksTheLanguageTheUserChose)
{
    // The command reads the stored UI language before it runs: its messages come from the text
    // tables, with the account's name and the failure's detail in place.
    const QString settings = QDir(root.path()).filePath(QStringLiteral("UISettings.json"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"UISettings": {"Language": "zh-Hans"}})");
    file.close();
    const auto culture = Veyra::Zentrix::Client::Resources::Strings::Culture();
    StartupTexts::UseStoredUILanguage(settings);
    using R = SteamAccountSwitch::SwitchResult;
    EXPECT_EQ(SteamAccountSwitch::Describe(R::AccountUnknown, QStringLiteral("carol")),
              QStringLiteral("Steam 没有记住名为“carol”的账号：请先在 Steam 中登录一次该账号。"));
    EXPECT_EQ(SteamAccountSwitch::Describe(R::FilesNotWritten, QStringLiteral("bob")),
              QStringLiteral("没有切换账号，Steam 的文件保持原样：无法写入这些文件。"));
    EXPECT_EQ(SteamAccountSwitch::Describe(R::FilesNotWritten, QStringLiteral("bob"), QStringLiteral("disk full")),
              QStringLiteral("没有切换账号，Steam 的文件保持原样：disk full"));
    StartupTexts::Lookup = nullptr;
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(nullptr);
    Veyra::Zentrix::Client::Resources::Strings::SetCulture(culture);
}

TEST_F(SteamCommandTest, ElevatedRestartPassesTheAccountAsOneArgument)
{
    QString program;
    QStringList arguments;
    ElevatedProcess::SetStarterForTesting([&](const QString& p, const QStringList& a) -> std::optional<qint64> {
        program = p;
        arguments = a;
        return 4242;
    });
    for (const QString& account :
         {QStringLiteral("my account"), QStringLiteral("say \"hi\""), QStringLiteral("plain")}) {
        const auto started =
            SteamAccountSwitch::RunSelfAsAdministrator(SteamAccountSwitch::ElevatedRestartArguments(account));
        EXPECT_EQ(started, 4242);
        EXPECT_EQ(program, Veyra::Zentrix::Client::ProcessEnvironment::ExecutablePath());
        EXPECT_EQ(arguments,
                  (QStringList{QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), account}));
    }
    ElevatedProcess::SetStarterForTesting(nullptr);
}

TEST_F(SteamCommandTest, SecondSwitchWhileOneRunsTouchesNothingAndIsLogged)
{
    const QString cache = QDir(root.path()).filePath(QStringLiteral("Cache"));
    int switches = 0;
    auto countSwitch = [&switches]() -> QCoro::Task<> {
        ++switches;
        co_return;
    };
    {
        const auto held = Veyra::Zentrix::Client::ExclusiveFileLock::Acquire(
            QDir(cache).filePath(QLatin1String(SteamAccountSwitch::LockFileName)));
        const QString told = LumoraTest::RunTask(SteamAccountSwitch::RunLockedAsync(cache, countSwitch));
        EXPECT_EQ(switches, 0);
        EXPECT_TRUE(Logged(QStringLiteral("Could not acquire the Steam account switch lock.")));
        EXPECT_TRUE(told.contains(QStringLiteral("Another Steam account switch is running"))) << told.toStdString();
    }
    EXPECT_TRUE(LumoraTest::RunTask(SteamAccountSwitch::RunLockedAsync(cache, countSwitch)).isEmpty());
    EXPECT_EQ(switches, 1);
    // A failure inside the switch is reported, as what it is, and releases the lock.
    const QString told = LumoraTest::RunTask(SteamAccountSwitch::RunLockedAsync(cache, []() -> QCoro::Task<> {
        throw Veyra::Common::InvalidOperationException("no Steam service");
        co_return;
    }));
    EXPECT_EQ(told, QStringLiteral("The Steam account switch failed: no Steam service"));
    EXPECT_TRUE(Logged(QStringLiteral("The Steam account switch failed.")));
    LumoraTest::RunTask(SteamAccountSwitch::RunLockedAsync(cache, countSwitch));
    EXPECT_EQ(switches, 2);
}

TEST_F(SteamCommandTest, HeadlessIdleShortcutTakesOnlyIdleRequests)
{
    std::vector<int> idled;
    HeadlessSteamIdleWorker::SetWorker([&idled](int appId) {
        idled.push_back(appId);
        return 7;
    });
    struct Case {
        QStringList arguments;
        bool handled;
        int exitCode;
    };
    const Case cases[] = {
        {{QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("570")}, true, 7},
        {{QStringLiteral("-CLT"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("570"),
          QStringLiteral("-silence")},
         true,
         7},
        {{QStringLiteral("LMR://STEAM/FAKEAPP/570/")}, true, 7},
        {{QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("0")}, true, -1},
        {{QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("570"),
          QStringLiteral("-achievement")},
         false,
         0},
        {{QStringLiteral("lmr://steam/cloudmanager/570")}, false, 0},
        {{QStringLiteral("-clt"), QStringLiteral("APP"), QStringLiteral("-id"), QStringLiteral("570")}, false, 0},
        {{QStringLiteral("-clt"), QStringLiteral("steam")}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        int exitCode = 99;
        EXPECT_EQ(Veyra::Zentrix::Client::Startup::TryRunHeadlessIdle(c.arguments, exitCode), c.handled)
            << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
    }
    EXPECT_EQ(idled, (std::vector<int>{570, 570, 570}));

    // A failing worker ends the request with 1.
    HeadlessSteamIdleWorker::SetWorker([](int) -> int { throw Veyra::Common::InvalidOperationException("no Steam"); });
    int exitCode = 0;
    EXPECT_TRUE(Veyra::Zentrix::Client::Startup::TryRunHeadlessIdle(
        {QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("10")}, exitCode));
    EXPECT_EQ(exitCode, 1);
    HeadlessSteamIdleWorker::SetWorker(nullptr);
}

TEST_F(SteamCommandTest, WindowChildHandsTheAppToTheGameLibraryPluginAndRunsTheUI)
{
    auto gameList = Plugin(QStringLiteral("GameList"));
    auto other = Plugin(QStringLiteral("GameTools"));
    Register({other, gameList});

    TestStartup startup;
    EXPECT_EQ(LumoraTest::RunTask(startup.RunSteamAppCommandAsync(570, true, false, false)), 0);
    EXPECT_TRUE(startup.HasUI && startup.HasSteam && startup.HasHttpClientFactory);
    EXPECT_FALSE(startup.HasServerApi);
    ASSERT_EQ(startup.Plugins.size(), 1U);
    EXPECT_EQ(gameList->commands, (std::vector<QStringList>{{QStringLiteral("570"), QStringLiteral("achievement")}}));
    EXPECT_TRUE(other->commands.empty());
    EXPECT_EQ(startup.uiStarts, 1);
}

TEST_F(SteamCommandTest, WindowChildWithoutTheGameLibraryEndsWith404)
{
    Register({Plugin(QStringLiteral("GameTools"))});
    TestStartup startup;
    EXPECT_EQ(LumoraTest::RunTask(startup.RunSteamAppCommandAsync(570, false, true, false)), 404);
    EXPECT_EQ(startup.uiStarts, 0);
}

TEST_F(SteamCommandTest, UIStartThatCannotShowItsWindowSaysSoAndFails)
{
    using Veyra::Zentrix::Client::ProcessSetUp;
    using Veyra::Zentrix::Client::Program;
    struct Case {
        const char* what;
        bool mainProcess;
        bool display;
        const char* told;
    };
    const Case cases[] = {
        {"window child without a desktop UI", false, true,
         "The requested window (achievements or cloud saves) is not available"},
        {"UI main process without a display", true, false, "No display is available"},
    };
    for (const Case& c : cases) {
        Program program(QStringList{});
        program.IsMainProcess = c.mainProcess;
        ProcessSetUp::SetCanInteractWithUserForTesting(c.display);
        testing::internal::CaptureStderr();
        EXPECT_EQ(program.StartUIApplication(), Program::FailureExitCode) << c.what;
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(program.UIExitCode, Program::FailureExitCode) << c.what;
        EXPECT_NE(told.find(std::string("lumora: ") + c.told), std::string::npos) << told;
        EXPECT_TRUE(Logged(QString::fromUtf8(c.told))) << c.what;
        EXPECT_EQ(program.App, nullptr) << c.what;
    }
    ProcessSetUp::SetCanInteractWithUserForTesting(std::nullopt);
}

TEST(LumoraExecutable, NonPositiveAppIdIsRefusedAsAUsageError)
{
    QProcess process;
    process.setProgram(QStringLiteral(LUMORA_EXECUTABLE));
    process.setArguments({QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("0")});
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 64); // the command's -1, as the shell's usage error
    EXPECT_TRUE(process.readAllStandardError().contains("-id must be a positive 32-bit Steam AppID."));
}

} // namespace
