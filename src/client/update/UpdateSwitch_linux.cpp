// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateSwitch.h"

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

} // namespace Veyra::Zentrix::Client::Update
