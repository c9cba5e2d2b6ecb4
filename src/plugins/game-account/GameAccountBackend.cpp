// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/GameAccountBackend.h"

#include "plugins/game-account/AccountShortcut.h"
#include "plugins/game-account/FamilySharing.h"

#include "plugins/game-account/GameAccountSettings.h"
#include "plugins/game-account/SwitchTexts.h"

#include "plugin-api/PluginTexts.h"

#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "common/core/common/ThreadPoolWork.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <QFuture>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace fs = std::filesystem;
using Veyra::Zentrix::Client::GameAccountSettings;
using namespace Veyra::Zentrix::UI::ViewModels;

namespace {

constexpr auto SteamName = "Steam";

// Runs `work` on the thread pool; its answer (or its exception) reaches the awaiting caller.
template <typename T, typename F>
QCoro::Task<T> OffThread(F work)
{
    QFuture<T> future = Veyra::Common::RunOnThreadPool<T>(std::move(work));
    co_return co_await future;
}

GameAccountResult FromSwitch(const SwitchResult& result)
{
    GameAccountResult answer;
    switch (result.Outcome) {
    case SwitchOutcome::Switched:
        answer.Outcome = GameAccountOutcome::Done;
        break;
    case SwitchOutcome::AlreadyCurrent:
        answer.Outcome = GameAccountOutcome::AlreadyCurrent;
        break;
    case SwitchOutcome::CurrentNotSaved:
        answer.Outcome = GameAccountOutcome::CurrentNotSaved;
        break;
    case SwitchOutcome::Failed:
        answer.Outcome = GameAccountOutcome::Failed;
        break;
    }
    answer.Message = QString::fromStdString(result.Message);
    for (const auto& warning : result.Warnings) {
        answer.Warnings << QString::fromStdString(warning);
    }
    return answer;
}

GameAccountResult Failure(const QString& message)
{
    return {GameAccountOutcome::Failed, message, {}};
}

// The user Steam's list of remembered sign-ins holds under that SteamID64, if any.
std::optional<Veyra::SteamClient::SteamUser> RememberedSteamUser(const std::string& steamDir, const QString& accountId)
{
    std::vector<Veyra::SteamClient::SteamUser> users;
    Veyra::SteamClient::TryGetRememberUserList(steamDir, users);
    for (auto& user : users) {
        if (QString::number(user.SteamId64) == accountId) {
            return std::move(user);
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

std::function<void(std::string_view, std::size_t)>& SwitchStepObserver()
{
    static std::function<void(std::string_view, std::size_t)> observer;
    return observer;
}

} // namespace

void GameAccountBackend::SetSwitchStepForTesting(std::function<void(std::string_view step, std::size_t count)> observer)
{
    SwitchStepObserver() = std::move(observer);
}

void GameAccountBackend::RecoverAtStart()
{
    MakeStorePrivate(options_.DataRoot);
    for (const auto& row : table_) {
        const QString name = QString::fromStdString(row.FullName);
        switch (SwitcherFor(row).RecoverInterruptedSwitch(row)) {
        case BasicPlatformSwitcher::Recovery::Nothing:
            break;
        case BasicPlatformSwitcher::Recovery::Undone:
            Veyra::Common::Log::Info(QStringLiteral("GameAccount"),
                                     QStringLiteral("An unfinished account switch of %1 was undone").arg(name));
            break;
        case BasicPlatformSwitcher::Recovery::Pending:
            Veyra::Common::Log::Warn(QStringLiteral("GameAccount"),
                                     QStringLiteral("An unfinished account switch of %1 could not be undone yet; the "
                                                    "next switch or save tries again")
                                         .arg(name));
            break;
        }
    }
}

std::optional<PrefixRoot> PrefixOfProgram(const std::string& programPath)
{
    const fs::path program(programPath);
    for (fs::path folder = program.parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path()) {
        if (folder.filename() != "drive_c") {
            continue;
        }
        PrefixRoot prefix{folder.parent_path().string()};
        std::error_code ec;
        if (!fs::is_directory(folder / "users" / prefix.UserName, ec)) {
            for (const auto& entry : fs::directory_iterator(folder / "users", ec)) {
                const auto name = entry.path().filename().string();
                if (entry.is_directory(ec) && name != "Public" && name != "steamuser") {
                    prefix.UserName = name;
                    break;
                }
            }
        }
        return prefix;
    }
    return std::nullopt;
}

GameAccountBackend::GameAccountBackend(Options options) : options_(std::move(options)), table_(LoadEmbeddedPlatforms())
{
    if (options_.Steam) {
        steamSwitcher_ = std::make_unique<SteamPlatformSwitcher>(
            *options_.Steam, SteamPlatformSwitcher::LocalConfigPersonaWriter(options_.SteamDir),
            options_.SteamStartParameter);
    }
}

std::vector<GameAccountPlatformInfo> GameAccountBackend::TablePlatforms()
{
    std::vector<GameAccountPlatformInfo> platforms;
    for (const auto& row : table_) {
        platforms.push_back({QString::fromStdString(row.FullName), QString::fromStdString(row.Icon.value_or(""))});
    }
    return platforms;
}

std::optional<PlatformAccount> GameAccountBackend::Row(const QString& platform) const
{
    for (const auto& row : table_) {
        if (QString::fromStdString(row.FullName) == platform) {
            return row;
        }
    }
    return std::nullopt;
}

std::optional<std::string> GameAccountBackend::UserPath(const PlatformAccount& row) const
{
    const auto stored = GameAccountSettings::PlatformSettings().TryGetValue(QString::fromStdString(row.FullName));
    if (stored && *stored && (*stored)->PlatformPath && !(*stored)->PlatformPath->isEmpty()) {
        return (*stored)->PlatformPath->toStdString();
    }
    return std::nullopt;
}

BasicPlatformSwitcher GameAccountBackend::SwitcherFor(const PlatformAccount& row) const
{
    SwitcherEnvironment env;
    env.DataRoot = options_.DataRoot;
    if (const auto path = UserPath(row)) {
        env.Paths.Prefix = PrefixOfProgram(*path);
    }
    env.SwitchStepForTesting = SwitchStepObserver();
    return BasicPlatformSwitcher(std::move(env));
}

QString GameAccountBackend::RemarkKey(const QString& platform, const QString& accountId) const
{
    const auto row = Row(platform);
    const QString name = row ? QString::fromStdString(PlatformName(row->Platform)) : platform;
    return GameAccountSettings::RemarkKey(name, accountId);
}

bool GameAccountBackend::HasLauncher(const QString& platform)
{
    if (platform == QLatin1String(SteamName)) {
        return true;
    }
    const auto row = Row(platform);
    if (!row) {
        return false;
    }
    const auto exe = SwitcherFor(*row).ExePath(*row, UserPath(*row));
    std::error_code ec;
    return exe && fs::is_regular_file(*exe, ec);
}

QCoro::Task<std::vector<GameAccountEntry>> GameAccountBackend::LoadAccounts(QString platform)
{
    const auto remarks = [this, platform](const QString& id) {
        return GameAccountSettings::AccountRemarks().TryGetValue(RemarkKey(platform, id)).value_or(std::nullopt);
    };
    if (platform == QLatin1String(SteamName)) {
        const std::string folder = options_.SteamDir ? options_.SteamDir() : std::string();
        // The work and its task are named: a lambda with captures inside a co_await expression
        // is destroyed twice by this compiler.
        auto work = [folder] {
            std::vector<Veyra::SteamClient::SteamUser> read;
            if (folder.empty() || !Veyra::SteamClient::TryGetRememberUserList(folder, read)) {
                throw std::runtime_error(PluginTexts::Get(u"GameAccount_SteamAccountsUnreadable",
                                                          u"Unable to read Steam's saved account list.")
                                             .toStdString());
            }
            return read;
        };
        QCoro::Task<std::vector<Veyra::SteamClient::SteamUser>> task =
            OffThread<std::vector<Veyra::SteamClient::SteamUser>>(std::move(work));
        auto users = co_await std::move(task);
        std::vector<GameAccountEntry> entries;
        for (const auto& user : users) {
            GameAccountEntry entry;
            entry.AccountId = QString::number(user.SteamId64);
            entry.AccountName = QString::fromStdString(user.AccountName.value_or(""));
            entry.DisplayName = QString::fromStdString(user.SteamNickName());
            entry.AliasName = remarks(entry.AccountId).value_or(QString());
            if (user.Timestamp > 0) {
                entry.LastLoginTime = QDateTime::fromSecsSinceEpoch(user.Timestamp);
            }
            entry.IsRecentLogin = user.MostRecent;
            entry.RememberPassword = user.RememberPassword;
            if (const auto web = KnownWebDetails(static_cast<std::uint64_t>(user.SteamId64))) {
                entry.ImagePath = web->ImagePath;
                entry.AvatarFramePath = web->AvatarFramePath;
            }
            entries.push_back(std::move(entry));
        }
        co_return entries;
    }
    const auto row = Row(platform);
    if (!row) {
        co_return std::vector<GameAccountEntry>{};
    }
    const auto switcher = SwitcherFor(*row);
    const auto rowCopy = *row;
    struct Listing {
        OrderedTextMap Ids;
        std::optional<std::string> Current;
        std::map<std::string, std::string> Avatars; // id -> "avatar.png" of its folder
    };
    auto work = [switcher, rowCopy] {
        const auto store = switcher.StoreOf(rowCopy);
        Listing listing{store.ReadIds(), switcher.GetUniqueId(rowCopy), {}};
        for (const auto& [id, name] : listing.Ids) {
            std::error_code ec;
            if (const auto folder = store.AccountFolder(name);
                folder && fs::is_regular_file(*folder + "/avatar.png", ec)) {
                listing.Avatars[id] = *folder + "/avatar.png";
            }
        }
        return listing;
    };
    QCoro::Task<Listing> task = OffThread<Listing>(std::move(work));
    const auto listing = co_await std::move(task);
    std::vector<GameAccountEntry> entries;
    for (const auto& [id, folder] : listing.Ids) {
        GameAccountEntry entry;
        entry.AccountId = QString::fromStdString(id);
        entry.AccountName = QString::fromStdString(folder);
        entry.DisplayName = entry.AccountName;
        entry.AliasName = remarks(entry.AccountId).value_or(QString());
        entry.IsRecentLogin = listing.Current && *listing.Current == id;
        if (const auto avatar = listing.Avatars.find(id); avatar != listing.Avatars.end()) {
            entry.ImagePath = QUrl::fromLocalFile(QString::fromStdString(avatar->second)).toString();
        }
        entries.push_back(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<GameAccountResult> GameAccountBackend::SwitchTo(QString platform, QString accountId, bool discardUnsaved)
{
    if (platform == QLatin1String(SteamName)) {
        const auto target = SteamTarget(accountId);
        if (!target) {
            co_return Failure(QStringLiteral("Failed to retrieve Steam user information"));
        }
        QCoro::Task<GameAccountResult> task = SwitchSteam(*target, {});
        const GameAccountResult result = co_await std::move(task);
        co_return result;
    }
    const auto row = Row(platform);
    if (!row) {
        co_return Failure(QStringLiteral("No data in platform: ") + platform);
    }
    const auto switcher = SwitcherFor(*row);
    const auto rowCopy = *row;
    const auto userPath = UserPath(*row);
    const auto id = accountId.toStdString();
    auto work = [switcher, rowCopy, userPath, id, discardUnsaved] {
        return switcher.ChangeUser(rowCopy, id, discardUnsaved, userPath);
    };
    QCoro::Task<SwitchResult> task = OffThread<SwitchResult>(std::move(work));
    const auto result = co_await std::move(task);
    co_return FromSwitch(result);
}

std::optional<SteamSwitchTarget> GameAccountBackend::SteamTarget(const QString& accountId) const
{
    const auto user = RememberedSteamUser(options_.SteamDir ? options_.SteamDir() : std::string(), accountId);
    if (!user) {
        return std::nullopt;
    }
    return SteamSwitchTarget{QString::fromStdString(user->AccountName.value_or("")),
                             static_cast<std::uint64_t>(user->SteamId64), static_cast<std::int32_t>(user->State),
                             user->WantsOfflineMode, user->SkipOfflineModeWarning};
}

QCoro::Task<GameAccountResult> GameAccountBackend::SwitchSteamAs(QString accountId, SteamSignIn how)
{
    auto target = SteamTarget(accountId);
    if (!target) {
        co_return Failure(QStringLiteral("Failed to retrieve Steam user information"));
    }
    if (how.Offline) {
        // The persona state stays as Steam has it.
        target->WantsOfflineMode = true;
        target->SkipOfflineModeWarning = true;
    } else if (how.PersonaState >= 0 && how.PersonaState <= 7) {
        // A status to sign in with is an online sign-in.
        target->PersonaState = how.PersonaState;
        target->WantsOfflineMode = false;
    }
    QCoro::Task<GameAccountResult> task = SwitchSteam(*target, {});
    const GameAccountResult result = co_await std::move(task);
    co_return result;
}

QCoro::Task<GameAccountResult> GameAccountBackend::SwitchSteamFromTray(Veyra::SteamClient::SteamUser user,
                                                                       std::function<bool()> stillValid)
{
    SteamSwitchTarget target{QString::fromStdString(user.AccountName.value_or("")),
                             static_cast<std::uint64_t>(user.SteamId64), static_cast<std::int32_t>(user.State),
                             user.WantsOfflineMode, user.SkipOfflineModeWarning};
    QCoro::Task<GameAccountResult> task = SwitchSteam(std::move(target), std::move(stillValid));
    const GameAccountResult result = co_await std::move(task);
    co_return result;
}

QCoro::Task<GameAccountResult> GameAccountBackend::SwitchSteam(SteamSwitchTarget target,
                                                               std::function<bool()> stillValid)
{
    if (!steamSwitcher_) {
        co_return Failure(QStringLiteral("Failed to retrieve Steam user information"));
    }
    const bool switched = co_await steamSwitcher_->SwapToAccount(std::move(target), std::move(stillValid));
    if (options_.SteamUsersChanged) {
        options_.SteamUsersChanged(); // the sign-in flags of Steam's list
    }
    if (!switched) {
        co_return Failure(steamSwitcher_->LastMessage().isEmpty() ? QStringLiteral("Steam could not be switched")
                                                                  : steamSwitcher_->LastMessage());
    }
    GameAccountResult done{GameAccountOutcome::Done, {}, {}};
    if (!steamSwitcher_->LastMessage().isEmpty()) {
        done.Warnings << steamSwitcher_->LastMessage();
    }
    co_return done;
}

QCoro::Task<GameAccountResult> GameAccountBackend::SaveCurrent(QString platform, QString accountName)
{
    const auto row = Row(platform);
    if (!row) {
        // Steam remembers its accounts itself.
        co_return Failure(QStringLiteral("No data in platform: ") + platform);
    }
    const auto switcher = SwitcherFor(*row);
    const auto rowCopy = *row;
    const auto name = accountName.toStdString();
    auto work = [switcher, rowCopy, name] { return switcher.SaveCurrentAccount(rowCopy, name); };
    QCoro::Task<SwitchResult> task = OffThread<SwitchResult>(std::move(work));
    const auto result = co_await std::move(task);
    co_return FromSwitch(result);
}

QCoro::Task<GameAccountResult> GameAccountBackend::LoginNew(QString platform)
{
    if (platform == QLatin1String(SteamName)) {
        if (!steamSwitcher_) {
            co_return Failure(QStringLiteral("Failed to retrieve Steam user information"));
        }
        const bool done = co_await steamSwitcher_->NewUserLogin();
        co_return done ? GameAccountResult{GameAccountOutcome::Done, {}, {}} : Failure(steamSwitcher_->LastMessage());
    }
    const auto row = Row(platform);
    if (!row) {
        co_return Failure(QStringLiteral("No data in platform: ") + platform);
    }
    const auto switcher = SwitcherFor(*row);
    const auto rowCopy = *row;
    const auto userPath = UserPath(*row);
    auto work = [switcher, rowCopy, userPath] { return switcher.NewUserLogin(rowCopy, userPath); };
    QCoro::Task<SwitchResult> task = OffThread<SwitchResult>(std::move(work));
    const auto result = co_await std::move(task);
    co_return FromSwitch(result);
}

GameAccountResult GameAccountBackend::DeleteAccount(const QString& platform, const QString& accountId,
                                                    bool deleteUserData)
{
    if (platform == QLatin1String(SteamName)) {
        const std::string folder = options_.SteamDir ? options_.SteamDir() : std::string();
        if (const auto user = RememberedSteamUser(folder, accountId);
            user && Veyra::SteamClient::DeleteLocalUserData(folder, *user, deleteUserData)) {
            if (options_.SteamUsersChanged) {
                options_.SteamUsersChanged();
            }
            return {GameAccountOutcome::Done, {}, {}};
        }
        return Failure(QStringLiteral("The account could not be removed from Steam"));
    }
    const auto row = Row(platform);
    if (!row) {
        return Failure(QStringLiteral("No data in platform: ") + platform);
    }
    const auto removed = SwitcherFor(*row).DeleteAccount(*row, accountId.toStdString());
    if (!removed) {
        return Failure(QString::fromStdString(removed.Error));
    }
    return {GameAccountOutcome::Done, {}, {}};
}

GameAccountResult GameAccountBackend::SetAvatar(const QString& platform, const QString& accountId,
                                                const QString& imagePath)
{
    const auto row = Row(platform);
    if (!row || imagePath.isEmpty()) {
        return Failure(QStringLiteral("Only the accounts of the other platforms take an avatar image"));
    }
    const auto store = SwitcherFor(*row).StoreOf(*row);
    OrderedTextMap ids;
    try {
        ids = store.ReadIds();
    } catch (const std::exception& failure) {
        return Failure(QString::fromUtf8(failure.what()));
    }
    const auto saved =
        std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.first == accountId.toStdString(); });
    const auto folder = saved != ids.end() ? store.AccountFolder(saved->second) : std::nullopt;
    if (!folder) {
        return Failure(QStringLiteral("The account is not saved"));
    }
    // A byte-for-byte copy, whatever the picture's format; the picked file is only read.
    auto bytes = Veyra::Common::ReadRegularFile(imagePath.toStdString());
    if (!bytes) {
        return Failure(QString::fromStdString(bytes.Error().Message));
    }
    const std::string target = *folder + "/avatar.png";
    const auto written = Veyra::Common::ReplaceFileAtomically(target, bytes.Value(), {.Mode = 0600});
    if (!written) {
        return Failure(QString::fromStdString(written.Error().Message));
    }
    return {GameAccountOutcome::Done, QString::fromStdString(target), {}};
}

GameAccountResult GameAccountBackend::CreateShortcut(const QString& platform, const QString& accountId)
{
    if (platform != QLatin1String(SteamName)) {
        return Failure(QStringLiteral("Shortcuts start Steam accounts only"));
    }
    const auto user = RememberedSteamUser(options_.SteamDir ? options_.SteamDir() : std::string(), accountId);
    if (!user) {
        return Failure(QStringLiteral("Failed to retrieve Steam user information"));
    }
    QString title = QString::fromStdString(user->SteamNickName());
    if (title.isEmpty()) {
        title = accountId;
    }
    const auto remark = GameAccountSettings::AccountRemarks().TryGetValue(RemarkKey(platform, accountId));
    if (remark && *remark && !(*remark)->isEmpty()) {
        title += QStringLiteral(" (") + **remark + QLatin1Char(')');
    }
    QString error;
    const QString path =
        CreateSteamAccountShortcut(options_.DesktopFolder, options_.Executable,
                                   QString::fromStdString(user->AccountName.value_or("")), title, error);
    return path.isEmpty() ? Failure(error) : GameAccountResult{GameAccountOutcome::Done, path, {}};
}

GameAccountResult GameAccountBackend::UserDataFolder(const QString& accountId)
{
    const std::string steamDir = options_.SteamDir ? options_.SteamDir() : std::string();
    std::error_code ec;
    if (steamDir.empty() || !fs::is_directory(steamDir, ec)) {
        return Failure(PluginTexts::Get(u"Error_CurrentSteamPathIncorrect", u"The current Steam path is incorrect"));
    }
    const auto user = RememberedSteamUser(steamDir, accountId);
    if (!user) {
        return Failure(QStringLiteral("Failed to retrieve Steam user information"));
    }
    // "userdata/<32-bit account id>": digits only, so it stays inside Steam's folder.
    const fs::path folder = fs::path(steamDir) / user->UserdataPath();
    if (!fs::is_directory(folder, ec)) {
        return Failure(PluginTexts::Get(u"UserChange_UserDataFolderMissing_",
                                        u"This account has no Userdata folder on this computer yet: {0}")
                           .replace(QStringLiteral("{0}"), QString::fromStdString(folder.string())));
    }
    return {GameAccountOutcome::Done, QString::fromStdString(folder.string()), {}};
}

void GameAccountBackend::SetRemark(const QString& platform, const QString& accountId, const QString& remark)
{
    const QString key = RemarkKey(platform, accountId);
    if (remark.isEmpty()) {
        GameAccountSettings::AccountRemarks().Remove(key);
    } else {
        GameAccountSettings::AccountRemarks().Add(key, remark); // announced and saved now
    }
}

} // namespace Veyra::Zentrix::Plugins::GameAccount

namespace Veyra::Zentrix::Plugins::GameAccount {

QString GameAccountBackend::StoredLauncherPath(const QString& platform)
{
    const auto row = Row(platform);
    const auto path = row ? UserPath(*row) : std::nullopt;
    return path ? QString::fromStdString(*path) : QString();
}

QString GameAccountBackend::LauncherFileName(const QString& platform)
{
    const auto row = Row(platform);
    if (!row || !row->DefaultExePath) {
        return {};
    }
    // The table writes Windows paths.
    QString path = QString::fromStdString(*row->DefaultExePath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.section(QLatin1Char('/'), -1);
}

void GameAccountBackend::StoreLauncherPath(const QString& platform, const QString& path)
{
    if (!Row(platform) || path.isEmpty()) {
        return;
    }
    auto settings = std::make_shared<Veyra::Zentrix::Client::GameAccountPlatformSettings>();
    settings->PlatformPath = path;
    GameAccountSettings::PlatformSettings().Add(platform, settings); // announced and saved now
}

QCoro::Task<std::optional<GameAccountWebDetails>> GameAccountBackend::WebDetails(QString accountId)
{
    bool ok = false;
    const std::uint64_t steamId64 = accountId.toULongLong(&ok);
    if (!ok || !options_.LookupWebDetails) {
        co_return std::nullopt;
    }
    std::optional<GameAccountWebDetails> details;
    try {
        QCoro::Task<std::optional<GameAccountWebDetails>> lookup = options_.LookupWebDetails(steamId64);
        details = co_await std::move(lookup);
    } catch (const std::exception&) {
        details.reset(); // no network, a private profile: the account keeps what Steam's files gave
    }
    if (details) {
        auto& known = webDetails_[steamId64];
        const bool changed = known.ImagePath != details->ImagePath || known.AvatarFramePath != details->AvatarFramePath;
        known = *details;
        if (changed && webDetailsListener_) {
            webDetailsListener_();
        }
    }
    co_return details;
}

std::vector<FamilyShareEntry> GameAccountBackend::ReadFamilySharing() const
{
    const std::string folder = options_.SteamDir ? options_.SteamDir() : std::string();
    std::vector<FamilyShareEntry> entries;
    for (const auto& read : ReadSharedLibraryList(folder, GameAccountSettings::DisableAuthorizedDevice().Items())) {
        FamilyShareEntry entry;
        entry.SteamId3_Int = read.SteamId3_Int;
        entry.Timeused = read.Timeused;
        entry.Description = QString::fromStdString(read.Description.value_or(std::string()));
        entry.Tokenid = QString::fromStdString(read.Tokenid.value_or(std::string()));
        entry.Disable = read.Disable;
        entry.SteamNickName = QString::fromStdString(read.SteamNickName.value_or(std::string()));
        if (const auto web = KnownWebDetails(read.SteamId64())) {
            entry.AvatarMedium = web->ImagePath;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool GameAccountBackend::SaveFamilySharing(const std::vector<FamilyShareEntry>& entries)
{
    std::vector<SharedLibraryEntry> list;
    for (const auto& entry : entries) {
        SharedLibraryEntry item;
        item.SteamId3_Int = entry.SteamId3_Int;
        item.Timeused = entry.Timeused;
        item.Description = entry.Description.toStdString();
        item.Tokenid = entry.Tokenid.toStdString();
        item.Disable = entry.Disable;
        list.push_back(std::move(item));
    }
    const std::string folder = options_.SteamDir ? options_.SteamDir() : std::string();
    auto written = WriteSharedLibraryList(folder, std::move(list));
    GameAccountSettings::DisableAuthorizedDevice().SetItems(std::move(written.SwitchedOff));
    return written.Written;
}

QCoro::Task<QString> GameAccountBackend::RestartSteam()
{
    if (!options_.Steam) {
        co_return QString();
    }
    co_await options_.Steam->TryKillSteamProcess();
    if (!options_.Steam->StartSteam(options_.SteamStartParameter ? options_.SteamStartParameter() : std::nullopt)) {
        co_return StartProcessFailedText(QStringLiteral("Steam"));
    }
    co_return QString();
}

std::optional<GameAccountWebDetails> GameAccountBackend::KnownWebDetails(std::uint64_t steamId64) const
{
    const auto found = webDetails_.find(steamId64);
    return found != webDetails_.end() ? std::optional(found->second) : std::nullopt;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
