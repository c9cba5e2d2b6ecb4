// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/AppWindowViewModels.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/Log.h"
#include "steam-client/bridge/StatsSchema.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace Veyra::Zentrix::Plugins::GameList {

namespace {

// The achievement icons' host (Steam's community assets on its CDN).
constexpr const char* CommunityAssetHost = "shared.cloudflare.steamstatic.com";

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// An invalid time becomes an empty text, so a row without a date shows a blank.
QString DateText(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The 'g' format drops trailing zeros, so an integer stat of 12 shows as 12 and a float of 0.25 as
// 0.25.
QString NumberText(double value)
{
    return QString::number(value, 'g', 9);
}

// A cloud file's name as a path below the download folder: its folders kept, nothing that could
// leave the folder ("..", an absolute name, empty parts, backslashes as separators).
std::optional<QString> RelativeCloudPath(const std::string& name)
{
    QStringList parts;
    // Skipping empty parts also removes a leading slash, which turns an absolute name into a
    // relative one: "/saves\\slot1.sav" becomes "saves/slot1.sav".
    for (const QString& part : QString::fromStdString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        // One such part refuses the whole name. Dropping just the part would save the file under a
        // different path than its name says.
        if (part == u"." || part == u"..")
            return std::nullopt;
        parts.append(part);
    }
    // Reached by a name that is empty or made of separators only, which leaves no file name to
    // write to.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'/');
}

// The path itself when free, else with " (2)", " (3)", ... before the extension.
QString FreePath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    // The base runs up to the last dot, so a taken "save.tar.gz" is tried next as "save.tar
    // (2).gz".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(base + QStringLiteral(" (%1)").arg(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

// Defined here so that the header needs none of the bridge's schema types. Stats are held by
// pointer because integer and float stats are different classes behind one base.
struct AppWindowViewModel::Records {
    std::vector<SteamClient::Bridge::AchievementInfo> Achievements;
    std::vector<std::unique_ptr<SteamClient::Bridge::StatInfo>> Stats;
};

// Only stores its arguments and prepares the timer; Steam is first contacted in load(). The api is
// a plain pointer that is not deleted here, so it has to outlive this object's use of it.
AppWindowViewModel::AppWindowViewModel(int appId, int mode, SteamClient::Bridge::ISteamworksLocalApiService* api,
                                       QObject* parent)
    : QObject(parent), appId_(appId), mode_(mode), api_(api), records_(std::make_unique<Records>())
{
    poll_.setInterval(PollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Pump(); });
}

// Has to stay in this file, after Records is defined: the unique_ptr needs the complete type to
// delete it.
AppWindowViewModel::~AppWindowViewModel() = default;

QString AppWindowViewModel::Title() const
{
    const QString kind = mode_ == 1 ? GameListTexts::Get(u"Achievement_Title", u"Achievements")
                                    : GameListTexts::Get(u"CloudArchive_Title", u"Steam Cloud files");
    return kind + QStringLiteral(" · ") + QString::number(appId_);
}

// Can be called again: it drops what an earlier call read before it fills anything. Changed is
// emitted on success and on refusal alike, so the window updates either way.
bool AppWindowViewModel::load()
{
    // A poll left over from an earlier load would otherwise go on counting down during this one.
    poll_.stop();
    // The order of the tests matters: a null api or an id of 0 or less ends the expression before
    // Initialize is called.
    connected_ = api_ && appId_ > 0 && api_->Initialize(appId_);
    // Cleared before the connection is checked, so a refused reload shows no rows of the previous
    // one.
    files_.clear();
    records_->Achievements.clear();
    records_->Stats.clear();
    if (!connected_) {
        status_ = GameListTexts::Format(u"L10nGames_AppWindowNoSteam", u"Steam did not accept app {0}.",
                                        {QString::number(appId_)});
        emit Changed();
        return false;
    }
    installDir_ = api_->GetAppInstallDir(static_cast<std::uint32_t>(appId_));
    language_ = api_->GetCurrentGameLanguage();
    // The list stays empty in other modes. download() takes its row number from this list, so the
    // order shown has to be the order stored.
    if (mode_ == 2) {
        for (const auto& file : api_->GetCloudArchiveFiles()) {
            QVariantMap row;
            row.insert(QStringLiteral("name"), QString::fromStdString(file.Name()));
            row.insert(QStringLiteral("size"), GameAppListModel::FormatSize(file.Size()));
            row.insert(QStringLiteral("bytes"), static_cast<qint64>(file.Size()));
            row.insert(QStringLiteral("date"), DateText(file.Timestamp()));
            row.insert(QStringLiteral("persisted"), file.Persisted());
            files_.append(row);
        }
    }
    // Set before LoadAchievements, which replaces this text when the app turns out to have neither
    // achievements nor stats.
    status_ = api_->IsAppInstalled(static_cast<std::uint32_t>(appId_))
                  ? GameListTexts::Get(u"GameList_Saves_Installed", u"Installed")
                  : GameListTexts::Get(u"GameList_Saves_NotInstalled", u"Not Installed");
    if (mode_ == 1)
        LoadAchievements();
    emit Changed();
    return true;
}

// Works in two stages: the definitions come from the schema file on disk, then their state comes
// from the client, at once and again when the stats reply arrives. A missing schema is no error;
// the lists just stay empty.
void AppWindowViewModel::LoadAchievements()
{
    namespace Bridge = SteamClient::Bridge;
    const GameListEnvironment& env = GameListEnvironment::Current();
    // The environment's folder goes first; the bridge's own lookup is asked only when that
    // function is unset or returns nothing.
    std::string folder = env.SteamDirectory ? env.SteamDirectory() : std::string();
    if (folder.empty())
        folder = Bridge::Steam::GetInstallPath().value_or(std::string());
    const std::string uiLanguage = env.Language();
    // When the client names no game language, the interface language takes its place, so the
    // schema readers get the same language twice.
    const std::string gameLanguage = language_.isEmpty() ? uiLanguage : language_.toStdString();
    if (!folder.empty()) {
        if (const auto schema =
                Bridge::LoadAsBinary(Bridge::StatsSchemaPath(folder, static_cast<std::uint32_t>(appId_)))) {
            try {
                // The schema's entry is looked up by the app id as text, for example "570".
                const Bridge::KeyValueNode app = Bridge::Item(&*schema, std::to_string(appId_));
                records_->Achievements =
                    Bridge::AchievementSchema::ReadAchievements(app, appId_, uiLanguage, gameLanguage);
                for (const auto& definition : Bridge::AchievementSchema::ReadStats(app, uiLanguage, gameLanguage)) {
                    std::unique_ptr<Bridge::StatInfo> stat;
                    // Type 1 makes an integer stat and each other type a float one.
                    // FillAchievementState later picks the client call by this class, so the
                    // choice here decides how the value is read.
                    if (definition.Type == 1)
                        stat = std::make_unique<Bridge::IntStatInfo>();
                    else
                        stat = std::make_unique<Bridge::FloatStatInfo>();
                    stat->Id = definition.Id;
                    stat->DisplayName = definition.DisplayName;
                    stat->Permission = definition.Permission;
                    stat->IsIncrementOnly = definition.IncrementOnly;
                    records_->Stats.push_back(std::move(stat));
                }
            } catch (const std::exception& failure) {
                // Two apps of one id in the schema: nothing of it is trusted.
                Common::Log::Error(QStringLiteral("AchievementWindow"),
                                   std::make_exception_ptr(std::runtime_error(failure.what())),
                                   QStringLiteral("Unable to read the stats schema of app %1.").arg(appId_));
                // The achievements may have been read completely before the stats failed, so both
                // lists are emptied to avoid showing half a schema.
                records_->Achievements.clear();
                records_->Stats.clear();
            }
        }
    }
    if (records_->Achievements.empty() && records_->Stats.empty())
        status_ = GameListTexts::Get(u"L10nGames_NoAchievements", u"This app has no achievements or stats.");
    // What the client holds already shows at once; its reply to the request brings the rest.
    FillAchievementState();
    // The flag keeps repeated loads from registering a second callback, which would fill the state
    // and emit Changed twice per reply.
    if (!statsCallback_) {
        statsCallback_ = true;
        // The api may still hold the callback after this object is gone. The QPointer turns null
        // at that moment, and the callback tests it first.
        QPointer<AppWindowViewModel> self(this);
        api_->AddUserStatsReceivedCallback([self](const auto& reply) {
            // Result 1 is Steam's code for success. The id is compared too, so a reply for another
            // app changes nothing here.
            if (self && reply.Result == 1 && reply.GameId == static_cast<std::uint64_t>(self->appId_)) {
                // The awaited reply has come, so the remaining polls are not needed.
                self->poll_.stop();
                self->FillAchievementState();
                emit self->Changed();
            }
        });
    }
    try {
        // Without an accepted request there is no reply to wait for, so the timer stays off and
        // the state read above remains.
        if (api_->RequestCurrentStats()) {
            // 100 polls, 100 ms apart, give the client about ten seconds to answer. Each load
            // starts the count afresh.
            pollsLeft_ = StatsPolls;
            poll_.start();
        }
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("AchievementWindow"),
                           std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to request the stats of app %1.").arg(appId_));
    }
}

// Copies the client's present state into the records without emitting anything; the callers emit
// Changed afterwards. It can run any number of times, since it overwrites values and adds no rows.
void AppWindowViewModel::FillAchievementState()
{
    const auto& stats = api_->SteamClient().SteamUserStats;
    if (!stats)
        return;
    for (auto& achievement : records_->Achievements) {
        bool achieved = false;
        std::uint32_t unlocked = 0;
        // When the client knows no answer for an id, the record keeps the values it had.
        if (stats->GetAchievementAndUnlockTime(achievement.Id, achieved, unlocked)) {
            achievement.IsAchieved = achieved;
            achievement.UnlockTimeSeconds = unlocked;
            achievement.IsChecked = achieved;
        }
    }
    for (auto& stat : records_->Stats) {
        // The class decides which overload of GetStatValue is called: a 32-bit integer or a float
        // must be passed to match the stat's type.
        if (auto* integer = dynamic_cast<SteamClient::Bridge::IntStatInfo*>(stat.get())) {
            std::int32_t value = 0;
            // Both values are set together, so original and current are equal after each refresh.
            if (stats->GetStatValue(stat->Id, value))
                integer->OriginalValue = integer->CurrentValue = value;
        } else if (auto* real = dynamic_cast<SteamClient::Bridge::FloatStatInfo*>(stat.get())) {
            float value = 0;
            if (stats->GetStatValue(stat->Id, value))
                real->OriginalValue = real->CurrentValue = value;
        }
    }
}

// One tick of the poll. The countdown comes before the callbacks, so the last tick (pollsLeft_
// going from 1 to 0) stops the timer but still collects replies.
void AppWindowViewModel::Pump()
{
    if (--pollsLeft_ <= 0)
        poll_.stop();
    try {
        // Delivers waiting replies, among them the stats reply for the callback set up in
        // LoadAchievements, which may stop the timer from within this call.
        api_->SteamClient().RunCallbacks(false);
    } catch (const std::exception& failure) {
        // Stopping here keeps a lasting failure from being logged again every 100 ms.
        poll_.stop();
        Common::Log::Error(QStringLiteral("AchievementWindow"),
                           std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to read the replies of Steam for app %1.").arg(appId_));
    }
}

// Uses up one of the remaining polls, just as a timer tick does.
void AppWindowViewModel::PumpForTesting()
{
    Pump();
}

// Builds the rows anew from the records on each read, so a change to the records shows only after
// Changed makes the view read again.
QVariantList AppWindowViewModel::Achievements() const
{
    QVariantList rows;
    for (const auto& achievement : records_->Achievements) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), Text(achievement.Id));
        // An achievement without a name in the schema is shown by its id, so no row is nameless.
        row.insert(QStringLiteral("name"), Text(achievement.Name.value_or(achievement.Id)));
        row.insert(QStringLiteral("description"), Text(achievement.Description));
        row.insert(QStringLiteral("achieved"), achievement.IsAchieved);
        row.insert(QStringLiteral("hidden"), achievement.IsHidden);
        QString unlocked;
        // Without an unlock time the text stays empty; converting the seconds regardless would
        // show a date for an achievement that has none.
        if (achievement.HasUnlockTime())
            unlocked = DateText(SteamClient::Bridge::LocalTimeOfUnixSeconds(achievement.UnlockTimeSeconds));
        row.insert(QStringLiteral("unlockTime"), unlocked);
        row.insert(QStringLiteral("iconUrl"), Text(achievement.IconUrl(CommunityAssetHost).value_or(std::string())));
        row.insert(QStringLiteral("protected"), achievement.IsProtection());
        row.insert(QStringLiteral("set"),
                   achievement.Set ? Text(achievement.Set->Name.value_or(std::string())) : QString());
        rows.append(row);
    }
    return rows;
}

