// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/viewmodels/GameAccountPageViewModel.h"

#include "steam-client/formats/SteamIdConvert.h"
#include "ui-kit/texts/Strings.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

constexpr auto SteamName = "Steam";

// A text of the tables in the UI language, its placeholders filled.
QString Text(QStringView key)
{
    return ::Veyra::Zentrix::Client::Resources::Strings::GetString(key).value_or(key.toString());
}
template <typename... A>
QString Text(QStringView key, const A&... args)
{
    return ::Veyra::Zentrix::Client::Resources::Strings::Format(key, args...);
}

QString Initials(const GameAccountEntry& entry)
{
    const QString name = entry.DisplayName.isEmpty() ? entry.AccountName : entry.DisplayName;
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

struct LinkSite {
    const char* Key;
    const char* Name;
    const char* Template; // %1: the SteamID64
};

constexpr LinkSite LinkSiteTable[] = {
    {"steamcommunity", "Steam Community", "https://steamcommunity.com/profiles/%1"},
    {"steamrep", "SteamRep", "https://steamrep.com/search?q=%1"},
    {"steamrepcn", "SteamRepCN", "https://steamrepcn.com/profiles/%1"},
    {"steamdb", "SteamDB", "https://steamdb.info/calculator/?player=%1"},
    {"steamgifts", "SteamGifts", "https://www.steamgifts.com/go/user/%1"},
    {"steamtrades", "SteamTrades", "https://www.steamtrades.com/user/%1"},
    {"achievementstats", "Achievement Stats", "https://www.achievementstats.com/index.php?action=profile&playerId=%1"},
    {"backpacktf", "backpack.tf", "https://backpack.tf/profiles/%1"},
};

// A SteamID64 in decimal, nothing else: the text goes into web addresses.
bool IsSteamId64(const QString& text)
{
    bool ok = false;
    const auto value = text.toULongLong(&ok);
    return ok && !text.isEmpty() && text == QString::number(value) && value > Veyra::SteamClient::SteamId64Base;
}

} // namespace

GameAccountPageViewModel::GameAccountPageViewModel(Options options, QObject* parent)
    : QObject(parent), TabItemViewModel(QStringLiteral("UserFastChange")), options_(std::move(options))
{
    table_ = options_.Backend->TablePlatforms();
    const QStringList enabled = options_.EnabledPlatforms ? options_.EnabledPlatforms() : QStringList();
    for (const auto& platform : table_) {
        if (enabled.contains(platform.FullName)) {
            shown_.push_back(platform.FullName);
        }
    }
    showAccountName_ = options_.ShowAccountName && options_.ShowAccountName();
    Start(Load(SelectedPlatform()));
}

QVariantList GameAccountPageViewModel::Platforms() const
{
    QVariantList list;
    list.push_back(QVariantMap{{QStringLiteral("fullName"), QString::fromLatin1(SteamName)},
                               {QStringLiteral("icon"), QString::fromLatin1(SteamName)},
                               {QStringLiteral("isSteam"), true}});
    for (const auto& name : shown_) {
        const auto info = std::find_if(table_.begin(), table_.end(), [&](const auto& p) { return p.FullName == name; });
        list.push_back(QVariantMap{{QStringLiteral("fullName"), name},
                                   {QStringLiteral("icon"), info != table_.end() ? info->Icon : QString()},
                                   {QStringLiteral("isSteam"), false}});
    }
    return list;
}

QStringList GameAccountPageViewModel::AddablePlatforms() const
{
    QStringList addable;
    for (const auto& platform : table_) {
        if (!shown_.contains(platform.FullName)) {
            addable.push_back(platform.FullName);
        }
    }
    return addable;
}

QString GameAccountPageViewModel::SelectedPlatform() const
{
    return selected_ <= 0 || selected_ > shown_.size() ? QString::fromLatin1(SteamName) : shown_[selected_ - 1];
}

void GameAccountPageViewModel::SetSelectedIndex(int index)
{
    index = std::clamp(index, 0, static_cast<int>(shown_.size()));
    if (index == selected_) {
        return;
    }
    selected_ = index;
    emit selectedChanged();
    SetPending({});
    SetPlatformSettings(false, false);
    Start(Load(SelectedPlatform()));
    // A table platform whose launcher is missing asks for it first.
    if (!IsSelectedSteam() && !options_.Backend->HasLauncher(SelectedPlatform())) {
        SetPlatformSettings(true, true);
    }
}

