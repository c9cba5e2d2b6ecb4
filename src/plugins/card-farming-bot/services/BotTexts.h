// SPDX-License-Identifier: GPL-3.0-or-later
// The user-facing texts of the card-farming bot plugin, in the current UI language.
#pragma once

#include <QString>

namespace Veyra::Zentrix::Services {

struct BotTexts {
    static QString StartFail();
    static QString SelectVUZExePath();
    static QString ExecuteFileUnsafe();
    static QString RequirRunVUZ();
    static QString IPCIsReadyFalse();
    static QString EffectiveAfterRestart();
    static QString DownloadFailed();
    static QString Downloaded();
    // The download notification's text (its trailing space included) and the toast that points to it.
    static QString DownloadStarting();
    static QString DownloadInBackground();
    static QString Starting();
    static QString Started();
    static QString Stopping();
    static QString Stopped();
    // The bot program refused the IPC password (401), or this computer after too many (403).
    static QString WrongIPCPassword();
    static QString IPCBanned();
    // The configuration keeps a hashed IPC password (format name or number): the plain one is needed.
    static QString IPCPasswordHashed(const QString& format);
    static QString EnterIPCPassword();
    // "IPC.config" lists endpoints, none of them HTTP on a loopback address.
    static QString NoLoopbackEndpoint();
    // The bot did not answer at the address within the seconds.
    static QString NoAnswer(const QString& address, int seconds);
    // The wallet balance of a bot whose currency is not known.
    static QString WalletUnknown();
};

} // namespace Veyra::Zentrix::Services
