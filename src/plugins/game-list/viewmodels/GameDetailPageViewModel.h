// SPDX-License-Identifier: GPL-3.0-or-later
// The details dialog of one app: its facts as the app model has them, the localised names, and
// the actions (Steam, folder, copies, web pages). Edits nothing. Two actions close the dialog
// with a request for its opener (RequestedAction 1 edit, 2 achievements). UI thread.
#pragma once

#include "plugins/game-list/rules/GameListDisplayHelper.h"

#include "steam-client/local/SteamAppObject.h"

#include <QObject>
#include <QVariantList>

#include <memory>

namespace Veyra::Zentrix::Plugins::GameList {

// Presents one app to a QML dialog as read-only properties. All of them are CONSTANT except
// requestedAction, so bindings do not follow later changes of the app, and a new dialog needs a
// new object. The opener creates it with an app, the view reads the properties and calls the
// invokable methods, and on closeRequested the opener can read RequestedAction to see what to do
// next. The has... properties tell the view which rows to show and go with the value of the same
// name.
class GameDetailPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int appId READ AppIdValue CONSTANT)
    Q_PROPERTY(QString displayName READ DisplayName CONSTANT)
    Q_PROPERTY(QString baseName READ BaseName CONSTANT)
    Q_PROPERTY(QString sortAs READ SortAs CONSTANT)
    Q_PROPERTY(QString developer READ Developer CONSTANT)
    Q_PROPERTY(QString publisher READ Publisher CONSTANT)
    Q_PROPERTY(QString typeName READ TypeName CONSTANT)
    Q_PROPERTY(QString headerImage READ HeaderImage CONSTANT)
    Q_PROPERTY(QString installStatusText READ InstallStatusText CONSTANT)
    Q_PROPERTY(QString cloudStatusText READ CloudStatusText CONSTANT)
    Q_PROPERTY(bool isInstalled READ IsInstalled CONSTANT)
    Q_PROPERTY(bool hasOriginalName READ HasOriginalName CONSTANT)
    Q_PROPERTY(bool hasSortAs READ HasSortAs CONSTANT)
    Q_PROPERTY(bool hasDeveloper READ HasDeveloper CONSTANT)
    Q_PROPERTY(bool hasPublisher READ HasPublisher CONSTANT)
    Q_PROPERTY(bool hasOSList READ HasOSList CONSTANT)
    Q_PROPERTY(QString formattedOSList READ FormattedOSList CONSTANT)
    Q_PROPERTY(bool hasInstalledDrive READ HasInstalledDrive CONSTANT)
    Q_PROPERTY(QString installedDrive READ InstalledDrive CONSTANT)
    Q_PROPERTY(bool hasInstalledDir READ HasInstalledDir CONSTANT)
    Q_PROPERTY(QString installedDir READ InstalledDir CONSTANT)
    Q_PROPERTY(QString sizeText READ SizeText CONSTANT)
    Q_PROPERTY(bool hasLastUpdated READ HasLastUpdated CONSTANT)
    Q_PROPERTY(QString lastUpdatedText READ LastUpdatedText CONSTANT)
    Q_PROPERTY(bool hasParentId READ HasParentId CONSTANT)
    Q_PROPERTY(int parentId READ ParentId CONSTANT)
    Q_PROPERTY(int childAppCount READ ChildAppCount CONSTANT)
    Q_PROPERTY(bool hasChildApps READ HasChildApps CONSTANT)
    Q_PROPERTY(QVariantList localizedNameItems READ LocalizedNameItemsList CONSTANT)
    Q_PROPERTY(bool hasLocalizedNames READ HasLocalizedNames CONSTANT)
    Q_PROPERTY(QVariantList launchItems READ LaunchItems CONSTANT)
    Q_PROPERTY(bool hasLaunchItems READ HasLaunchItems CONSTANT)
    Q_PROPERTY(bool hasSaveFiles READ HasSaveFiles CONSTANT)
    Q_PROPERTY(QVariantList saveFiles READ SaveFiles CONSTANT)
    Q_PROPERTY(bool isCloudArchive READ IsCloudArchive CONSTANT)
    Q_PROPERTY(QString cloudQuotaText READ CloudQuotaText CONSTANT)
    Q_PROPERTY(int cloudMaxnumFiles READ CloudMaxnumFiles CONSTANT)
    Q_PROPERTY(int requestedAction READ RequestedAction NOTIFY RequestedActionChanged)

