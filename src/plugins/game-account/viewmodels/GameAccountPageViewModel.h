// SPDX-License-Identifier: GPL-3.0-or-later
// The account-switching page: one tab per platform (Steam first, then the table platforms the
// user added, in table order), the selected platform's saved accounts as cards, and the page's
// commands. The tabs the user added are kept through `enabledPlatforms`/`storeEnabledPlatforms`
// (the settings' EnablePlatforms); a removed platform keeps its saved accounts.
//
// A switch away from a signed-in account that is not saved stops and offers to save it first
// (`pendingSwitch`): the user saves it under a name and switches, switches without saving, or
// cancels. Failures are shown as toasts and never as success. One operation at a time: a command
// given while one runs (`busy`) is ignored. UI thread only.
#pragma once

#include "plugins/game-account/viewmodels/IGameAccountBackend.h"
#include "plugins/game-account/viewmodels/SteamFamilyShareViewModel.h"

#include "common/core/toast/IToast.h"
#include "plugins/game-account/viewmodels/RunningTasks.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::UI::ViewModels {

class GameAccountPageViewModel : public QObject, public Veyra::Zentrix::Client::TabItemViewModel
{
    Q_OBJECT
    // Each: {fullName, icon, isSteam}.
    Q_PROPERTY(QVariantList platforms READ Platforms NOTIFY platformsChanged)
    Q_PROPERTY(QStringList addablePlatforms READ AddablePlatforms NOTIFY platformsChanged)
    Q_PROPERTY(int selectedIndex READ SelectedIndex WRITE SetSelectedIndex NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedPlatform READ SelectedPlatform NOTIFY selectedChanged)
    Q_PROPERTY(bool isSelectedSteam READ IsSelectedSteam NOTIFY selectedChanged)
    // The selected platform's accounts, each: {accountId, accountName, displayName, aliasName,
    // lastLoginTime (text, "" when unknown), isRecentLogin, rememberPassword, imagePath, initials}.
    Q_PROPERTY(QVariantList accounts READ Accounts NOTIFY accountsChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY accountsChanged)
    Q_PROPERTY(QString loadError READ LoadError NOTIFY accountsChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
    Q_PROPERTY(bool showAccountName READ ShowAccountName WRITE SetShowAccountName NOTIFY showAccountNameChanged)
    Q_PROPERTY(bool pendingSwitch READ PendingSwitch NOTIFY pendingSwitchChanged)
    Q_PROPERTY(QString pendingAccountName READ PendingAccountName NOTIFY pendingSwitchChanged)
    // The platform-settings dialog of the selected table platform: open, asked for because the
    // tab's launcher is missing (first use), and the launcher path stored for it.
    Q_PROPERTY(bool platformSettingsOpen READ PlatformSettingsOpen NOTIFY platformSettingsChanged)
    Q_PROPERTY(bool platformSettingsFirstUse READ PlatformSettingsFirstUse NOTIFY platformSettingsChanged)
    Q_PROPERTY(QString platformPath READ PlatformPath NOTIFY platformSettingsChanged)
    // The sites of the account menu's "Open Link", each: {key, name}.
    Q_PROPERTY(QVariantList linkSites READ LinkSites CONSTANT)
    // The open family library sharing dialog's model; null while it is closed.
    Q_PROPERTY(QObject* familySharing READ FamilySharing NOTIFY familySharingChanged)

public:
    struct Options {
        std::shared_ptr<IGameAccountBackend> Backend;
        std::shared_ptr<Veyra::Common::IToast> Toast;
        std::function<QStringList()> EnabledPlatforms;
        std::function<void(const QStringList&)> StoreEnabledPlatforms;
        std::function<bool()> ShowAccountName;
        std::function<void(bool)> StoreShowAccountName;
        // A file picker: the chosen file's path, "" when cancelled. `patterns` like "*.exe".
        std::function<QCoro::Task<QString>(QString title, QString typeName, QStringList patterns)> PickFile;
        // The host's copy and browser commands (they show their own outcome).
        std::function<void(const QString&)> CopyText;
        std::function<void(const QString&)> OpenUrl;
        // The desktop's file manager on a folder; false when it could not be opened.
        std::function<bool(const QString&)> OpenFolder;
        // A new model of the family library sharing dialog (it reads Steam's list when made).
        std::function<std::unique_ptr<SteamFamilyShareViewModel>()> MakeFamilySharing;
    };

    explicit GameAccountPageViewModel(Options options, QObject* parent = nullptr);

    QVariantList Platforms() const;
    QStringList AddablePlatforms() const;
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index);
    QString SelectedPlatform() const;
    bool IsSelectedSteam() const { return SelectedPlatform() == QStringLiteral("Steam"); }
    QVariantList Accounts() const { return accounts_; }
    bool IsLoading() const { return loading_; }
    QString LoadError() const { return loadError_; }
    bool Busy() const { return busy_; }
    bool ShowAccountName() const { return showAccountName_; }
    void SetShowAccountName(bool show);
    bool PendingSwitch() const { return !pendingAccountId_.isEmpty(); }
    QString PendingAccountName() const { return pendingAccountName_; }
    bool PlatformSettingsOpen() const { return settingsOpen_; }
    bool PlatformSettingsFirstUse() const { return settingsFirstUse_; }
    QString PlatformPath() const;
    static QVariantList LinkSites();
    QObject* FamilySharing() const { return familySharing_.get(); }

