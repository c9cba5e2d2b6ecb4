// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamConfirmationPoller.h"

#include "authenticator-library/Errors.h"
#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

using Veyra::Zentrix::Models::PollerAction;

SteamConfirmationPoller::SteamConfirmationPoller(std::shared_ptr<SteamGuardServices> services,
                                                 std::shared_ptr<SteamAuthenticator> authenticator, QString accountName,
                                                 Veyra::Zentrix::Models::ConfirmationPoller settings, QObject* parent)
    : QObject(parent), services_(std::move(services)), authenticator_(std::move(authenticator)),
      accountName_(std::move(accountName)), settings_(std::move(settings))
{
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &SteamConfirmationPoller::Tick);
}

SteamConfirmationPoller::~SteamConfirmationPoller()
{
    alive_.End();
}

VovOzoz::SteamClient& SteamConfirmationPoller::Client() const
{
    const auto services = services_.lock();
    if (!services)
        throw Veyra::Common::ObjectDisposedException("SteamGuardServices");
    return services->Clients->GetClient(authenticator_);
}

void SteamConfirmationPoller::Toast(Veyra::Common::ToastIcon icon, const QString& text) const
{
    if (const auto services = services_.lock())
        services->ShowToast(icon, text);
}

std::chrono::milliseconds SteamConfirmationPoller::Period() const
{
    return std::chrono::seconds(std::max(settings_.Duration, MinimumSeconds));
}

