// SPDX-License-Identifier: GPL-3.0-or-later
// The verification gate against stand-ins of the polkit checker (real child processes): each exit
// of pkcheck maps to one result, a missing checker is Unavailable, and a cancellation ends the
// prompt. The platform members put the window and session checks in front of it.
#include "host/platform/PlatformServiceImpl.h"
#include "host/platform/UserVerification.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "AwaitTask.h"
#include "PrivateBus.h"

namespace Veyra::Zentrix::Client {
namespace {

using Result = LocalUserVerificationResult;

// Writes a small shell script that takes the checker's place. The file is closed before it is
// used, because Linux refuses to run a program that is still open for writing. EXPECT is used
// since ASSERT cannot return from a function that has a result.
QString Script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // A null value removes the variable, while an empty value that is not null sets it to nothing.
    // The old state is read in the initialiser list, before the body changes anything.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must live as long as the
    // object; the tests pass literals.
    const char* name_;
    // qgetenv gives an empty result both for an unset and for an empty variable, so this flag is
    // needed to put the right one back.
    bool had_;
    QByteArray old_;
};

TEST(UserVerification, EachCheckerExitHasItsResultAndTheCheckIsForThisProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("args"));
    // The script writes each argument it gets on a line of its own, so the command line can be
    // checked afterwards.
    const auto allow =
        Script(dir, QStringLiteral("allow"), "printf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\nexit 0\n");
    EXPECT_EQ(LumoraTest::Await(PolkitUserVerification(allow).VerifyLocalUserAsync()), Result::Verified);
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const auto lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    // Guards the indexes below. The last line break also yields an empty item, so five arguments
    // split into six.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("--action-id"));
    EXPECT_EQ(lines[1], QStringLiteral("org.lumora.authenticator.verify"));
    EXPECT_EQ(lines[2], QStringLiteral("--process"));
    // The check has to be about this very process, not about the checker or a parent.
    EXPECT_EQ(lines[3], QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(lines[4], QStringLiteral("--allow-user-interaction"));

    const struct {
        const char* body;
        Result expected;
    } cases[] = {
        {"exit 1\n", Result::Failed}, // not authorised
        {"exit 2\n", Result::Unavailable}, // needed a prompt, no agent to show it
        {"exit 3\n", Result::Canceled}, // the user dismissed the prompt
        {"exit 127\n", Result::Failed}, // the check itself failed
        {"kill -9 $$\n", Result::Failed}, // the checker crashed
    };
    // Numbers the scripts, so that each case has a file of its own.
    int n = 0;
    for (const auto& c : cases) {
        const auto checker = Script(dir, QStringLiteral("c%1").arg(n++), c.body);
        EXPECT_EQ(LumoraTest::Await(PolkitUserVerification(checker).VerifyLocalUserAsync()), c.expected) << c.body;
    }
    const PolkitUserVerification missing(dir.filePath(QStringLiteral("missing")));
    // A path with no program behind it is not kept, and the verification then reports Unavailable,
    // not Failed.
    EXPECT_TRUE(missing.CheckerPath().isEmpty());
    EXPECT_EQ(LumoraTest::Await(PolkitUserVerification(missing).VerifyLocalUserAsync()), Result::Unavailable);
}

// What the plugins ask: verification is offered only where polkit's authority answers on the bus
// (without one, pkcheck would wait for the bus's time-out without a word, so it is not even
// started), and every way it fails is named.
TEST(UserVerification, TheAuthorityMustAnswerAndEveryFailureIsNamed)
{
    using Problem = UserVerificationProblem;
    // A bus of its own keeps the machine's real polkit out, so the test decides whether an
    // authority is there.
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("started"));
    const auto allow = Script(dir, QStringLiteral("allow"), "touch '" + marker.toUtf8() + "'\nexit 0\n");
    const QString action = QString::fromLatin1(PolkitUserVerification::DefaultActionId);
    // Makes a new verification on the private bus for each question, so no answer can be left over
    // from an earlier one.
    const auto gate = [&](const QString& checker) {
        return PolkitUserVerification(checker, action, bus.Connect(QStringLiteral("client")));
    };
    // Wayland's variable is removed and X11's is set: one of the two is enough to count as a
    // desktop.
    const ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray());
    const ScopedEnv display("DISPLAY", ":0");

    EXPECT_EQ(LumoraTest::Await(gate(allow).CheckAsync()), Problem::NoAuthority);
    EXPECT_EQ(LumoraTest::Await(gate(allow).VerifyAsync()), Problem::NoAuthority);
    // The script would have left this file behind, so its absence shows that the checker never
    // ran.
    EXPECT_FALSE(QFileInfo::exists(marker)) << "no check is started without an authority";

    LumoraTest::ScriptedBusObject authority(QStringLiteral("org.freedesktop.DBus.Peer"));
    ASSERT_TRUE(bus.Serve(QString::fromLatin1(PolkitUserVerification::AuthorityService),
                          QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), &authority));
    EXPECT_EQ(LumoraTest::Await(gate(allow).CheckAsync()), Problem::None);
    EXPECT_EQ(LumoraTest::Await(gate(allow).VerifyAsync()), Problem::None);
    EXPECT_TRUE(QFileInfo::exists(marker));

    // These answers are finer than the results in the test above: exits 1 and 127 both gave Failed
    // there, but are Refused and Failed here.
    const std::vector<std::pair<const char*, Problem>> answers = {
        {"exit 1\n", Problem::Refused},
        {"exit 2\n", Problem::NoAgent},
        {"exit 3\n", Problem::Cancelled},
        {"exit 127\n", Problem::Failed},
    };
    int n = 0;
    for (const auto& [body, problem] : answers)
        EXPECT_EQ(LumoraTest::Await(gate(Script(dir, QStringLiteral("a%1").arg(n++), body)).VerifyAsync()), problem)
            << body;
    EXPECT_EQ(LumoraTest::Await(gate(dir.filePath(QStringLiteral("missing"))).CheckAsync()), Problem::NoChecker);
    // A second guard on the same variable. The two are destroyed in reverse order, so the outer
    // one still puts back the value from before the test.
    const ScopedEnv noDisplay("DISPLAY", QByteArray());
    EXPECT_EQ(LumoraTest::Await(gate(allow).CheckAsync()), Problem::NoDesktop);
}

