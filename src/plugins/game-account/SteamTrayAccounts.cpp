// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/SteamTrayAccounts.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <tuple>

namespace Veyra::Zentrix::Plugins::GameAccount {

using Veyra::Zentrix::Client::TrayAccountItem;
using Veyra::Zentrix::Client::TrayAccountsSnapshot;
using Veyra::Zentrix::Client::TrayAccountsStatus;

namespace {

QString AccountNameOf(const Veyra::SteamClient::SteamUser& user)
{
    return QString::fromStdString(user.AccountName.value_or(std::string()));
}

bool SameRows(const std::vector<TrayAccountItem>& a, const std::vector<std::int64_t>& aIds,
              const std::vector<TrayAccountItem>& b, const std::vector<std::int64_t>& bIds)
{
    if (a.size() != b.size() || aIds != bIds) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Name != b[i].Name || a[i].Detail != b[i].Detail || a[i].AvatarUrl != b[i].AvatarUrl ||
            a[i].IsCurrent != b[i].IsCurrent || a[i].IsRecent != b[i].IsRecent) {
            return false;
        }
    }
    return true;
}

// The signed-in account first, then the most recent one, then the newest sign-in, then by id.
void SortTrayUsers(std::vector<TrayUser>& users, std::optional<std::uint64_t> current)
{
    const auto key = [current](const TrayUser& u) {
        return std::make_tuple(!(current && static_cast<std::uint64_t>(u.User.SteamId64) == *current),
                               !u.User.MostRecent, -u.User.Timestamp, u.User.SteamId64);
    };
    std::stable_sort(users.begin(), users.end(),
                     [&key](const TrayUser& a, const TrayUser& b) { return key(a) < key(b); });
}

} // namespace

std::optional<QString> TrayDisplayText(const QString& text, const QString& accountName)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(accountName.trimmed(), Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> StaticAvatarUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded);
}

struct SteamTrayAccounts::Subscription {
    std::function<void(const TrayAccountsSnapshot&)> Observer;
    std::atomic<int> Pending{0};
    std::atomic<int> Disposed{0};
    bool HasLast = false;
    TrayAccountsStatus LastStatus = TrayAccountsStatus::Loading;
    std::vector<TrayAccountItem> LastRows;
    std::vector<std::int64_t> LastIds;
};

SteamTrayAccounts::SteamTrayAccounts(Source source, QObject* parent) : QObject(parent), source_(std::move(source)) {}

SteamTrayAccounts::~SteamTrayAccounts() = default;

std::shared_ptr<Veyra::Zentrix::Client::TrayMenuItem> SteamTrayAccounts::Entry(std::function<void()> showPage)
{
    auto entry = std::make_shared<Veyra::Zentrix::Client::TrayMenuItem>();
    entry->Name = QStringLiteral("Account switching");
    entry->NameResourceKey = QStringLiteral("UserFastChange");
    entry->Command = std::move(showPage);
    QPointer<SteamTrayAccounts> self(this);
    entry->AccountSnapshots = [self](std::function<void(const TrayAccountsSnapshot&)> observer) {
        return self ? self->Subscribe(std::move(observer)) : Veyra::Zentrix::Client::TraySubscription();
    };
    entry->RefreshCommand = [self] {
        if (self) {
            self->LoadUsers();
        }
    };
    return entry;
}

Veyra::Zentrix::Client::TraySubscription
SteamTrayAccounts::Subscribe(std::function<void(const TrayAccountsSnapshot&)> observer)
{
    auto subscription = std::make_shared<Subscription>();
    subscription->Observer = std::move(observer);
    {
        std::lock_guard lock(mutex_);
        std::erase_if(subscriptions_, [](const auto& weak) { return weak.expired(); });
        subscriptions_.push_back(subscription);
    }
    Trigger();
    if (state_.load() == LoadState::NotLoaded) {
        LoadUsers();
    }
    // The token ends the subscription: a build already queued stops at its start.
    return std::shared_ptr<void>(nullptr, [subscription](void*) { subscription->Disposed.store(1); });
}

void SteamTrayAccounts::Trigger()
{
    std::vector<std::shared_ptr<Subscription>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : subscriptions_) {
            if (auto subscription = weak.lock()) {
                live.push_back(std::move(subscription));
            }
        }
    }
    for (auto& subscription : live) {
        if (subscription->Pending.exchange(1) == 1) {
            continue; // a build is queued already and will see this change
        }
        QPointer<SteamTrayAccounts> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, subscription] {
                if (self) {
                    self->Build(subscription);
                }
            },
            Qt::QueuedConnection);
    }
}

