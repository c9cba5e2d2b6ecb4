// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"

#include "plugins/game-list/rules/RowFillingGrid.h"
#include "plugins/game-list/services/AppArtworkStore.h"
#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"
#include "plugins/game-list/viewmodels/SaveFileFolders.h"
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::GameList {

using SteamClient::SteamAppEdit;
using SteamClient::SteamAppLaunchItem;
using SteamClient::SteamLaunchEdit;
namespace Grid = SteamClient::SteamGridDB;

namespace {

QString Q(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

std::optional<std::string> Text(const QString& text)
{
    return text.toStdString();
}

QString KindName(EditAppInfoPageViewModel::Kind kind)
{
    switch (kind) {
    case EditAppInfoPageViewModel::Kind::Grid:
        return QStringLiteral("Grid");
    case EditAppInfoPageViewModel::Kind::Hero:
        return QStringLiteral("Hero");
    case EditAppInfoPageViewModel::Kind::Logo:
        return QStringLiteral("Logo");
    case EditAppInfoPageViewModel::Kind::Icon:
        return QStringLiteral("Icon");
    default:
        return QStringLiteral("Header");
    }
}

QString ImageFailedText(EditAppInfoPageViewModel::Kind kind)
{
    return GameListTexts::Format(u"SaveImageFileFailed", u"Failed to save {0} picture", {KindName(kind)});
}

} // namespace

EditAppInfoPageViewModel::EditAppInfoPageViewModel(std::shared_ptr<SteamClient::SteamAppObject> app, QObject* parent)
    : QObject(parent), app_(std::move(app))
{
    current_ = SteamClient::CaptureAppEdit(app_->App());
    unedited_ = app_->App().OriginalEdit ? SteamAppEdit::WithOverrides(current_, *app_->App().OriginalEdit) : current_;
    ApplySnapshot(current_);
    saveFiles_ = ResolvedSaveFiles(app_->App());
}

QString EditAppInfoPageViewModel::OSList() const
{
    return QString::fromStdString(app_->App().OSList.str());
}

QString EditAppInfoPageViewModel::SizeOnDiskText() const
{
    return GameAppListModel::FormatSize(app_->App().SizeOnDisk);
}

QString EditAppInfoPageViewModel::LastUpdatedText() const
{
    const std::int64_t seconds = app_->App().LastUpdatedUnixSeconds;
    if (seconds <= 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString EditAppInfoPageViewModel::CloudQuotaText() const
{
    return GameAppListModel::FormatSize(app_->App().CloudQuota);
}

QVariantList EditAppInfoPageViewModel::SaveFilesList() const
{
    QVariantList rows;
    for (const SteamClient::SteamAppSaveFile& rule : saveFiles_) {
        QVariantMap row;
        row.insert(QStringLiteral("root"), Q(rule.Root));
        row.insert(QStringLiteral("path"), Q(rule.Path));
        row.insert(QStringLiteral("pattern"), Q(rule.Pattern));
        row.insert(QStringLiteral("formatDirPath"), Q(rule.FormatDirPath));
        rows.append(row);
    }
    return rows;
}

EditAppInfoPageViewModel::~EditAppInfoPageViewModel()
{
    cancel_.Cancel();
}

std::size_t EditAppInfoPageViewModel::Slot(Kind kind)
{
    const auto found = std::find(Kinds.begin(), Kinds.end(), kind);
    return found == Kinds.end() ? 3 : static_cast<std::size_t>(found - Kinds.begin());
}

void EditAppInfoPageViewModel::ApplySnapshot(const SteamAppEdit& edit)
{
    draftName_ = Q(edit.Name);
    draftSortAs_ = Q(edit.SortAs);
    draftDeveloper_ = Q(edit.Developer);
    draftPublisher_ = Q(edit.Publisher);
    launch_.clear();
    if (edit.LaunchItems) {
        for (const SteamLaunchEdit& item : *edit.LaunchItems)
            launch_.push_back({item.Label, item.Executable, item.Arguments, item.WorkingDir, item.Platform});
    }
    emit DraftChanged();
    emit LaunchItemsChanged();
}

void EditAppInfoPageViewModel::SetDraftName(const QString& value)
{
    if (Veyra::Common::SetProperty(draftName_, value)) {
        emit DraftChanged();
    }
}

void EditAppInfoPageViewModel::SetDraftSortAs(const QString& value)
{
    if (Veyra::Common::SetProperty(draftSortAs_, value)) {
        emit DraftChanged();
    }
}

void EditAppInfoPageViewModel::SetDraftDeveloper(const QString& value)
{
    if (Veyra::Common::SetProperty(draftDeveloper_, value)) {
        emit DraftChanged();
    }
}

void EditAppInfoPageViewModel::SetDraftPublisher(const QString& value)
{
    if (Veyra::Common::SetProperty(draftPublisher_, value)) {
        emit DraftChanged();
    }
}

QVariantList EditAppInfoPageViewModel::LaunchItemsList() const
{
    QVariantList rows;
    for (const SteamAppLaunchItem& item : launch_) {
        QVariantMap row;
        row.insert(QStringLiteral("label"), Q(item.Label));
        row.insert(QStringLiteral("executable"), Q(item.Executable));
        row.insert(QStringLiteral("arguments"), Q(item.Arguments));
        row.insert(QStringLiteral("workingDir"), Q(item.WorkingDir));
        row.insert(QStringLiteral("platform"), Q(item.Platform));
        rows.append(row);
    }
    return rows;
}

void EditAppInfoPageViewModel::setLaunchField(int index, const QString& field, const QString& value)
{
    if (index < 0 || index >= static_cast<int>(launch_.size()))
        return;
    SteamAppLaunchItem& item = launch_[static_cast<std::size_t>(index)];
    if (field == QStringLiteral("label"))
        item.Label = Text(value);
    else if (field == QStringLiteral("executable"))
        item.Executable = Text(value);
    else if (field == QStringLiteral("arguments"))
        item.Arguments = Text(value);
    else if (field == QStringLiteral("workingDir"))
        item.WorkingDir = Text(value);
    else if (field == QStringLiteral("platform"))
        item.Platform = Text(value);
}

void EditAppInfoPageViewModel::addLaunchItem()
{
    launch_.push_back({});
    emit LaunchItemsChanged();
}

void EditAppInfoPageViewModel::upLaunchItem(int index)
{
    if (index <= 0 || index >= static_cast<int>(launch_.size()))
        return;
    std::swap(launch_[static_cast<std::size_t>(index)], launch_[static_cast<std::size_t>(index - 1)]);
    emit LaunchItemsChanged();
}

void EditAppInfoPageViewModel::downLaunchItem(int index)
{
    if (index < 0 || index + 1 >= static_cast<int>(launch_.size()))
        return;
    std::swap(launch_[static_cast<std::size_t>(index)], launch_[static_cast<std::size_t>(index + 1)]);
    emit LaunchItemsChanged();
}

void EditAppInfoPageViewModel::deleteLaunchItem(int index)
{
    if (index < 0 || index >= static_cast<int>(launch_.size()))
        return;
    launch_.erase(launch_.begin() + index);
    emit LaunchItemsChanged();
}

void EditAppInfoPageViewModel::resetEditAppInfo()
{
    ApplySnapshot(unedited_);
}

void EditAppInfoPageViewModel::SetDraftTabIndex(int index)
{
    if (index == tabIndex_)
        return;
    tabIndex_ = index;
    emit DraftTabIndexChanged();
    if (index == 1 && gridItems_.empty() && !gridLoading_)
        refreshSteamGridItemList(static_cast<int>(gridKind_));
}

SteamAppEdit EditAppInfoPageViewModel::DraftState() const
{
    SteamAppEdit edit;
    edit.Name = Text(draftName_);
    edit.SortAs = Text(draftSortAs_);
    edit.Developer = Text(draftDeveloper_);
    edit.Publisher = Text(draftPublisher_);
    std::vector<SteamLaunchEdit> items;
    for (const SteamAppLaunchItem& item : launch_)
        items.push_back({item.Label, item.Executable, item.Arguments, item.WorkingDir, item.Platform});
    if (!items.empty() || current_.LaunchItems)
        edit.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(std::move(items));
    return edit;
}

SteamAppEdit EditAppInfoPageViewModel::DraftEdit() const
{
    return SteamAppEdit::Diff(DraftState(), unedited_);
}

std::optional<SteamClient::SteamUser> EditAppInfoPageViewModel::User() const
{
    const auto& env = GameListEnvironment::Current();
    return env.CurrentSteamUser ? env.CurrentSteamUser() : std::nullopt;
}

QString EditAppInfoPageViewModel::CurrentSource(Kind kind) const
{
    const auto& env = GameListEnvironment::Current();
    if (const auto user = User(); user && env.SteamDirectory) {
        AppArtworkStore store(env.SteamDirectory(), *user, {});
        if (store.HasCustomImage(app_->AppId(), kind))
            return QUrl::fromLocalFile(QString::fromStdString(store.CustomImagePath(app_->AppId(), kind))).toString();
    }
    if (kind == Kind::Grid || kind == Kind::Header)
        return GameAppListModel::ImageUrl(app_->App(), kind == Kind::Header);
    return QString();
}

QVariantList EditAppInfoPageViewModel::Images() const
{
    QVariantList rows;
    const auto& env = GameListEnvironment::Current();
    const auto user = User();
    for (Kind kind : Kinds) {
        const Picture& picture = pictures_[Slot(kind)];
        QVariantMap row;
        row.insert(QStringLiteral("kind"), static_cast<int>(kind));
        row.insert(QStringLiteral("kindName"), KindName(kind));
        QString source;
        if (picture.Changed)
            source = picture.Bytes
                         ? QStringLiteral("data:image/png;base64,") + QString::fromLatin1(picture.Bytes->toBase64())
                         : QString();
        else
            source = CurrentSource(kind);
        row.insert(QStringLiteral("source"), source);
        row.insert(QStringLiteral("changed"), picture.Changed);
        const bool custom = user && env.SteamDirectory &&
                            AppArtworkStore(env.SteamDirectory(), *user, {}).HasCustomImage(app_->AppId(), kind);
        row.insert(QStringLiteral("hasCustom"), custom);
        rows.append(row);
    }
    return rows;
}

QVariantList EditAppInfoPageViewModel::SteamGridItems() const
{
    QVariantList rows;
    for (const auto& item : gridItems_) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), item.Id);
        row.insert(QStringLiteral("thumb"), QString::fromStdString(item.Thumb));
        row.insert(QStringLiteral("url"), QString::fromStdString(item.Url));
        row.insert(QStringLiteral("author"), QString::fromStdString(item.Author.Name));
        rows.append(row);
    }
    return rows;
}

void EditAppInfoPageViewModel::refreshSteamGridItemList(int kind)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(RefreshSteamGridItemListAsync(static_cast<Kind>(kind)));
}

