// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam account switch of the `steam -account <name>` command: makes one of the Steam
// client's remembered accounts the one it signs in with, restarting Steam. Switches are
// serialised across processes by a lock file in the cache folder; the command restarts itself
// elevated when it lacks administrator rights.
#pragma once

#include "steam-client/service/ISteamService.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Veyra::Zentrix::Client {

class SteamAccountSwitch
{
public:
    SteamAccountSwitch() = delete;

    static constexpr const char* LockFileName = "steam-account-switch.lock";

    // How a switch ended.
    enum class SwitchResult {
        Switched,
        UsersUnreadable,
        AccountUnknown,
        SteamNotEnded,
        FilesNotWritten,
        UsersDamaged,
        SteamNotStarted, // switched, but Steam could not be started again
    };

    // Reads the remembered users, and when one has exactly the account name: ends Steam, makes
    // that user alone the most recent and auto-login one and Steam's auto-login user in one step
    // (both of Steam's files or neither), and starts Steam with the start parameters. Stops
    // without changing anything when the users cannot be read, the account is not among them,
    // Steam cannot be ended, or its files cannot both be written (Steam is started again then,
    // and `failureDetail` gets why), and says which; a switch after which Steam cannot be started
    // again says that. Users that cannot be read because Steam's
    // file is not a regular file put that file's path in `failureDetail`.
    static QCoro::Task<SwitchResult> SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName,
                                                                  std::optional<QString> startParameters,
                                                                  QString* failureDetail = nullptr);

    // The same with the Steam setting SteamStratParameter of the process's container.
    static QCoro::Task<SwitchResult> SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName,
                                                                  QString* failureDetail = nullptr);

    // What the user reads when a switch stopped (empty for Switched); `detail`: why the files
    // could not be written, or, for UsersUnreadable, the path of Steam's file of remembered
    // accounts when it is not a regular file (a FIFO, a device, a folder), and for UsersDamaged
    // the path of that file, which is one but cannot be read as Steam's format (cut, too deep).
    static QString Describe(SwitchResult result, const QString& accountName, const QString& detail = {});

    // The arguments of the elevated copy: "-clt", "steam", "-account" and the account name as it
    // is (an argument vector needs no quoting).
    static QStringList ElevatedRestartArguments(const QString& accountName);

    // Starts this program's executable elevated with the arguments; the process id, or none when
    // nothing was started. Fails with ArgumentNullException("processPath") when the executable's
    // path is not known.
    static std::optional<qint64> RunSelfAsAdministrator(const QStringList& arguments);

    // Holds the lock file in the cache folder (created when missing) while the switch runs.
    // Gives the empty text when the switch ran to its end, else what stopped it as the user reads
    // it: the lock held by another switch (logged under "Startup" as "Could not acquire the Steam
    // account switch lock."), or a failure of the switch itself (logged under "Startup" as "The
    // Steam account switch failed." with the failure). Never throws.
    static QCoro::Task<QString> RunLockedAsync(QString cacheDirectory, std::function<QCoro::Task<>()> switchAccount);
};

} // namespace Veyra::Zentrix::Client
