// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the stored app edits: into Steam's app-info cache (the apply step, which needs Steam
// closed: confirm, end Steam, write, start Steam again) and out to and in from ".stmbak" backup
// files (the edits store's JSON form). The apply step runs the cache rewrite on a worker thread;
// everything else on the caller's (UI) thread.
#pragma once

#include "steam-client/formats/AppEdit.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

class AppEditApplier
{
public:
    struct Dependencies {
        std::function<bool()> IsSteamRunning;
        // Ends the Steam client; true when it is gone.
        std::function<QCoro::Task<bool>()> EndSteam;
        // Writes every stored edit into the cache (blocking); false when refused or failed.
        std::function<bool()> SaveToSteam;
        std::function<void()> StartSteam;
        // Shows the text with OK and Cancel; true for OK.
        std::function<QCoro::Task<bool>(QString text)> Confirm;
    };

    enum class Outcome { Applied, AppliedAndRestarted, Cancelled, NothingToApply, SteamStillRunning, WriteFailed };
    struct Result {
        Outcome Kind = Outcome::NothingToApply;
        // The text to show (success or failure); empty for a cancelled apply.
        QString Message;
        bool Succeeded() const { return Kind == Outcome::Applied || Kind == Outcome::AppliedAndRestarted; }
    };

    explicit AppEditApplier(Dependencies dependencies);

    // Applies the stored edits; `editedCount` is how many apps carry one (0: nothing to apply).
    // When Steam runs the user is asked first (L10nGames_ApplyRestartSteamConfirm); a Steam that
    // does not end writes nothing. Steam is started again after a write only when it ran before,
    // also after a failed write. One apply at a time: a second call while one runs is refused.
    QCoro::Task<Result> ApplyAsync(int editedCount);
    bool IsApplying() const { return applying_; }

private:
    Dependencies deps_;
    bool applying_ = false;
};

class AppEditBackup
{
public:
    AppEditBackup() = delete;

    // "steam-edited-apps-<yyyyMMddHHmmss>.stmbak" for the local time given.
    static QString SuggestedFileName(const QDateTime& localTime);
    // Writes the edits to the file (temporary file beside it, then renamed into place).
    // std::runtime_error on failure; the old file then stays as it was.
    static void Export(const QString& path, const SteamClient::SteamAppEdits& edits);
    // Reads a backup file (regular file only, bounded); std::runtime_error for a file that cannot
    // be read or is no backup.
    static SteamClient::SteamAppEdits Read(const QString& path);

    // What an import would do against the library.
    struct ImportPlan {
        // The non-empty edits of apps in the library.
        SteamClient::SteamAppEdits ToImport;
        // Apps of ToImport that carry a local edit the import would replace.
        std::set<std::uint32_t> Overwrites;
        int EmptySkipped = 0;
        int NotInLibrary = 0;
    };
    static ImportPlan Plan(const SteamClient::SteamAppEdits& imported,
                           const std::function<bool(std::uint32_t)>& inLibrary,
                           const SteamClient::SteamAppEdits& localEdits);
};

} // namespace Veyra::Zentrix::Plugins::GameList
