// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayIcon.h"

#include "plugin-api/TrayMenus.h"
#include "shell/shell/TrayBinding.h"
#include "shell/shell/TrayPanelViewModel.h"

#include "ui-kit/texts/Strings.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace Veyra::Zentrix::Client {

namespace {
// The program's own logo in the sizes a tray asks for.
QIcon ProductIcon()
{
    QIcon icon;
    for (const char* size : {"16", "24", "32", "48", "64"}) {
        icon.addFile(QStringLiteral(":/Lumora/Controls/images/AppLogo_") + QLatin1String(size) +
                     QStringLiteral(".png"));
    }
    return icon;
}
} // namespace

TrayIcon::TrayIcon(std::function<void()> restore, std::function<void()> exit, QObject* parent,
                   std::function<void(std::optional<QPoint>)> quickActions)
    : QObject(parent), restore_(std::move(restore)), exit_(std::move(exit)), quickActions_(std::move(quickActions)),
      menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(ProductIcon()))
{
    icon_->setToolTip(QStringLiteral("Zentra Dadodev"));
    BuildMenu(nullptr, {});
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            Activate();
        } else if (reason == QSystemTrayIcon::MiddleClick && quickActions_) {
            quickActions_(QCursor::pos());
        }
    });
}

TrayIcon::~TrayIcon()
{
    subscriptions_.clear();
}

namespace {
QString TrayText(const char16_t* key)
{
    return Resources::Strings::GetString(key).value_or(QString());
}

// Runs `apply` on the action's thread (the UI thread) unless the action is gone.
template <typename F>
void OnActionThread(const QPointer<QAction>& action, F apply)
{
    if (action) {
        QMetaObject::invokeMethod(action.data(), [action, apply = std::move(apply)] {
            if (action) {
                apply(*action);
            }
        });
    }
}

void DescribeMenu(const QMenu& menu, QStringList& texts)
{
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            texts.append(QStringLiteral("-"));
        } else if (action->menu() != nullptr) {
            texts.append(action->text() + QStringLiteral(" >"));
        } else {
            texts.append(action->text());
        }
    }
}
} // namespace

QString TrayIcon::AccountRowText(const TrayAccountItem& row)
{
    QString text = row.Name;
    if (row.HasDetail()) {
        text += QStringLiteral(" · ") + row.Detail;
    }
    if (row.IsCurrent) {
        text += QStringLiteral(" (") + TrayText(u"Tray_CurrentAccount") + QLatin1Char(')');
    } else if (row.IsRecent) {
        text += QStringLiteral(" (") + TrayText(u"UserChange_RecentLogin") + QLatin1Char(')');
    }
    return text;
}

void TrayIcon::ApplySwitchState(QAction& action, TrayToggleState state, bool hasCommand)
{
    action.setText(TrayText(u"CommunityFix") + QStringLiteral(" · ") + TrayPanelViewModel::StatusText(state));
    const bool on = state == TrayToggleState::On || state == TrayToggleState::Stopping;
    action.setProperty("switchOn", on);
    action.setChecked(on);
    action.setEnabled(hasCommand && (state == TrayToggleState::Off || state == TrayToggleState::On));
}

void TrayIcon::AddSwitch(QMenu& menu, const TrayMenuItem& entry)
{
    QAction* action = menu.addAction(QString());
    action->setCheckable(true);
    const bool hasCommand = static_cast<bool>(entry.Command);
    ApplySwitchState(*action, TrayToggleState::Unavailable, hasCommand);
    // The mark follows the acceleration's state only: a click runs the command and puts the
    // mark back.
    QObject::connect(action, &QAction::triggered, action, [action, command = entry.Command] {
        action->setChecked(action->property("switchOn").toBool());
        if (command) {
            command();
        }
    });
    if (entry.ToggleState) {
        const QPointer<QAction> guarded(action);
        subscriptions_.push_back(entry.ToggleState([guarded, hasCommand](TrayToggleState state) {
            OnActionThread(guarded,
                           [state, hasCommand](QAction& shown) { ApplySwitchState(shown, state, hasCommand); });
        }));
    }
}

void TrayIcon::FillAccounts(QMenu& menu, const TrayMenuItem& entry, const TrayAccountsSnapshot& snapshot)
{
    menu.clear();
    QAction* manage = menu.addAction(TrayText(u"Tray_ManageAccounts"));
    if (entry.Command) {
        QObject::connect(manage, &QAction::triggered, manage, [command = entry.Command] { command(); });
    }
    menu.addSeparator();
    if (snapshot.Rows.empty()) {
        menu.addAction(TrayPanelViewModel::AccountsStatusText(snapshot.Status))->setEnabled(false);
        if (snapshot.Status == TrayAccountsStatus::Failed && entry.RefreshCommand) {
            QAction* retry = menu.addAction(TrayText(u"Retry"));
            QObject::connect(retry, &QAction::triggered, retry, [command = entry.RefreshCommand] { command(); });
        }
        return;
    }
    for (const TrayAccountItem& row : snapshot.Rows) {
        QAction* action = menu.addAction(AccountRowText(row));
        if (row.Command) {
            QObject::connect(action, &QAction::triggered, action, [command = row.Command] { command(); });
        }
    }
}

