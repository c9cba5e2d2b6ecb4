// SPDX-License-Identifier: GPL-3.0-or-later
// System verification is offered only where polkit knows the program's action: a stand-in polkit
// authority on a private bus lists the actions it knows.
#include "plugins/authenticator/viewmodels/PolkitActionCheck.h"

#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include <QDBusMetaType>

#include <gtest/gtest.h>

#include "AwaitTask.h"
#include "PrivateBus.h"

namespace {

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Problem = Veyra::Zentrix::Client::UserVerificationProblem;
using LumoraTest::Await;

constexpr auto Action = "org.lumora.authenticator.verify";

// The host's check: what it finds missing, and how many prompts it started.
struct InnerVerification final : Veyra::Zentrix::Client::IUserVerification {
    Problem found = Problem::None;
    int prompts = 0;
    QCoro::Task<Problem> CheckAsync() override { co_return found; }
    QCoro::Task<Problem> VerifyAsync() override
    {
        ++prompts;
        co_return found;
    }
};

PolkitActionDescription Described(const char* id)
{
    PolkitActionDescription action;
    action.ActionId = QString::fromLatin1(id);
    action.Description = QStringLiteral("An action");
    action.Annotations.insert(QStringLiteral("org.freedesktop.policykit.exec.path"), QStringLiteral("/bin/true"));
    return action;
}

TEST(SystemVerification, IsOfferedOnlyWherePolkitKnowsTheAction)
{
    qDBusRegisterMetaType<PolkitActionDescription>();
    qDBusRegisterMetaType<QList<PolkitActionDescription>>();
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    auto inner = std::make_shared<InnerVerification>();
    RegisteredActionVerification verification(inner, bus.Connect(QStringLiteral("client")),
                                              QString::fromLatin1(Action));

    // No authority to ask: the host's own check (and pkcheck) decide.
    EXPECT_EQ(Await(IsPolkitActionRegisteredAsync(bus.Connect(QStringLiteral("client")), QString::fromLatin1(Action))),
              std::nullopt);
    EXPECT_EQ(Await(verification.CheckAsync()), Problem::None);

    LumoraTest::ScriptedBusObject authority(QStringLiteral("org.freedesktop.PolicyKit1.Authority"));
    QList<PolkitActionDescription> known = {Described("org.freedesktop.login1.reboot")};
    authority.reply = [&known](const QDBusMessage& call) { return call.createReply(QVariant::fromValue(known)); };
    ASSERT_TRUE(bus.Serve(QStringLiteral("org.freedesktop.PolicyKit1"),
                          QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), &authority));

    EXPECT_EQ(Await(verification.CheckAsync()), Problem::NoAction);
    EXPECT_EQ(Await(verification.VerifyAsync()), Problem::NoAction);
    EXPECT_EQ(inner->prompts, 0) << "no prompt is started for an action polkit does not know";
    ASSERT_FALSE(authority.received.empty());
    EXPECT_EQ(authority.received.back().member, QStringLiteral("EnumerateActions"));
    const QString told = AuthenticatorHelper::VerificationProblemText(Problem::NoAction);
    EXPECT_TRUE(told.contains(QString::fromLatin1(Action)) &&
                told.contains(QStringLiteral("/usr/share/polkit-1/actions")))
        << told.toStdString();

    known.push_back(Described(Action));
    EXPECT_EQ(Await(verification.CheckAsync()), Problem::None);
    EXPECT_EQ(Await(verification.VerifyAsync()), Problem::None);
    EXPECT_EQ(inner->prompts, 1);

    // What the host's check finds missing comes first, and nothing is asked of the authority.
    inner->found = Problem::NoDesktop;
    const auto asked = authority.received.size();
    EXPECT_EQ(Await(verification.CheckAsync()), Problem::NoDesktop);
    EXPECT_EQ(authority.received.size(), asked);
}

} // namespace
