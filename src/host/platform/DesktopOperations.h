// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks of the desktop on Linux: opening folders and files with the user's
// applications (xdg-open, an argument vector), power actions through systemd-logind over the
// system bus, the desktop's light or dark preference, and starting a program as the desktop user
// from an elevated process.
//
// Thread: the main thread (bus calls and child processes start there).
#pragma once

#include "plugin-api/IDesktopServices.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Veyra::Zentrix::Client {

enum class LightOrDark { Unknown, Light, Dark };

class DesktopOperations
{
public:
    // `systemBus`: where logind answers (the system bus unless a test gives its own).
    explicit DesktopOperations(QDBusConnection systemBus = QDBusConnection::systemBus());

    // Starts xdg-open with the path as its only argument; false when it could not start.
    static bool OpenWithDesktop(const QString& path);
    static bool OpenFolderByDirectoryPath(const QString& folder);
    // The folder that holds `file`.
    static bool OpenFolderSelectFilePath(const QString& file);
    // Opens the folder at `path`, the folder of the file at `path`, or else the existing parent
    // folder of `path`; false when there is nothing to open or it could not start.
    static bool OpenFolder(const QString& path);
    // The folder that OpenFolder opens for `path`; none when there is none.
    static std::optional<QString> FolderToOpen(const QString& path);

    // After `seconds`, asks logind to power off, suspend or hibernate (non-interactive: a policy
    // that needs a password refuses). The result tells whether logind accepted.
    QCoro::Task<bool> SystemShutdownAsync(int seconds);
    QCoro::Task<bool> SystemSleepAsync(int seconds);
    QCoro::Task<bool> SystemHibernateAsync(int seconds);
    // After `seconds`, asks logind to lock (LockSession) or to end (TerminateSession, which logs
    // the user out) this process's own session; "" names the caller's session to logind.
    QCoro::Task<bool> SystemLockAsync(int seconds);
    QCoro::Task<bool> SystemLogoutAsync(int seconds);

    // The desktop's colour-scheme preference (GNOME's org.gnome.desktop.interface color-scheme
    // through gsettings): "prefer-dark" is dark, "prefer-light" and "default" light.
    static LightOrDark IsLightOrDarkTheme();
    static LightOrDark ParseColorScheme(const QString& gsettingsValue);

    // Starts `program` with `arguments` with the rights of the user who elevated this process
    // (PKEXEC_UID, else SUDO_UID) when this process is root and such a user is known, else
    // directly. Returns the process id, none when nothing started.
    static std::optional<qint64> StartAsInvoker(const QString& program, const QStringList& arguments);
    // The same for a given user (tests, and the two above): uid and gid set, supplementary
    // groups of that user, HOME, USER and LOGNAME of that user.
    static std::optional<qint64> StartAsUser(const QString& program, const QStringList& arguments, unsigned uid);

private:
    QCoro::Task<bool> CallLogindAsync(const QString& method, int seconds, QVariant argument);

    QDBusConnection bus_;
};

// The desktop services that the host gives plugins: DesktopOperations' openers.
class DesktopServices final : public IDesktopServices
{
public:
    bool OpenFolder(const QString& path) override { return DesktopOperations::OpenFolder(path); }
    bool OpenFolderByDirectoryPath(const QString& folder) override
    {
        return DesktopOperations::OpenFolderByDirectoryPath(folder);
    }
};

} // namespace Veyra::Zentrix::Client
