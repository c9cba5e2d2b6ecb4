// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/GameLibraryService.h"

#include "plugins/game-list/services/GameListTexts.h"

#include "common/core/common/PropertyValue.h"
#include "common/core/common/ThreadPoolWork.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/local/SteamServiceImpl.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::GameList {

using SteamClient::SteamApp;
using SteamClient::SteamAppEdit;
using SteamClient::SteamAppEdits;

namespace {

GameLibraryService*& CurrentSlot()
{
    static GameLibraryService* current = nullptr;
    return current;
}

} // namespace

GameLibraryService::GameLibraryService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
}

GameLibraryService::Dependencies GameLibraryService::DependenciesFor(SteamClient::SteamServiceImpl& steam)
{
    Dependencies deps;
    deps.ReadApps = [&steam]() { return steam.GetAppInfos(false); };
    deps.ReadManifests = [&steam]() { return ReadManifestsOf(steam.SteamDirPath()); };
    deps.ReadEdits = [&steam] { return steam.GetAppInfoEdits(); };
    deps.SaveEdits = [&steam](SteamAppEdits edits) { return steam.SaveLocalAppInfoEditsAsync(std::move(edits)); };
    deps.EditsSetAside = [&steam] { return steam.EditsSetAsidePath(); };
    return deps;
}

QCoro::Task<std::vector<SteamApp>> GameLibraryService::ReadManifestsOf(std::string steamDir)
{
    auto read = [steamDir] {
        namespace fs = std::filesystem;
        std::vector<SteamApp> apps;
        if (steamDir.empty())
            return apps;
        for (const std::string& library : SteamClient::GetLibraryPaths(steamDir)) {
            std::error_code error;
            std::vector<fs::path> manifests;
            for (fs::directory_iterator it(library, error), end; !error && it != end; it.increment(error))
                if (it->path().extension() == ".acf" && it->is_regular_file(error))
                    manifests.push_back(it->path());
            std::sort(manifests.begin(), manifests.end());
            for (const fs::path& manifest : manifests)
                if (auto app = SteamClient::FileToAppInfo(manifest.string()))
                    apps.push_back(std::move(*app));
        }
        return apps;
    };
    QFuture<std::vector<SteamApp>> future = Common::RunOnThreadPool<std::vector<SteamApp>>(std::move(read));
    co_return co_await future;
}

GameLibraryService* GameLibraryService::Current()
{
    return CurrentSlot();
}

void GameLibraryService::SetCurrent(GameLibraryService* service)
{
    CurrentSlot() = service;
}

std::vector<GameLibraryService::AppPtr> GameLibraryService::Apps() const
{
    std::vector<AppPtr> apps;
    apps.reserve(apps_.size());
    for (const auto& [id, app] : apps_)
        apps.push_back(app);
    return apps;
}

GameLibraryService::AppPtr GameLibraryService::Find(std::uint32_t appId) const
{
    const auto found = apps_.find(appId);
    return found == apps_.end() ? nullptr : found->second;
}

QCoro::Task<> GameLibraryService::RefreshGamesListAsync(bool showToast, std::function<bool()> stillWanted)
{
    const int generation = ++generation_;
    ++loading_;
    if (loading_ == 1)
        emit IsLoadingGameListChanged();
    SteamClient::AppInfoList read;
    std::vector<SteamApp> manifests;
    bool failed = false;
    try {
        if (deps_.ReadApps)
            read = co_await deps_.ReadApps();
        if (deps_.ReadManifests)
            manifests = co_await deps_.ReadManifests();
    } catch (...) {
        failed = true; // the read logs its own failure
    }
    --loading_;
    if (generation == generation_ && !failed) {
        SetReadFailure(read.Read);
        const QString editsNoticeBefore = editsStoreNotice_;
        ReplaceApps(std::move(read.Apps), manifests);
        // Damaged edits met by this refresh are said by their notice alone: the library is not
        // as the person left it, so no green "refreshed" beside it.
        const bool editsDamaged = !editsStoreNotice_.isEmpty() && editsStoreNotice_ != editsNoticeBefore;
        if (showToast && read.Read.Complete && !editsDamaged && deps_.ShowSuccess && (!stillWanted || stillWanted()))
            deps_.ShowSuccess(GameListTexts::Get(u"GameList_RefreshGamesListSucess", u"Library refreshed"));
    }
    if (loading_ == 0)
        emit IsLoadingGameListChanged();
}

void GameLibraryService::SetReadFailure(const SteamClient::AppInfoReadResult& read)
{
    QString notice;
    if (read.SteamNotFound) {
        // The reader's own words are for the log; a person reads why in their language.
        notice = GameListTexts::Get(u"GameList_SteamFolderNotFound",
                                    u"Steam's folder cannot be found: there is no app cache to read.");
    } else if (!read.Complete) {
        const QString file = read.File.empty() ? QStringLiteral("appinfo.vdf") : QString::fromStdString(read.File);
        const QString apps =
            GameListTexts::FormatCount(u"GameList_AppsReadCount", read.AppsRead, u"{0} application was read",
                                       u"{0} applications were read", {QString::number(read.AppsRead)});
        // The reader's own words (English) go to the log; the notice names the first damaged app.
        if (read.FailedRecords > 0)
            notice = GameListTexts::FormatCount(
                u"GameList_AppInfoReadFailed", read.FailedRecords,
                u"Steam's app cache {0} could not be read completely: {1}, {2} damaged entry (of app {3}) was left "
                u"out.",
                u"Steam's app cache {0} could not be read completely: {1}, {2} damaged entries were left out (the "
                u"first of app {3}).",
                {file, apps, QString::number(read.FailedRecords), QString::number(read.FirstFailedApp)});
        else
            notice = GameListTexts::Format(u"GameList_AppInfoReadCut",
                                           u"Steam's app cache {0} could not be read to its end: {1}. The program's "
                                           u"log says what is wrong with the file.",
                                           {file, apps});
    }
    if (Veyra::Common::SetProperty(readFailure_, notice)) {
        emit ReadFailureChanged();
    }
}

