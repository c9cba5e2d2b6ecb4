// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ShellExtensions.h"

#include "common/core/common/Log.h"

#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

struct InstalledExtensions {
    std::mutex Mutex;
    std::vector<ShellExtensionFactory> Factories;
};

InstalledExtensions& Installed()
{
    static InstalledExtensions installed;
    return installed;
}

} // namespace

void AddShellExtension(ShellExtensionFactory factory)
{
    InstalledExtensions& installed = Installed();
    std::lock_guard lock(installed.Mutex);
    installed.Factories.push_back(std::move(factory));
}

std::vector<ShellExtension> MakeShellExtensions(ShellContext& context)
{
    std::vector<ShellExtensionFactory> factories;
    {
        InstalledExtensions& installed = Installed();
        std::lock_guard lock(installed.Mutex);
        factories = installed.Factories;
    }
    std::vector<ShellExtension> made;
    for (const ShellExtensionFactory& factory : factories) {
        try {
            made.push_back(factory(context));
        } catch (...) {
            Veyra::Common::Log::Error(QStringLiteral("ShellExtensions"), std::current_exception(),
                                      QStringLiteral("A shell extension could not be made."));
        }
    }
    return made;
}

void ClearShellExtensionsForTesting()
{
    InstalledExtensions& installed = Installed();
    std::lock_guard lock(installed.Mutex);
    installed.Factories.clear();
}

} // namespace Veyra::Zentrix::Client
