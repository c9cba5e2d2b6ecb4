// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/ProcessDumps.h"

#include "common/base/system/LibraryBinding.h"
#include "common/core/common/Log.h"

#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Veyra::Zentrix::Plugins::Authenticator {

namespace {

// Only what this made undumpable is made dumpable again (a process started undumpable stays so).
std::atomic<bool> madeUndumpable{false};
std::atomic<unsigned> holders{0};

} // namespace

void SetSecretsHeld(SecretHolder holder, bool held) noexcept
{
    if (held) {
        // Libraries opened since the start (the toolkit's plugins, a file dialog's) are bound
        // before the secrets come: none of their first calls leaves the registers on a stack.
        Veyra::Common::BindLoadedLibraries();
    }
    const auto bit = static_cast<unsigned>(holder);
    const unsigned before = held ? holders.fetch_or(bit) : holders.fetch_and(~bit);
    held = (held ? (before | bit) : (before & ~bit)) != 0;
    if (held ? ::prctl(PR_GET_DUMPABLE) == 0 : !madeUndumpable.load())
        return;
    if (::prctl(PR_SET_DUMPABLE, held ? 0 : 1) == 0) {
        madeUndumpable.store(held);
    } else {
        const int error = errno;
        try {
            Veyra::Common::Log::Warn(QStringLiteral("Authenticator"),
                                     QStringLiteral("Could not change whether the process may be dumped: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(error))));
        } catch (...) {
        }
    }
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
