// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon of the UI main process: a click shows the main window again, a
// middle click opens the tray panel there, its menu opens the panel or ends the program. The desktop may have no tray
// (no StatusNotifier host); the close button then ends the program instead of hiding the window.
//
// Threads: UI thread.
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace Veyra::Zentrix::Client {

class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // `restore` shows the main window; `exit` ends the program; `quickActions` opens the tray
    // panel, at the click's point when there is one (none: the menu's entry).
    TrayIcon(std::function<void()> restore, std::function<void()> exit, QObject* parent = nullptr,
             std::function<void(std::optional<QPoint>)> quickActions = nullptr);
    ~TrayIcon() override;

    // Whether closing the main window only hides it: the tray setting is on and the desktop has
    // a tray to bring it back from.
    static bool HidesOnClose(bool traySetting, bool trayAvailable) { return traySetting && trayAvailable; }
    static bool IsAvailable();

    void SetVisible(bool visible);
    bool IsVisible() const;

    // As a click on the icon does.
    void Activate();

    // The menu's Steam item: its action, and whether Steam runs ("Close Steam", else "Launch
    // Steam"). Without an action the menu has no Steam item.
    void SetSteamAction(std::function<void()> action);
    void SetSteamRunning(bool running);

    // Rebuilds the menu: "Quick actions", the acceleration switch, the other entries in key
    // order, "Open the main panel", the Steam item, "quit". The switch reads "Network routing · <state>", is
    // checked while the acceleration is on or stopping and enabled only when it is off or on; a
    // click runs its command and never flips the mark by itself. The saved accounts' entry is a
    // sub-menu ("Manage accounts", then the rows of its latest snapshot, or the snapshot's
    // status with "Retry" after a failed read); an entry with sub-entries is a sub-menu of them.
    // The feeds of the previous menu end here.
    void SetEntries(std::shared_ptr<TrayMenuItem> accelerator,
                    const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others);
    // The menu's item texts in order, "-" for a separator (sub-menus as "<text> >").
    QStringList MenuTexts() const;
    QMenu& MenuForTesting() const { return *menu_; }

    // A saved account's line: its name, " · " and its detail when it has one, and "(Signed in)"
    // for the current account or "(Recent logins)" for a recent one.
    static QString AccountRowText(const TrayAccountItem& row);

private:
    void BuildMenu(const std::shared_ptr<TrayMenuItem>& accelerator,
                   const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others);
    void AddSwitch(QMenu& menu, const TrayMenuItem& entry);
    void AddEntry(QMenu& menu, const std::shared_ptr<TrayMenuItem>& entry);
    void Bind(QAction& action, const TrayMenuItem& entry, bool canRun);
    static void ApplySwitchState(QAction& action, TrayToggleState state, bool hasCommand);
    static void FillAccounts(QMenu& menu, const TrayMenuItem& entry, const TrayAccountsSnapshot& snapshot);

    std::vector<TraySubscription> subscriptions_;

    std::function<void()> restore_;
    std::function<void()> exit_;
    std::function<void(std::optional<QPoint>)> quickActions_;
    std::function<void()> steam_;
    bool steamRunning_ = false;
    QAction* steamItem_ = nullptr;
    std::shared_ptr<TrayMenuItem> accelerator_;
    std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>> others_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace Veyra::Zentrix::Client
