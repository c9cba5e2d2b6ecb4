// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog for a failed certificate operation of the accelerator: which codes are certificate
// failures and which message each one gets. The message box is the caller's (the host's dialog
// in the program, a recorder in tests).
//
// On this system the root is made by the accelerator itself and trusted in the user's browser
// databases; there is no key-isolation service to open, so the two key-isolation codes show
// their text with an OK button only.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct CertificateFailureMessage {
    QString Content;
    QString Title;
    // The warning icon (48) or the error icon (16) of the host's message box.
    int Icon = 16;
};

class CertificateFailurePresenter
{
public:
    CertificateFailurePresenter() = delete;

    using MessageBox = std::function<QCoro::Task<>(CertificateFailureMessage)>;

    static bool IsCertificateFailure(StartProxyResultCode code) { return Accelerator::IsCertificateFailure(code); }
    // The message for the code; none for a cancelled trust prompt (nothing is shown).
    static std::optional<CertificateFailureMessage> MessageFor(StartProxyResultCode code);
    // Shows the message for the code through `show` and completes when it is closed.
    static QCoro::Task<> ShowAsync(StartProxyResultCode code, MessageBox show);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