QVariantList AppWindowViewModel::Stats() const
{
    QVariantList rows;
    for (const auto& stat : records_->Stats) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), Text(stat->Id));
        // Falls back to the id when the schema gives no display name.
        row.insert(QStringLiteral("name"), Text(stat->DisplayName.empty() ? stat->Id : stat->DisplayName));
        row.insert(QStringLiteral("value"), NumberText(stat->Value()));
        row.insert(QStringLiteral("extra"), Text(stat->Extra()));
        rows.append(row);
    }
    return rows;
}

// The total, not the unlocked number, chooses between singular and plural: one of one gives "1 of
// 1 achievement unlocked", three of ten gives "3 of 10 achievements unlocked".
QString AppWindowViewModel::SummaryText() const
{
    if (records_->Achievements.empty())
        return {};
    const auto unlocked = std::count_if(records_->Achievements.begin(), records_->Achievements.end(),
                                        [](const auto& achievement) { return achievement.IsAchieved; });
    const std::size_t all = records_->Achievements.size();
    return GameListTexts::FormatCount(u"L10nGames_AchievementsUnlocked", all, u"{0} of {1} achievement unlocked",
                                      u"{0} of {1} achievements unlocked",
                                      {QString::number(unlocked), QString::number(all)});
}

// A folder that was set is used as it is, without an app id below it; only the default adds one,
// which keeps the files of different apps apart.
QString AppWindowViewModel::DownloadFolder() const
{
    if (!downloadFolder_.isEmpty())
        return downloadFolder_;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
        .filePath(QStringLiteral("Steam Cloud/") + QString::number(appId_));
}