void SteamTrayAccounts::Build(const std::shared_ptr<Subscription>& subscription)
{
    subscription->Pending.store(0);
    if (subscription->Disposed.load() == 1) {
        return;
    }
    TrayAccountsStatus status = TrayAccountsStatus::Loading;
    switch (state_.load()) {
    case LoadState::Loaded:
        status = TrayAccountsStatus::Loaded;
        break;
    case LoadState::Failed:
        status = TrayAccountsStatus::Failed;
        break;
    default:
        break;
    }
    std::vector<TrayAccountItem> rows;
    std::vector<std::int64_t> ids;
    if (status == TrayAccountsStatus::Loaded) {
        auto users = source_.Users ? source_.Users() : std::vector<TrayUser>();
        const auto current = source_.CurrentAccount ? source_.CurrentAccount() : std::nullopt;
        SortTrayUsers(users, current);
        for (const auto& user : users) {
            rows.push_back(CreateTrayRow(user, current));
            ids.push_back(user.User.SteamId64);
        }
    }
    if (subscription->HasLast && subscription->LastStatus == status &&
        SameRows(subscription->LastRows, subscription->LastIds, rows, ids)) {
        return;
    }
    subscription->HasLast = true;
    subscription->LastStatus = status;
    subscription->LastRows = rows;
    subscription->LastIds = ids;
    if (subscription->Observer) {
        subscription->Observer(TrayAccountsSnapshot{status, std::move(rows)});
    }
}

std::vector<TrayAccountItem> SteamTrayAccounts::BuildRows(std::vector<TrayUser> users,
                                                          std::optional<std::uint64_t> current)
{
    SortTrayUsers(users, current);
    std::vector<TrayAccountItem> rows;
    rows.reserve(users.size());
    for (const auto& user : users) {
        rows.push_back(CreateTrayRow(user, current));
    }
    return rows;
}

TrayAccountItem SteamTrayAccounts::CreateTrayRow(const TrayUser& user, std::optional<std::uint64_t> current)
{
    const QString accountName = AccountNameOf(user.User);
    auto name = TrayDisplayText(QString::fromStdString(user.User.StoredNickName.value_or(std::string())), accountName);
    if (!name) {
        name = TrayDisplayText(QString::fromStdString(user.User.PersonaName.value_or(std::string())), accountName);
    }
    const auto remark = TrayDisplayText(user.Remark, accountName);
    TrayAccountItem row;
    if (!remark) {
        row.Name =
            name ? *name
                 : source_.UnnamedText + QStringLiteral(" (") + QString::number(user.User.SteamId64) + QLatin1Char(')');
    } else {
        row.Name = *remark;
        if (name && *name != *remark) {
            row.Detail = *name;
        }
    }
    for (const QString* candidate : {&user.AvatarMedium, &user.AvatarIcon, &user.AvatarFull}) {
        if (const auto url = StaticAvatarUrl(*candidate)) {
            row.AvatarUrl = *url;
            break;
        }
    }
    row.IsCurrent = current && *current == static_cast<std::uint64_t>(user.User.SteamId64);
    row.IsRecent = user.User.MostRecent;
    QPointer<SteamTrayAccounts> self(this);
    const Veyra::SteamClient::SteamUser record = user.User;
    row.Command = [self, record] {
        if (!self || !self->CanSwitchTrayAccount(record) || !self->source_.Switch) {
            return; // the row went stale: nothing to say, the menu shows the new rows soon
        }
        self->source_.Switch(record, [self, record] { return self && self->CanSwitchTrayAccount(record); });
    };
    return row;
}

bool SteamTrayAccounts::CanSwitchTrayAccount(const Veyra::SteamClient::SteamUser& user) const
{
    const QString accountName = AccountNameOf(user);
    if (accountName.trimmed().isEmpty() || !source_.Users) {
        return false;
    }
    const auto users = source_.Users();
    return std::any_of(users.begin(), users.end(), [&](const TrayUser& cached) {
        return cached.User.SteamId64 == user.SteamId64 && AccountNameOf(cached.User) == accountName;
    });
}

void SteamTrayAccounts::LoadUsers()
{
    if (state_.load() == LoadState::Loading) {
        return;
    }
    SetState(LoadState::Loading);
    QPointer<SteamTrayAccounts> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            LoadState outcome = LoadState::Loaded;
            try {
                if (self->source_.ReadUsers) {
                    self->source_.ReadUsers();
                }
            } catch (const std::exception&) {
                outcome = LoadState::Failed;
            }
            self->SetState(outcome);
        },
        Qt::QueuedConnection);
}

void SteamTrayAccounts::SetState(LoadState state)
{
    state_.store(state);
    Trigger();
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
