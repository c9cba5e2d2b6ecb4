// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's "Account switching" entry: Steam's remembered accounts as rows (the signed-in one
// first, then the most recent one, then by last sign-in, newest first), each switching Steam to
// its account with one click, and a reload for a failed read.
//
// Every tray view that listens gets its own subscription. Changes (the remembered list, the
// signed-in user, the loading state) may arrive on any thread and in bursts; each subscription
// builds at most one snapshot per turn of this object's thread and emits it only when its status
// or rows differ from the last one it emitted.
//
// A row remembers the user record it was built from. A click switches only while Steam's list
// still holds that record (same account id and sign-in name), checked before and after Steam is
// ended, so a row that went stale since the menu was built does nothing.
//
// Threads: construct, subscribe and click on the UI thread; Trigger from any thread.
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include "steam-client/local/SteamLocalFiles.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

// A remembered Steam user with the user's remark and the avatar addresses known for it.
struct TrayUser {
    Veyra::SteamClient::SteamUser User;
    QString Remark;
    QString AvatarMedium;
    QString AvatarIcon;
    QString AvatarFull;
};

// The text shown for `text`: none when it is blank or, trimmed, equals the trimmed account
// name ignoring case; else the trimmed text.
std::optional<QString> TrayDisplayText(const QString& text, const QString& accountName);
// An avatar address the tray may load: an absolute https address without user information
// (given back in its full form); none for anything else.
std::optional<QString> StaticAvatarUrl(const QString& text);

class SteamTrayAccounts final : public QObject
{
    Q_OBJECT

public:
    enum class LoadState { NotLoaded, Loading, Loaded, Failed };

    struct Source {
        // Steam's remembered users as last read.
        std::function<std::vector<TrayUser>()> Users;
        // The user signed in to the running Steam; none when Steam does not run or is not
        // connected.
        std::function<std::optional<std::uint64_t>()> CurrentAccount;
        // Reads Steam's remembered users again; throws when they cannot be read.
        std::function<void()> ReadUsers;
        // Switches Steam to the user; `stillValid` tells whether the row may still switch (the
        // switch asks before and after it ends Steam). The answer: whether it switched.
        std::function<void(const Veyra::SteamClient::SteamUser& user, std::function<bool()> stillValid)> Switch;
        // The text of a user without any name ("Steam account name").
        QString UnnamedText = QStringLiteral("Steam account name");
    };

    explicit SteamTrayAccounts(Source source, QObject* parent = nullptr);
    ~SteamTrayAccounts() override;

    // The entry for the tray: its header, a command that shows the account page, the rows and
    // the reload.
    std::shared_ptr<Veyra::Zentrix::Client::TrayMenuItem> Entry(std::function<void()> showPage);

    // A new subscription to the rows; releasing the token ends it.
    Veyra::Zentrix::Client::TraySubscription
    Subscribe(std::function<void(const Veyra::Zentrix::Client::TrayAccountsSnapshot&)> observer);

    // Something the rows show may have changed. Any thread.
    void Trigger();

    // Reads Steam's remembered users (on this object's thread, after the current turn).
    void LoadUsers();
    LoadState State() const { return state_.load(); }

    // Whether a row built from `user` may switch now: it has a sign-in name and Steam's list
    // still holds a user with its id and that sign-in name.
    bool CanSwitchTrayAccount(const Veyra::SteamClient::SteamUser& user) const;

    // The rows in display order for the users and the signed-in account.
    std::vector<Veyra::Zentrix::Client::TrayAccountItem> BuildRows(std::vector<TrayUser> users,
                                                                   std::optional<std::uint64_t> current);

private:
    struct Subscription;
    void Build(const std::shared_ptr<Subscription>& subscription);
    Veyra::Zentrix::Client::TrayAccountItem CreateTrayRow(const TrayUser& user, std::optional<std::uint64_t> current);
    void SetState(LoadState state);

    Source source_;
    std::atomic<LoadState> state_{LoadState::NotLoaded};
    std::mutex mutex_;
    std::vector<std::weak_ptr<Subscription>> subscriptions_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