// One entry as a menu item: the saved accounts as a sub-menu fed by their snapshots, a sub-menu
// of its sub-entries, a check box fed by its checked state, or its command; shown and usable as
// its bindings say.
void TrayIcon::AddEntry(QMenu& menu, const std::shared_ptr<TrayMenuItem>& entry)
{
    const QString name = TrayMenus::ItemName(*entry);
    if (entry->AccountSnapshots) {
        QMenu* sub = menu.addMenu(name);
        FillAccounts(*sub, *entry, TrayAccountsSnapshot{});
        const QPointer<QMenu> guarded(sub);
        const std::weak_ptr<TrayMenuItem> weakEntry = entry;
        subscriptions_.push_back(entry->AccountSnapshots([guarded, weakEntry](const TrayAccountsSnapshot& snapshot) {
            if (!guarded) {
                return;
            }
            QMetaObject::invokeMethod(guarded.data(), [guarded, weakEntry, snapshot] {
                const std::shared_ptr<TrayMenuItem> current = weakEntry.lock();
                if (guarded && current) {
                    FillAccounts(*guarded, *current, snapshot);
                }
            });
        }));
        Bind(*sub->menuAction(), *entry, true);
        return;
    }
    if (!entry->Items.empty()) {
        QMenu* sub = menu.addMenu(name);
        for (const auto& item : entry->Items) {
            if (item) {
                AddEntry(*sub, item);
            }
        }
        Bind(*sub->menuAction(), *entry, true);
        return;
    }
    QAction* action = menu.addAction(name);
    if (entry->CheckedState) {
        action->setCheckable(true);
        action->setProperty("switchOn", false);
        const QPointer<QAction> guarded(action);
        subscriptions_.push_back(entry->CheckedState([guarded](bool checked) {
            OnActionThread(guarded, [checked](QAction& shown) {
                shown.setProperty("switchOn", checked);
                shown.setChecked(checked);
            });
        }));
    }
    if (entry->Command) {
        QObject::connect(action, &QAction::triggered, action, [action, command = entry->Command] {
            if (action->isCheckable()) {
                action->setChecked(action->property("switchOn").toBool());
            }
            command();
        });
    }
    Bind(*action, *entry, static_cast<bool>(entry->Command));
}

// The entry's visibility and enabled bindings applied to its item; an item with nothing to do
// stays disabled whatever its binding says.
void TrayIcon::Bind(QAction& action, const TrayMenuItem& entry, bool canRun)
{
    action.setEnabled(canRun);
    const QPointer<QAction> guarded(&action);
    if (TraySubscription visible = FollowTrayBinding(entry.IsVisibleBinding, [guarded](bool shown) {
            if (guarded) {
                guarded->setVisible(shown);
            }
        })) {
        subscriptions_.push_back(std::move(visible));
    }
    if (!canRun) {
        return;
    }
    if (TraySubscription enabled = FollowTrayBinding(entry.IsEnabledBinding, [guarded](bool usable) {
            if (guarded) {
                guarded->setEnabled(usable);
            }
        })) {
        subscriptions_.push_back(std::move(enabled));
    }
}

void TrayIcon::BuildMenu(const std::shared_ptr<TrayMenuItem>& accelerator,
                         const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others)
{
    // The feeds of the old items end before their items go.
    subscriptions_.clear();
    menu_->clear();
    if (quickActions_) {
        menu_->addAction(TrayText(u"Tray_QuickActions"), this, [this] { quickActions_(std::nullopt); });
        menu_->addSeparator();
    }
    if (accelerator) {
        AddSwitch(*menu_, *accelerator);
    }
    for (const auto& [key, entry] : others) {
        if (entry) {
            AddEntry(*menu_, entry);
        }
    }
    menu_->addAction(TrayText(u"OpenMainWindow"), this, [this] { Activate(); });
    steamItem_ = nullptr;
    if (steam_) {
        steamItem_ = menu_->addAction(TrayText(steamRunning_ ? u"CloseSteam" : u"StartSteam"));
        QObject::connect(steamItem_, &QAction::triggered, steamItem_, [action = steam_] { action(); });
    }
    menu_->addSeparator();
    menu_->addAction(Resources::Strings::Exit(), this, [this] {
        if (exit_) {
            exit_();
        }
    });
}

void TrayIcon::SetEntries(std::shared_ptr<TrayMenuItem> accelerator,
                          const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others)
{
    accelerator_ = std::move(accelerator);
    others_ = others;
    BuildMenu(accelerator_, others_);
}

void TrayIcon::SetSteamAction(std::function<void()> action)
{
    steam_ = std::move(action);
    BuildMenu(accelerator_, others_);
}

void TrayIcon::SetSteamRunning(bool running)
{
    steamRunning_ = running;
    if (steamItem_ != nullptr) {
        steamItem_->setText(TrayText(running ? u"CloseSteam" : u"StartSteam"));
    }
}

QStringList TrayIcon::MenuTexts() const
{
    QStringList texts;
    DescribeMenu(*menu_, texts);
    return texts;
}

bool TrayIcon::IsAvailable()
{
    // The platforms without a desktop (offscreen rendering, the minimal one) have no tray; asking
    // would only open a session-bus connection for nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetVisible(bool visible)
{
    icon_->setVisible(visible);
}

bool TrayIcon::IsVisible() const
{
    return icon_->isVisible();
}

void TrayIcon::Activate()
{
    if (restore_) {
        restore_();
    }
}

} // namespace Veyra::Zentrix::Client
