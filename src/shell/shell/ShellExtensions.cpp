// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ShellExtensions.h"

#include "common/core/common/Guarded.h"
#include "common/core/common/Log.h"

namespace Veyra::Zentrix::Client {

namespace {

// Keeps the process-wide list of extension factories behind a lock and runs them once for each UI
// loop. The list is a function-local static, built on first use, so it is ready however early an
// extension is added.
Veyra::Common::Guarded<std::vector<ShellExtensionFactory>>& Installed()
{
    static Veyra::Common::Guarded<std::vector<ShellExtensionFactory>> installed;
    return installed;
}

} // namespace

void AddShellExtension(ShellExtensionFactory factory)
{
    Installed().Update([&](std::vector<ShellExtensionFactory>& factories) { factories.push_back(std::move(factory)); });
}

std::vector<ShellExtension> MakeShellExtensions(ShellContext& context)
{
    // Made outside the lock: a factory may install another extension.
    const std::vector<ShellExtensionFactory> factories = Installed().Get();
    std::vector<ShellExtension> made;
    // Works on a copy, so a factory installed during this loop waits for the next call.
    for (const ShellExtensionFactory& factory : factories) {
        try {
            // A factory that throws does so before push_back starts, so the list keeps just the
            // extensions that were made.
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
    Installed().Set({});
}

} // namespace Veyra::Zentrix::Client
