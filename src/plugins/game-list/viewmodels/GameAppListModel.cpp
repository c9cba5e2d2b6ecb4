// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/GameAppListModel.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "steam-client/local/SteamServiceImpl.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <array>

namespace Veyra::Zentrix::Plugins::GameList {

using SteamClient::SteamAppType;

// Turns a vector of shared app objects into rows that views read role by role. SetApps swaps the
// vector and has Watch connect to the change signals of the apps it now shows. Such a signal comes
// back queued to Refresh, which finds the row by app id and emits dataChanged, so that views ask
// data() again. data() keeps no copies: it reads the app object at the time of the call and shapes
// the value with the static formatters, which the details dialog uses too.
GameAppListModel::GameAppListModel(QObject* parent) : QAbstractListModel(parent) {}

int GameAppListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of the rows and has no children. Returning the count
    // for it would make the list look like an endless tree.
    return parent.isValid() ? 0 : Count();
}

QString GameAppListModel::FormatSize(std::int64_t bytes)
{
    static const std::array<const char*, 9> units{"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    // Catches negative sizes as well as zero, so the loop below only sees positive values.
    if (bytes <= 0)
        return QStringLiteral("0 B");
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The bound on unit keeps the subscript below inside the table. 1536 bytes take one step to
    // 1.5 and unit 1, which gives "1.5 KB".
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    QString number = QString::number(value, 'f', 2);
    // Two decimals were just written, so a point is there to stop the zeros from being chopped too
    // far: "100.00" becomes "100." and then "100", while "1.50" becomes "1.5".
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString GameAppListModel::DriveLabel(const std::optional<std::string>& mountPoint)
{
    if (!mountPoint || *mountPoint == "/")
        return {};
    return QString::fromStdString(*mountPoint);
}

QString GameAppListModel::TypeName(SteamAppType type)
{
    // The position in the table is the numeric value of the type, so entries must stay in the
    // order of the enum. Each pair is a text key and the English text passed along with it. The
    // length must match the entries: with fewer than 20, the rest would be null pointers.
    static const std::array<std::pair<const char16_t*, const char16_t*>, 20> names{{
        {u"SteamAppType_Unknown", u"Unknown"},
        {u"SteamAppType_Game", u"Games"},
        {u"SteamAppType_Application", u"Software"},
        {u"SteamAppType_Tool", u"Tools"},
        {u"SteamAppType_Demo", u"Demo"},
        {u"SteamAppType_Media", u"Media"},
        {u"SteamAppType_DLC", u"DLC"},
        {u"SteamAppType_Guide", u"Guide"},
        {u"SteamAppType_Driver", u"Driver"},
        {u"SteamAppType_Config", u"Config"},
        {u"SteamAppType_Hardware", u"Hardware"},
        {u"SteamAppType_Franchise", u"Franchise"},
        {u"SteamAppType_Video", u"Video"},
        {u"SteamAppType_Plugin", u"Plugin"},
        {u"SteamAppType_Music", u"Music"},
        {u"SteamAppType_Series", u"Series"},
        {u"SteamAppType_Shortcut", u"Shortcut"},
        {u"SteamAppType_DepotOnly", u"Depot only"},
        {u"SteamAppType_Mod", u"Mod"},
        {u"SteamAppType_Beta", u"Playtests"},
    }};
    const auto index = static_cast<std::size_t>(type);
    // A type beyond the table shows as its bare number, 25 as "25", instead of reading past the
    // end.
    if (index >= names.size())
        return QString::number(index);
    return GameListTexts::Get(names[index].first, names[index].second);
}

QString GameAppListModel::ImageUrl(const SteamClient::SteamApp& app, bool header)
{
    const auto& env = GameListEnvironment::Current();
    const auto kind = header ? SteamClient::LibCacheType::Header : SteamClient::LibCacheType::Library600x900;
    // SteamDirectory is a callback that may be unset. Without it, or when no cached file is found,
    // control falls through to the CDN address below.
    if (env.SteamDirectory) {
        if (const auto file =
                SteamClient::GetAppLibCacheFilePath(env.SteamDirectory(), app.AppId, kind, env.Language()))
            return QUrl::fromLocalFile(QString::fromStdString(*file)).toString();
    }
    const std::string host = SteamClient::SteamServiceImpl::DefaultCdnHost;
    return QString::fromStdString(header ? app.HeaderLogoUrl(host) : app.LibraryGridUrl(host));
}

QVariant GameAppListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked before the cast to size_t, which would turn a negative row into a huge
    // subscript.
    if (!index.isValid() || index.row() < 0 || index.row() >= Count())
        return {};
    const auto& object = apps_[static_cast<std::size_t>(index.row())];
    const SteamClient::SteamApp& app = object->App();
    switch (role) {
    // The display role answers like the name role, so a plain Qt view shows the name without
    // knowing the custom roles.
    case Qt::DisplayRole:
    case NameRole:
        return object->DisplayName();
    case AppIdRole:
        // A 64-bit value holds every unsigned 32-bit id without turning negative.
        return static_cast<qint64>(app.AppId);
    case TypeNameRole:
        return TypeName(app.Type);
    case InstalledRole:
        return app.IsInstalled();
    case SizeTextRole:
        return FormatSize(app.SizeOnDisk);
    case CloudRole:
        return app.IsCloudArchive();
    case EditedRole:
        return object->IsEdited();
    case HeaderImageRole:
        return ImageUrl(app, true);
    case GridImageRole:
        return ImageUrl(app, false);
    case InstalledDriveRole:
        return DriveLabel(object->InstalledDrive());
    case IdlingRole:
        // A child that ended on its own no longer idles.
        return object->Process() != nullptr && object->Process()->state() != QProcess::NotRunning;
    case WatchedRole:
        return object->IsWatchDownloading();
    case DownloadTextRole:
        // The explicit QString keeps the result a plain string for QVariant even where Qt builds
        // concatenations lazily. 1536 of 3072 bytes reads "1.5 KB / 3 KB".
        return QString(FormatSize(app.BytesDownloaded) + QStringLiteral(" / ") + FormatSize(app.BytesToDownload));
    case StageTextRole:
        return QString(FormatSize(app.BytesStaged) + QStringLiteral(" / ") + FormatSize(app.BytesToStage));
    default:
        return {};
    }
}

QHash<int, QByteArray> GameAppListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks its bindings. The base class names are
    // not merged in, so "display" cannot be used from QML.
    return {{AppIdRole, "appId"},
            {NameRole, "name"},
            {TypeNameRole, "typeName"},
            {InstalledRole, "installed"},
            {SizeTextRole, "sizeText"},
            {CloudRole, "cloud"},
            {EditedRole, "edited"},
            {HeaderImageRole, "headerImage"},
            {GridImageRole, "gridImage"},
            {InstalledDriveRole, "installedDrive"},
            {IdlingRole, "idling"},
            {WatchedRole, "watched"},
            {DownloadTextRole, "downloadText"},
            {StageTextRole, "stageText"}};
}