void GameAccountPageViewModel::SetShowAccountName(bool show)
{
    if (show == showAccountName_) {
        return;
    }
    showAccountName_ = show;
    if (options_.StoreShowAccountName) {
        options_.StoreShowAccountName(show);
    }
    emit showAccountNameChanged();
}

void GameAccountPageViewModel::addPlatform(const QString& fullName)
{
    if (!AddablePlatforms().contains(fullName)) {
        return;
    }
    // Tabs follow the table's order, whatever order they were added in.
    QStringList shown;
    for (const auto& platform : table_) {
        if (shown_.contains(platform.FullName) || platform.FullName == fullName) {
            shown.push_back(platform.FullName);
        }
    }
    shown_ = shown;
    if (options_.StoreEnabledPlatforms) {
        options_.StoreEnabledPlatforms(shown_);
    }
    emit platformsChanged();
    SetSelectedIndex(static_cast<int>(shown_.indexOf(fullName)) + 1);
}

void GameAccountPageViewModel::removePlatform(const QString& fullName)
{
    if (fullName == QLatin1String(SteamName)) {
        Show(Veyra::Common::ToastIcon::Warning, Text(u"Warning_PlatformDeletionNotAllowed_", fullName));
        return;
    }
    const auto at = shown_.indexOf(fullName);
    if (at < 0) {
        return;
    }
    const bool wasSelected = selected_ == at + 1;
    const QString selectedName = SelectedPlatform();
    shown_.removeAt(at);
    if (options_.StoreEnabledPlatforms) {
        options_.StoreEnabledPlatforms(shown_);
    }
    emit platformsChanged();
    if (wasSelected) {
        selected_ = -1; // forces the reload of Steam
        SetSelectedIndex(0);
    } else {
        selected_ = selectedName == QLatin1String(SteamName) ? 0 : static_cast<int>(shown_.indexOf(selectedName)) + 1;
        emit selectedChanged();
    }
}

void GameAccountPageViewModel::refresh()
{
    Start(Load(SelectedPlatform()));
}

void GameAccountPageViewModel::switchTo(const QString& accountId)
{
    if (Begin()) {
        Start(Switch(SelectedPlatform(), accountId, false));
    }
}

void GameAccountPageViewModel::startOffline(const QString& accountId)
{
    if (IsSelectedSteam() && Entry(accountId) && Begin()) {
        Start(SwitchSteam(accountId, SteamSignIn{true, -1}));
    }
}

void GameAccountPageViewModel::signInAs(const QString& accountId, int personaState)
{
    // Steam's statuses from Offline (0) to Invisible (7).
    if (personaState < 0 || personaState > 7) {
        return;
    }
    if (IsSelectedSteam() && Entry(accountId) && Begin()) {
        Start(SwitchSteam(accountId, SteamSignIn{false, personaState}));
    }
}

void GameAccountPageViewModel::openUserDataFolder(const QString& accountId)
{
    if (!IsSelectedSteam() || !Entry(accountId)) {
        return;
    }
    const auto folder = options_.Backend->UserDataFolder(accountId);
    if (folder.Outcome == GameAccountOutcome::Failed) {
        Show(Veyra::Common::ToastIcon::Error, folder.Message);
        return;
    }
    if (!options_.OpenFolder || !options_.OpenFolder(folder.Message)) {
        Show(Veyra::Common::ToastIcon::Error, Text(u"GameAccount_OpenFolderFailed"));
    }
}

void GameAccountPageViewModel::saveCurrentThenSwitch(const QString& accountName)
{
    if (pendingAccountId_.isEmpty()) {
        return;
    }
    if (accountName.trimmed().isEmpty()) {
        Show(Veyra::Common::ToastIcon::Warning, Text(u"Warning_PleaseInputAccountName"));
        return;
    }
    const QString target = pendingAccountId_;
    SetPending({});
    if (Begin()) {
        Start(SaveThenSwitch(SelectedPlatform(), accountName.trimmed(), target));
    }
}

void GameAccountPageViewModel::switchWithoutSaving()
{
    const QString target = pendingAccountId_;
    SetPending({});
    if (!target.isEmpty() && Begin()) {
        Start(Switch(SelectedPlatform(), target, true));
    }
}

void GameAccountPageViewModel::cancelPendingSwitch()
{
    SetPending({});
}

