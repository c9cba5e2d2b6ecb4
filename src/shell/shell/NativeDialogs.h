// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop UI's answers to the common library's questions: the plain message box (start-up
// errors, crash reports) as a Qt message box, and the user's confirmation before a link of
// another kind than http, https or mailto is opened. Install() hooks both in once the widgets
// application exists; without one the library keeps its fallbacks (stderr, links refused).
#pragma once

#include "common/core/utils/MessageBox.h"

#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

class NativeDialogs
{
public:
    NativeDialogs() = delete;

    // The dialog for a request: caption, text, icon, the button set and its default button.
    // UI thread.
    static std::unique_ptr<QMessageBox> CreateMessageBox(const Veyra::Common::MessageBoxRequest& request);
    // The answer for the button the dialog closed with; a dialog closed without a button
    // (Escape, the window's close button) answers Cancel where the set has one, else its
    // last button's answer (OK, No).
    static Veyra::Common::MessageBoxResult ResultOf(Veyra::Common::MessageBoxButton button,
                                                    QMessageBox::StandardButton clicked);

    // Shows the request modally and waits for the answer. Any thread: from another thread the
    // dialog is shown on the UI thread while the caller waits. Nothing without a widgets
    // application (or once its loop is shutting down).
    static std::optional<Veyra::Common::MessageBoxResult> Present(const Veyra::Common::MessageBoxRequest& request);

    // The question asked before a link that is not a web page or an e-mail address is opened:
    // a Yes/No box naming the link, No by default.
    static std::unique_ptr<QMessageBox> CreateLinkConfirmation(const QString& link);
    // True when the user chose to open the link. Any thread; false without a widgets application.
    static bool ConfirmLink(const QString& link);

    // Installs Present and ConfirmLink into the common library.
    static void Install();
};

} // namespace Veyra::Zentrix::Client