    // The address of a site's page of a Steam account; "" for an unknown site.
    static QString LinkOf(const QString& site, const QString& steamId64);
    // The text the account menu's "Copy" gives: "communityUrl", "nickname", "accountName", and
    // the Steam id forms "steam2" (STEAM_0:…), "steam3" ([U:1:…]), "steam32" and "steam64".
    // "" for an unknown kind or an id that is no Steam id.
    static QString CopyTextOf(const QString& kind, const QString& steamId64, const QString& nickname,
                              const QString& accountName);

    Q_INVOKABLE void addPlatform(const QString& fullName);
    Q_INVOKABLE void removePlatform(const QString& fullName);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void switchTo(const QString& accountId);
    // Answers to the offer to save the signed-in account first.
    Q_INVOKABLE void saveCurrentThenSwitch(const QString& accountName);
    Q_INVOKABLE void switchWithoutSaving();
    Q_INVOKABLE void cancelPendingSwitch();
    Q_INVOKABLE void saveCurrent(const QString& accountName);
    Q_INVOKABLE void loginNew();
    // Steam accounts: switch and start Steam in offline mode, or sign in with one of Steam's
    // statuses (0 Offline … 7 Invisible), or open the account's "userdata" folder.
    Q_INVOKABLE void startOffline(const QString& accountId);
    Q_INVOKABLE void signInAs(const QString& accountId, int personaState);
    Q_INVOKABLE void openUserDataFolder(const QString& accountId);
    // `deleteUserData` (Steam): also the account's folder under Steam's "userdata".
    Q_INVOKABLE void deleteAccount(const QString& accountId, bool deleteUserData = false);
    Q_INVOKABLE void setAvatar(const QString& accountId);
    Q_INVOKABLE void copyProfile(const QString& kind, const QString& accountId);
    Q_INVOKABLE void openLink(const QString& site, const QString& accountId);
    // The platform-settings dialog: open it for the selected table platform, pick the launcher,
    // confirm (kept open with a message while no launcher is at the chosen path) or cancel.
    Q_INVOKABLE void openPlatformSettings();
    Q_INVOKABLE void pickPlatformPath();
    Q_INVOKABLE bool confirmPlatformSettings();
    Q_INVOKABLE void cancelPlatformSettings();
    // The family library sharing dialog (Steam tab); closing drops what was not saved.
    Q_INVOKABLE void openFamilySharing();
    Q_INVOKABLE void closeFamilySharing();
    Q_INVOKABLE void setRemark(const QString& accountId, const QString& remark);
    Q_INVOKABLE void createShortcut(const QString& accountId);

    // Tests: completes when the running operation (if any) has ended.
    QCoro::Task<> LastOperation();

signals:
    void platformsChanged();
    void selectedChanged();
    void accountsChanged();
    void busyChanged();
    void showAccountNameChanged();
    void pendingSwitchChanged();
    void platformSettingsChanged();
    void familySharingChanged();

private:
    QCoro::Task<> Load(QString platform);
    QCoro::Task<> Switch(QString platform, QString accountId, bool discardUnsaved);
    QCoro::Task<> SwitchSteam(QString accountId, SteamSignIn how);
    void Switched(const QString& platform, const QString& accountId, const GameAccountResult& result);
    QCoro::Task<> SaveThenSwitch(QString platform, QString accountName, QString accountId);
    QCoro::Task<> Save(QString platform, QString accountName);
    QCoro::Task<> LoginNewCore(QString platform);
    bool Begin();
    void End();
    void Show(Veyra::Common::ToastIcon icon, const QString& text);
    void Report(const GameAccountResult& result, const QString& success);
    void SetPending(const QString& accountId);
    void Start(QCoro::Task<> task);
    QCoro::Task<> RefreshWebDetails(int generation, QStringList accountIds);
    QCoro::Task<> PickPlatformPath(QString platform);
    QCoro::Task<> PickAvatar(QString platform, QString accountId);
    void SetPlatformSettings(bool open, bool firstUse);
    void UpdateAccount(const QString& accountId, const QVariantMap& values);
    const GameAccountEntry* Entry(const QString& accountId) const;

    Options options_;
    std::vector<GameAccountPlatformInfo> table_;
    QStringList shown_; // FullNames of the tabs after Steam
    int selected_ = 0;
    QVariantList accounts_;
    std::vector<GameAccountEntry> entries_;
    bool loading_ = false;
    QString loadError_;
    bool busy_ = false;
    bool showAccountName_ = false;
    QString pendingAccountId_;
    QString pendingAccountName_;
    RunningTasks running_;
    int loadGeneration_ = 0;
    bool settingsOpen_ = false;
    bool settingsFirstUse_ = false;
    std::unique_ptr<SteamFamilyShareViewModel> familySharing_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
