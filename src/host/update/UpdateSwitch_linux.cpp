// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/UpdateSwitch.h"

#include "common/base/system/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace Veyra::Zentrix::Client::Update {

void UpdateSwitch::ReplaceProcess(const QString& executable, const QStringList& arguments)
{
    // An argument vector, never a shell line; the descriptors of this process are close-on-exec.
    // Through the loader where this process was started through it (a file that may not be run by
    // itself).
    std::vector<std::string> words;
    for (const QString& argument : arguments) {
        words.push_back(QFile::encodeName(argument).toStdString());
    }
    std::vector<std::string> storage = Veyra::Common::StartCommand(QFile::encodeName(executable).toStdString(), words);
    std::vector<char*> argv;
    for (std::string& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    // The new version takes this process's place: it gets the environment as it is now, and the
    // variables this process was started with and took out since, meant for it alone (the test
    // builds' automation channel, say).
    std::vector<std::string> environment;
    std::set<std::string> names;
    for (char** item = environ; item && *item; ++item) {
        environment.emplace_back(*item);
        names.insert(environment.back().substr(0, environment.back().find('=')));
    }
    QFile given(QStringLiteral("/proc/self/environ"));
    if (given.open(QIODevice::ReadOnly)) {
        for (const QByteArray& item : given.readAll().split('\0')) {
            const std::string entry = item.toStdString();
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos && equals > 0 && names.insert(entry.substr(0, equals)).second) {
                environment.push_back(entry);
            }
        }
    }
    std::vector<char*> envp;
    for (std::string& item : environment) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    ::execve(storage.front().c_str(), argv.data(), envp.data());
}

bool UpdateSwitch::AnswersVersion(const QString& executable)
{
    // Generous: a first start from a cold disk, or a build with the sanitizers, takes a while.
    constexpr auto Patience = std::chrono::seconds(30);
    const std::string path = QFile::encodeName(executable).toStdString();
    std::vector<std::string> environment;
    for (char** item = environ; item && *item; ++item) {
        if (std::string(*item).rfind(std::string(SwitchedVariable) + "=", 0) != 0) {
            environment.emplace_back(*item);
        }
    }
    environment.push_back(std::string(SwitchedVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& item : environment) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    std::string argument = "--version";
    char* argv[] = {const_cast<char*>(path.c_str()), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    int status = 0;
    while (true) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (ended < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Our own child, known by the pid the spawn gave.
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold blanks and brackets);
// empty when the process does not run.
QList<QByteArray> StatFields(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) {
        return {};
    }
    return text.mid(close + 2).trimmed().split(' ');
}

// Field 22 of the stat line (the third after the name is field 3, index 0 here).
constexpr qsizetype StartTimeIndex = 22 - 3;

QByteArray BootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.read(64).trimmed() : QByteArray();
}

bool OwnedByThisUser(qint64 processId)
{
    struct stat info {
    };
    return ::stat(QStringLiteral("/proc/%1").arg(processId).toLocal8Bit().constData(), &info) == 0 &&
           info.st_uid == ::getuid();
}

} // namespace

QString UpdateSwitch::ProcessStartMark(qint64 processId)
{
    if (processId <= 0 || !OwnedByThisUser(processId)) {
        return {};
    }
    const QList<QByteArray> fields = StatFields(processId);
    // A process that has ended and waits for its parent (a zombie) no longer runs.
    if (fields.size() <= StartTimeIndex || fields.front() == "Z" || fields.front() == "X") {
        return {};
    }
    const QByteArray boot = BootId();
    if (boot.isEmpty()) {
        return {};
    }
    return QString::fromLatin1(boot + '/' + fields.at(StartTimeIndex));
}

std::optional<std::chrono::milliseconds> UpdateSwitch::ProcessAge(qint64 processId)
{
    const QList<QByteArray> fields = StatFields(processId);
    if (fields.size() <= StartTimeIndex) {
        return std::nullopt;
    }
    bool number = false;
    const qulonglong started = fields.at(StartTimeIndex).toULongLong(&number);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!number || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    const auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    const auto start = std::chrono::milliseconds(static_cast<std::int64_t>(started) * 1000 / ticks);
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(since) - start;
    return std::max(age, std::chrono::milliseconds(0));
}

bool UpdateSwitch::FolderInUse(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        return false;
    }
    const QString inside = canonical + QLatin1Char('/');
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 processId = entry.toLongLong(&number);
        if (!number || !OwnedByThisUser(processId)) {
            continue;
        }
        // The program it runs, also where it was started through the dynamic loader.
        QString image =
            QFile::decodeName(QByteArray::fromStdString(Veyra::Common::ProgramOfProcess(static_cast<long>(processId))));
        // A file removed or replaced since it was started keeps its path with this mark.
        if (image.endsWith(QStringLiteral(" (deleted)"))) {
            image.chop(10);
        }
        if (image.startsWith(inside)) {
            return true;
        }
    }
    return false;
}

QString UpdateSwitch::RunningExecutable()
{
    // The program's file (not the loader's, where it was started through one), without the mark
    // of a file replaced since.
    return QFile::decodeName(QByteArray::fromStdString(Veyra::Common::RunningProgramPath()));
}

bool UpdateSwitch::IsSystemInstall(const QString& programFolder)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty()) {
        return true;
    }
    if (folder.startsWith(QStringLiteral("/usr/")) && !folder.startsWith(QStringLiteral("/usr/local/"))) {
        return true;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    return ::access(QFile::encodeName(parent).constData(), W_OK) != 0 ||
           ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
}

} // namespace Veyra::Zentrix::Client::Update
