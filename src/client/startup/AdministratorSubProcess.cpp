// SPDX-License-Identifier: GPL-3.0-or-later
// The elevated service process's entry into the inter-process channel.
// Minimal bodies: filled by the inter-process channel work.
#include "startup/Startup.h"

#include "startup/ProcessEnvironment.h"

#include "common/ProcessExtensions.h"

namespace Veyra::Zentrix::Client {

QCoro::Task<int> Startup::RunAdministratorSubProcessAsync(const QString& pipe, const QString& pid)
{
    static_cast<void>(pipe);
    static_cast<void>(pid);
    co_return 0;
}

bool Startup::CheckBePid(qint64 pid)
{
    // At least: the process runs this program's executable.
    const auto module = Veyra::Common::ProcessExtensions::TryGetMainModule(pid);
    return module && module->FileName == ProcessEnvironment::ExecutablePath();
}

} // namespace Veyra::Zentrix::Client
