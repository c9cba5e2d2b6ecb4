// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/DesktopOperations.h"

#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

// Carries out desktop requests in three ways: child processes for opening paths and reading the
// colour scheme, asynchronous logind calls for power and session actions, and a double fork for
// starting a program as another user. The System methods differ in the logind method and argument
// they pass to CallLogindAsync, which does the waiting and the call. StartAsInvoker picks the user
// from the environment and leaves the start to StartAsUser, which prepares everything before the
// fork and learns the new process id through a pipe.
const QString DesktopLogTag = QStringLiteral("WindowsPlatformS");

} // namespace

DesktopOperations::DesktopOperations(QDBusConnection systemBus) : bus_(std::move(systemBus)) {}

bool DesktopOperations::OpenWithDesktop(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    // "--" is not understood by xdg-open; a path that could read as an option is made absolute.
    const QString argument = path.startsWith(QLatin1Char('-')) ? QFileInfo(path).absoluteFilePath() : path;
    // True means that xdg-open was started; whether it then found an application for the path is
    // not known here.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
}

bool DesktopOperations::OpenFolderByDirectoryPath(const QString& folder)
{
    return OpenWithDesktop(folder);
}

bool DesktopOperations::OpenFolderSelectFilePath(const QString& file)
{
    return OpenWithDesktop(QFileInfo(file).absolutePath());
}

// Goes up one level at most. For a missing "/tmp/gone.txt" it gives "/tmp"; for "/tmp/gone/a.txt"
// with "gone" missing too it gives none.
std::optional<QString> DesktopOperations::FolderToOpen(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        return info.absoluteFilePath();
    }
    if (info.exists()) {
        return info.absolutePath();
    }
    const QFileInfo parent(info.absolutePath());
    // The comparison rules out a path that is its own parent, as the root is.
    if (parent.isDir() && parent.absoluteFilePath() != info.absoluteFilePath()) {
        return parent.absoluteFilePath();
    }
    return std::nullopt;
}

bool DesktopOperations::OpenFolder(const QString& path)
{
    const std::optional<QString> folder = FolderToOpen(path);
    return folder && OpenWithDesktop(*folder);
}

QCoro::Task<bool> DesktopOperations::CallLogindAsync(const QString& method, int seconds, QVariant argument)
{
    if (seconds > 0) {
        // The timer's lambda shares ownership of the completion source, so it is still there when
        // the timer fires. A delay of zero or less skips the wait.
        auto waited = std::make_shared<Veyra::Common::TaskCompletionSource<>>();
        QCoro::Task<> delay = waited->Task();
        QTimer::singleShot(std::chrono::seconds(seconds), [waited] { waited->TrySetResult(); });
        co_await std::move(delay);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"), method);
    // The QVariant is sent as the type it holds, which lets one function serve methods that take a
    // boolean and methods that take a session id.
    call << argument;
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    QCoro::Task<bool> answered = completion->Task();
    // A reply that takes longer than 25 seconds arrives as an error, so the awaiting caller gets
    // false instead of waiting on.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 25000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [completion, method](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) {
                             Log::Error(DesktopLogTag, method + QStringLiteral(" refused: ") + reply.error().message());
                         }
                         completion->TrySetResult(!reply.isError());
                     });
    co_return co_await std::move(answered);
}

QCoro::Task<bool> DesktopOperations::SystemShutdownAsync(int seconds)
{
    return CallLogindAsync(QStringLiteral("PowerOff"), seconds, false); // not interactive
}

QCoro::Task<bool> DesktopOperations::SystemSleepAsync(int seconds)
{
    return CallLogindAsync(QStringLiteral("Suspend"), seconds, false); // not interactive
}

QCoro::Task<bool> DesktopOperations::SystemHibernateAsync(int seconds)
{
    return CallLogindAsync(QStringLiteral("Hibernate"), seconds, false); // not interactive
}

QCoro::Task<bool> DesktopOperations::SystemLockAsync(int seconds)
{
    return CallLogindAsync(QStringLiteral("LockSession"), seconds, QString());
}

QCoro::Task<bool> DesktopOperations::SystemLogoutAsync(int seconds)
{
    return CallLogindAsync(QStringLiteral("TerminateSession"), seconds, QString());
}

LightOrDark DesktopOperations::ParseColorScheme(const QString& value)
{
    // gsettings prints a string with its single quotes and a line break. The break is trimmed and
    // the quotes are part of the comparison, so a bare prefer-dark gives Unknown.
    const QString scheme = value.trimmed();
    if (scheme == QLatin1String("'prefer-dark'")) {
        return LightOrDark::Dark;
    }
    if (scheme == QLatin1String("'prefer-light'") || scheme == QLatin1String("'default'")) {
        return LightOrDark::Light;
    }
    return LightOrDark::Unknown;
}

LightOrDark DesktopOperations::IsLightOrDarkTheme()
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                                QStringLiteral("color-scheme")});
    // Blocks the calling thread for up to 5 seconds. The wait also fails when gsettings could not
    // be started, so a desktop without it gives Unknown.
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        return LightOrDark::Unknown;
    }
    return ParseColorScheme(QString::fromUtf8(process.readAllStandardOutput()));
}

