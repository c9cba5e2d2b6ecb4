// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayPanelViewModel.h"
#include "shell/shell/TrayPanel.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "plugin-api/TrayMenus.h"
#include "shell/shell/TrayBinding.h"
#include "ui-kit/texts/Strings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <cmath>

namespace Veyra::Zentrix::Client {

namespace {
QString PanelText(const char16_t* key)
{
    return Resources::Strings::GetString(QStringView(key)).value_or(QString());
}

bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TrayPanelViewModel::TrayPanelViewModel(std::function<void()> steamAction, QObject* parent)
    : QObject(parent), Now(&MonotonicNanoseconds), steamAction_(std::move(steamAction)),
      duration_(TrayPanelTexts::Unknown()), upload_(TrayPanelTexts::Unknown()), download_(TrayPanelTexts::Unknown()),
      steamText_(PanelText(u"StartSteam"))
{
}

TrayPanelViewModel::~TrayPanelViewModel()
{
    Dispose();
}

QString TrayPanelViewModel::StatusText(TrayToggleState state)
{
    switch (state) {
    case TrayToggleState::Loading:
        return PanelText(u"Tray_AcceleratorLoading");
    case TrayToggleState::Off:
        return PanelText(u"Off");
    case TrayToggleState::Starting:
        return PanelText(u"Tray_AcceleratorStarting");
    case TrayToggleState::On:
        return PanelText(u"On");
    case TrayToggleState::Stopping:
        return PanelText(u"Tray_AcceleratorStopping");
    case TrayToggleState::Preparing:
        return PanelText(u"Tray_AcceleratorPreparing");
    default:
        return PanelText(u"Tray_AcceleratorUnavailable");
    }
}

QString TrayPanelViewModel::AccountsStatusText(TrayAccountsStatus status)
{
    switch (status) {
    case TrayAccountsStatus::Loading:
        return PanelText(u"Loading");
    case TrayAccountsStatus::Loaded:
        return PanelText(u"Tray_NoSavedAccounts");
    default:
        return PanelText(u"Tray_AccountReadFailed");
    }
}

void TrayPanelViewModel::Dispose()
{
    if (metricsTimer_) {
        metricsTimer_->stop();
    }
    session_.reset();
    acceleratorSubscription_.reset();
    accountsSubscription_.reset();
    if (actionsOwner_ != nullptr) {
        for (TrayActionEntry* entry : actionsOwner_->findChildren<TrayActionEntry*>()) {
            entry->Stop();
        }
    }
}

bool TrayPanelViewModel::CanToggleAcceleration() const
{
    return accelerator_ && accelerator_->Command && (state_ == TrayToggleState::Off || state_ == TrayToggleState::On);
}

QStringList TrayPanelViewModel::AccelerationProjects() const
{
    QStringList projects;
    if (session_) {
        for (const QString& project : session_->Projects) {
            projects.append(project);
        }
    }
    return projects;
}

void TrayPanelViewModel::SetAccelerator(std::shared_ptr<TrayMenuItem> accelerator, TrayToggleState state)
{
    if (accelerator && accelerator == accelerator_) {
        return;
    }
    acceleratorSubscription_.reset(); // the old feed ends before the new one starts
    accelerator_ = std::move(accelerator);
    ApplyState(state);
    if (accelerator_ && accelerator_->ToggleState) {
        const std::weak_ptr<int> alive = alive_;
        acceleratorSubscription_ = accelerator_->ToggleState([this, alive](TrayToggleState next) {
            if (!alive.expired()) {
                ApplyState(next);
            }
        });
    }
}

void TrayPanelViewModel::ApplyState(TrayToggleState state)
{
    state_ = state;
    emit AccelerationStateChanged();
    const bool running = state == TrayToggleState::On || state == TrayToggleState::Stopping;
    UpdateAccelerationSession(running && accelerator_ && accelerator_->SessionProvider ? accelerator_->SessionProvider()
                                                                                       : nullptr);
}

void TrayPanelViewModel::UpdateAccelerationSession(std::shared_ptr<const TrayAccelerationSession> session)
{
    if (session != session_) {
        session_ = std::move(session);
        lastSecond_ = -1;
        ApplyTraffic(std::nullopt);
        if (!session_) {
            if (duration_ != TrayPanelTexts::Unknown()) {
                duration_ = TrayPanelTexts::Unknown();
                emit AccelerationDurationChanged();
            }
            SetAreProjectsExpanded(false);
        }
        emit SessionChanged();
    }
    if (session_ && state_ == TrayToggleState::On) {
        if (!metricsTimer_) {
            metricsTimer_ = std::make_unique<QTimer>();
            metricsTimer_->setInterval(1000);
            connect(metricsTimer_.get(), &QTimer::timeout, this, &TrayPanelViewModel::UpdateSessionMetrics);
        }
        metricsTimer_->start();
        UpdateSessionMetrics();
    } else if (metricsTimer_) {
        metricsTimer_->stop();
    }
}

bool TrayPanelViewModel::IsMetricsTimerActive() const
{
    return metricsTimer_ && metricsTimer_->isActive();
}

void TrayPanelViewModel::UpdateSessionMetrics()
{
    if (!session_ || state_ != TrayToggleState::On) {
        return;
    }
    const std::int64_t seconds = (Now() - session_->StartedTimestamp) / 1'000'000'000;
    if (seconds != lastSecond_) {
        lastSecond_ = seconds;
        duration_ = TrayPanelTexts::Duration(seconds);
        emit AccelerationDurationChanged();
    }
    if (!readingTraffic_) {
        StartTrafficRead();
    }
}

void TrayPanelViewModel::StartTrafficRead()
{
    readingTraffic_ = true;
    const std::shared_ptr<const TrayAccelerationSession> session = session_;
    const std::weak_ptr<int> alive = alive_;
    QThreadPool::globalInstance()->start([this, session, alive] {
        std::optional<TrayTrafficSample> sample;
        try {
            if (session->ReadTraffic) {
                sample = session->ReadTraffic();
            }
        } catch (...) {
            Veyra::Common::Log::Error(QStringLiteral("TrayPanelViewModel"), std::current_exception(),
                                      QStringLiteral("Could not read tray accelerator traffic."));
            sample.reset();
        }
        // The answer goes to the UI thread; a view model gone by then is not touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, session, alive, sample] {
                if (alive.expired()) {
                    return;
                }
                readingTraffic_ = false;
                if (session == session_ && state_ == TrayToggleState::On) {
                    ApplyTraffic(sample);
                }
            },
            Qt::QueuedConnection);
    });
}

