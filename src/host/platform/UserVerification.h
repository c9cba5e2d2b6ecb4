// SPDX-License-Identifier: GPL-3.0-or-later
// Local user verification: the desktop asks the user to prove presence (password or fingerprint,
// as the system's authentication agent is set up) before something sensitive is shown, e.g. a
// vault protected with "current user and verification". On this system it is a polkit check of
// the action "org.lumora.authenticator.verify" (auth_self, never cached) for this process, made
// by starting pkcheck with an argument vector. Before it is offered or started, the polkit
// authority must answer on the system bus (pkcheck would otherwise wait for it, silently, for the
// bus's whole time-out).
//
// The prompt's text is the action's message in its policy file: polkit only lets privileged
// callers replace it, so the caller's message is not shown.
//
// Thread: the main thread (the child process lives on it); nothing here blocks it.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "plugin-api/IUserVerification.h"

#include <QDBusConnection>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace Veyra::Zentrix::Client {

enum class LocalUserVerificationResult : std::int32_t {
    Unavailable = 0,
    Verified = 1,
    Canceled = 2,
    Failed = 3,
};

class PolkitUserVerification final : public IUserVerification
{
public:
    static constexpr auto DefaultActionId = "org.lumora.authenticator.verify";

    static constexpr auto AuthorityService = "org.freedesktop.PolicyKit1";
    // How long the authority may take to answer (it may be started on demand first).
    static constexpr int AuthorityTimeoutMs = 3000;

    // `pkcheck` is the program started (an argument vector, no shell); tests point it at a stand-in.
    // `bus` is where the authority answers: the system bus unless a test gives its own.
    explicit PolkitUserVerification(QString pkcheck = QStringLiteral("pkcheck"),
                                    QString actionId = QString::fromLatin1(DefaultActionId),
                                    std::optional<QDBusConnection> bus = std::nullopt);

    // The checker's full path, or empty when it is not there (or not executable).
    QString CheckerPath() const;
    // Whether a prompt can be shown now: the checker is there and this process runs in a
    // graphical session (DISPLAY or WAYLAND_DISPLAY set), where the desktop's polkit agent
    // lives. Whether an agent is actually registered polkit does not tell; a check without one
    // comes back as Unavailable.
    bool CanPrompt() const;

    // pkcheck's answer: authorised is Verified; a dismissed prompt (exit 3) or a cancellation is
    // Canceled; a check that needed a prompt nobody could show (exit 2: no agent) or a missing
    // checker is Unavailable; a refusal, an error or a crash is Failed. A cancellation requested
    // while the prompt is open ends our pkcheck child (that child only, by its process object).
    QCoro::Task<LocalUserVerificationResult> VerifyLocalUserAsync(Veyra::Common::CancellationToken cancel = {});

    // NoChecker, NoDesktop, NoAuthority (the authority did not answer a ping in time) or None.
    QCoro::Task<UserVerificationProblem> CheckAsync() override;
    // After CheckAsync: the prompt's answer as a problem (Verified is None, a dismissed prompt
    // Cancelled, no agent NoAgent, a refusal Refused, anything else Failed).
    QCoro::Task<UserVerificationProblem> VerifyAsync() override;

private:
    struct CheckerRun {
        LocalUserVerificationResult Result = LocalUserVerificationResult::Failed;
        int ExitCode = -1; // -1: no normal exit
    };
    QCoro::Task<CheckerRun> RunCheckerAsync(Veyra::Common::CancellationToken cancel);

    QString pkcheck_;
    QString actionId_;
    std::optional<QDBusConnection> bus_;
};

} // namespace Veyra::Zentrix::Client
