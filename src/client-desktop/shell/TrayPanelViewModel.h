// SPDX-License-Identifier: GPL-3.0-or-later
// The state behind one tray panel: the acceleration switch and status, the running session's
// elapsed time (rebuilt once per whole second) and traffic (read off the UI thread, at most one
// read at a time, a late answer for an old session dropped), its projects, the saved accounts
// (read only while their section is open), the one open section, and the Steam action's label.
//
// Threads: UI thread; a session's traffic read runs on the global thread pool.
#pragma once

#include "shell/TrayRecords.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class QTimer;

namespace Veyra::Zentrix::Client {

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
    // One map per row: name, detail, hasDetail, isCurrent, showRecentBadge, showSwitchHint.
    Q_PROPERTY(QVariantList accounts READ AccountRows NOTIFY AccountsChanged)
    Q_PROPERTY(bool hasNoAccounts READ HasNoAccounts NOTIFY AccountsChanged)
    Q_PROPERTY(QString accountStatusText READ AccountStatusText NOTIFY AccountsChanged)
    Q_PROPERTY(bool canRefreshAccounts READ CanRefreshAccounts NOTIFY AccountsChanged)
    Q_PROPERTY(QString steamActionText READ SteamActionText NOTIFY SteamActionTextChanged)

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

private:
    void ApplyState(TrayToggleState state);
    void UpdateAccelerationSession(std::shared_ptr<const TrayAccelerationSession> session);
    void ApplyTraffic(std::optional<TrayTrafficSample> sample);
    void StartTrafficRead();
    void SetSection(int section);
    void UpdateAccountSubscription();
    void ApplySnapshot(const TrayAccountsSnapshot& snapshot);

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
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the traffic read's answer checks it
};

} // namespace Veyra::Zentrix::Client