QCoro::Task<> SteamConfirmationPoller::StartAsync(std::optional<std::vector<std::string>> seen,
                                                  std::optional<std::set<std::string>> seenBefore)
{
    if (running_ || settings_.Duration <= 0 || !Client().IsLoggedIn())
        co_return;
    token_ = Client().PollerToken();
    running_ = true;
    // What the page shows is what the person has seen: one that Steam lists between the page's
    // list and ours is news to them.
    if (seen) {
        seen_.insert(seen->begin(), seen->end());
        timer_.start(Period());
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Otherwise what is listed now is what the person sees already.
    try {
        polling_ = true;
        const auto listed = co_await Client().GetConfirmations();
        if (!alive)
            co_return;
        for (const auto& confirmation : listed)
            seen_.insert(confirmation.Id.value_or(std::string()));
        if (seenBefore) {
            const auto held = std::count_if(seen_.begin(), seen_.end(),
                                            [&seenBefore](const std::string& id) { return !seenBefore->contains(id); });
            if (held > 0)
                Toast(Veyra::Common::ToastIcon::Info,
                      FillText(GuardCountText(u"SteamGuard_PollerHeldBack", static_cast<std::uint64_t>(held),
                                              u"{0} confirmation for {1} arrived while the vault was locked. "
                                              u"Nothing was accepted: review it on the confirmations page.",
                                              u"{0} confirmations for {1} arrived while the vault was locked. "
                                              u"Nothing was accepted: review them on the confirmations page."),
                               {QString::number(held), accountName_}));
        }
    } catch (const VovOzoz::VovOzozUnauthorisedSteamRequestException&) {
        if (alive) {
            polling_ = false;
            Stop();
        }
        co_return;
    } catch (...) {
        // A failed first list leaves nothing seen: the next round announces what it finds.
        if (!alive)
            co_return;
    }
    polling_ = false;
    if (token_.IsCancellationRequested()) {
        Stop();
        co_return;
    }
    timer_.start(Period());
}

void SteamConfirmationPoller::Tick()
{
    StartGuardTask([](SteamConfirmationPoller* self) -> QCoro::Task<> { co_await self->PollOnceAsync(); }(this));
}

QCoro::Task<bool> SteamConfirmationPoller::PollOnceAsync()
{
    if (!running_)
        co_return false;
    if (token_.IsCancellationRequested() || !Client().IsLoggedIn()) {
        Stop();
        co_return false;
    }
    if (polling_)
        co_return true; // the round before is still waiting for Steam
    polling_ = true;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::vector<Veyra::Zentrix::Models::SteamMobileTradeConf> listed;
    try {
        listed = co_await Client().GetConfirmations();
    } catch (const VovOzoz::VovOzozUnauthorisedSteamRequestException&) {
        if (alive) {
            polling_ = false;
            Stop();
        }
        co_return false;
    } catch (...) {
        if (!alive)
            co_return false;
        polling_ = false;
        Veyra::Common::Log::Warn(QStringLiteral("SteamGuard"), std::current_exception(),
                                 QStringLiteral("The confirmations could not be fetched; trying again later."));
        co_return running_;
    }
    if (!alive)
        co_return false;
    polling_ = false;
    // Logged out while Steam answered: nothing is acted on.
    if (token_.IsCancellationRequested()) {
        Stop();
        co_return false;
    }
    std::vector<std::pair<std::string, std::string>> fresh;
    std::set<std::string> now;
    for (const auto& confirmation : listed) {
        const auto id = confirmation.Id.value_or(std::string());
        now.insert(id);
        if (!seen_.contains(id))
            fresh.emplace_back(id, confirmation.Nonce.value_or(std::string()));
    }
    // Only what is still listed is remembered: the set does not grow without end.
    seen_ = std::move(now);
    if (fresh.empty())
        co_return true;
    const int count = static_cast<int>(fresh.size());
    if (settings_.Action == PollerAction::Notify) {
        Toast(Veyra::Common::ToastIcon::Info,
              FillText(GuardCountText(u"SteamGuard_PollerFound", static_cast<std::uint64_t>(count),
                                      u"{0} new confirmation for {1}", u"{0} new confirmations for {1}"),
                       {QString::number(count), accountName_}));
        emit Found(count, false);
        co_return true;
    }
    bool accepted = false;
    try {
        accepted = co_await Client().ConfirmTrade(fresh, true);
    } catch (...) {
        if (!alive)
            co_return false;
        Veyra::Common::Log::Warn(QStringLiteral("SteamGuard"), std::current_exception(),
                                 QStringLiteral("New confirmations could not be accepted."));
    }
    if (!alive)
        co_return false;
    if (!accepted) {
        // Not accepted: the person is told in every mode, and they are left for the page.
        Toast(Veyra::Common::ToastIcon::Warning,
              FillText(GuardCountText(u"SteamGuard_PollerNotAccepted", static_cast<std::uint64_t>(count),
                                      u"{0} new confirmation for {1} could not be accepted automatically",
                                      u"{0} new confirmations for {1} could not be accepted automatically"),
                       {QString::number(count), accountName_}));
    } else if (settings_.Action == PollerAction::AutoConfirm) {
        Toast(Veyra::Common::ToastIcon::Success,
              FillText(GuardCountText(u"SteamGuard_PollerAccepted", static_cast<std::uint64_t>(count),
                                      u"{0} new confirmation for {1} was accepted",
                                      u"{0} new confirmations for {1} were accepted"),
                       {QString::number(count), accountName_}));
    }
    emit Found(count, accepted);
    co_return running_;
}

void SteamConfirmationPoller::Stop()
{
    timer_.stop();
    if (!running_)
        return;
    running_ = false;
    emit Ended();
}

SteamConfirmationPollers::SteamConfirmationPollers(std::shared_ptr<SteamGuardServices> services, QObject* parent)
    : QObject(parent), services_(services)
{
}

SteamConfirmationPollers::~SteamConfirmationPollers() = default;

QCoro::Task<> SteamConfirmationPollers::StartAsync(std::shared_ptr<SteamAuthenticator> authenticator,
                                                   QString accountName, std::optional<std::vector<std::string>> seen)
{
    const auto services = services_.lock();
    if (!services || !authenticator || suspended_)
        co_return;
    const auto settings =
        services->PollerSettings ? services->PollerSettings() : Veyra::Zentrix::Models::ConfirmationPoller();
    const auto* address = authenticator.get();
    pollers_.erase(std::remove_if(pollers_.begin(), pollers_.end(),
                                  [address](const auto& poller) {
                                      return !poller->IsRunning() || poller->Authenticator() == address;
                                  }),
                   pollers_.end());
    if (settings.Duration <= 0)
        co_return;
    pollers_.push_back(std::make_unique<SteamConfirmationPoller>(services, std::move(authenticator),
                                                                 std::move(accountName), settings));
    auto* poller = pollers_.back().get();
    connect(
        poller, &SteamConfirmationPoller::Ended, this, [this, poller] { Drop(poller); }, Qt::QueuedConnection);
    co_await poller->StartAsync(std::move(seen));
}

void SteamConfirmationPollers::Drop(SteamConfirmationPoller* poller)
{
    pollers_.erase(std::remove_if(pollers_.begin(), pollers_.end(),
                                  [poller](const auto& held) { return held.get() == poller && !held->IsRunning(); }),
                   pollers_.end());
}

void SteamConfirmationPollers::StopAll()
{
    for (const auto& poller : pollers_)
        poller->Stop();
    pollers_.clear();
}

void SteamConfirmationPollers::Suspend()
{
    suspended_ = true;
    for (const auto& poller : pollers_) {
        if (!poller->IsRunning())
            continue;
        auto& authenticator = poller->Value();
        const auto steamId = authenticator.SteamId64().value_or(0);
        if (steamId != 0)
            held_.push_back({steamId, poller->AccountName(), poller->Seen()});
        poller->Stop();
        authenticator.WipeSecrets();
    }
    pollers_.clear();
}

QCoro::Task<> SteamConfirmationPollers::ResumeAsync(std::vector<std::shared_ptr<SteamAuthenticator>> opened)
{
    suspended_ = false;
    auto held = std::move(held_);
    held_.clear();
    const auto services = services_.lock();
    if (!services)
        co_return;
    const auto settings =
        services->PollerSettings ? services->PollerSettings() : Veyra::Zentrix::Models::ConfirmationPoller();
    if (settings.Duration <= 0)
        co_return;
    for (auto& account : held) {
        const auto match = std::find_if(opened.begin(), opened.end(), [&account](const auto& authenticator) {
            return authenticator && authenticator->SteamId64().value_or(0) == account.SteamId;
        });
        if (match == opened.end() || !services->Clients->GetClient(*match).IsLoggedIn())
            continue;
        pollers_.push_back(std::make_unique<SteamConfirmationPoller>(services, *match, account.AccountName, settings));
        auto* poller = pollers_.back().get();
        connect(
            poller, &SteamConfirmationPoller::Ended, this, [this, poller] { Drop(poller); }, Qt::QueuedConnection);
        co_await poller->StartAsync(std::nullopt, std::move(account.Seen));
        if (suspended_)
            co_return; // locked again meanwhile
    }
}

SteamConfirmationPoller* SteamConfirmationPollers::Find(const SteamAuthenticator* authenticator) const
{
    for (const auto& poller : pollers_)
        if (poller->Authenticator() == authenticator && poller->IsRunning())
            return poller.get();
    return nullptr;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
