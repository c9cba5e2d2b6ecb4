// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IPCSubProcessService.h"

#include "common/core/common/IOPath.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

// Checks the static helpers a sub-process uses at start: reading the hello line, turning a module
// or plugin name into one folder name, and choosing data, cache and log folders. The folder tests
// give each hello roots inside a temporary directory, call the helper, then read the outcome back
// through IOPath. IOPath holds its directory sources for the whole process, so those tests end by
// setting empty sources and leave nothing behind for the next one.
TEST(SubProcessHelloTest, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // `levels` counts the line's root object; the rest nests in a member no reader uses. The line
    // is held to 64 KiB, so 30,000 levels is the deepest that reaches the reader.
    const struct {
        int levels;
        // Whether ParseHello gives a value for this depth.
        bool read;
    } cases[] = {{64, true}, {65, false}, {30'000, false}};
    for (const auto& c : cases) {
        // With 64 levels the member holds 63 nested arrays inside the root object. With 30,000 it
        // holds 59,998 brackets and the line is 60,101 bytes, still under 64 KiB, so that case is
        // refused for its depth and not for its length.
        const QByteArray line = "{\"socket\":\"/run/s\",\"token\":\"" + QByteArray(64, 'a') +
                                "\",\"extra\":" + QByteArray(c.levels - 1, '[') + QByteArray(c.levels - 1, ']') + "}";
        EXPECT_EQ(IPCSubProcessService::ParseHello(line).has_value(), c.read) << c.levels;
    }
}

// Separators are dropped while other characters stay, so "../etc/x" becomes "..etcx", an ordinary
// name that no longer climbs. A bare ".." would still mean the parent folder, so it takes the
// digest form like a name with nothing left.
TEST(SubProcessFoldersTest, NamesBecomeOneSafeFolderName)
{
    struct Case {
        QString name;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("Accelerator"), QStringLiteral("Accelerator")},
        {QStringLiteral("../etc/x"), QStringLiteral("..etcx")},
        {QStringLiteral("a/b"), QStringLiteral("ab")},
        // Nothing usable left: length and SHA-256 of the UTF-8 bytes.
        {QStringLiteral("/"), QStringLiteral("1_8a5edab282632443219e051e4ade2d1d5bbc671c781051bf1437897cbdfea0f1")},
        {QStringLiteral(".."), QStringLiteral("2_5ec1f7e700f37c3d0b2981d04855fc34b94aaa15457b05ca571817442d228f81")},
        {QString(), QStringLiteral("0_e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPCSubProcessService::GetDirectoryName(c.name), c.folder) << c.name.toStdString();
    }
}

TEST(SubProcessFoldersTest, PluginGetsItsOwnFoldersUnderTheMainRootsAndLogsUnderTheMainCache)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    IpcSubProcessHello hello;
    hello.AppDataDirectory = root.filePath(QStringLiteral("data"));
    hello.CacheDirectory = root.filePath(QStringLiteral("cache"));
    QString error;
    // An assertion and not an expectation, because the checks below read the folders this call
    // sets in IOPath.
    ASSERT_TRUE(IPCSubProcessService::UsePluginFolders(hello, QStringLiteral("Game/Tools"), &error))
        << error.toStdString();
    EXPECT_EQ(Veyra::Common::IOPath::AppDataDirectory(), root.filePath(QStringLiteral("data/Plugins/GameTools")));
    EXPECT_EQ(Veyra::Common::IOPath::CacheDirectory(), root.filePath(QStringLiteral("cache/Plugins/GameTools")));
    // The folders must exist on disk by now, not just be named.
    EXPECT_TRUE(QFileInfo(Veyra::Common::IOPath::AppDataDirectory()).isDir());
    EXPECT_TRUE(QFileInfo(Veyra::Common::IOPath::CacheDirectory()).isDir());

    // The log folder hangs off the main cache root passed in, not off the plugin's own cache:
    // cache/Logs/GameTools, beside cache/Plugins/GameTools.
    const QString logs = IPCSubProcessService::GetLogDirPath(QStringLiteral("Game/Tools"), hello.CacheDirectory);
    EXPECT_EQ(logs, root.filePath(QStringLiteral("cache/Logs/GameTools")));
    EXPECT_TRUE(QFileInfo(logs).isDir());
    // Without a name the result is the Logs folder itself.
    EXPECT_EQ(IPCSubProcessService::GetLogDirPath(std::nullopt, hello.CacheDirectory),
              root.filePath(QStringLiteral("cache/Logs")));

    // A hello without roots is refused, and the reason comes back through the error text.
    IpcSubProcessHello missing;
    EXPECT_FALSE(IPCSubProcessService::UsePluginFolders(missing, QStringLiteral("Game"), &error));
    EXPECT_FALSE(error.isEmpty());
    Veyra::Common::IOPath::SetDirectorySources({}, {});
}

TEST(SubProcessFoldersTest, SetUpChoosesFoldersAndLogByFolderName)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString ownCache = root.filePath(QStringLiteral("own-cache"));
    // These lambdas hold references to locals of this test, so IOPath must not keep them once the
    // test returns.
    Veyra::Common::IOPath::SetDirectorySources([&] { return root.filePath(QStringLiteral("own-data")); },
                                               [&] { return ownCache; });
    IpcSubProcessHello hello;
    hello.AppDataDirectory = root.filePath(QStringLiteral("data"));
    hello.CacheDirectory = root.filePath(QStringLiteral("cache"));
    QStringList logged;
    IPCSubProcessService::Options options;
    // Records each folder the log is set up in, so that the calls can be counted and compared
    // further down.
    options.SetUpLog = [&](const QString& folder) { logged.append(folder); };

    // Without a folder name: own folders, log under the own cache.
    QString logFolder;
    ASSERT_EQ(IPCSubProcessService::SetUpFolders(hello, QStringLiteral("Administrator"), options, &logFolder),
              IPCSubProcessService::ExitNormal);
    EXPECT_EQ(logFolder, ownCache + QStringLiteral("/Logs/Administrator"));
    EXPECT_EQ(Veyra::Common::IOPath::CacheDirectory(), ownCache);

    // With one: the plugin's folders under the main roots, log under the main cache.
    options.FolderName = QStringLiteral("<>");
    ASSERT_EQ(IPCSubProcessService::SetUpFolders(hello, QStringLiteral("Accelerator"), options, &logFolder),
              IPCSubProcessService::ExitNormal);
    EXPECT_EQ(logFolder, hello.CacheDirectory + QStringLiteral("/Logs/Accelerator"));
    // Only the parent is checked, as "<>" need not survive as a folder name. The log folder above
    // is still named after the module, not after FolderName.
    EXPECT_TRUE(
        Veyra::Common::IOPath::AppDataDirectory().startsWith(hello.AppDataDirectory + QStringLiteral("/Plugins/")));
    // One log set-up for each successful call, in order, each with the path handed back in
    // logFolder.
    EXPECT_EQ(logged, (QStringList{ownCache + QStringLiteral("/Logs/Administrator"), logFolder}));
    EXPECT_EQ(IPCSubProcessService::LogDirPath(), logFolder);
    EXPECT_TRUE(QFileInfo(logFolder).isDir());

    // A folder name without the main roots to put it under ends the process before it connects.
    IpcSubProcessHello bare;
    EXPECT_EQ(IPCSubProcessService::SetUpFolders(bare, QStringLiteral("Accelerator"), options, &logFolder),
              IPCSubProcessService::ExitNoRoots);
    // Still two entries: the refused call returned before it reached the log set-up.
    EXPECT_EQ(logged.size(), 2);
    Veyra::Common::IOPath::SetDirectorySources({}, {});
}

} // namespace
} // namespace Veyra::Zentrix::Client