TEST(UserVerification, CancellationStartsNoCheckOrEndsTheOpenPrompt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("started"));
    // Stands for an open prompt: it waits on its input, which we never close.
    const auto prompt =
        Script(dir, QStringLiteral("prompt"), "touch '" + marker.toUtf8() + "'\nexec cat > /dev/null\n");

    // The token is cancelled before the call, so the script must not run at all and the marker
    // must not appear.
    Veyra::Common::CancellationTokenSource before;
    before.Cancel();
    EXPECT_EQ(LumoraTest::Await(PolkitUserVerification(prompt).VerifyLocalUserAsync(before.Token())), Result::Canceled);
    EXPECT_FALSE(QFileInfo::exists(marker));

    Veyra::Common::CancellationTokenSource during;
    QTimer watch;
    // Cancels once the marker shows that the script is running; a fixed delay could fire too early
    // and test the first case again. The timer fires while Await is waiting.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileInfo::exists(marker))
            during.Cancel();
    });
    watch.start(5);
    // The script uses exec, so cat takes over its process and ending that one process ends the
    // prompt.
    EXPECT_EQ(LumoraTest::Await(PolkitUserVerification(prompt).VerifyLocalUserAsync(during.Token())), Result::Canceled);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST(UserVerification, PlatformMembersNeedAWindowAndAGraphicalSession)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto allow = std::make_shared<PolkitUserVerification>(Script(dir, QStringLiteral("allow"), "exit 0\n"));
    // Both callbacks are empty, as verifying the user must not need the elevated process.
    PlatformServiceImpl service({}, {}, false, allow);
    const ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray());
    {
        const ScopedEnv display("DISPLAY", ":0");
        EXPECT_TRUE(allow->CanPrompt());
        EXPECT_EQ(LumoraTest::Await(service.VerifyLocalUserAsync(42, QStringLiteral("Unlock"))), Result::Verified);
        // Zero stands for no window. The checker would have said yes, so the refusal comes from
        // the member itself.
        EXPECT_EQ(LumoraTest::Await(service.VerifyLocalUserAsync(0, QStringLiteral("Unlock"))), Result::Unavailable);
        Veyra::Common::CancellationTokenSource cancelled;
        cancelled.Cancel();
        // The cancelled token decides the result here, although the script would have allowed the
        // check.
        EXPECT_EQ(LumoraTest::Await(service.VerifyLocalUserAsync(42, QString(), cancelled.Token())), Result::Canceled);
        // Biometric support is denied even where the verification itself works.
        EXPECT_FALSE(LumoraTest::Await(service.IsSupportedBiometricAsync()));
    }
    // The inner guard has ended by now, so this one saves the machine's own value.
    const ScopedEnv display("DISPLAY", QByteArray());
    EXPECT_FALSE(allow->CanPrompt());
    EXPECT_FALSE(PlatformServiceImpl::CanUseWindowsHello());
    // The same call gave Verified above; the missing display is all that changed.
    EXPECT_EQ(LumoraTest::Await(service.VerifyLocalUserAsync(42, QStringLiteral("Unlock"))), Result::Unavailable);
}

} // namespace
} // namespace Veyra::Zentrix::Client