void GameAppListModel::Watch(const AppPtr& app)
{
    const std::uint32_t id = app->AppId();
    // Captures the id and not the pointer, so a connection does not keep an app alive that has
    // left the list.
    const auto refresh = [this, id] { Refresh(id); };
    for (auto signal :
         {&SteamClient::SteamAppObject::DisplayNameChanged, &SteamClient::SteamAppObject::IsEditedChanged,
          &SteamClient::SteamAppObject::ProcessChanged, &SteamClient::SteamAppObject::IsWatchDownloadingChanged,
          &SteamClient::SteamAppObject::SizeOnDiskChanged})
        connections_.push_back(connect(app.get(), signal, this, refresh, Qt::QueuedConnection));
}

void GameAppListModel::SetApps(std::vector<AppPtr> apps)
{
    // Compares the pointers, in order, not what the apps contain. The sizes are compared first
    // because std::equal reads as many elements from apps_ as apps has.
    const bool same = apps.size() == apps_.size() && std::equal(apps.begin(), apps.end(), apps_.begin());
    // The old connections go first. Otherwise repeated calls would stack them up, and one change
    // would refresh a row several times.
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    if (same) {
        // An empty list has no first or last row to name in the signal.
        if (!apps_.empty())
            emit dataChanged(index(0), index(Count() - 1));
    } else {
        const int before = Count();
        // The vector may only change between begin and end, so that views drop their old indexes
        // before the rows are replaced.
        beginResetModel();
        apps_ = std::move(apps);
        endResetModel();
        // Replacing three apps by three others resets the rows but leaves the count, so no signal
        // is sent.
        if (before != Count())
            emit CountChanged();
    }
    // Needed in both branches, as the connections were cleared above even when the list stayed the
    // same.
    for (const auto& app : apps_)
        Watch(app);
}

GameAppListModel::AppPtr GameAppListModel::At(int row) const
{
    // A row out of range, such as the -1 a view uses for no selection, gives a null pointer that
    // callers must check.
    return row >= 0 && row < Count() ? apps_[static_cast<std::size_t>(row)] : nullptr;
}

void GameAppListModel::Refresh(std::uint32_t appId)
{
    // Goes on after a match, so an app listed twice has both rows refreshed. An unknown id emits
    // nothing.
    for (std::size_t i = 0; i < apps_.size(); ++i) {
        if (apps_[i]->AppId() == appId) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at);
        }
    }
}

} // namespace Veyra::Zentrix::Plugins::GameList
