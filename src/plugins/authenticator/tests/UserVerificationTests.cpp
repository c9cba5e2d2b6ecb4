// SPDX-License-Identifier: GPL-3.0-or-later
// The verification gate against stand-ins of the polkit checker (real child processes): only a
// zero exit is a verified user; a refusal or a checker that cannot start is not.
#include "authenticator/UserVerification.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AwaitTask.h"

namespace {

using Veyra::Zentrix::Plugins::Authenticator::PolkitUserVerification;

// Writes small shell scripts into a temporary folder and gives their paths to the gate, which runs
// them in place of the real checker. The accepting script also records its arguments in a file,
// which the test reads once the check has finished.
QString Script(const QTemporaryDir& dir, const char* name, const QByteArray& body)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closing writes out the buffered text, and Linux can refuse to run a file that is still open
    // for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(UserVerification, OnlyAnAuthorisedCheckVerifies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("args"));
    // Prints one argument per line, so the position of a line is the position of the argument.
    const auto allow = Script(dir, "allow", "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\nexit 0\n");
    const auto refuse = Script(dir, "refuse", "exit 2\n");

    EXPECT_TRUE(LumoraTest::Await(PolkitUserVerification(allow).VerifyAsync()));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const auto lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("--action-id"));
    EXPECT_EQ(lines[1], QStringLiteral("org.lumora.authenticator.verify"));
    // The value after this option, lines[3], depends on the running process and is left unchecked.
    EXPECT_EQ(lines[2], QStringLiteral("--process"));
    EXPECT_EQ(lines[4], QStringLiteral("--allow-user-interaction"));

    EXPECT_FALSE(LumoraTest::Await(PolkitUserVerification(refuse).VerifyAsync()));
    // Nothing was created at this path, so the start itself fails; that has to give false, not an
    // exception.
    EXPECT_FALSE(LumoraTest::Await(PolkitUserVerification(dir.filePath(QStringLiteral("missing"))).VerifyAsync()));
}

} // namespace
