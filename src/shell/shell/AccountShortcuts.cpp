// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/AccountShortcuts.h"
#include "common/core/common/ApplicationFile.h"

#include "common/core/common/Log.h"
#include "host/platform/DesktopEntries.h"
#include "ui-kit/texts/Strings.h"

#include <QCoreApplication>

namespace Veyra::Zentrix::Client {

namespace {
// Turns the saved Steam accounts into actions of the program's desktop launcher.
// UpdateSteamAccounts finds the executable, ItemsFor makes one item per account, and AddJumpItems
// groups the items and hands them to DesktopEntries. No state is kept between calls, so a caller
// passes the full list each time. Exceptions are caught and logged, so a failed update does not
// reach the caller.
QString ShortcutText(const char16_t* key, const char* english)
{
    return Resources::Strings::GetString(QStringView(key)).value_or(QString::fromUtf8(english));
}
} // namespace

void JumpListServiceImpl::AddJumpItems(const std::vector<JumpItem>& items)
{
    try {
        // The launcher is left untouched, and front() below needs at least one item.
        if (items.empty()) {
            return;
        }
        // A linear search rather than a sorted set keeps the order of first appearance. Items of
        // categories A, B, A are written as both of A's, then B's.
        std::vector<QString> categories;
        for (const JumpItem& item : items) {
            if (std::find(categories.begin(), categories.end(), item.Category) == categories.end()) {
                categories.push_back(item.Category);
            }
        }
        std::vector<DesktopEntries::Action> actions;
        for (const QString& category : categories) {
            for (const JumpItem& item : items) {
                if (item.Category == category) {
                    // The number is taken before the item is added and runs on across categories,
                    // so ids start at 1 and do not repeat.
                    actions.push_back(
                        {QLatin1String(DesktopEntries::AccountActionIds) + QString::number(actions.size() + 1),
                         item.Title, item.Arguments, item.IconPath});
                }
            }
        }
        // A launcher the person edited keeps their lines: only the accounts' actions change.
        if (!DesktopEntries::UpdateLauncherActions(items.front().ApplicationPath, actions)) {
            Veyra::Common::Log::Error(QStringLiteral("JumpListS"),
                                      QStringLiteral("Could not update the desktop Jump List."));
        }
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("JumpListS"), std::current_exception(),
                                  QStringLiteral("Could not update the desktop Jump List."));
    }
}

std::vector<JumpItem> AccountShortcutServiceImpl::ItemsFor(const std::vector<SteamAccountShortcut>& accounts,
                                                           const QString& executable)
{
    const QString description =
        ShortcutText(u"UserChange_BtnTootlip", "Restart Steam session and log in with this account");
    const QString category = ShortcutText(u"UserFastChange", "Account switching");
    std::vector<JumpItem> items;
    items.reserve(accounts.size());
    for (const SteamAccountShortcut& account : accounts) {
        // Filled by position, so the order must follow JumpItem's fields. The executable appears
        // twice: as the program and as its icon.
        items.push_back(
            {account.Title,
             executable,
             executable,
             {QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), account.AccountName},
             description,
             category});
    }
    return items;
}

void AccountShortcutServiceImpl::UpdateSteamAccounts(const std::vector<SteamAccountShortcut>& accounts)
{
    try {
        // Without an application object the path stays empty, and the check below ends the update.
        const QString executable = QCoreApplication::instance() ? Veyra::Common::ApplicationFilePath() : QString();
        if (accounts.empty() || executable.isEmpty()) {
            return;
        }
        // AddJumpItems catches its own exceptions, so the handler below serves the path lookup and
        // ItemsFor.
        JumpListServiceImpl::AddJumpItems(ItemsFor(accounts, executable));
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("AccountShortcutServiceImpl"), std::current_exception(),
                                  QStringLiteral("Could not update Steam account shortcuts."));
    }
}

} // namespace Veyra::Zentrix::Client
