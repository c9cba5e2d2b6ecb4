// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program's polkit action is installed, asked of the polkit authority on the system
// bus (org.freedesktop.PolicyKit1.Authority.EnumerateActions), and the system verification that
// is offered only where it is: pkcheck of an action the authority does not know always fails.
// UI thread; nothing here blocks it.
#pragma once

#include "plugin-api/IUserVerification.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Plugins::Authenticator {

// One entry of EnumerateActions' answer, D-Bus type (ssssssuuua{ss}).
struct PolkitActionDescription {
    QString ActionId;
    QString Description;
    QString Message;
    QString VendorName;
    QString VendorUrl;
    QString IconName;
    quint32 ImplicitAny = 0;
    quint32 ImplicitInactive = 0;
    quint32 ImplicitActive = 0;
    QMap<QString, QString> Annotations;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitActionDescription& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitActionDescription& action);

// True when the authority lists `actionId`, false when it answers without it, nothing when it
// does not answer (within PolkitUserVerification's time-out) or answers with an error.
QCoro::Task<std::optional<bool>> IsPolkitActionRegisteredAsync(QDBusConnection bus, QString actionId);

// The system's verification, first asking whether its action is installed: NoAction when the
// authority answers without it. What the inner check finds missing comes first.
class RegisteredActionVerification final : public Veyra::Zentrix::Client::IUserVerification
{
public:
    RegisteredActionVerification(std::shared_ptr<Veyra::Zentrix::Client::IUserVerification> inner, QDBusConnection bus,
                                 QString actionId);
    QCoro::Task<Veyra::Zentrix::Client::UserVerificationProblem> CheckAsync() override;
    QCoro::Task<Veyra::Zentrix::Client::UserVerificationProblem> VerifyAsync() override;

private:
    std::shared_ptr<Veyra::Zentrix::Client::IUserVerification> inner_;
    QDBusConnection bus_;
    QString actionId_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator

Q_DECLARE_METATYPE(Veyra::Zentrix::Plugins::Authenticator::PolkitActionDescription)
