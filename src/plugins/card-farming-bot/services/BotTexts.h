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
};

} // namespace Veyra::Zentrix::Services
