// SPDX-License-Identifier: GPL-3.0-or-later
// Local user verification as the host offers it to plugins: the desktop asks the user to prove
// presence (password or fingerprint, as the system's authentication agent is set up) before
// something sensitive is shown. The host registers IUserVerification in the main process's
// service container.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace Veyra::Zentrix::Client {

// Why the person cannot be verified now, or was not.
enum class UserVerificationProblem : std::int32_t {
    None = 0,
    NoChecker, // the system's checker is not installed
    NoDesktop, // no graphical session to show the prompt in
    NoAuthority, // the system's authority does not answer
    NoAgent, // no authentication agent could show the prompt
    Cancelled, // the person dismissed the prompt (or the check was cancelled)
    Refused, // the system did not verify the person
    Failed, // the check could not run
    NoAction, // the program's polkit action is not installed
};

class IUserVerification
{
public:
    virtual ~IUserVerification() = default;
    // Whether this system can verify the person now: None, else what is missing. It asks the
    // system's authority whether it answers (a bounded wait), so that verification is offered
    // only where it can work and nobody types a password for nothing. UI thread; not blocking.
    virtual QCoro::Task<UserVerificationProblem> CheckAsync() = 0;
    // None only when the person was verified now; otherwise why not (what CheckAsync finds
    // missing first, without waiting for a prompt that cannot come). UI thread; not blocking.
    virtual QCoro::Task<UserVerificationProblem> VerifyAsync() = 0;
};

} // namespace Veyra::Zentrix::Client