QCoro::Task<> EditAppInfoPageViewModel::RefreshSteamGridItemListAsync(Kind kind)
{
    const int search = ++gridSearch_;
    gridKind_ = kind;
    gridLoading_ = true;
    gridItems_.clear();
    emit SteamGridChanged();
    QPointer<EditAppInfoPageViewModel> self(this);
    std::vector<Grid::SteamGridItem> found;
    const auto grid = GameListEnvironment::Current().SteamGrid;
    try {
        if (grid) {
            const auto game = co_await grid->GetSteamGridAppBySteamAppId(app_->AppId());
            if (self && game && !closed_ && search == gridSearch_) {
                const auto items =
                    co_await grid->GetSteamGridItemsByGameId(game->Id, static_cast<Grid::SteamGridItemType>(kind));
                if (items)
                    found = *items;
            }
        }
    } catch (const std::exception& failure) {
        Veyra::Common::Log::Error(QStringLiteral("EditAppInfoPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to load SteamGridDB results."));
    }
    if (!self || closed_ || search != gridSearch_)
        co_return;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
    gridItems_ = std::move(found);
    gridLoading_ = false;
    emit SteamGridChanged();
}

void EditAppInfoPageViewModel::applyCustomImage(int index)
{
    if (index < 0 || index >= static_cast<int>(gridItems_.size()))
        return;
    Veyra::Common::TaskExtensions::ForgetAndDispose(
        ApplyCustomImageToAppAsync(gridKind_, gridItems_[static_cast<std::size_t>(index)]));
}

