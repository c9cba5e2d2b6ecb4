// SPDX-License-Identifier: GPL-3.0-or-later
// The edit dialog of one app: a draft of its names, developer, publisher and launch items, and
// its custom artwork of four kinds (search results of the artwork service, downloaded on choice).
// Saving stores the draft's difference from the app's unedited values as the app's edit (an
// unchanged draft stores nothing; a draft equal to the originals undoes the edit) and writes the
// changed pictures into Steam's grid folder. Nothing reaches Steam's own cache here: that is the
// explicit apply step of the edited-apps page. UI thread.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/local/SteamAppObject.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/web/SteamWebLookups.h"

#include <QByteArray>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

class EditAppInfoPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int appId READ AppIdValue CONSTANT)
    Q_PROPERTY(QString appName READ AppName CONSTANT)
    Q_PROPERTY(QString draftName READ DraftName WRITE SetDraftName NOTIFY DraftChanged)
    Q_PROPERTY(QString draftSortAs READ DraftSortAs WRITE SetDraftSortAs NOTIFY DraftChanged)
    Q_PROPERTY(QString draftDeveloper READ DraftDeveloper WRITE SetDraftDeveloper NOTIFY DraftChanged)
    Q_PROPERTY(QString draftPublisher READ DraftPublisher WRITE SetDraftPublisher NOTIFY DraftChanged)
    Q_PROPERTY(QVariantList launchItems READ LaunchItemsList NOTIFY LaunchItemsChanged)
    Q_PROPERTY(int draftTabIndex READ DraftTabIndex WRITE SetDraftTabIndex NOTIFY DraftTabIndexChanged)
    Q_PROPERTY(bool isChangingImage READ IsChangingImage NOTIFY IsChangingImageChanged)
    Q_PROPERTY(QVariantList images READ Images NOTIFY ImagesChanged)
    Q_PROPERTY(QVariantList steamGridItems READ SteamGridItems NOTIFY SteamGridChanged)
    Q_PROPERTY(bool isLoadingSteamGrid READ IsLoadingSteamGrid NOTIFY SteamGridChanged)
    Q_PROPERTY(bool isSteamGridEmpty READ IsSteamGridEmpty NOTIFY SteamGridChanged)
    Q_PROPERTY(int steamGridKind READ SteamGridKind NOTIFY SteamGridChanged)
    // Facts of the app shown beside the draft.
    Q_PROPERTY(QString osList READ OSList CONSTANT)
    Q_PROPERTY(bool isInstalled READ IsInstalled CONSTANT)
    Q_PROPERTY(QString sizeOnDiskText READ SizeOnDiskText CONSTANT)
    Q_PROPERTY(QString lastUpdatedText READ LastUpdatedText CONSTANT)
    Q_PROPERTY(QString installedDir READ InstalledDir CONSTANT)
    Q_PROPERTY(bool isCloudArchive READ IsCloudArchive CONSTANT)
    Q_PROPERTY(QString cloudQuotaText READ CloudQuotaText CONSTANT)
    Q_PROPERTY(int cloudMaxnumFiles READ CloudMaxnumFiles CONSTANT)
    Q_PROPERTY(QVariantList saveFiles READ SaveFilesList CONSTANT)