public:
    explicit GameDetailPageViewModel(std::shared_ptr<SteamClient::SteamAppObject> app, QObject* parent = nullptr);

    // The reference is good only as long as this object lives; copy the pointer to keep the app
    // longer.
    const std::shared_ptr<SteamClient::SteamAppObject>& App() const { return app_; }
    // Narrowed to int for the property. Copying the id and opening web pages use the unsigned
    // AppId() instead.
    int AppIdValue() const { return static_cast<int>(app_->AppId()); }
    // Also the yardstick for HasOriginalName and HasSortAs, which hide a name equal to this one.
    QString DisplayName() const { return app_->DisplayName(); }
    QString BaseName() const;
    QString SortAs() const;
    QString Developer() const;
    QString Publisher() const;
    QString TypeName() const;
    QString HeaderImage() const;
    QString InstallStatusText() const;
    QString CloudStatusText() const;
    bool IsInstalled() const { return app_->App().IsInstalled(); }
    bool HasOriginalName() const;
    bool HasSortAs() const;
    bool HasDeveloper() const;
    bool HasPublisher() const;
    bool HasOSList() const;
    QString FormattedOSList() const;
    // False for an app on the root file system, whose label is empty, so the view shows no drive
    // for it.
    bool HasInstalledDrive() const { return !InstalledDrive().trimmed().isEmpty(); }
    QString InstalledDrive() const;
    bool HasInstalledDir() const { return !InstalledDir().trimmed().isEmpty(); }
    QString InstalledDir() const;
    QString SizeText() const;
    // Guards LastUpdatedText, which returns an empty string when this is false.
    bool HasLastUpdated() const { return app_->App().LastUpdatedUnixSeconds != 0; }
    QString LastUpdatedText() const;
    // Zero means no parent. ParentId() returns that zero as it is, so ask here before showing it.
    bool HasParentId() const { return app_->App().ParentId != 0; }
    int ParentId() const { return static_cast<int>(app_->App().ParentId); }
    // Counts the ids listed in the app itself; it does not check whether those apps are in the
    // library.
    int ChildAppCount() const { return static_cast<int>(app_->App().ChildApp.size()); }
    bool HasChildApps() const { return ChildAppCount() > 0; }
    // For C++ callers, without a copy. QML gets the same items as maps from
    // LocalizedNameItemsList.
    const std::vector<UI::ViewModels::SteamAppLocalizedNameItem>& LocalizedNameItems() const { return names_; }
    QVariantList LocalizedNameItemsList() const;
    // When this is false, copyAllLocalizedNames does nothing.
    bool HasLocalizedNames() const { return !names_.empty(); }
    QVariantList LaunchItems() const;
    bool HasLaunchItems() const;
    // Looks at the app's own rules without expanding their folders, which makes it cheaper than
    // asking SaveFiles for its length.
    bool HasSaveFiles() const;
    // The save-file rules: root, formatDirPath (the expanded folder) and pattern of each.
    QVariantList SaveFiles() const;
    // A separate test from CloudStatusText, which goes by the quota; the two need not agree.
    bool IsCloudArchive() const { return app_->App().IsCloudArchive(); }
    QString CloudQuotaText() const;
    int CloudMaxnumFiles() const { return app_->App().CloudMaxnumFiles; }
    // Stays 0 until a request is made, so a dialog closed in another way reads as no request.
    // Nothing sets it back to 0.
    int RequestedAction() const { return requestedAction_; }

    // QML calls these methods by name, so a rename here compiles but breaks the view at run time.
    Q_INVOKABLE void installOrStartApp();
    Q_INVOKABLE void editAppInfo();
    Q_INVOKABLE void unlockAchievement();
    Q_INVOKABLE void manageCloudArchive();
    Q_INVOKABLE void openFolder();
    Q_INVOKABLE void navAppToSteamView();
    Q_INVOKABLE void copyAppId();
    // Ignores an empty text, so the view may pass a value without checking it.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void copyAllLocalizedNames();
    Q_INVOKABLE void openStoreUrl();
    Q_INVOKABLE void openSteamDbUrl();
    Q_INVOKABLE void openSteamCardUrl();
    // The text copyAllLocalizedNames puts on the clipboard.
    QString AllLocalizedNamesText() const;

signals:
    // Sent before closeRequested, and also when the same action is requested again.
    void RequestedActionChanged();
    // The dialog is to close (after a request was left).
    void closeRequested();

private:
    // Copies whatever it is given. The check for empty text lies with the callers.
    void Copy(const QString& text);
    // The one place that changes requestedAction_; a new closing action should go through it to
    // keep the order of store, notify and close.
    void Request(int action);

    // Shared ownership keeps the app alive while the dialog is open, even when the list drops it.
    // It is set in the constructor and not replaced later.
    std::shared_ptr<SteamClient::SteamAppObject> app_;
    // Filled in the constructor and unchanged after that, which is why the getter above can hand
    // out a reference.
    std::vector<UI::ViewModels::SteamAppLocalizedNameItem> names_;
    int requestedAction_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::GameList
