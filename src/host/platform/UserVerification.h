// SPDX-License-Identifier: GPL-3.0-or-later
// Local user verification: the desktop asks the user to prove presence (password or fingerprint,
// as the system's authentication agent is set up) before something sensitive is shown, e.g. a
// vault protected with "current user and verification". On this system it is a polkit check of
// the action "org.lumora.authenticator.verify" (auth_self, never cached) for this process, made
// by starting pkcheck with an argument vector.
//
// The prompt's text is the action's message in its policy file: polkit only lets privileged
// callers replace it, so the caller's message is not shown.
//
// Thread: the main thread (the child process lives on it); nothing here blocks it.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "plugin-api/IUserVerification.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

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

    // `pkcheck` is the program started (an argument vector, no shell); tests point it at a stand-in.
    explicit PolkitUserVerification(QString pkcheck = QStringLiteral("pkcheck"),
                                    QString actionId = QString::fromLatin1(DefaultActionId));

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

    QCoro::Task<bool> VerifyAsync() override;
    bool CanVerify() const override { return CanPrompt(); }

private:
    QString pkcheck_;
    QString actionId_;
};

} // namespace Veyra::Zentrix::Client
