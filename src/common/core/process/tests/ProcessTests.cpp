// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/process/Process.h"

#include "common/base/system/Exceptions.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Veyra::Common;

TEST(ProcessTests, OwnerOfAListeningSocketIsThisProcess)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    EXPECT_EQ(SocketHelper::GetProcessByTcpPort(port), static_cast<qint64>(::getpid()));
    // Only the low 16 bits of the port count.
    EXPECT_EQ(SocketHelper::GetProcessByTcpPort(port + 0x10000), static_cast<qint64>(::getpid()));
    EXPECT_TRUE(SocketHelper::IsUsePort(QHostAddress::LocalHost, port));
    server.close();
    EXPECT_FALSE(SocketHelper::IsUsePort(QHostAddress::LocalHost, port));
    EXPECT_FALSE(SocketHelper::IsUsePort(QHostAddress::LocalHost, port)); // and free again afterwards
    EXPECT_TRUE(SocketHelper::IsUsePort(QHostAddress::LocalHost, 70000));
}

TEST(ProcessTests, CommandLineOfAChildProcess)
{
    // cat reads its standard input (a pipe kept open) before it looks at the second file, so the
    // child stays alive, with its arguments, until it is killed.
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), {QStringLiteral("-"), QStringLiteral("an argument")});
    ASSERT_TRUE(child.waitForStarted());
    // The started child may still be between its fork and its exec, with no command line of its
    // own yet: wait for the exec to show.
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [&] { return ProcessCommandLine::ReadArguments(child.processId()).value(0) == QStringLiteral("/bin/cat"); }));
    EXPECT_EQ(ProcessCommandLine::ReadArguments(child.processId()),
              QStringList({QStringLiteral("/bin/cat"), QStringLiteral("-"), QStringLiteral("an argument")}));
    EXPECT_EQ(ProcessCommandLine::Read(child.processId()), QStringLiteral("/bin/cat - \"an argument\""));
    child.kill();
    child.waitForFinished();
    EXPECT_THROW(ProcessCommandLine::ReadArguments(0), IOException);
}

TEST(ProcessTests, StartUsesTheProgramsFolderAndArgumentVectors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("tool.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\npwd > out.txt\nprintf '%s|' \"$@\" >> out.txt\necho >> out.txt\necho \"$LUMORA_X\" >> "
                   "out.txt\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ProcessStartRequest request;
    request.FileName = script;
    request.Arguments = {QStringLiteral("a b"), QStringLiteral("$(touch pwned)")};
    request.Environment = {{QStringLiteral("LUMORA_X"), QStringLiteral("set")}};
    ASSERT_TRUE(Process::Start(request));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= 3;
    }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), (dir.path() + QStringLiteral("\na b|$(touch pwned)|\nset\n")).toUtf8());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(Process::Start(ProcessStartRequest{}));
}

TEST(ProcessTests, CommandTextSplitsIntoArguments)
{
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"C:\\dir\\ b", {"C:\\dir\\", "b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"$(rm -rf x) `id` ; | &", {"$(rm", "-rf", "x)", "`id`", ";", "|", "&"}},
    };
    for (const auto& [text, arguments] : cases) {
        QStringList expected;
        for (const char* argument : arguments) {
            expected.append(QString::fromUtf8(argument));
        }
        EXPECT_EQ(Process::SplitArguments(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(ProcessTests, ListeningAddresses)
{
    EXPECT_EQ(IPAddresses::TryParse(QStringLiteral("LocalHost")), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(IPAddresses::TryParse(QStringLiteral("::1")), QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(IPAddresses::TryParse(QStringLiteral("10.0.0.1")), QHostAddress(QStringLiteral("10.0.0.1")));
    EXPECT_FALSE(IPAddresses::TryParse(QStringLiteral("store.example.com")));
}
