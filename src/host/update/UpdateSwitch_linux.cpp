// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/UpdateSwitch.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <string>
#include <vector>

namespace Veyra::Zentrix::Client::Update {

void UpdateSwitch::ReplaceProcess(const QString& executable, const QStringList& arguments)
{
    // An argument vector, never a shell line; the descriptors of this process are close-on-exec.
    std::vector<std::string> storage;
    storage.push_back(executable.toStdString());
    for (const QString& argument : arguments) {
        storage.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    ::execv(storage.front().c_str(), argv.data());
}

QString UpdateSwitch::RunningExecutable()
{
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // The running image of a file that was replaced since keeps its path with this mark.
    if (program.endsWith(QStringLiteral(" (deleted)"))) {
        program.chop(10);
    }
    return program;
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
