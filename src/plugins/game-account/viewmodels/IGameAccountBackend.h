// SPDX-License-Identifier: GPL-3.0-or-later
// What the account-switching page needs of the switchers: the table platforms, each platform's
// saved accounts, and switching, saving, signing out, deleting and remarks. Platforms are named by
// their FullName ("Steam" for Steam). The asynchronous operations resume on the awaiting thread;
// their blocking work (ending a launcher, copying files) runs elsewhere.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

struct GameAccountPlatformInfo {
    QString FullName;
    QString Icon;
};

struct GameAccountEntry {
    QString AccountId;
    QString AccountName;
    QString DisplayName;
    QString AliasName;
    std::optional<QDateTime> LastLoginTime;
    bool IsRecentLogin = false;
    bool RememberPassword = false;
    QString ImagePath;
    QString AvatarFramePath;
};

// What Steam's web profile adds to a Steam account: its pictures.
struct GameAccountWebDetails {
    QString ImagePath; // the animated avatar when there is one, else the medium avatar
    QString AvatarFramePath;
};

// How a Steam account signs in when switched to from its menu.
struct SteamSignIn {
    bool Offline = false; // start Steam in offline mode, without its offline warning
    int PersonaState = -1; // Steam's status to sign in with (0-7); -1: as Steam has it
};

enum class GameAccountOutcome {
    Done,
    AlreadyCurrent, // the account is the signed-in one; nothing was done
    CurrentNotSaved, // the signed-in account is not saved; nothing was changed
    Failed,
};

struct GameAccountResult {
    GameAccountOutcome Outcome = GameAccountOutcome::Failed;
    QString Message;
    QStringList Warnings;
};

class IGameAccountBackend
{
public:
    virtual ~IGameAccountBackend() = default;

    // The platforms of the embedded table, in table order.
    virtual std::vector<GameAccountPlatformInfo> TablePlatforms() = 0;
    // Whether the platform's launcher is where the switcher will look for it (Steam: always).
    virtual bool HasLauncher(const QString& platform) = 0;
    // Throws std::exception with a message for the user when the accounts cannot be read.
    virtual QCoro::Task<std::vector<GameAccountEntry>> LoadAccounts(QString platform) = 0;
    virtual QCoro::Task<GameAccountResult> SwitchTo(QString platform, QString accountId, bool discardUnsaved) = 0;
    // Switches Steam to the account, signing in offline or with a chosen status; the choice is kept
    // on the account for its later switches.
    virtual QCoro::Task<GameAccountResult> SwitchSteamAs(QString accountId, SteamSignIn how) = 0;
    virtual QCoro::Task<GameAccountResult> SaveCurrent(QString platform, QString accountName) = 0;
    virtual QCoro::Task<GameAccountResult> LoginNew(QString platform) = 0;
    // `deleteUserData`: Steam only, also removes the account's folder under Steam's "userdata".
    virtual GameAccountResult DeleteAccount(const QString& platform, const QString& accountId, bool deleteUserData) = 0;
    // Makes a copy of the picked image the account's avatar (table platforms); the answer's
    // Message is the avatar's path.
    virtual GameAccountResult SetAvatar(const QString& platform, const QString& accountId,
                                        const QString& imagePath) = 0;
    // A desktop shortcut that starts this program switching to the account (Steam accounts).
    virtual GameAccountResult CreateShortcut(const QString& platform, const QString& accountId) = 0;
    // The account's folder under Steam's "userdata" (Message: its path); a failure says why (no
    // Steam folder, no such folder).
    virtual GameAccountResult UserDataFolder(const QString& accountId) = 0;
    // An empty text removes the remark.
    virtual void SetRemark(const QString& platform, const QString& accountId, const QString& remark) = 0;

    // The launcher the user chose for a table platform ("" when none), the file name its
    // picker offers ("" when the row names none), and storing a new choice.
    virtual QString StoredLauncherPath(const QString& platform) = 0;
    virtual QString LauncherFileName(const QString& platform) = 0;
    virtual void StoreLauncherPath(const QString& platform, const QString& path) = 0;

    // The web profile's pictures of a Steam account; none when they cannot be had.
    virtual QCoro::Task<std::optional<GameAccountWebDetails>> WebDetails(QString accountId) = 0;
};

} // namespace Veyra::Zentrix::UI::ViewModels
