// SPDX-License-Identifier: GPL-3.0-or-later
// Local user verification as the host offers it to plugins: the desktop asks the user to prove
// presence (password or fingerprint, as the system's authentication agent is set up) before
// something sensitive is shown. The host registers IUserVerification in the main process's
// service container.
#pragma once

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Client {

class IUserVerification
{
public:
    virtual ~IUserVerification() = default;
    // True only when the user was verified now; a refusal, a dismissed prompt or a missing agent
    // is false. Called on the UI thread; it does not block it.
    virtual QCoro::Task<bool> VerifyAsync() = 0;
    // Whether this system can verify the person now (its checker and a session to prompt in are
    // there); asked before verification is offered, so that nobody types a password for nothing.
    virtual bool CanVerify() const = 0;
};

} // namespace Veyra::Zentrix::Client
