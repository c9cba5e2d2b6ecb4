// SPDX-License-Identifier: GPL-3.0-or-later
// The user-verification gate of the vault: before a vault protected with "current user and
// verification" is opened, the desktop asks the user to prove presence (password or fingerprint,
// as the system's authentication agent is set up). On this system it is a polkit check of the
// action "org.lumora.authenticator.verify" (auth_self, never cached) for this process.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

class IUserVerification
{
public:
    virtual ~IUserVerification() = default;
    // True only when the user was verified now; a refusal, a dismissed prompt or a missing agent
    // is false. Called on the UI thread; it does not block it.
    virtual QCoro::Task<bool> VerifyAsync() = 0;
};

class PolkitUserVerification final : public IUserVerification
{
public:
    static constexpr auto DefaultActionId = "org.lumora.authenticator.verify";

    // `pkcheck` is the program started (an argument vector, no shell); tests point it at a stand-in.
    explicit PolkitUserVerification(QString pkcheck = QStringLiteral("pkcheck"),
                                    QString actionId = QString::fromLatin1(DefaultActionId));
    QCoro::Task<bool> VerifyAsync() override;

private:
    QString pkcheck_;
    QString actionId_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
