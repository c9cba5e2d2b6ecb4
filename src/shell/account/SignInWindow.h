// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in window in the running program: the page "LoginOrRegisterPage" of the main window's
// frame (its view model made when it is first shown), the browser sign-in helper with its
// loopback callback, and the host's hooks - the user service's sign-in window
// (Startup::ShowSignInWindowAsync) and the sign-in payloads that a second start hands over
// through the single-instance pipe ("lmr://login/..."). The pipe's payloads are let through only
// while the callback waits for a sign-in (Startup::BeginPendingSignIn / EndPendingSignIn follow
// it), and are then checked by the callback like any other payload.
//
// Without the web-service client and the user service in the container, nothing is added.
//
// Threads: the UI thread, except the pipe's payloads, which are handed to it.
#pragma once

#include "shell/shell/ShellExtensions.h"

#include <QString>

namespace Veyra::Zentrix::Client {
class Startup;
}

namespace Veyra::Zentrix::Client::Account {

class ThirdPartyLoginHelper;

class SignInWindow
{
public:
    SignInWindow() = delete;

    static QString PageType() { return QStringLiteral("LoginOrRegisterPage"); }

    // Adds the sign-in window to every UI loop of the process (called by the entry point before
    // the program runs).
    static void Install();
    // The extension for one UI loop (what Install adds).
    static ShellExtension Make(ShellContext& context);
    // The host's side of the browser sign-in: its gate follows the helper's callback, and the
    // pipe's payloads (percent-decoded) go to the current helper on the UI thread.
    static void ConnectToHost(Startup& host, ThirdPartyLoginHelper& helper);
};

} // namespace Veyra::Zentrix::Client::Account
