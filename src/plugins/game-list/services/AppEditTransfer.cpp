// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/AppEditTransfer.h"

#include "plugins/game-list/services/GameListTexts.h"

#include "common/base/system/File.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sstream>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::GameList {

using SteamClient::SteamAppEdits;

AppEditApplier::AppEditApplier(Dependencies dependencies) : deps_(std::move(dependencies)) {}

QCoro::Task<AppEditApplier::Result> AppEditApplier::ApplyAsync(int editedCount)
{
    if (applying_)
        co_return Result{Outcome::Cancelled,
                         GameListTexts::Get(u"GameList_LoaingTips", u"Action in progress. Please try again later.")};
    if (editedCount <= 0)
        co_return Result{Outcome::NothingToApply,
                         GameListTexts::Get(u"L10nGames_ExportEmpty", u"There is no edited game data to export.")};
    applying_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{applying_};

    const bool wasRunning = deps_.IsSteamRunning && deps_.IsSteamRunning();
    if (wasRunning) {
        const QString question = GameListTexts::Get(
            u"L10nGames_ApplyRestartSteamConfirm",
            u"Applying edited game details requires closing and restarting Steam. Click OK to close Steam, apply the "
            u"changes, and restart Steam automatically.");
        if (!deps_.Confirm || !co_await deps_.Confirm(question))
            co_return Result{Outcome::Cancelled, QString()};
        const bool ended = deps_.EndSteam ? co_await deps_.EndSteam() : false;
        if (!ended || (deps_.IsSteamRunning && deps_.IsSteamRunning()))
            co_return Result{Outcome::SteamStillRunning,
                             GameListTexts::Get(u"SaveEditedAppInfo_SaveToSteamFailed",
                                                u"Failed to save data, view the program log for detailed error "
                                                u"information")};
    }
    std::function<bool()> save = deps_.SaveToSteam;
    QFuture<bool> future = QtConcurrent::run([save] { return save ? save() : false; });
    const bool written = co_await future;
    if (wasRunning && deps_.StartSteam)
        deps_.StartSteam();
    if (!written)
        co_return Result{Outcome::WriteFailed,
                         GameListTexts::Get(u"SaveEditedAppInfo_SaveToSteamFailed",
                                            u"Failed to save data, view the program log for detailed error "
                                            u"information")};
    if (wasRunning)
        co_return Result{
            Outcome::AppliedAndRestarted,
            GameListTexts::Get(u"L10nGames_SaveToSteamRestarting", u"Changes applied to Steam. Restarting Steam.")};
    co_return Result{Outcome::Applied,
                     GameListTexts::Get(u"SaveEditedAppInfo_SaveToSteamSuccess",
                                        u"Saved to Steam. Restart Steam for the changes to take effect.")};
}

QString AppEditBackup::SuggestedFileName(const QDateTime& localTime)
{
    return QStringLiteral("steam-edited-apps-") + localTime.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".stmbak");
}

void AppEditBackup::Export(const QString& path, const SteamAppEdits& edits)
{
    std::ostringstream bytes;
    SteamClient::SteamAppEditBackup::Write(bytes, edits);
    const auto written = Veyra::Common::ReplaceFileAtomically(QFile::encodeName(path).toStdString(), bytes.str());
    if (!written)
        throw std::runtime_error(written.Error().Message);
}

SteamAppEdits AppEditBackup::Read(const QString& path)
{
    const auto bytes = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(),
                                                      {.MaxSize = SteamClient::SteamAppEditBackup::MaxBytes});
    if (!bytes)
        throw std::runtime_error(bytes.Error().Message);
    std::istringstream stream(bytes.Value());
    return SteamClient::SteamAppEditBackup::ReadSeekable(stream);
}

AppEditBackup::ImportPlan AppEditBackup::Plan(const SteamAppEdits& imported,
                                              const std::function<bool(std::uint32_t)>& inLibrary,
                                              const SteamAppEdits& localEdits)
{
    ImportPlan plan;
    for (const auto& [id, edit] : imported) {
        if (edit.IsEmpty()) {
            ++plan.EmptySkipped;
            continue;
        }
        if (!inLibrary(id)) {
            ++plan.NotInLibrary;
            continue;
        }
        plan.ToImport.emplace(id, edit);
        if (const auto local = localEdits.find(id); local != localEdits.end() && !local->second.IsEmpty())
            plan.Overwrites.insert(id);
    }
    return plan;
}

} // namespace Veyra::Zentrix::Plugins::GameList
