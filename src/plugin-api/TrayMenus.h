// SPDX-License-Identifier: GPL-3.0-or-later
// The tray entries of the host and the plugins, by key: what the notification-area icon's menu
// and the tray panel show besides their fixed items. A plugin adds or replaces its entry with
//
//     TrayMenus::Instance().UpdateMenuItems(QStringLiteral("Authenticator"), entry);
//
// and removes it with a null entry. Three keys have their own place: "Accelerator" (the web
// acceleration switch, with its ToggleState and SessionProvider feeds: the icon's menu shows it as
// a check box that is checked while the acceleration is on or stopping), "GameAccount" (the saved
// Steam accounts, with AccountSnapshots and RefreshCommand: a sub-menu of the accounts) and
// "Authenticator"; any other key is a plain action (its Command, a check box when it has a
// CheckedState feed, or a sub-menu of its Items). The entries outlive the icon: turning
// the tray off and on again keeps them. An entry's Name shows unless its NameResourceKey has a
// text in the UI language.
//
// Threads: UpdateMenuItems from any thread (the change is made on the UI thread, then Changed is
// emitted there); the readers run on the UI thread.
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

class TrayMenus final : public QObject
{
    Q_OBJECT

public:
    static QString AcceleratorKey() { return QStringLiteral("Accelerator"); }
    static QString GameAccountKey() { return QStringLiteral("GameAccount"); }
    static QString AuthenticatorKey() { return QStringLiteral("Authenticator"); }

    // The process's entries (made on first use, living on the application's thread).
    static TrayMenus& Instance();

    TrayMenus() = default;

    // Stores the entry under the key, replacing one there; null removes it.
    void UpdateMenuItems(const QString& key, std::shared_ptr<TrayMenuItem> entry);
    // The entry under the key; null when none.
    std::shared_ptr<TrayMenuItem> Find(const QString& key) const;
    // The plain actions: every entry but the three of their own place, in key order (ordinal).
    std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> OtherEntries() const;
    // What the icon's menu lists after the switch: every entry but "Accelerator", in key order.
    std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> MenuEntries() const;
    // What an entry shows: the text of its NameResourceKey in the UI language, else its Name.
    static QString ItemName(const TrayMenuItem& entry);

signals:
    // After every change, on the UI thread.
    void Changed();

private:
    void Store(const QString& key, std::shared_ptr<TrayMenuItem> entry);

    mutable std::mutex mutex_;
    std::map<QString, std::shared_ptr<TrayMenuItem>> entries_;
};

} // namespace Veyra::Zentrix::Client