void GameLibraryService::UpdateEditsStoreNotice()
{
    const std::string aside = deps_.EditsSetAside ? deps_.EditsSetAside() : std::string();
    const QString notice =
        aside.empty() ? QString()
                      : GameListTexts::Format(u"GameList_EditsStoreDamaged",
                                              u"Your saved game edits could not be read, so the games show their own "
                                              u"names. The damaged file was kept as {0}; new edits are saved afresh.",
                                              {QString::fromStdString(aside)});
    if (Veyra::Common::SetProperty(editsStoreNotice_, notice))
        emit EditsStoreNoticeChanged();
}

void GameLibraryService::ReplaceApps(std::vector<SteamApp> apps, const std::vector<SteamApp>& manifests)
{
    const SteamAppEdits edits = deps_.ReadEdits ? deps_.ReadEdits() : SteamAppEdits{};
    UpdateEditsStoreNotice();
    std::map<std::uint32_t, const SteamApp*> installed;
    for (const SteamApp& manifest : manifests)
        installed.emplace(manifest.AppId, &manifest);
    std::map<std::uint32_t, AppPtr> next;
    for (SteamApp& app : apps) {
        const std::uint32_t id = app.AppId;
        if (const auto manifest = installed.find(id); manifest != installed.end())
            SteamClient::CopyDownloadState(app, *manifest->second);
        auto object = std::make_shared<SteamClient::SteamAppObject>(std::move(app));
        if (const auto edit = edits.find(id); edit != edits.end() && !edit->second.IsEmpty())
            object->ApplyAppInfoEdit(edit->second);
        else if (edit != edits.end() && object->IsEdited())
            object->ApplyAppInfoEdit(edit->second); // undone here, still in the cache
        next.emplace(id, std::move(object));
    }
    apps_ = std::move(next);
    emit AppsReset();
}

void GameLibraryService::RemoveKey(std::uint32_t appId)
{
    if (apps_.erase(appId) > 0)
        emit AppRemoved(appId);
}

QCoro::Task<> GameLibraryService::SaveGameAppEditAsync(AppPtr app, SteamAppEdit edit)
{
    if (!app || Find(app->AppId()) != app)
        throw std::logic_error("The Steam library changed while editing this game.");
    const std::uint32_t id = app->AppId();
    if (deps_.SaveEdits) {
        // Named, not built inside the co_await: GCC 12 mishandles such temporaries.
        SteamAppEdits one;
        one.emplace(id, edit);
        co_await deps_.SaveEdits(std::move(one));
        UpdateEditsStoreNotice();
    }
    if (edit.IsEmpty())
        unwrittenUndos_.insert(id);
    else
        unwrittenUndos_.erase(id);
    // The library may have been reloaded while the store was written: lay the edit over the app
    // that is in the cache now.
    if (const AppPtr now = Find(id)) {
        now->ApplyAppInfoEdit(edit);
        emit AppChanged(id);
    }
    emit UnwrittenUndosChanged();
}

SteamAppEdits GameLibraryService::EditsOfLibrary() const
{
    SteamAppEdits result;
    const SteamAppEdits edits = deps_.ReadEdits ? deps_.ReadEdits() : SteamAppEdits{};
    for (const auto& [id, edit] : edits) {
        if (!edit.IsEmpty() && apps_.count(id))
            result.emplace(id, edit);
    }
    return result;
}

SteamAppEdit GameLibraryService::EditOf(std::uint32_t appId) const
{
    const SteamAppEdits edits = deps_.ReadEdits ? deps_.ReadEdits() : SteamAppEdits{};
    const auto found = edits.find(appId);
    return found == edits.end() ? SteamAppEdit{} : found->second;
}

void GameLibraryService::SetEditsWaitForSteam(bool waiting)
{
    if (Veyra::Common::SetProperty(editsWaitForSteam_, waiting)) {
        emit EditsWaitForSteamChanged();
    }
}

void GameLibraryService::MarkWrittenToSteam()
{
    if (unwrittenUndos_.empty())
        return;
    unwrittenUndos_.clear();
    emit UnwrittenUndosChanged();
}

std::vector<GameLibraryService::AppPtr> GameLibraryService::EditedApps() const
{
    std::vector<AppPtr> edited;
    for (const auto& [id, app] : apps_) {
        if (app->IsEdited())
            edited.push_back(app);
    }
    return edited;
}

} // namespace Veyra::Zentrix::Plugins::GameList
