// SPDX-License-Identifier: GPL-3.0-or-later
// The built lumora as a real child process: help, exit codes, the URL scheme, the single
// instance between two processes, and the log file of a failed command. Each test runs a portable
// copy of the program (the marker file "portable" keeps AppData and Cache beside it) in a folder
// of its own, with private home, runtime and temporary folders.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QtTestSupport.h"

namespace {

class LumoraProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Beside the build, so that the program can be hard-linked instead of copied.
        root_ = std::make_unique<QTemporaryDir>(QStringLiteral(LUMORA_TEST_WORK_DIR "/lumora-shell-XXXXXX"));
        ASSERT_TRUE(root_->isValid());
        for (const char* folder : {"app", "home", "run", "tmp"}) {
            ASSERT_TRUE(QDir(root_->path()).mkpath(QString::fromUtf8(folder)));
        }
        QFile::setPermissions(Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        program_ = Path("app/lumora");
        const QByteArray source = QFile::encodeName(QStringLiteral(LUMORA_EXECUTABLE));
        if (::link(source.constData(), QFile::encodeName(program_).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORA_EXECUTABLE), program_));
            QFile::setPermissions(program_, QFile::permissions(program_) | QFileDevice::ExeOwner);
        }
        QFile marker(Path("app/portable"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    QString Path(const char* relative) const { return root_->path() + QLatin1Char('/') + QString::fromUtf8(relative); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extraEnvironment_) {
            environment.insert(name, value);
        }
        environment.insert(QStringLiteral("HOME"), Path("home"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("run"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Path("home/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), Path("home/.cache"));
        environment.insert(QStringLiteral("TMPDIR"), Path("tmp"));
        // The UI main process runs its (headless) UI loop only where it could show a window.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return environment;
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        process->setWorkingDirectory(Path("home"));
        process->start(program_, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    struct Result {
        int exitCode = -1000;
        QString out;
        QString err;
    };

    Result Run(const QStringList& arguments, int timeoutMs = 60000) const
    {
        auto process = Start(arguments);
        process->closeWriteChannel();
        Result result;
        if (!process->waitForFinished(timeoutMs)) {
            process->kill();
            process->waitForFinished();
            ADD_FAILURE() << "lumora " << arguments.join(QLatin1Char(' ')).toStdString() << " did not end";
            return result;
        }
        result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -999;
        result.out = QString::fromUtf8(process->readAllStandardOutput());
        result.err = QString::fromUtf8(process->readAllStandardError());
        return result;
    }

    QString SocketFolder() const { return Path("run"); }

    std::unique_ptr<QTemporaryDir> root_;
    QString program_;
    std::vector<std::pair<QString, QString>> extraEnvironment_;
};

} // namespace

TEST_F(LumoraProcessTest, CltAlonePrintsTheHelp)
{
    const Result result = Run({QStringLiteral("-clt")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.contains(QStringLiteral("Command Line Tools (CLT)"))) << result.out.toStdString();
    for (const char* command : {"main", "devtools", "steam", "app", "show", "proxy", "shutdown", "sudo", "plugins"}) {
        EXPECT_TRUE(result.out.contains(QLatin1String("  ") + QLatin1String(command))) << command;
    }
    EXPECT_TRUE(result.out.contains(QStringLiteral("c         common")));
}

TEST_F(LumoraProcessTest, ExitCodesReachTheShellInsideItsRange)
{
    for (const char* main : {"main", "MAIN", "Main"}) {
        const Result result = Run({QStringLiteral("-clt"), QLatin1String(main)});
        EXPECT_EQ(result.exitCode, 0) << main;
    }
    // Usage, no permission, bad data: never a value the shell takes for a signal or cuts short.
    const Result app = Run({QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("0")});
    EXPECT_EQ(app.exitCode, 64);
    EXPECT_EQ(app.err, QStringLiteral("-id must be a positive 32-bit Steam AppID.\n"));

    const Result sudo =
        Run({QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"), QStringLiteral("p")});
    EXPECT_EQ(sudo.exitCode, 64);
    EXPECT_EQ(Run({QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"), QStringLiteral("p"),
                   QStringLiteral("-p"), QStringLiteral("0")})
                  .exitCode,
              ::geteuid() == 0 ? 65 : 77);
    EXPECT_EQ(
        Run({QStringLiteral("-clt"), QStringLiteral("plugins"), QStringLiteral("-n"), QStringLiteral("p")}).exitCode,
        64);

    const Result bad = Run({QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-id"), QStringLiteral("x")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Cannot parse argument 'x' for option '-id'")));
}

TEST_F(LumoraProcessTest, AWordThatNamesNoCommandIsRefusedAloud)
{
    for (const char* word : {"bogus", "shutdown"}) {
        const Result result = Run({QLatin1String(word)});
        EXPECT_EQ(result.exitCode, 2) << word;
        EXPECT_TRUE(result.err.contains(QStringLiteral("lumora: unknown command '") + QLatin1String(word)))
            << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("-clt"))) << result.err.toStdString();
    }
}

TEST_F(LumoraProcessTest, UrlSchemeAddressesBecomeCommandsOnlyWhenHarmless)
{
    const Result fakeApp = Run({QStringLiteral("LMR://steam/fakeapp/0/")});
    EXPECT_EQ(fakeApp.exitCode, 64);
    EXPECT_TRUE(fakeApp.err.contains(QStringLiteral("-id must be a positive 32-bit Steam AppID.")));

    // A web page cannot start the elevated service process (which would end with 64 here): the
    // link is refused aloud, without repeating what it asked for.
    const Result sudo = Run({QStringLiteral("lmr://args/-clt%20sudo%20-n%20p")});
    EXPECT_EQ(sudo.exitCode, 2) << sudo.err.toStdString();
    EXPECT_TRUE(sudo.err.contains(QStringLiteral("link is refused"))) << sudo.err.toStdString();
    EXPECT_FALSE(sudo.err.contains(QStringLiteral("sudo"))) << sudo.err.toStdString();
}

TEST_F(LumoraProcessTest, SecondStartHandsShowToTheFirstAndShutdownEndsIt)
{
    auto first = Start({});
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [this] {
            return !QDir(SocketFolder()).entryList({QStringLiteral("net.lumora.app_????????")}, QDir::System).isEmpty();
        },
        30000))
        << first->readAllStandardError().toStdString();

    const Result second = Run({}, 30000);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(LumoraTest::WaitUntil([&first] { return first->readAllStandardOutput().contains("RestoreMainWindow"); },
                                      10000));
    EXPECT_EQ(first->state(), QProcess::Running);

    const Result shutdown = Run({QStringLiteral("-clt"), QStringLiteral("shutdown")}, 30000);
    EXPECT_EQ(shutdown.exitCode, 0);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(LumoraProcessTest, FailedCommandIsLoggedInTheDailyFile)
{
    // No certificate file: the failure reaches the start sequence's handler, then ends the process.
    const Result result = Run({QStringLiteral("-clt"), QStringLiteral("show"), QStringLiteral("-cert")});
    EXPECT_NE(result.exitCode, 0);
    // One entry: one daily file, named after the entry's own date (whatever the day is).
    const QStringList logs = QDir(Path("app/Cache/Logs")).entryList({QStringLiteral("trail-all-*.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(QLatin1Char(' ')).toStdString();
    const QString log = Path("app/Cache/Logs/") + logs[0];
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(logs[0].mid(10, 10) + QLatin1Char(' '))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(
        "|Error|GlobalExceptionHandler|Stopped program because of exception, name: StartAsync, isTerminating:  | "
        "System.IO.FileNotFoundException: Could not find file")))
        << lines[0].toStdString();
    EXPECT_TRUE(QFileInfo(Path("app/AppData")).isDir());
}

TEST_F(LumoraProcessTest, DamagedUISettingsAreSetAsideAndTheStartGoesOn)
{
    QDir().mkpath(Path("app/AppData/Settings"));
    QFile settings(Path("app/AppData/Settings/UISettings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{ this is not json");
    settings.close();
    // The UI start loads its settings, builds its services and serves its socket.
    auto first = Start({});
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [this] {
            return !QDir(SocketFolder()).entryList({QStringLiteral("net.lumora.app_????????")}, QDir::System).isEmpty();
        },
        30000))
        << first->readAllStandardError().toStdString();
    EXPECT_EQ(Run({QStringLiteral("-clt"), QStringLiteral("shutdown")}, 30000).exitCode, 0);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
    QFile aside(Path("app/AppData/Settings/UISettings.json.load.bak"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ this is not json"));
}

// Every page the host and the plugins register opens in the main window's frame with its view
// model and without a warning of the QML engine (the program walks them when asked, see
// PageWalk.h).
TEST_F(LumoraProcessTest, EveryRegisteredPageOpensInTheFrameWithItsViewModel)
{
    extraEnvironment_.emplace_back(QStringLiteral("LUMORA_PAGE_WALK"), QStringLiteral("1"));
    const Result result = Run({}, 120000);
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
    for (const char* page :
         {"HomePage", "SettingsPage", "AboutPage", "DebugPage", "GameToolsPage", "BorderlessGamePage",
          "CpuSchedulingPage", "ShaderCachePage", "VuzConsolePage", "VuzBotPage", "VuzSettingsPage", "IdleCardPage",
          "UserScriptsPage", "AuthenticatorHomePage", "GameAcceleratorPage", "GameAccountPage", "MainFramePage"}) {
        EXPECT_TRUE(result.out.contains(QStringLiteral("page %1 view=ready ").arg(QLatin1String(page))))
            << page << "\n"
            << result.out.toStdString();
    }
    EXPECT_FALSE(result.out.contains(QStringLiteral("viewModel=no "))) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("page walk done"))) << result.out.toStdString();
}