// Goes from the row to its name, from the name to a fresh listing, and from there to the bytes and
// a free path. Failures past the first check end in the text shown to the user and an empty
// result.
QString AppWindowViewModel::download(int row)
{
    // Returns the empty path itself, so each failing step can report and leave in one statement.
    const auto fail = [this](const QString& name, const QString& reason) {
        downloadText_ = GameListTexts::Format(u"L10nGames_CloudDownloadFailed", u"{0} could not be downloaded: {1}",
                                              {name, reason});
        emit DownloadTextChanged();
        return QString();
    };
    // A row outside the list, or a window that is not connected, gives an empty path and leaves
    // the last download text as it was.
    if (!connected_ || row < 0 || row >= files_.size())
        return {};
    const QString name = files_[row].toMap().value(QStringLiteral("name")).toString();
    try {
        std::optional<SteamClient::Bridge::SteamRemoteFile> file;
        // The rows hold plain values and no file object, so the file is looked up again by name.
        // It may have disappeared since load(), in which case the optional stays empty.
        for (auto& listed : api_->GetCloudArchiveFiles())
            if (QString::fromStdString(listed.Name()) == name)
                file.emplace(std::move(listed));
        const auto relative = RelativeCloudPath(name.toStdString());
        if (!file || !relative)
            return fail(name, GameListTexts::Get(u"L10nGames_CloudFileGone", u"Steam no longer lists it."));
        // Read completely before a path is chosen or a folder made, so a failed read leaves
        // nothing on disk.
        const QByteArray bytes = file->ReadAllBytes();
        // For app 440, "saves/slot1.sav" goes to "Steam Cloud/440/saves/slot1.sav" by default; a
        // second download of it becomes "slot1 (2).sav" in the same folder.
        const QString path = FreePath(QDir(DownloadFolder()).filePath(*relative));
        // The cloud name may bring folders of its own, which QSaveFile does not create. A folder
        // that already exists counts as success.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(name, QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
        // short write leaves no partial file under the final name.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return fail(name, out.errorString());
        downloadText_ = GameListTexts::Format(u"L10nGames_CloudDownloaded", u"Saved to {0}", {path});
        emit DownloadTextChanged();
        return path;
    } catch (const std::exception& failure) {
        // Exceptions from the bridge end here as a download text, so none of them reaches the view
        // that invoked this method.
        return fail(name, QString::fromStdString(failure.what()));
    }
}

QString GameSavesPageViewModel::EmptyText() const
{
    return GameListTexts::Get(u"GameList_Saves_Empty", u"No game saves have been backed up yet.");
}

// The reason goes to the log only; the toast has a general text, as the reason is meant for a
// maintainer and not for the user.
void MainFrameFaults::pageFailed(const QString& page, const QString& reason)
{
    Veyra::Common::Log::Error(QStringLiteral("MainFramePage"),
                              std::make_exception_ptr(std::runtime_error(reason.toStdString())),
                              QStringLiteral("Could not navigate to nested page %1.").arg(page));
    GameListEnvironment::Current().ShowToast(
        ToastKind::Error,
        GameListTexts::Get(u"Error_PageFault", u"Something went wrong and this page can't be opened"));
}

} // namespace Veyra::Zentrix::Plugins::GameList