std::optional<qint64> DesktopOperations::StartAsUser(const QString& program, const QStringList& arguments, unsigned uid)
{
    // Switching users needs root, and uid 0 is how StartAsInvoker says that no switch is wanted.
    // Both cases start the program with the rights this process has.
    if (::geteuid() != 0 || uid == 0) {
        qint64 pid = 0;
        return QProcess::startDetached(program, arguments, QString(), &pid) ? std::optional<qint64>(pid) : std::nullopt;
    }
    // Holds the strings that `entry` points into, so it has to live as long as pw_name and pw_dir
    // are used below.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid is not an error for getpwuid_r: it returns 0 and leaves `found` null, hence
    // both tests.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        Log::Error(DesktopLogTag, QStringLiteral("StartAsInvoker: no user with uid ") + QString::number(uid));
        return std::nullopt;
    }
    const gid_t gid = entry.pw_gid;
    const QByteArray name(entry.pw_name);
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    // When the list is too small the call fails and puts the needed size in `count`. A user in 70
    // groups fails with room for 64, the list grows to 70, and the second call fills it.
    if (::getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        ::getgrouplist(entry.pw_name, gid, groups.data(), &count);
    }
    // Cut to the groups really found. The unused entries are 0, the root group, and setgroups
    // would hand them to the program.
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));

    // Everything the child needs is built before fork: between fork and exec only
    // async-signal-safe calls run. A failing switch ends the child before it runs anything.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QFile::decodeName(entry.pw_dir));
    environment.insert(QStringLiteral("USER"), QString::fromLocal8Bit(name));
    environment.insert(QStringLiteral("LOGNAME"), QString::fromLocal8Bit(name));
    // These two tell StartAsInvoker who elevated the process. The new program already runs as that
    // user, so they are not passed on.
    environment.remove(QStringLiteral("PKEXEC_UID"));
    environment.remove(QStringLiteral("SUDO_UID"));
    // execve does not search PATH, so a bare name is resolved here, with the PATH of this process.
    const QString resolved = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(resolved));
    for (const QString& argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    // Marks where the arguments end in `storage` and the environment begins. A program with two
    // arguments gives 3, so entries 0 to 2 go to argv and the rest to envp. Both point into
    // `storage`, which must not change after the loop.
    const std::size_t argumentCount = storage.size();
    for (const QString& variable : environment.toStringList()) {
        storage.push_back(variable.toLocal8Bit());
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < storage.size(); ++i) {
        (i < argumentCount ? argv : envp).push_back(storage[i].data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QString home = QFile::decodeName(entry.pw_dir);
    const QByteArray directory = QFileInfo(home).isDir() ? QFile::encodeName(home) : QByteArray("/");

    int report[2];
    // Close-on-exec keeps the pipe out of the started program.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // The intermediate child: detach, switch the user, start the program in a grandchild
        // so that nobody has to reap it here, and report the grandchild's id.
        ::close(report[0]);
        ::setsid();
        // The order matters: setgroups and setgid need root, so they precede setuid. The setuid(0)
        // that must fail proves that root cannot be regained, and chdir comes last so that the
        // folder is entered with the user's own rights.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
            ::setuid(0) == 0 || ::chdir(directory.constData()) != 0) {
            ::_exit(127);
        }
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // A failed fork sends -1, which the parent rejects as an id. The few bytes go through the
        // pipe in one piece, so a single read gets them whole.
        const long long id = grandchild;
        static_cast<void>(::write(report[1], &id, sizeof(id)));
        ::_exit(grandchild > 0 ? 0 : 127);
    }
    ::close(report[1]);
    long long id = 0;
    // The parent has closed its own write end by now. Otherwise a child that ends before writing
    // would leave this read waiting forever instead of returning 0.
    const ssize_t got = ::read(report[0], &id, sizeof(id));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped at this point. A short read, an id that is not positive or an exit
    // code other than 0 each mean that the switch or the second fork failed.
    if (got != sizeof(id) || id <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Log::Error(DesktopLogTag, QStringLiteral("StartAsInvoker: the program could not be started as ") +
                                      QString::fromLocal8Bit(name));
        return std::nullopt;
    }
    return static_cast<qint64>(id);
}

std::optional<qint64> DesktopOperations::StartAsInvoker(const QString& program, const QStringList& arguments)
{
    if (::geteuid() == 0) {
        // PKEXEC_UID is tried before SUDO_UID. With the first unset and SUDO_UID=1000, the empty
        // text fails to parse, the loop goes on and the program starts as uid 1000. A value of 0
        // names root itself and is passed over.
        for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
            bool ok = false;
            const unsigned uid = qEnvironmentVariable(variable).toUInt(&ok);
            if (ok && uid != 0) {
                return StartAsUser(program, arguments, uid);
            }
        }
    }
    return StartAsUser(program, arguments, 0);
}

} // namespace Veyra::Zentrix::Client
