// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-account-viewmodels/GameAccountPageViewModel.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

constexpr auto SteamName = "Steam";

QString Initials(const GameAccountEntry& entry)
{
    const QString name = entry.DisplayName.isEmpty() ? entry.AccountName : entry.DisplayName;
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

} // namespace

GameAccountPageViewModel::GameAccountPageViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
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
    Start(Load(SelectedPlatform()));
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
        Show(Veyra::Common::ToastIcon::Warning, tr("Deletion of %1 platform is not allowed").arg(fullName));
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

void GameAccountPageViewModel::saveCurrentThenSwitch(const QString& accountName)
{
    if (pendingAccountId_.isEmpty()) {
        return;
    }
    if (accountName.trimmed().isEmpty()) {
        Show(Veyra::Common::ToastIcon::Warning, tr("Please enter your account name"));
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
        Show(Veyra::Common::ToastIcon::Warning, tr("Please enter your account name"));
        return;
    }
    if (IsSelectedSteam()) {
        return; // Steam remembers its accounts itself
    }
    if (!options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, tr("The path is not selected correctly, the %1 platform account "
                                                 "switching function cannot be used")
                                                  .arg(SelectedPlatform()));
        return;
    }
    if (Begin()) {
        Start(Save(SelectedPlatform(), accountName.trimmed()));
    }
}

void GameAccountPageViewModel::loginNew()
{
    if (!options_.Backend->HasLauncher(SelectedPlatform())) {
        Show(Veyra::Common::ToastIcon::Error, tr("The path is not selected correctly, the %1 platform account "
                                                 "switching function cannot be used")
                                                  .arg(SelectedPlatform()));
        return;
    }
    if (Begin()) {
        Start(LoginNewCore(SelectedPlatform()));
    }
}

void GameAccountPageViewModel::deleteAccount(const QString& accountId)
{
    if (busy_) {
        return;
    }
    const auto result = options_.Backend->DeleteAccount(SelectedPlatform(), accountId);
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
    Report(result, tr("Shortcut created: %1").arg(result.Message));
}

QCoro::Task<> GameAccountPageViewModel::LastOperation()
{
    while (!running_.empty()) {
        auto task = std::move(running_.front());
        running_.pop_front();
        co_await std::move(task);
    }
}

void GameAccountPageViewModel::Start(QCoro::Task<> task)
{
    running_.remove_if([](const QCoro::Task<>& t) { return t.isReady(); });
    if (!task.isReady()) {
        running_.push_back(std::move(task));
    }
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
            error = tr("The accounts could not be read");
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
            {QStringLiteral("initials"), Initials(entry)},
        });
    }
    loading_ = false;
    loadError_ = error;
    emit accountsChanged();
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
    End();
    if (result.Outcome == GameAccountOutcome::CurrentNotSaved) {
        SetPending(accountId);
        co_return;
    }
    Report(result, tr("Switched to %1").arg(accountId));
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
    Report(result, tr("Saved successfully %1").arg(accountName));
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
