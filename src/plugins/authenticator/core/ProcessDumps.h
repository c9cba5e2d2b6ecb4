// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping an open vault's secrets out of core dumps and out of reach of the user's other
// programs: while a lockable vault is open the process is not dumpable (no core file, no tracing
// by another process of the user, /proc/<pid> readable by root only); once its lock has wiped the
// secrets it is dumpable again, so that the rest of the program (the single-instance check of a
// second start reads this process's /proc entries) works as before. Process-wide; any thread.
#pragma once

namespace Veyra::Zentrix::Plugins::Authenticator {

// True while secrets of an open vault are in memory. A failure of the system call is logged and
// otherwise ignored (the vault's own wiping does not depend on it).
void SetVaultSecretsInMemory(bool held) noexcept;

} // namespace Veyra::Zentrix::Plugins::Authenticator