void GameAccountPageViewModel::saveCurrent(const QString& accountName)
{
    if (accountName.trimmed().isEmpty()) {
        Show(Veyra::Common::ToastIcon::Warning, Text(u"Warning_PleaseInputAccountName"));
        return;
    }
    if (IsSelectedSteam()) {
        return; // Steam remembers its accounts itself
    }
    if (!options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, Text(u"Error_PathFailedUnableSwitchAccount_", SelectedPlatform()));
        return;
    }
    if (Begin()) {
        Start(Save(SelectedPlatform(), accountName.trimmed()));
    }
}

void GameAccountPageViewModel::loginNew()
{
    if (!options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, Text(u"Error_PathFailedUnableSwitchAccount_", SelectedPlatform()));
        return;
    }
    if (Begin()) {
        Start(LoginNewCore(SelectedPlatform()));
    }
}

void GameAccountPageViewModel::deleteAccount(const QString& accountId, bool deleteUserData)
{
    if (busy_) {
        return;
    }
    const auto result = options_.Backend->DeleteAccount(SelectedPlatform(), accountId, deleteUserData);
    if (result.Outcome == GameAccountOutcome::Failed) {
        Show(Veyra::Common::ToastIcon::Error, result.Message);
        return;
    }
    refresh();
}

void GameAccountPageViewModel::setRemark(const QString& accountId, const QString& remark)
{
    options_.Backend->SetRemark(SelectedPlatform(), accountId, remark.trimmed());
    for (auto& value : accounts_) {
        auto account = value.toMap();
        if (account.value(QStringLiteral("accountId")).toString() == accountId) {
            account[QStringLiteral("aliasName")] = remark.trimmed();
            value = account;
        }
    }
    emit accountsChanged();
}

void GameAccountPageViewModel::createShortcut(const QString& accountId)
{
    const auto result = options_.Backend->CreateShortcut(SelectedPlatform(), accountId);
    Report(result, Text(u"GameAccount_ShortcutCreated_", result.Message));
}

QString GameAccountPageViewModel::PlatformPath() const
{
    return IsSelectedSteam() ? QString() : options_.Backend->StoredLauncherPath(SelectedPlatform());
}

QVariantList GameAccountPageViewModel::LinkSites()
{
    QVariantList sites;
    for (const auto& site : LinkSiteTable) {
        sites.push_back(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(site.Key)},
                                    {QStringLiteral("name"), QString::fromLatin1(site.Name)}});
    }
    return sites;
}

QString GameAccountPageViewModel::LinkOf(const QString& site, const QString& steamId64)
{
    if (!IsSteamId64(steamId64)) {
        return {};
    }
    for (const auto& entry : LinkSiteTable) {
        if (site == QLatin1String(entry.Key)) {
            return QString::fromLatin1(entry.Template).arg(steamId64);
        }
    }
    return {};
}

QString GameAccountPageViewModel::CopyTextOf(const QString& kind, const QString& steamId64, const QString& nickname,
                                             const QString& accountName)
{
    if (kind == QLatin1String("nickname")) {
        return nickname;
    }
    if (kind == QLatin1String("accountName")) {
        return accountName;
    }
    if (kind == QLatin1String("communityUrl")) {
        return LinkOf(QStringLiteral("steamcommunity"), steamId64);
    }
    if (!IsSteamId64(steamId64)) {
        return {};
    }
    const Veyra::SteamClient::SteamIdConvert ids(steamId64.toStdString());
    if (ids.Failed()) {
        return {};
    }
    if (kind == QLatin1String("steam2")) {
        return QString::fromStdString(ids.SteamId);
    }
    if (kind == QLatin1String("steam3")) {
        return QString::fromStdString(ids.SteamId3); // "[U:1:…]"
    }
    if (kind == QLatin1String("steam32")) {
        return QString::fromStdString(ids.SteamId32);
    }
    if (kind == QLatin1String("steam64")) {
        return QString::fromStdString(ids.SteamId64);
    }
    return {};
}

const GameAccountEntry* GameAccountPageViewModel::Entry(const QString& accountId) const
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.AccountId == accountId; });
    return found != entries_.end() ? &*found : nullptr;
}

void GameAccountPageViewModel::copyProfile(const QString& kind, const QString& accountId)
{
    const auto* entry = Entry(accountId);
    if (!entry || !options_.CopyText) {
        return;
    }
    const QString text = CopyTextOf(kind, accountId, entry->DisplayName, entry->AccountName);
    if (!text.isEmpty()) {
        options_.CopyText(text);
    }
}

