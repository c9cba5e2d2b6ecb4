// SPDX-License-Identifier: GPL-3.0-or-later
// The channel listens only where nobody else may reach it, and answers each request line in
// order, a broken line with a failure that leaves the connection usable.
#include "shell/automation/AutomationChannel.h"

#include "QtTestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Veyra::Zentrix::Client::Automation::AutomationChannel;

namespace {

QString Path(const QTemporaryDir& folder, const char* name)
{
    return QDir(folder.path()).filePath(QString::fromLatin1(name));
}

// A folder of the given mode.
bool Mode(const QTemporaryDir& folder, mode_t mode)
{
    // The mode is set explicitly so that a case does not depend on the mode the folder was created
    // with. A folder that could not be created fails here, before chmod is tried.
    return folder.isValid() && ::chmod(QFile::encodeName(folder.path()).constData(), mode) == 0;
}

} // namespace

// Refusals come first, then one success in the same private folder, which shows that the two
// refusals inside it were due to their paths and not to the folder.
TEST(AutomationChannel, ListensOnlyOnANewSocketInAPrivateFolder)
{
    QTemporaryDir open;
    ASSERT_TRUE(Mode(open, 0755));
    QTemporaryDir closed;
    ASSERT_TRUE(Mode(closed, 0700));
    // A directory takes the name, so the path exists without being a socket.
    ASSERT_TRUE(QDir(closed.path()).mkdir(QStringLiteral("taken")));
    struct Case {
        const char* what;
        QString path;
    };
    const Case refused[] = {
        {"relative", QStringLiteral("automation.sock")},
        {"folder others may enter", Path(open, "automation.sock")},
        {"path that exists", Path(closed, "taken")},
        {"missing folder", Path(closed, "missing/automation.sock")},
    };
    for (const Case& c : refused) {
        // A new channel and an empty error for each case: no refusal can follow from an earlier
        // one, and a text in the error must come from this call.
        AutomationChannel channel;
        QString error;
        EXPECT_FALSE(channel.Listen(c.path, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    AutomationChannel channel;
    QString error;
    const QString path = Path(closed, "automation.sock");
    ASSERT_TRUE(channel.Listen(path, error)) << error.toStdString();
    struct stat status {
    };
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // The mask drops the file type bits, which S_ISSOCK has read, and leaves the permissions: 0600
    // is read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(AutomationChannel, AnswersEachLineInOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(Mode(folder, 0700));
    const QString path = Path(folder, "automation.sock");
    {
        // The inner scope destroys the client and then the channel, so the check after it sees
        // what the channel's destructor leaves behind.
        AutomationChannel channel;
        QString error;
        ASSERT_TRUE(channel.Listen(path, error)) << error.toStdString();
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
        // All four requests go out in one write, so the channel has to split them itself. The
        // answers are matched by position: 0 is the broken line, 3 the click on an id never given
        // out.
        client.write("not json\n{\"cmd\":\"windows\"}\n{\"cmd\":\"fly\"}\n{\"cmd\":\"click\",\"item\":99}\n");
        QList<QJsonObject> answers;
        ASSERT_TRUE(LumoraTest::WaitUntil([&] {
            // Only whole lines are taken; an answer that has arrived in part stays in the socket
            // until a later round.
            while (client.canReadLine()) {
                answers.append(QJsonDocument::fromJson(client.readLine()).object());
            }
            return answers.size() == 4;
        }));
        EXPECT_FALSE(answers[0].value(QStringLiteral("ok")).toBool());
        EXPECT_TRUE(answers[1].value(QStringLiteral("ok")).toBool());
        EXPECT_TRUE(answers[1].value(QStringLiteral("windows")).isArray());
        EXPECT_EQ(answers[2].value(QStringLiteral("error")).toString(), QStringLiteral("unknown command \"fly\""));
        EXPECT_EQ(answers[3].value(QStringLiteral("error")).toString(), QStringLiteral("no such item"));
    }
    // The socket goes with the channel.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A line may come in parts and several at once; each client has its own connection; a line
// longer than a request may be ends only its own connection.
TEST(AutomationChannel, JoinsALineSentInPartsAndEndsOnlyTheConnectionOfAnOverlongLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(Mode(folder, 0700));
    const QString path = Path(folder, "automation.sock");
    AutomationChannel channel;
    QString error;
    ASSERT_TRUE(channel.Listen(path, error)) << error.toStdString();
    QLocalSocket client, other;
    client.connectToServer(path);
    other.connectToServer(path);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        return client.state() == QLocalSocket::ConnectedState && other.state() == QLocalSocket::ConnectedState;
    }));
    QList<QJsonObject> answers;
    // The count is the running total over all calls, not the number of new answers: after three, a
    // wait for 4 waits for one more.
    const auto answered = [&](QLocalSocket& socket, qsizetype count) {
        return LumoraTest::WaitUntil([&] {
            while (socket.canReadLine())
                answers.append(QJsonDocument::fromJson(socket.readLine()).object());
            return answers.size() >= count;
        });
    };
    client.write("{\"cmd\":");
    // Flushing and then running the event loop lets the first part leave alone; otherwise both
    // parts could be joined in the client's own buffer.
    client.flush();
    QCoreApplication::processEvents();
    // This ends the first request, adds an empty line and a whole request, and starts a third. Two
    // answers are due, as the empty line gets none.
    client.write("\"fly\"}\n\n{\"cmd\":\"walk\"}\n{\"cmd\"");
    ASSERT_TRUE(answered(client, 2));
    client.write(":\"swim\"}\n");
    ASSERT_TRUE(answered(client, 3));
    // The wait accepts a surplus, so the exact number is checked here.
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0].value(QStringLiteral("error")).toString(), QStringLiteral("unknown command \"fly\""));
    EXPECT_EQ(answers[1].value(QStringLiteral("error")).toString(), QStringLiteral("unknown command \"walk\""));
    EXPECT_EQ(answers[2].value(QStringLiteral("error")).toString(), QStringLiteral("unknown command \"swim\""));

    // 2 << 20 is 2097152 bytes without a line end, so only the length can make the channel close
    // this connection.
    other.write(QByteArray(2 << 20, 'x'));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return other.state() == QLocalSocket::UnconnectedState; }));
    client.write("{\"cmd\":\"windows\"}\n");
    ASSERT_TRUE(answered(client, 4));
    EXPECT_TRUE(answers[3].value(QStringLiteral("ok")).toBool());
}
