// SPDX-License-Identifier: GPL-3.0-or-later
// The saved Steam accounts as quick starts of the program's launcher: one desktop action per
// account ("Account switching" entries in the menu of the program's icon), each starting the
// program with "-clt steam -account <name>". The account name is one argument of its own, so
// a name with spaces or quotes cannot add arguments. The launcher is the user's copy of the
// program's desktop entry, rewritten whole (atomically) on each update.
//
// Threads: any (synchronous file work).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Veyra::Zentrix::Client {

struct SteamAccountShortcut {
    QString Title; // the nickname, else the Steam id; with " (remark)" when there is one
    QString AccountName;
};

// One quick start: its text, the program, its icon, its arguments, a tooltip and the group it is
// listed under (blank: a task of the program).
struct JumpItem {
    QString Title;
    QString ApplicationPath;
    QString IconPath;
    QStringList Arguments;
    QString Description;
    QString Category;
};

class JumpListServiceImpl
{
public:
    // Writes the launcher with one action per item, the items grouped by category in order of
    // first appearance. Failures are logged ("Could not update the desktop Jump List.").
    static void AddJumpItems(const std::vector<JumpItem>& items);
};

class AccountShortcutServiceImpl
{
public:
    // The quick starts for the accounts, in their order.
    static std::vector<JumpItem> ItemsFor(const std::vector<SteamAccountShortcut>& accounts, const QString& executable);
    // Nothing for an empty list or without a known executable; failures are logged.
    static void UpdateSteamAccounts(const std::vector<SteamAccountShortcut>& accounts);
};

} // namespace Veyra::Zentrix::Client
