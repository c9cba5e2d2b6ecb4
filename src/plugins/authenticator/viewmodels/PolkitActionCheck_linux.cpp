// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/PolkitActionCheck.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "common/core/common/SignalWait.h"

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::Client::UserVerificationProblem;

namespace {

// Asks the polkit authority for its list of actions and uses the answer to decide whether the
// system verification can be offered. The two stream operators let Qt convert the entries of the
// reply, and IsPolkitActionRegisteredAsync reduces that reply to yes, no or no answer.
// RegisteredActionVerification puts this question after the inner check, and its VerifyAsync goes
// through the whole check again before it hands over to the inner verification.
constexpr auto AuthorityService = "org.freedesktop.PolicyKit1";
constexpr auto AuthorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr auto AuthorityInterface = "org.freedesktop.PolicyKit1.Authority";
// The authority may be started on demand first.
constexpr int AuthorityTimeoutMs = 3000;

} // namespace

// Qt derives the D-Bus signature of the type from what this operator writes. The order and types
// of the fields must therefore match the authority's structure, or replies no longer convert.
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitActionDescription& action)
{
    argument.beginStructure();
    argument << action.ActionId << action.Description << action.Message << action.VendorName << action.VendorUrl
             << action.IconName << action.ImplicitAny << action.ImplicitInactive << action.ImplicitActive
             << action.Annotations;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitActionDescription& action)
{
    argument.beginStructure();
    // The fields come off the wire by position, so this order has to stay the same as in the
    // writing operator.
    argument >> action.ActionId >> action.Description >> action.Message >> action.VendorName >> action.VendorUrl >>
        action.IconName >> action.ImplicitAny >> action.ImplicitInactive >> action.ImplicitActive >> action.Annotations;
    argument.endStructure();
    return argument;
}

QCoro::Task<std::optional<bool>> IsPolkitActionRegisteredAsync(QDBusConnection bus, QString actionId)
{
    // Both registrations must precede the reading of the reply: one for the structure, one for the
    // array of them that EnumerateActions returns. Repeating them on later calls does no harm.
    qDBusRegisterMetaType<PolkitActionDescription>();
    qDBusRegisterMetaType<QList<PolkitActionDescription>>();
    // Without a bus the answer is unknown, which callers must keep apart from an action that is
    // not installed.
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(AuthorityService), QString::fromLatin1(AuthorityPath),
                                       QString::fromLatin1(AuthorityInterface), QStringLiteral("EnumerateActions"));
    call << QString(); // the locale: the action's own texts
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, AuthorityTimeoutMs));
    // Only a call still under way is waited for; one that has already finished goes straight to
    // its reply.
    if (!watcher.isFinished())
        co_await Veyra::Common::WaitForSignal(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QList<PolkitActionDescription>> reply = watcher;
    // A time-out, an error from the authority and a reply of another type all end up here as no
    // answer.
    if (reply.isError() || !reply.isValid())
        co_return std::nullopt;
    const auto actions = reply.value();
    co_return std::any_of(actions.begin(), actions.end(),
                          [&actionId](const PolkitActionDescription& action) { return action.ActionId == actionId; });
}

RegisteredActionVerification::RegisteredActionVerification(
    std::shared_ptr<Veyra::Zentrix::Client::IUserVerification> inner, QDBusConnection bus, QString actionId)
    : inner_(std::move(inner)), bus_(std::move(bus)), actionId_(std::move(actionId))
{
}

QCoro::Task<UserVerificationProblem> RegisteredActionVerification::CheckAsync()
{
    if (!inner_)
        co_return UserVerificationProblem::NoChecker;
    // A problem found by the inner check is returned as it is, and the authority is not asked at
    // all.
    if (const auto problem = co_await inner_->CheckAsync(); problem != UserVerificationProblem::None)
        co_return problem;
    // An authority that cannot tell leaves the check to pkcheck itself.
    const auto registered = co_await IsPolkitActionRegisteredAsync(bus_, actionId_);
    // An empty optional does not equal false, so only a definite no gives NoAction. Testing with
    // !registered would also block the verification when the authority gave no answer.
    co_return registered == false ? UserVerificationProblem::NoAction : UserVerificationProblem::None;
}

QCoro::Task<UserVerificationProblem> RegisteredActionVerification::VerifyAsync()
{
    if (const auto problem = co_await CheckAsync(); problem != UserVerificationProblem::None)
        co_return problem;
    // CheckAsync returns None only when inner_ is set, so it can be used here without another
    // test.
    co_return co_await inner_->VerifyAsync();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