void GameAccountPageViewModel::openLink(const QString& site, const QString& accountId)
{
    const QString address = LinkOf(site, accountId);
    if (!address.isEmpty() && options_.OpenUrl) {
        options_.OpenUrl(address);
    }
}

void GameAccountPageViewModel::setAvatar(const QString& accountId)
{
    if (IsSelectedSteam() || !options_.PickFile || !Entry(accountId)) {
        return; // Steam's pictures come from the account's profile
    }
    Start(PickAvatar(SelectedPlatform(), accountId));
}

QCoro::Task<> GameAccountPageViewModel::PickAvatar(QString platform, QString accountId)
{
    QPointer<GameAccountPageViewModel> self(this);
    QCoro::Task<QString> pick =
        options_.PickFile(Text(u"L10nGames_ChangeAvatar"), Text(u"GameAccount_ImageFiles"),
                          {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                           QStringLiteral("*.gif"), QStringLiteral("*.bmp")});
    const QString path = co_await std::move(pick);
    if (!self || path.isEmpty()) {
        co_return;
    }
    const auto result = options_.Backend->SetAvatar(platform, accountId, path);
    if (result.Outcome == GameAccountOutcome::Failed) {
        Show(Veyra::Common::ToastIcon::Error, result.Message);
        co_return;
    }
    if (platform != SelectedPlatform()) {
        co_return;
    }
    const QString image = QUrl::fromLocalFile(result.Message).toString();
    for (auto& entry : entries_) {
        if (entry.AccountId == accountId) {
            entry.ImagePath = image;
        }
    }
    // Emptied first: the card reloads the picture even when its path stays the same.
    UpdateAccount(accountId, {{QStringLiteral("imagePath"), QString()}});
    UpdateAccount(accountId, {{QStringLiteral("imagePath"), image}});
}

void GameAccountPageViewModel::UpdateAccount(const QString& accountId, const QVariantMap& values)
{
    bool changed = false;
    for (auto& value : accounts_) {
        auto account = value.toMap();
        if (account.value(QStringLiteral("accountId")).toString() != accountId) {
            continue;
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            account[it.key()] = it.value();
        }
        value = account;
        changed = true;
    }
    if (changed) {
        emit accountsChanged();
    }
}

void GameAccountPageViewModel::SetPlatformSettings(bool open, bool firstUse)
{
    if (open == settingsOpen_ && firstUse == settingsFirstUse_) {
        return;
    }
    settingsOpen_ = open;
    settingsFirstUse_ = firstUse;
    emit platformSettingsChanged();
}

void GameAccountPageViewModel::openPlatformSettings()
{
    if (!IsSelectedSteam()) {
        SetPlatformSettings(true, false);
    }
}

void GameAccountPageViewModel::pickPlatformPath()
{
    if (settingsOpen_ && options_.PickFile) {
        Start(PickPlatformPath(SelectedPlatform()));
    }
}

QCoro::Task<> GameAccountPageViewModel::PickPlatformPath(QString platform)
{
    QPointer<GameAccountPageViewModel> self(this);
    const QString fileName = options_.Backend->LauncherFileName(platform);
    QCoro::Task<QString> pick = options_.PickFile(Text(u"GameAccount_PlatformPathTitle_", platform), platform,
                                                  {fileName.isEmpty() ? QStringLiteral("*") : fileName});
    const QString path = co_await std::move(pick);
    if (!self || path.isEmpty()) {
        co_return; // cancelled: nothing changes
    }
    options_.Backend->StoreLauncherPath(platform, path);
    emit platformSettingsChanged();
}

bool GameAccountPageViewModel::confirmPlatformSettings()
{
    if (!settingsOpen_) {
        return true;
    }
    if (!options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, Text(u"Error_IncorrectPlatformPathSelection_", SelectedPlatform()));
        return false;
    }
    SetPlatformSettings(false, false);
    return true;
}

void GameAccountPageViewModel::cancelPlatformSettings()
{
    if (!settingsOpen_) {
        return;
    }
    const bool firstUse = settingsFirstUse_;
    SetPlatformSettings(false, false);
    if (firstUse && !options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, Text(u"Error_PathFailedUnableSwitchAccount_", SelectedPlatform()));
    }
}