public:
    using Kind = SteamClient::SteamGridItemType;
    static constexpr std::array<Kind, 4> Kinds{Kind::Grid, Kind::Hero, Kind::Logo, Kind::Header};

    explicit EditAppInfoPageViewModel(std::shared_ptr<SteamClient::SteamAppObject> app, QObject* parent = nullptr);
    ~EditAppInfoPageViewModel() override;

    const std::shared_ptr<SteamClient::SteamAppObject>& App() const { return app_; }
    int AppIdValue() const { return static_cast<int>(app_->AppId()); }
    QString AppName() const { return app_->DisplayName(); }
    QString DraftName() const { return draftName_; }
    void SetDraftName(const QString& value);
    QString DraftSortAs() const { return draftSortAs_; }
    void SetDraftSortAs(const QString& value);
    QString DraftDeveloper() const { return draftDeveloper_; }
    void SetDraftDeveloper(const QString& value);
    QString DraftPublisher() const { return draftPublisher_; }
    void SetDraftPublisher(const QString& value);
    const std::vector<SteamClient::SteamAppLaunchItem>& DraftLaunchItems() const { return launch_; }
    QVariantList LaunchItemsList() const;
    int DraftTabIndex() const { return tabIndex_; }
    void SetDraftTabIndex(int index);
    bool IsChangingImage() const { return changingImage_; }
    // {kind, source, changed, hasCustom} per kind in Kinds order.
    QVariantList Images() const;
    QVariantList SteamGridItems() const;
    const std::vector<SteamClient::SteamGridDB::SteamGridItem>& SteamGridResults() const { return gridItems_; }
    bool IsLoadingSteamGrid() const { return gridLoading_; }
    bool IsSteamGridEmpty() const { return !gridLoading_ && gridItems_.empty(); }
    int SteamGridKind() const { return static_cast<int>(gridKind_); }

    QString OSList() const;
    bool IsInstalled() const { return app_->App().IsInstalled(); }
    QString SizeOnDiskText() const;
    // "yyyy-MM-dd HH:mm:ss" in local time; empty when Steam gave no time.
    QString LastUpdatedText() const;
    QString InstalledDir() const { return QString::fromStdString(app_->App().InstalledDir); }
    bool IsCloudArchive() const { return app_->App().IsCloudArchive(); }
    QString CloudQuotaText() const;
    int CloudMaxnumFiles() const { return app_->App().CloudMaxnumFiles; }
    // The app's save-file rules with the folder each resolves to (computed when the editor opens):
    // {root, path, pattern, formatDirPath} per rule, in the app's order.
    const std::vector<SteamClient::SteamAppSaveFile>& SaveFiles() const { return saveFiles_; }
    QVariantList SaveFilesList() const;

    Q_INVOKABLE void setLaunchField(int index, const QString& field, const QString& value);
    Q_INVOKABLE void addLaunchItem();
    Q_INVOKABLE void upLaunchItem(int index);
    Q_INVOKABLE void downLaunchItem(int index);
    Q_INVOKABLE void deleteLaunchItem(int index);
    Q_INVOKABLE void resetEditAppInfo();
    Q_INVOKABLE void refreshSteamGridItemList(int kind);
    // Downloads result `index` of the newest search as the picture of its kind.
    Q_INVOKABLE void applyCustomImage(int index);
    Q_INVOKABLE void resetImage(int kind);
    // A picture file the user picked or dropped (a local path or a file address) as the picture
    // of the kind. Only a regular file that decodes as an image is taken; false otherwise, and
    // while a download runs or after the editor has closed.
    Q_INVOKABLE bool setImageFile(int kind, const QString& file);
    // Asks for a picture file (the host's file chooser) and takes it as setImageFile does.
    Q_INVOKABLE void pickImageFile(int kind);
    QCoro::Task<> PickImageFileAsync(Kind kind);
    // Artwork result `index` of the newest search in the browser: the picture itself, its page on
    // the artwork site, its author's page there. Only http and https picture addresses open.
    Q_INVOKABLE void openSteamGridDBImageUrl(int index);
    Q_INVOKABLE void openSteamGridDBAppUrl(int index);
    Q_INVOKABLE void openSteamGridDBAuthorUrl(int index);
    Q_INVOKABLE void openFolder(const QString& path);
    Q_INVOKABLE void manageCloudArchive();
    // The horizontal place {x, width} of artwork result `index` in a grid of the given width that
    // fills every row (spacing 10).
    Q_INVOKABLE QVariantMap gridSlot(int index, double width, double scale, double minimumWidth = 145) const;

    // The edit the draft makes (its difference from the unedited values).
    SteamClient::SteamAppEdit DraftEdit() const;
    QCoro::Task<> RefreshSteamGridItemListAsync(Kind kind);
    QCoro::Task<> ApplyCustomImageToAppAsync(Kind kind, SteamClient::SteamGridDB::SteamGridItem item);
    // The picture held for the kind (after a download), or none.
    std::optional<QByteArray> HeldImage(Kind kind) const;
    bool IsImageChanged(Kind kind) const;
    QCoro::Task<> SaveEditAppInfoAsync();
    // Marks the editor closed: running searches and downloads are cancelled, late results dropped.
    void OnClosing();
    void DisposeEditor();
    void SetSteamGridItemsForTesting(std::vector<SteamClient::SteamGridDB::SteamGridItem> items);

signals:
    void DraftChanged();
    void LaunchItemsChanged();
    void DraftTabIndexChanged();
    void IsChangingImageChanged();
    void ImagesChanged();
    void SteamGridChanged();

private:
    struct Picture {
        std::optional<QByteArray> Bytes; // none: cleared or not loaded
        bool Changed = false;
    };
    static std::size_t Slot(Kind kind);
    void ApplySnapshot(const SteamClient::SteamAppEdit& edit);
    SteamClient::SteamAppEdit DraftState() const;
    std::optional<SteamClient::SteamUser> User() const;
    QString CurrentSource(Kind kind) const;

    std::shared_ptr<SteamClient::SteamAppObject> app_;
    std::vector<SteamClient::SteamAppSaveFile> saveFiles_;
    SteamClient::SteamAppEdit current_;
    SteamClient::SteamAppEdit unedited_;
    QString draftName_;
    QString draftSortAs_;
    QString draftDeveloper_;
    QString draftPublisher_;
    std::vector<SteamClient::SteamAppLaunchItem> launch_;
    int tabIndex_ = 0;
    bool changingImage_ = false;
    bool closed_ = false;
    std::array<Picture, 4> pictures_;
    std::vector<SteamClient::SteamGridDB::SteamGridItem> gridItems_;
    Kind gridKind_ = Kind::Grid;
    bool gridLoading_ = false;
    int gridSearch_ = 0;
    Veyra::Common::CancellationTokenSource cancel_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