void TrayPanelViewModel::ApplyTraffic(std::optional<TrayTrafficSample> sample)
{
    const std::optional<TrayTrafficSample> old = sample_;
    if (old.has_value() == sample.has_value() &&
        (!sample || (old->UploadedBytes == sample->UploadedBytes && old->DownloadedBytes == sample->DownloadedBytes &&
                     SameNumber(old->UploadBytesPerSecond, sample->UploadBytesPerSecond) &&
                     SameNumber(old->DownloadBytesPerSecond, sample->DownloadBytesPerSecond)))) {
        return;
    }
    sample_ = sample;
    const bool presenceChanged = old.has_value() != sample.has_value();
    if (presenceChanged || (sample && (old->UploadedBytes != sample->UploadedBytes ||
                                       !SameNumber(old->UploadBytesPerSecond, sample->UploadBytesPerSecond)))) {
        upload_ = sample ? TrayPanelTexts::Traffic(sample->UploadBytesPerSecond, double(sample->UploadedBytes))
                         : TrayPanelTexts::Unknown();
        emit UploadTrafficChanged();
    }
    if (presenceChanged || (sample && (old->DownloadedBytes != sample->DownloadedBytes ||
                                       !SameNumber(old->DownloadBytesPerSecond, sample->DownloadBytesPerSecond)))) {
        download_ = sample ? TrayPanelTexts::Traffic(sample->DownloadBytesPerSecond, double(sample->DownloadedBytes))
                           : TrayPanelTexts::Unknown();
        emit DownloadTrafficChanged();
    }
}