void GameAccountPageViewModel::openFamilySharing()
{
    if (!IsSelectedSteam() || familySharing_ || !options_.MakeFamilySharing) {
        return;
    }
    familySharing_ = options_.MakeFamilySharing();
    emit familySharingChanged();
}

void GameAccountPageViewModel::closeFamilySharing()
{
    if (!familySharing_) {
        return;
    }
    // The dialog's view lets go of the model before it is deleted.
    auto closing = std::move(familySharing_);
    emit familySharingChanged();
    closing.release()->deleteLater();
}

QCoro::Task<> GameAccountPageViewModel::RefreshWebDetails(int generation, QStringList accountIds)
{
    QPointer<GameAccountPageViewModel> self(this);
    // One after the other; each answer shows as soon as it is there.
    for (const QString& id : accountIds) {
        QCoro::Task<std::optional<GameAccountWebDetails>> lookup = options_.Backend->WebDetails(id);
        const std::optional<GameAccountWebDetails> details = co_await std::move(lookup);
        if (!self || generation != loadGeneration_) {
            co_return; // another tab or a reload took over
        }
        if (!details) {
            continue;
        }
        for (auto& entry : entries_) {
            if (entry.AccountId == id) {
                entry.ImagePath = details->ImagePath;
                entry.AvatarFramePath = details->AvatarFramePath;
            }
        }
        UpdateAccount(id, {{QStringLiteral("imagePath"), details->ImagePath},
                           {QStringLiteral("avatarFramePath"), details->AvatarFramePath}});
    }
}

QCoro::Task<> GameAccountPageViewModel::LastOperation()
{
    return running_.Drain();
}

void GameAccountPageViewModel::Start(QCoro::Task<> task)
{
    running_.Start(std::move(task));
}

bool GameAccountPageViewModel::Begin()
{
    if (busy_) {
        return false;
    }
    busy_ = true;
    emit busyChanged();
    return true;
}

void GameAccountPageViewModel::End()
{
    busy_ = false;
    emit busyChanged();
}

void GameAccountPageViewModel::Show(Veyra::Common::ToastIcon icon, const QString& text)
{
    if (options_.Toast && !text.isEmpty()) {
        options_.Toast->Show(icon, text, std::nullopt);
    }
}

void GameAccountPageViewModel::Report(const GameAccountResult& result, const QString& success)
{
    switch (result.Outcome) {
    case GameAccountOutcome::Failed:
        Show(Veyra::Common::ToastIcon::Error, result.Message);
        break;
    case GameAccountOutcome::AlreadyCurrent:
        Show(Veyra::Common::ToastIcon::Info, result.Message);
        break;
    default:
        Show(Veyra::Common::ToastIcon::Success, success);
        break;
    }
    for (const auto& warning : result.Warnings) {
        Show(Veyra::Common::ToastIcon::Warning, warning);
    }
}

void GameAccountPageViewModel::SetPending(const QString& accountId)
{
    if (accountId == pendingAccountId_) {
        return;
    }
    pendingAccountId_ = accountId;
    pendingAccountName_.clear();
    for (const auto& entry : entries_) {
        if (entry.AccountId == accountId) {
            pendingAccountName_ = entry.DisplayName.isEmpty() ? entry.AccountName : entry.DisplayName;
        }
    }
    emit pendingSwitchChanged();
}

QCoro::Task<> GameAccountPageViewModel::Load(QString platform)
{
    QPointer<GameAccountPageViewModel> self(this);
    const int generation = ++loadGeneration_;
    loading_ = true;
    loadError_.clear();
    emit accountsChanged();
    std::vector<GameAccountEntry> entries;
    QString error;
    try {
        entries = co_await options_.Backend->LoadAccounts(platform);
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
        if (error.isEmpty()) {
            error = Text(u"GameAccount_AccountsUnreadable");
        }
    }
    // A later load (another tab) wins over this one.
    if (!self || generation != loadGeneration_) {
        co_return;
    }
    entries_ = std::move(entries);
    accounts_.clear();
    for (const auto& entry : entries_) {
        accounts_.push_back(QVariantMap{
            {QStringLiteral("accountId"), entry.AccountId},
            {QStringLiteral("accountName"), entry.AccountName},
            {QStringLiteral("displayName"), entry.DisplayName.isEmpty() ? entry.AccountName : entry.DisplayName},
            {QStringLiteral("aliasName"), entry.AliasName},
            {QStringLiteral("lastLoginTime"),
             entry.LastLoginTime ? entry.LastLoginTime->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()},
            {QStringLiteral("isRecentLogin"), entry.IsRecentLogin},
            {QStringLiteral("rememberPassword"), entry.RememberPassword},
            {QStringLiteral("imagePath"), entry.ImagePath},
            {QStringLiteral("avatarFramePath"), entry.AvatarFramePath},
            {QStringLiteral("initials"), Initials(entry)},
        });
    }
    loading_ = false;
    loadError_ = error;
    emit accountsChanged();
    if (platform == QLatin1String(SteamName) && !entries_.empty()) {
        QStringList ids;
        for (const auto& entry : entries_) {
            ids << entry.AccountId;
        }
        Start(RefreshWebDetails(generation, ids));
    }
}

