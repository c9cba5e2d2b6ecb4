// SPDX-License-Identifier: GPL-3.0-or-later
// The state behind one tray panel: the acceleration switch and status, the running session's
// elapsed time (rebuilt once per whole second) and traffic (read off the UI thread, at most one
// read at a time, a late answer for an old session dropped), its projects, the saved accounts
// (read only while their section is open), the one open section, and the Steam action's label.
//
// Threads: UI thread; a session's traffic read runs on the global thread pool.
#pragma once

#include "shell/shell/TrayRecords.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace Veyra::Zentrix::Client {

// One entry of the panel's action menus as the view shows it: its name, what runs it (-1 for an
// entry with sub-entries, whose items are its children), and whether it shows, can be used and
// carries a check mark, each following the entry's own binding or feed.
class TrayActionEntry final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(int actionId READ ActionId CONSTANT)
    Q_PROPERTY(QVariantList children READ Children CONSTANT)
    Q_PROPERTY(bool shown READ Shown NOTIFY ShownChanged)
    Q_PROPERTY(bool enabled READ Enabled NOTIFY EnabledChanged)
    Q_PROPERTY(bool checkable READ Checkable CONSTANT)
    Q_PROPERTY(bool checked READ Checked NOTIFY CheckedChanged)

public:
    TrayActionEntry(const TrayMenuItem& entry, int actionId, QVariantList children, QObject* parent);

    QString Name() const { return name_; }
    int ActionId() const noexcept { return actionId_; }
    QVariantList Children() const { return children_; }
    bool Shown() const noexcept { return shown_; }
    bool Enabled() const noexcept { return enabled_; }
    bool Checkable() const noexcept { return checkable_; }
    bool Checked() const noexcept { return checked_; }
    // Ends the feeds (the panel closes).
    void Stop();

signals:
    void ShownChanged();
    void EnabledChanged();
    void CheckedChanged();

private:
    QString name_;
    int actionId_;
    QVariantList children_;
    bool shown_ = true;
    bool enabled_ = true;
    bool checkable_ = false;
    bool checked_ = false;
    std::vector<TraySubscription> feeds_;
};

class TrayPanelViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAccelerationOn READ IsAccelerationOn NOTIFY AccelerationStateChanged)
    Q_PROPERTY(bool canToggleAcceleration READ CanToggleAcceleration NOTIFY AccelerationStateChanged)
    Q_PROPERTY(QString accelerationStatus READ AccelerationStatus NOTIFY AccelerationStateChanged)
    Q_PROPERTY(bool hasAccelerationSession READ HasAccelerationSession NOTIFY SessionChanged)
    Q_PROPERTY(QStringList accelerationProjects READ AccelerationProjects NOTIFY SessionChanged)
    Q_PROPERTY(QString accelerationDuration READ AccelerationDuration NOTIFY AccelerationDurationChanged)
    Q_PROPERTY(QString uploadTraffic READ UploadTraffic NOTIFY UploadTrafficChanged)
    Q_PROPERTY(QString downloadTraffic READ DownloadTraffic NOTIFY DownloadTrafficChanged)
    Q_PROPERTY(
        bool areProjectsExpanded READ AreProjectsExpanded WRITE SetAreProjectsExpanded NOTIFY ProjectsExpandedChanged)
    Q_PROPERTY(
        bool areAccountsExpanded READ AreAccountsExpanded WRITE SetAreAccountsExpanded NOTIFY AccountsExpandedChanged)
    Q_PROPERTY(bool hasAccountGroup READ HasAccountGroup NOTIFY AccountGroupChanged)
    // One map per row: name, detail, avatarUrl, hasDetail, isCurrent, showRecentBadge,
    // showSwitchHint.
    Q_PROPERTY(QVariantList accounts READ AccountRows NOTIFY AccountsChanged)
    Q_PROPERTY(bool hasNoAccounts READ HasNoAccounts NOTIFY AccountsChanged)
    Q_PROPERTY(QString accountStatusText READ AccountStatusText NOTIFY AccountsChanged)
    Q_PROPERTY(bool canRefreshAccounts READ CanRefreshAccounts NOTIFY AccountsChanged)
    Q_PROPERTY(QString steamActionText READ SteamActionText NOTIFY SteamActionTextChanged)
    // The two action menus' entries (TrayActionEntry objects) and the number of the
    // authenticator's entries, as the UI culture writes it.
    Q_PROPERTY(QVariantList tokenActions READ TokenActions NOTIFY otherActionsChanged)
    Q_PROPERTY(QVariantList pluginActions READ PluginActions NOTIFY otherActionsChanged)
    Q_PROPERTY(QString tokenCount READ TokenCount NOTIFY otherActionsChanged)

