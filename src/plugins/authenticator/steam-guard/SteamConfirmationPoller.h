// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation pollers: while a Steam authenticator's web client is signed in, its pending
// mobile confirmations are fetched once a period and those that were not listed before are
// announced ("{0} new confirmations for {1}"), or accepted and announced, or accepted silently,
// as the poller's settings say. The confirmations listed when a poller starts count as seen:
// only what arrives later is acted on.
//
// A poller ends when its client logs out or is disposed (the client's poller cancellation),
// when Steam no longer accepts the session, when its settings stop polling, or with the set.
// One poller per authenticator object: starting again replaces the running one.
//
// While the vault is locked no poller runs: locking suspends the set (every poller ends and lets
// go of its authenticator, whose secrets the lock wipes) and nothing starts until the vault opens
// again. Then each account's poller resumes with the authenticator of the opened vault when its
// stored session signs it in; what Steam lists by then counts as seen, so nothing that arrived
// while the vault was locked is accepted: the person is told how many wait on the page.
//
// Threads: UI thread; polls are coroutines of its event loop, one at a time per poller.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "authenticator-library/SteamSessionRecords.h"
#include "common/core/common/LifetimeGuard.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamConfirmationPoller : public QObject
{
    Q_OBJECT

public:
    // The shortest period: Steam is not asked more often than this.
    static constexpr std::int32_t MinimumSeconds = 5;

    SteamConfirmationPoller(std::shared_ptr<SteamGuardServices> services,
                            std::shared_ptr<SteamAuthenticator> authenticator, QString accountName,
                            Veyra::Zentrix::Models::ConfirmationPoller settings, QObject* parent = nullptr);
    ~SteamConfirmationPoller() override;

    // Takes the client's poller cancellation and the confirmations the person sees as seen (the
    // ids given, else those Steam lists now), then polls once a period. Nothing happens when the
    // settings do not poll or the client is signed out. `seenBefore`: the ids seen before the
    // vault locked; those listed now beyond them are announced as held back, not acted on.
    QCoro::Task<> StartAsync(std::optional<std::vector<std::string>> seen = std::nullopt,
                             std::optional<std::set<std::string>> seenBefore = std::nullopt);
    // One round: the new confirmations are acted on; false when the poller has ended.
    QCoro::Task<bool> PollOnceAsync();
    void Stop();

    bool IsRunning() const noexcept { return running_; }
    const SteamAuthenticator* Authenticator() const noexcept { return authenticator_.get(); }
    SteamAuthenticator& Value() const noexcept { return *authenticator_; }
    const QString& AccountName() const noexcept { return accountName_; }
    const std::set<std::string>& Seen() const noexcept { return seen_; }
    std::chrono::milliseconds Period() const;

signals:
    // New confirmations were found (and, for the accepting actions, accepted: `accepted`).
    void Found(int count, bool accepted);
    void Ended();

private:
    VovOzoz::SteamClient& Client() const;
    void Toast(Veyra::Common::ToastIcon icon, const QString& text) const;
    void Tick();

    // Weak: the services own the set of pollers.
    std::weak_ptr<SteamGuardServices> services_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    QString accountName_;
    Veyra::Zentrix::Models::ConfirmationPoller settings_;
    Veyra::Common::CancellationToken token_;
    std::set<std::string> seen_;
    QTimer timer_;
    bool running_ = false;
    bool polling_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

// The running pollers of the process, one per authenticator object.
class SteamConfirmationPollers : public QObject
{
    Q_OBJECT

public:
    explicit SteamConfirmationPollers(std::shared_ptr<SteamGuardServices> services, QObject* parent = nullptr);
    ~SteamConfirmationPollers() override;

    // (Re)starts the authenticator's poller with the current settings (services->PollerSettings),
    // `seen` the ids of the confirmations the person sees already, if known; a poller that ended
    // is dropped. Nothing starts while the set is suspended.
    QCoro::Task<> StartAsync(std::shared_ptr<SteamAuthenticator> authenticator, QString accountName,
                             std::optional<std::vector<std::string>> seen = std::nullopt);
    void StopAll();
    SteamConfirmationPoller* Find(const SteamAuthenticator* authenticator) const;

    // The vault locked: every poller ends at once and its account is remembered for the
    // resumption; the authenticators they held are wiped.
    void Suspend();
    // The vault opened with these authenticators: the remembered accounts' pollers start again
    // (an account whose authenticator has no stored session that signs it in stays stopped).
    QCoro::Task<> ResumeAsync(std::vector<std::shared_ptr<SteamAuthenticator>> opened);
    bool IsSuspended() const noexcept { return suspended_; }

private:
    void Drop(SteamConfirmationPoller* poller);

    struct Held {
        std::uint64_t SteamId = 0;
        QString AccountName;
        std::set<std::string> Seen;
    };

    std::weak_ptr<SteamGuardServices> services_;
    std::vector<std::unique_ptr<SteamConfirmationPoller>> pollers_;
    std::vector<Held> held_;
    bool suspended_ = false;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