void TrayPanelViewModel::SetSection(int section)
{
    if (section == section_) {
        return;
    }
    const int old = section_;
    section_ = section;
    if (old == 1 || section == 1) {
        emit ProjectsExpandedChanged();
    }
    if (old == 2 || section == 2) {
        emit AccountsExpandedChanged();
        UpdateAccountSubscription();
    }
}

void TrayPanelViewModel::SetAreProjectsExpanded(bool expanded)
{
    if (expanded && session_) {
        SetSection(1);
    } else if (section_ == 1) {
        SetSection(0);
    }
}

void TrayPanelViewModel::SetAreAccountsExpanded(bool expanded)
{
    if (expanded) {
        SetSection(2);
    } else if (section_ == 2) {
        SetSection(0);
    }
}

void TrayPanelViewModel::SetAccounts(std::shared_ptr<TrayMenuItem> group)
{
    if (group == accountGroup_) {
        return;
    }
    accountGroup_ = std::move(group);
    emit AccountGroupChanged();
    if (!accountGroup_ && section_ == 2) {
        SetSection(0);
    } else if (section_ == 2) {
        UpdateAccountSubscription();
    }
}

void TrayPanelViewModel::UpdateAccountSubscription()
{
    accountsSubscription_.reset();
    const bool hasSource = section_ == 2 && accountGroup_ && accountGroup_->AccountSnapshots;
    ApplySnapshot({hasSource ? TrayAccountsStatus::Loading : TrayAccountsStatus::Failed, {}});
    if (hasSource) {
        const std::weak_ptr<int> alive = alive_;
        accountsSubscription_ = accountGroup_->AccountSnapshots([this, alive](const TrayAccountsSnapshot& snapshot) {
            if (!alive.expired()) {
                ApplySnapshot(snapshot);
            }
        });
    }
}

void TrayPanelViewModel::ApplySnapshot(const TrayAccountsSnapshot& snapshot)
{
    accountsStatus_ = snapshot.Status;
    accounts_ = snapshot.Rows;
    emit AccountsChanged();
}

QVariantList TrayPanelViewModel::AccountRows() const
{
    QVariantList rows;
    for (const TrayAccountItem& row : accounts_) {
        rows.append(QVariantMap{{QStringLiteral("name"), row.Name},
                                {QStringLiteral("detail"), row.Detail},
                                {QStringLiteral("avatarUrl"), row.AvatarUrl},
                                {QStringLiteral("hasDetail"), row.HasDetail()},
                                {QStringLiteral("isCurrent"), row.IsCurrent},
                                {QStringLiteral("showRecentBadge"), row.ShowRecentBadge()},
                                {QStringLiteral("showSwitchHint"), row.ShowSwitchHint()}});
    }
    return rows;
}

bool TrayPanelViewModel::CanRefreshAccounts() const
{
    return accountsStatus_ == TrayAccountsStatus::Failed && accountGroup_ && accountGroup_->RefreshCommand;
}

void TrayPanelViewModel::SetSteamRunning(bool running)
{
    const QString text = PanelText(running ? u"CloseSteam" : u"StartSteam");
    if (Veyra::Common::SetProperty(steamText_, text)) {
        emit SteamActionTextChanged();
    }
}

void TrayPanelViewModel::toggleAcceleration()
{
    if (CanToggleAcceleration()) {
        accelerator_->Command(); // the switch follows the state the entry reports
    }
}

void TrayPanelViewModel::runSteamAction()
{
    if (steamAction_) {
        steamAction_();
    }
}

void TrayPanelViewModel::refreshAccounts()
{
    if (CanRefreshAccounts()) {
        accountGroup_->RefreshCommand();
    }
}

void TrayPanelViewModel::switchAccount(int row)
{
    if (row >= 0 && row < static_cast<int>(accounts_.size()) && accounts_[std::size_t(row)].Command) {
        const auto command = accounts_[std::size_t(row)].Command; // may replace the rows
        command();
    }
}