QCoro::Task<> GameAccountPageViewModel::Switch(QString platform, QString accountId, bool discardUnsaved)
{
    QPointer<GameAccountPageViewModel> self(this);
    GameAccountResult result;
    try {
        result = co_await options_.Backend->SwitchTo(platform, accountId, discardUnsaved);
    } catch (const std::exception& failure) {
        result = {GameAccountOutcome::Failed, QString::fromUtf8(failure.what()), {}};
    }
    if (!self) {
        co_return;
    }
    Switched(platform, accountId, result);
}

QCoro::Task<> GameAccountPageViewModel::SwitchSteam(QString accountId, SteamSignIn how)
{
    QPointer<GameAccountPageViewModel> self(this);
    GameAccountResult result;
    try {
        result = co_await options_.Backend->SwitchSteamAs(accountId, how);
    } catch (const std::exception& failure) {
        result = {GameAccountOutcome::Failed, QString::fromUtf8(failure.what()), {}};
    }
    if (!self) {
        co_return;
    }
    Switched(QString::fromLatin1(SteamName), accountId, result);
}

void GameAccountPageViewModel::Switched(const QString& platform, const QString& accountId,
                                        const GameAccountResult& result)
{
    End();
    if (result.Outcome == GameAccountOutcome::CurrentNotSaved) {
        SetPending(accountId);
        return;
    }
    const GameAccountEntry* entry = Entry(accountId);
    const QString displayName = entry == nullptr               ? accountId
                                : entry->DisplayName.isEmpty() ? entry->AccountName
                                                               : entry->DisplayName;
    Report(result, Text(u"Success_SwitchAccount__", platform, displayName));
    if (result.Outcome == GameAccountOutcome::Done && platform == SelectedPlatform()) {
        Start(Load(platform));
    }
}

QCoro::Task<> GameAccountPageViewModel::SaveThenSwitch(QString platform, QString accountName, QString accountId)
{
    QPointer<GameAccountPageViewModel> self(this);
    GameAccountResult saved;
    try {
        saved = co_await options_.Backend->SaveCurrent(platform, accountName);
    } catch (const std::exception& failure) {
        saved = {GameAccountOutcome::Failed, QString::fromUtf8(failure.what()), {}};
    }
    if (!self) {
        co_return;
    }
    if (saved.Outcome == GameAccountOutcome::Failed) {
        // Nothing was switched: the signed-in account is still there to save again.
        End();
        Report(saved, {});
        co_return;
    }
    co_await Switch(platform, accountId, false);
}

QCoro::Task<> GameAccountPageViewModel::Save(QString platform, QString accountName)
{
    QPointer<GameAccountPageViewModel> self(this);
    GameAccountResult result;
    try {
        result = co_await options_.Backend->SaveCurrent(platform, accountName);
    } catch (const std::exception& failure) {
        result = {GameAccountOutcome::Failed, QString::fromUtf8(failure.what()), {}};
    }
    if (!self) {
        co_return;
    }
    End();
    Report(result, Text(u"Success_SavedSuccessfully_", accountName));
    if (result.Outcome != GameAccountOutcome::Failed && platform == SelectedPlatform()) {
        Start(Load(platform));
    }
}

QCoro::Task<> GameAccountPageViewModel::LoginNewCore(QString platform)
{
    QPointer<GameAccountPageViewModel> self(this);
    GameAccountResult result;
    try {
        result = co_await options_.Backend->LoginNew(platform);
    } catch (const std::exception& failure) {
        result = {GameAccountOutcome::Failed, QString::fromUtf8(failure.what()), {}};
    }
    if (!self) {
        co_return;
    }
    End();
    if (result.Outcome == GameAccountOutcome::Failed) {
        Report(result, {});
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