public:
    // `steamAction` launches or closes Steam; SetSteamRunning tells which one it does now.
    explicit TrayPanelViewModel(std::function<void()> steamAction, QObject* parent = nullptr);
    ~TrayPanelViewModel() override;

    static QString StatusText(TrayToggleState state);
    static QString AccountsStatusText(TrayAccountsStatus status);

    // The acceleration entry (none: unavailable) and its state until its feed says otherwise.
    void SetAccelerator(std::shared_ptr<TrayMenuItem> accelerator, TrayToggleState state);
    void SetAccounts(std::shared_ptr<TrayMenuItem> group);
    void SetSteamRunning(bool running);

    // Fills the "Steam Authenticator" menu with the authenticator entry's sub-entries (each copies
    // a code) and the "More" menu with the other entries, in their order. An entry with neither
    // a command nor sub-entries is left out; a menu without entries is empty, and its button
    // hidden.
    using KeyedEntries = std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>;
    void SetOtherActions(const std::shared_ptr<TrayMenuItem>& authenticator, const KeyedEntries& others);
    QVariantList TokenActions() const { return tokenActions_; }
    QVariantList PluginActions() const { return pluginActions_; }
    QString TokenCount() const;
    // Runs the command of an action menu's entry; false when no entry has that id.
    bool RunAction(int id);

    // The monotonic clock in nanoseconds (tests give their own).
    std::function<std::int64_t()> Now;
    // Rebuilds the elapsed time and starts a traffic read (the 1-second timer calls it).
    void UpdateSessionMetrics();
    // Ends the timer and the feeds (the panel calls it when it closes).
    void Dispose();

    TrayToggleState State() const noexcept { return state_; }
    bool IsAccelerationOn() const { return state_ == TrayToggleState::On || state_ == TrayToggleState::Stopping; }
    bool CanToggleAcceleration() const;
    QString AccelerationStatus() const { return StatusText(state_); }
    bool HasAccelerationSession() const { return session_ != nullptr; }
    QStringList AccelerationProjects() const;
    QString AccelerationDuration() const { return duration_; }
    QString UploadTraffic() const { return upload_; }
    QString DownloadTraffic() const { return download_; }
    bool AreProjectsExpanded() const { return section_ == 1; }
    void SetAreProjectsExpanded(bool expanded);
    bool AreAccountsExpanded() const { return section_ == 2; }
    void SetAreAccountsExpanded(bool expanded);
    bool HasAccountGroup() const { return accountGroup_ != nullptr; }
    const std::vector<TrayAccountItem>& Accounts() const noexcept { return accounts_; }
    QVariantList AccountRows() const;
    bool HasNoAccounts() const { return accounts_.empty(); }
    TrayAccountsStatus AccountsStatus() const noexcept { return accountsStatus_; }
    QString AccountStatusText() const { return AccountsStatusText(accountsStatus_); }
    bool CanRefreshAccounts() const;
    QString SteamActionText() const { return steamText_; }
    bool IsMetricsTimerActive() const;

    Q_INVOKABLE void toggleAcceleration();
    Q_INVOKABLE void runSteamAction();
    Q_INVOKABLE void refreshAccounts();
    Q_INVOKABLE void switchAccount(int row);

signals:
    void AccelerationStateChanged();
    void SessionChanged();
    void AccelerationDurationChanged();
    void UploadTrafficChanged();
    void DownloadTrafficChanged();
    void ProjectsExpandedChanged();
    void AccountsExpandedChanged();
    void AccountGroupChanged();
    void AccountsChanged();
    void SteamActionTextChanged();
    void otherActionsChanged();

private:
    void ApplyState(TrayToggleState state);
    void UpdateAccelerationSession(std::shared_ptr<const TrayAccelerationSession> session);
    void ApplyTraffic(std::optional<TrayTrafficSample> sample);
    void StartTrafficRead();
    void SetSection(int section);
    void UpdateAccountSubscription();
    void ApplySnapshot(const TrayAccountsSnapshot& snapshot);
    QVariantList MenuEntries(const std::vector<std::shared_ptr<TrayMenuItem>>& entries, bool skipEmpty, QObject& owner);

    std::function<void()> steamAction_;
    std::shared_ptr<TrayMenuItem> accelerator_;
    std::shared_ptr<TrayMenuItem> accountGroup_;
    TraySubscription acceleratorSubscription_;
    TraySubscription accountsSubscription_;
    std::shared_ptr<const TrayAccelerationSession> session_;
    std::unique_ptr<QTimer> metricsTimer_;
    QString duration_;
    QString upload_;
    QString download_;
    std::vector<TrayAccountItem> accounts_;
    QString steamText_;
    std::int64_t lastSecond_ = -1;
    TrayToggleState state_ = TrayToggleState::Unavailable;
    TrayAccountsStatus accountsStatus_ = TrayAccountsStatus::Loading;
    int section_ = 0;
    std::optional<TrayTrafficSample> sample_;
    bool readingTraffic_ = false;
    // The action menus' entries (owned by one object per filling) and their runnable entries,
    // by id.
    QPointer<QObject> actionsOwner_;
    std::vector<std::shared_ptr<TrayMenuItem>> menuActions_;
    QVariantList tokenActions_;
    QVariantList pluginActions_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the traffic read's answer checks it
};

} // namespace Veyra::Zentrix::Client