TrayActionEntry::TrayActionEntry(const TrayMenuItem& entry, int actionId, QVariantList children, QObject* parent)
    : QObject(parent), name_(TrayMenus::ItemName(entry)), actionId_(actionId), children_(std::move(children)),
      checkable_(static_cast<bool>(entry.CheckedState) && actionId >= 0)
{
    const QPointer<TrayActionEntry> self(this);
    // Each value lands on this entry's thread (the UI thread), wherever its feed runs.
    const auto follow = [self](bool TrayActionEntry::*field, void (TrayActionEntry::*changed)()) {
        return [self, field, changed](bool value) {
            if (self == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(self.data(), [self, field, changed, value] {
                TrayActionEntry* target = self.data();
                if (target != nullptr && target->*field != value) {
                    target->*field = value;
                    emit(target->*changed)();
                }
            });
        };
    };
    if (TraySubscription shown = FollowTrayBinding(entry.IsVisibleBinding,
                                                   follow(&TrayActionEntry::shown_, &TrayActionEntry::ShownChanged))) {
        feeds_.push_back(std::move(shown));
    }
    if (TraySubscription enabled = FollowTrayBinding(
            entry.IsEnabledBinding, follow(&TrayActionEntry::enabled_, &TrayActionEntry::EnabledChanged))) {
        feeds_.push_back(std::move(enabled));
    }
    if (checkable_) {
        feeds_.push_back(entry.CheckedState(follow(&TrayActionEntry::checked_, &TrayActionEntry::CheckedChanged)));
    }
}

void TrayActionEntry::Stop()
{
    feeds_.clear();
}

void TrayPanelViewModel::SetOtherActions(const std::shared_ptr<TrayMenuItem>& authenticator, const KeyedEntries& others)
{
    // The view may still hold the old entries while it rebuilds its menus.
    if (actionsOwner_ != nullptr) {
        for (TrayActionEntry* entry : actionsOwner_->findChildren<TrayActionEntry*>()) {
            entry->Stop();
        }
        actionsOwner_->deleteLater();
    }
    actionsOwner_ = new QObject(this);
    menuActions_.clear();
    tokenActions_ = MenuEntries(authenticator ? authenticator->Items : std::vector<std::shared_ptr<TrayMenuItem>>{},
                                true, *actionsOwner_);
    std::vector<std::shared_ptr<TrayMenuItem>> plain;
    plain.reserve(others.size());
    for (const auto& [key, entry] : others) {
        plain.push_back(entry);
    }
    pluginActions_ = MenuEntries(plain, true, *actionsOwner_);
    emit otherActionsChanged();
}

// The menu entries of `entries`; at the menu's top (`skipEmpty`) an entry that would do nothing
// is left out, below it every entry shows.
QVariantList TrayPanelViewModel::MenuEntries(const std::vector<std::shared_ptr<TrayMenuItem>>& entries, bool skipEmpty,
                                             QObject& owner)
{
    QVariantList list;
    for (const auto& entry : entries) {
        if (!entry || (skipEmpty && !entry->Command && entry->Items.empty())) {
            continue;
        }
        TrayActionEntry* shown = nullptr;
        if (entry->Items.empty()) {
            shown = new TrayActionEntry(*entry, static_cast<int>(menuActions_.size()), {}, &owner);
            menuActions_.push_back(entry);
        } else {
            shown = new TrayActionEntry(*entry, -1, MenuEntries(entry->Items, false, owner), &owner);
        }
        list.append(QVariant::fromValue(static_cast<QObject*>(shown)));
    }
    return list;
}

QString TrayPanelViewModel::TokenCount() const
{
    return QLocale().toString(static_cast<int>(tokenActions_.size()));
}

bool TrayPanelViewModel::RunAction(int id)
{
    if (id < 0 || static_cast<std::size_t>(id) >= menuActions_.size()) {
        return false;
    }
    // A copy: the command may replace the entries, and with them this list.
    const std::shared_ptr<TrayMenuItem> entry = menuActions_[static_cast<std::size_t>(id)];
    if (entry->Command) {
        entry->Command();
    }
    return true;
}

} // namespace Veyra::Zentrix::Client
