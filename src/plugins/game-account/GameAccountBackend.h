// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's backend over the real switchers: Steam through Steam for Linux's files and the
// Steam service, the table platforms through the table-driven switcher with their launcher paths
// and remarks from the settings. A table launcher chosen inside a Wine or Proton prefix
// (".../<prefix>/drive_c/...") switches in that prefix. Blocking work (ending a launcher, copying
// files) runs on the thread pool; the asynchronous operations resume on the awaiting thread.
#pragma once

#include "plugins/game-account/viewmodels/IGameAccountBackend.h"
#include "plugins/game-account/viewmodels/SteamFamilyShareViewModel.h"

#include "plugins/game-account/BasicPlatformSwitcher.h"
#include "plugins/game-account/PlatformTable.h"
#include "plugins/game-account/SteamPlatformSwitcher.h"

#include "steam-client/service/ISteamService.h"

#include "steam-client/local/SteamLocalFiles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::GameAccount {

// The prefix holding a Windows program given by its path on this system: the folder above its
// "drive_c", with the user folder Wine made there ("steamuser" under Proton); none outside a
// prefix.
std::optional<PrefixRoot> PrefixOfProgram(const std::string& programPath);

class GameAccountBackend final : public Veyra::Zentrix::UI::ViewModels::IGameAccountBackend
{
public:
    struct Options {
        std::string DataRoot; // the plugin's data folder
        std::shared_ptr<Veyra::Zentrix::Client::ISteamService> Steam;
        std::function<std::string()> SteamDir;
        std::function<std::optional<QString>()> SteamStartParameter;
        // Where desktop shortcuts go, and the program they start.
        QString DesktopFolder;
        QString Executable;
        // Steam's web profile of an account (pictures); none leaves the accounts as read.
        std::function<QCoro::Task<std::optional<Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails>>(
            std::uint64_t steamId64)>
            LookupWebDetails;
        // Steam's remembered list changed here (an account switched to or removed): whoever
        // keeps a copy of it reads it again.
        std::function<void()> SteamUsersChanged;
    };

    explicit GameAccountBackend(Options options);

    // Test builds: called on the switching thread after each step of a table platform's switch
    // ("restored" or "swapped" and their count, see SwitcherEnvironment), before the switch is
    // complete (the journeys end the program there).
    static void SetSwitchStepForTesting(std::function<void(std::string_view step, std::size_t count)> observer);

    // For the program's start, before a page is opened (blocking; a worker thread): makes the
    // saved accounts the user's alone (also those saved by older versions) and undoes every
    // table platform's switch that the end of the program cut, each once Wine has ended in its
    // prefix. Operations asked for meanwhile wait for it.
    void RecoverAtStart();

    std::vector<Veyra::Zentrix::UI::ViewModels::GameAccountPlatformInfo> TablePlatforms() override;
    bool HasLauncher(const QString& platform) override;
    QCoro::Task<std::vector<Veyra::Zentrix::UI::ViewModels::GameAccountEntry>> LoadAccounts(QString platform) override;
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult> SwitchTo(QString platform, QString accountId,
                                                                            bool discardUnsaved) override;
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult>
    SwitchSteamAs(QString accountId, Veyra::Zentrix::UI::ViewModels::SteamSignIn how) override;
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult> SaveCurrent(QString platform,
                                                                               QString accountName) override;
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult> LoginNew(QString platform) override;
    Veyra::Zentrix::UI::ViewModels::GameAccountResult DeleteAccount(const QString& platform, const QString& accountId,
                                                                    bool deleteUserData) override;
    Veyra::Zentrix::UI::ViewModels::GameAccountResult SetAvatar(const QString& platform, const QString& accountId,
                                                                const QString& imagePath) override;
    // A switch asked for by a tray row: refused without a message when `stillValid` says no
    // (before or after Steam is ended).
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult>
    SwitchSteamFromTray(Veyra::SteamClient::SteamUser user, std::function<bool()> stillValid);
    Veyra::Zentrix::UI::ViewModels::GameAccountResult CreateShortcut(const QString& platform,
                                                                     const QString& accountId) override;
    Veyra::Zentrix::UI::ViewModels::GameAccountResult UserDataFolder(const QString& accountId) override;
    void SetRemark(const QString& platform, const QString& accountId, const QString& remark) override;
    QString StoredLauncherPath(const QString& platform) override;
    QString LauncherFileName(const QString& platform) override;
    void StoreLauncherPath(const QString& platform, const QString& path) override;
    QCoro::Task<std::optional<Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails>>
    WebDetails(QString accountId) override;
    // Steam's family library sharing list with the entries the user switched off, saving it
    // (false when Steam's config.vdf could not be written; the switched-off entries are stored
    // all the same), and ending and starting Steam so that it takes the change (the failure to
    // say when Steam could not be started again, else the empty text).
    std::vector<Veyra::Zentrix::UI::ViewModels::FamilyShareEntry> ReadFamilySharing() const;
    bool SaveFamilySharing(const std::vector<Veyra::Zentrix::UI::ViewModels::FamilyShareEntry>& entries);
    QCoro::Task<QString> RestartSteam();

    // The pictures the web profiles gave so far, by SteamID64 (UI thread).
    std::optional<Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails> KnownWebDetails(std::uint64_t steamId64) const;

    // Told on this thread each time a web profile brings pictures that were not known (the tray's
    // rows show them); one listener, an empty function removes it.
    void SetWebDetailsListener(std::function<void()> listener) { webDetailsListener_ = std::move(listener); }

    // The Steam switcher; null without a Steam service.
    SteamPlatformSwitcher* Steam() { return steamSwitcher_.get(); }

private:
    QCoro::Task<Veyra::Zentrix::UI::ViewModels::GameAccountResult> SwitchSteam(SteamSwitchTarget target,
                                                                               std::function<bool()> stillValid);
    std::optional<SteamSwitchTarget> SteamTarget(const QString& accountId) const;
    std::optional<PlatformAccount> Row(const QString& platform) const;
    std::optional<std::string> UserPath(const PlatformAccount& row) const;
    BasicPlatformSwitcher SwitcherFor(const PlatformAccount& row) const;
    QString RemarkKey(const QString& platform, const QString& accountId) const;

    Options options_;
    std::vector<PlatformAccount> table_;
    std::unique_ptr<SteamPlatformSwitcher> steamSwitcher_;
    std::map<std::uint64_t, Veyra::Zentrix::UI::ViewModels::GameAccountWebDetails> webDetails_;
    std::function<void()> webDetailsListener_;
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