namespace {

// The site address with `path` after it, without a doubled slash.
QString SitePage(QString site, const QString& path)
{
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + path;
}

} // namespace

void EditAppInfoPageViewModel::openSteamGridDBImageUrl(int index)
{
    if (index < 0 || index >= static_cast<int>(gridItems_.size()))
        return;
    const QUrl url(QString::fromStdString(gridItems_[static_cast<std::size_t>(index)].Url), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    if (const auto& open = GameListEnvironment::Current().OpenUrl)
        open(url.toString(QUrl::FullyEncoded));
}

void EditAppInfoPageViewModel::openSteamGridDBAppUrl(int index)
{
    if (index < 0 || index >= static_cast<int>(gridItems_.size()))
        return;
    const Grid::SteamGridItem& item = gridItems_[static_cast<std::size_t>(index)];
    QString kind = QStringLiteral("grid");
    switch (item.GridType) {
    case Grid::SteamGridItemType::Hero:
        kind = QStringLiteral("hero");
        break;
    case Grid::SteamGridItemType::Logo:
        kind = QStringLiteral("logo");
        break;
    case Grid::SteamGridItemType::Icon:
        kind = QStringLiteral("icon");
        break;
    default:
        break;
    }
    const auto& env = GameListEnvironment::Current();
    if (env.OpenUrl)
        env.OpenUrl(SitePage(env.SteamGridDBSite, QStringLiteral("/%1/%2").arg(kind).arg(item.Id)));
}

void EditAppInfoPageViewModel::openSteamGridDBAuthorUrl(int index)
{
    if (index < 0 || index >= static_cast<int>(gridItems_.size()))
        return;
    const std::string& steam64 = gridItems_[static_cast<std::size_t>(index)].Author.Steam64;
    // A Steam account number only: the text comes from the artwork site.
    if (steam64.empty() || steam64.size() > 20 ||
        !std::all_of(steam64.begin(), steam64.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const auto& env = GameListEnvironment::Current();
    if (env.OpenUrl)
        env.OpenUrl(SitePage(env.SteamGridDBSite, QStringLiteral("/profile/") + QString::fromStdString(steam64)));
}

QCoro::Task<> EditAppInfoPageViewModel::ApplyCustomImageToAppAsync(Kind kind, Grid::SteamGridItem item)
{
    const auto& env = GameListEnvironment::Current();
    changingImage_ = true;
    emit IsChangingImageChanged();
    env.ShowToast(ToastKind::Info, GameListTexts::Get(u"L10nGames_ImageDownloadWait",
                                                      u"Downloading images may take some time. Please wait."));
    QPointer<EditAppInfoPageViewModel> self(this);
    std::optional<QByteArray> bytes;
    bool failed = false;
    try {
        if (env.DownloadImage)
            bytes = co_await env.DownloadImage(QString::fromStdString(item.Url), cancel_.Token());
    } catch (const Veyra::Common::OperationCanceledException&) {
        // closed meanwhile: nothing to say
    } catch (const std::exception& failure) {
        failed = true;
        Veyra::Common::Log::Error(QStringLiteral("EditAppInfoPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to download the game cover."));
    }
    if (!self)
        co_return;
    if (!closed_) {
        // A download is kept only when it is a picture within the cap: nothing else reaches Steam.
        if (bytes && static_cast<std::size_t>(bytes->size()) <= AppArtworkStore::MaxImageBytes &&
            AppArtworkStore::IsDecodableImage(*bytes)) {
            pictures_[Slot(kind)] = Picture{std::move(bytes), true};
            emit ImagesChanged();
        } else if (!cancel_.IsCancellationRequested() || failed) {
            env.ShowToast(ToastKind::Error, ImageFailedText(kind));
        }
    }
    changingImage_ = false;
    emit IsChangingImageChanged();
}

void EditAppInfoPageViewModel::resetImage(int kindValue)
{
    const auto kind = static_cast<Kind>(kindValue);
    Picture& picture = pictures_[Slot(kind)];
    const auto& env = GameListEnvironment::Current();
    const auto user = User();
    const bool custom = user && env.SteamDirectory &&
                        AppArtworkStore(env.SteamDirectory(), *user, {}).HasCustomImage(app_->AppId(), kind);
    if (custom)
        picture = Picture{std::nullopt, true}; // saving removes the file (after backing it up)
    else if (picture.Changed)
        picture = Picture{};
    else
        return;
    emit ImagesChanged();
}

bool EditAppInfoPageViewModel::setImageFile(int kindValue, const QString& file)
{
    if (changingImage_ || closed_ || file.isEmpty())
        return false;
    const QUrl url(file);
    const QString path = url.isLocalFile() ? url.toLocalFile() : file;
    if (!QDir::isAbsolutePath(path))
        return false;
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 32 * 1024 * 1024;
    auto read = Veyra::Common::ReadRegularFile(path.toStdString(), options);
    if (!read)
        return false;
    QByteArray bytes = QByteArray::fromStdString(read.Value());
    if (!AppArtworkStore::IsDecodableImage(bytes))
        return false;
    pictures_[Slot(static_cast<Kind>(kindValue))] = Picture{std::move(bytes), true};
    emit ImagesChanged();
    return true;
}

void EditAppInfoPageViewModel::pickImageFile(int kind)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(PickImageFileAsync(static_cast<Kind>(kind)));
}

QCoro::Task<> EditAppInfoPageViewModel::PickImageFileAsync(Kind kind)
{
    const auto pick = GameListEnvironment::Current().PickOpenFile;
    if (!pick || changingImage_ || closed_)
        co_return;
    QPointer<EditAppInfoPageViewModel> self(this);
    const std::optional<QString> chosen = co_await pick();
    if (self && chosen)
        setImageFile(static_cast<int>(kind), *chosen);
}

std::optional<QByteArray> EditAppInfoPageViewModel::HeldImage(Kind kind) const
{
    return pictures_[Slot(kind)].Bytes;
}

bool EditAppInfoPageViewModel::IsImageChanged(Kind kind) const
{
    return pictures_[Slot(kind)].Changed;
}

void EditAppInfoPageViewModel::openFolder(const QString& path)
{
    const auto& env = GameListEnvironment::Current();
    // Only a folder placed on this machine: a relative one would open against the working folder.
    if (QDir::isAbsolutePath(path) && env.OpenFolder)
        env.OpenFolder(path);
}

void EditAppInfoPageViewModel::manageCloudArchive()
{
    SteamAppActions::ManageCloudArchive(app_->App());
}

QVariantMap EditAppInfoPageViewModel::gridSlot(int index, double width, double scale, double minimumWidth) const
{
    QVariantMap slot;
    const auto placed =
        UI::Controls::RowFillingGrid::Slot(index, static_cast<int>(gridItems_.size()), width, 10, minimumWidth, scale);
    slot.insert(QStringLiteral("x"), placed ? placed->X : 0.0);
    slot.insert(QStringLiteral("width"), placed ? placed->Width : minimumWidth);
    return slot;
}

QCoro::Task<> EditAppInfoPageViewModel::SaveEditAppInfoAsync()
{
    const auto& env = GameListEnvironment::Current();
    bool stored = false;
    bool wroteImages = false;
    try {
        if (!SteamAppEdit::Diff(DraftState(), current_).IsEmpty()) {
            if (env.Library) {
                co_await env.Library->SaveGameAppEditAsync(app_, DraftEdit());
                stored = true;
            }
        }
        const bool anyChanged =
            std::any_of(pictures_.begin(), pictures_.end(), [](const Picture& p) { return p.Changed; });
        if (anyChanged) {
            const auto user = User();
            if (!user || !env.SteamDirectory) {
                env.ShowToast(ToastKind::Error,
                              GameListTexts::Get(u"SaveEditedAppInfo_SteamUserNullTip",
                                                 u"Failed to get the last steam account information logged in, "
                                                 u"unable to modify the custom cover page yes."));
            } else {
                AppArtworkStore store(env.SteamDirectory(), *user,
                                      env.ArtworkBackupDirectory ? env.ArtworkBackupDirectory() : std::string());
                for (Kind kind : Kinds) {
                    Picture& picture = pictures_[Slot(kind)];
                    if (!picture.Changed)
                        continue;
                    const auto failure = picture.Bytes ? store.Save(app_->AppId(), kind, *picture.Bytes)
                                                       : store.Reset(app_->AppId(), kind);
                    if (failure) {
                        Veyra::Common::Log::Error(QStringLiteral("EditAppInfoPageViewModel"), *failure);
                        env.ShowToast(ToastKind::Error, ImageFailedText(kind));
                    } else {
                        picture.Changed = false;
                        wroteImages = true;
                    }
                }
                emit ImagesChanged();
            }
        }
    } catch (const std::exception& failure) {
        Veyra::Common::Log::Error(QStringLiteral("EditAppInfoPageViewModel"),
                                  std::make_exception_ptr(std::runtime_error(failure.what())),
                                  QStringLiteral("Unable to save the local game edit."));
        env.ShowToast(ToastKind::Error,
                      GameListTexts::Get(u"SaveEditedAppInfo_SaveFailed", u"There was an error saving AppInfos"));
        co_return;
    }
    if (stored)
        env.ShowToast(ToastKind::Info, GameListTexts::Get(u"L10nGames_SaveEditNotice",
                                                          u"Game details saved. Open the Edit tab and click Save & "
                                                          u"Apply to apply changes to Steam."));
    else if (wroteImages)
        env.ShowToast(ToastKind::Info,
                      GameListTexts::Get(u"L10nGames_SaveImagesNotice",
                                         u"Custom artwork saved. Restart Steam for changes to take effect."));
}

void EditAppInfoPageViewModel::OnClosing()
{
    closed_ = true;
    cancel_.Cancel();
}

void EditAppInfoPageViewModel::SetSteamGridItemsForTesting(std::vector<Grid::SteamGridItem> items)
{
    ++gridSearch_; // a search still running is answered too late
    gridItems_ = std::move(items);
    gridLoading_ = false;
    emit SteamGridChanged();
}

void EditAppInfoPageViewModel::DisposeEditor()
{
    OnClosing();
    for (Picture& picture : pictures_)
        picture = Picture{};
}

} // namespace Veyra::Zentrix::Plugins::GameList
