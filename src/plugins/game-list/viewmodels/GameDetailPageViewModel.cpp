// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/GameDetailPageViewModel.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"
#include "plugins/game-list/viewmodels/SaveFileFolders.h"
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include <QDateTime>
#include <QVariantMap>

namespace Veyra::Zentrix::Plugins::GameList {

using UI::ViewModels::GameListDisplayHelper;

namespace {

// Answers the details dialog from one shared app object and carries out its buttons. Most getters
// read the app anew at each call, while the localised names are built once in the constructor and
// serve both the list and the copied text. Buttons either act at once, through SteamAppActions or
// the callbacks of GameListEnvironment, or go through Request, which leaves a number for the
// opener and asks the dialog to close. Optional fields of the app reach QML as empty strings or
// empty lists, never as missing keys.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Text of nothing but spaces counts as absent, so the dialog does not show a label with a blank
// beside it.
bool Shown(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

// The app must not be null: the body and nearly every getter dereference it unchecked. The body
// uses app_ because the parameter has been moved from.
GameDetailPageViewModel::GameDetailPageViewModel(std::shared_ptr<SteamClient::SteamAppObject> app, QObject* parent)
    : QObject(parent), app_(std::move(app))
{
    // Built once with the language of this moment. A language change while the dialog is open does
    // not reach these names.
    names_ = GameListDisplayHelper::BuildLocalizedNameItems(app_->App(), Q(GameListEnvironment::Current().Language()),
                                                            GameListTexts::Get(u"GameList_DefaultName", u"Default"));
}

QString GameDetailPageViewModel::BaseName() const
{
    return Q(app_->App().BaseName);
}

QString GameDetailPageViewModel::SortAs() const
{
    return Q(app_->App().SortAs);
}

QString GameDetailPageViewModel::Developer() const
{
    return Q(app_->App().Developer.str());
}

QString GameDetailPageViewModel::Publisher() const
{
    return Q(app_->App().Publisher.str());
}

QString GameDetailPageViewModel::TypeName() const
{
    return GameAppListModel::TypeName(app_->App().Type);
}

QString GameDetailPageViewModel::HeaderImage() const
{
    return GameAppListModel::ImageUrl(app_->App(), true);
}

QString GameDetailPageViewModel::InstallStatusText() const
{
    return IsInstalled() ? GameListTexts::Get(u"GameList_Saves_Installed", u"Installed")
                         : GameListTexts::Get(u"GameList_Saves_NotInstalled", u"Not Installed");
}

QString GameDetailPageViewModel::CloudStatusText() const
{
    // Goes by the quota alone: zero or less reads as not supported, whatever IsCloudArchive says.
    return app_->App().CloudQuota <= 0 ? GameListTexts::Get(u"GameList_CloudArchiveUnsupported", u"Not supported")
                                       : GameListTexts::Get(u"GameList_CloudArchiveSupported", u"Cloud supported");
}

bool GameDetailPageViewModel::HasOriginalName() const
{
    // Shown only when it adds something. With base name "Foo" and display name "Foo" the row stays
    // hidden; once the display name is "Foo HD" the original appears. The comparison is exact, so
    // a difference in case counts.
    return Shown(BaseName()) && BaseName() != DisplayName();
}

bool GameDetailPageViewModel::HasSortAs() const
{
    // Compared with the display name, not the base name, since that is the name the dialog already
    // shows.
    return Shown(SortAs()) && SortAs() != DisplayName();
}

bool GameDetailPageViewModel::HasDeveloper() const
{
    return Shown(Developer());
}

bool GameDetailPageViewModel::HasPublisher() const
{
    return Shown(Publisher());
}

bool GameDetailPageViewModel::HasOSList() const
{
    return Shown(Q(app_->App().OSList.str()));
}

QString GameDetailPageViewModel::FormattedOSList() const
{
    return GameListDisplayHelper::FormatOSList(Q(app_->App().OSList.str()));
}

QString GameDetailPageViewModel::InstalledDrive() const
{
    // Shares the label of the list's size badge, so an app on the root file system gives an empty
    // text here as well.
    return GameAppListModel::DriveLabel(app_->InstalledDrive());
}

QString GameDetailPageViewModel::InstalledDir() const
{
    return Q(app_->App().InstalledDir);
}

QString GameDetailPageViewModel::SizeText() const
{
    return GameAppListModel::FormatSize(app_->App().SizeOnDisk);
}

QString GameDetailPageViewModel::LastUpdatedText() const
{
    // Zero stands for no known time. Without this check it would be shown as a date around the
    // start of 1970.
    if (!HasLastUpdated())
        return QString();
    // The seconds are turned into local time, so the same value reads differently in another time
    // zone.
    return QDateTime::fromSecsSinceEpoch(app_->App().LastUpdatedUnixSeconds)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariantList GameDetailPageViewModel::LocalizedNameItemsList() const
{
    QVariantList rows;
    for (const auto& item : names_) {
        // QML reads each row by these keys, so a renamed key must be changed in the view as well.
        QVariantMap row;
        row.insert(QStringLiteral("languageKey"), item.LanguageKey);
        row.insert(QStringLiteral("languageLabel"), item.LanguageLabel);
        row.insert(QStringLiteral("name"), item.Name);
        row.insert(QStringLiteral("isCurrentLanguage"), item.IsCurrentLanguage);
        rows.append(row);
    }
    return rows;
}

QVariantList GameDetailPageViewModel::LaunchItems() const
{
    QVariantList rows;
    // The items are optional as a whole, and so is each field of an item. No items gives an empty
    // list.
    if (const auto& items = app_->App().LaunchItems) {
        for (const auto& item : *items) {
            QVariantMap row;
            row.insert(QStringLiteral("label"), Q(item.Label.value_or(std::string())));
            row.insert(QStringLiteral("executable"), Q(item.Executable.value_or(std::string())));
            row.insert(QStringLiteral("arguments"), Q(item.Arguments.value_or(std::string())));
            QStringList command;
            // Joins only the parts that have text, so no stray space is left: "game.exe" and
            // "-window" give "game.exe -window", and without arguments just "game.exe".
            for (const auto& part : {item.Executable, item.Arguments})
                if (part && !part->empty())
                    command.append(Q(*part));
            row.insert(QStringLiteral("command"), command.join(QLatin1Char(' ')));
            row.insert(QStringLiteral("platform"), Q(item.Platform.value_or(std::string())));
            rows.append(row);
        }
    }
    return rows;
}

bool GameDetailPageViewModel::HasLaunchItems() const
{
    // The optional is tested before it is dereferenced; an empty list counts as no items.
    return app_->App().LaunchItems && !app_->App().LaunchItems->empty();
}

bool GameDetailPageViewModel::HasSaveFiles() const
{
    return app_->App().SaveFiles && !app_->App().SaveFiles->empty();
}

QVariantList GameDetailPageViewModel::SaveFiles() const
{
    QVariantList rows;
    // Takes the rules from ResolvedSaveFiles and not straight from the app, because the view shows
    // expanded folders.
    for (const auto& file : ResolvedSaveFiles(app_->App())) {
        QVariantMap row;
        row.insert(QStringLiteral("root"), Q(file.Root.value_or(std::string())));
        row.insert(QStringLiteral("formatDirPath"), Q(file.FormatDirPath.value_or(std::string())));
        row.insert(QStringLiteral("pattern"), Q(file.Pattern.value_or(std::string())));
        rows.append(row);
    }
    return rows;
}

QString GameDetailPageViewModel::CloudQuotaText() const
{
    // A quota of zero or less comes out as "0 B".
    return GameAppListModel::FormatSize(app_->App().CloudQuota);
}

void GameDetailPageViewModel::installOrStartApp()
{
    SteamAppActions::InstallOrStartApp(app_->App());
}

void GameDetailPageViewModel::Request(int action)
{
    // The number is stored before either signal goes out, so a handler of closeRequested already
    // reads the new request.
    requestedAction_ = action;
    emit RequestedActionChanged();
    emit closeRequested();
}

void GameDetailPageViewModel::editAppInfo()
{
    Request(1);
}

void GameDetailPageViewModel::unlockAchievement()
{
    Request(2);
}

void GameDetailPageViewModel::manageCloudArchive()
{
    SteamAppActions::ManageCloudArchive(app_->App());
}

void GameDetailPageViewModel::openFolder()
{
    SteamAppActions::OpenFolder(app_->App());
}

void GameDetailPageViewModel::navAppToSteamView()
{
    SteamAppActions::NavAppToSteamView(app_->App());
}

void GameDetailPageViewModel::Copy(const QString& text)
{
    const auto& env = GameListEnvironment::Current();
    if (env.CopyText)
        env.CopyText(text);
    env.ShowToast(ToastKind::Success, GameListTexts::Get(u"CopyToClipboard", u"Copied to the clipboard"));
}

void GameDetailPageViewModel::copyAppId()
{
    Copy(QString::number(app_->AppId()));
}

void GameDetailPageViewModel::copyText(const QString& text)
{
    // An empty text would otherwise wipe what the clipboard holds.
    if (!text.isEmpty())
        Copy(text);
}

QString GameDetailPageViewModel::AllLocalizedNamesText() const
{
    QStringList lines;
    for (const auto& item : names_)
        lines.append(item.LanguageLabel + QStringLiteral(": ") + item.Name);
    // The break stands between lines only, so two names give two lines with none after the last,
    // each as "label: name".
    return lines.join(QStringLiteral("\r\n"));
}

void GameDetailPageViewModel::copyAllLocalizedNames()
{
    // Without names the joined text would be empty, and the clipboard is left alone.
    if (!names_.empty())
        Copy(AllLocalizedNamesText());
}

void GameDetailPageViewModel::openStoreUrl()
{
    // OpenUrl is a callback that may be unset; the button then does nothing. The app id takes the
    // place of %1, as in the two methods below.
    if (const auto& open = GameListEnvironment::Current().OpenUrl)
        open(QStringLiteral("https://store.steampowered.com/app/%1").arg(app_->AppId()));
}

void GameDetailPageViewModel::openSteamDbUrl()
{
    if (const auto& open = GameListEnvironment::Current().OpenUrl)
        open(QStringLiteral("https://steamdb.info/app/%1").arg(app_->AppId()));
}

void GameDetailPageViewModel::openSteamCardUrl()
{
    if (const auto& open = GameListEnvironment::Current().OpenUrl)
        open(QStringLiteral("https://www.steamcardexchange.net/index.php?gamepage-appid-%1").arg(app_->AppId()));
}

} // namespace Veyra::Zentrix::Plugins::GameList
