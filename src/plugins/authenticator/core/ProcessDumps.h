// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping an open vault's secrets out of core dumps and out of reach of the user's other
// programs: while a lockable vault is open, or the import page holds pasted authenticator data,
// the process is not dumpable (no core file, no tracing by another process of the user,
// /proc/<pid> readable by root only); once every holder has wiped its secrets it is dumpable
// again, so that the rest of the program (the single-instance check of a second start reads this
// process's /proc entries) works as before. Process-wide; any thread.
#pragma once

namespace Veyra::Zentrix::Plugins::Authenticator {

// Who holds secrets: the open vault, the import page while it holds pasted authenticator data,
// and a page that takes pasted secrets or shows stored ones (the Steam details) from its open
// until what the toolkit kept of them is cleared. The process is undumpable while any of them
// does.
enum class SecretHolder : unsigned { Vault = 1, ImportInput = 2, PastePage = 4 };

// Whether `holder` holds secrets now. A failure of the system call is logged and otherwise
// ignored (the holders' own wiping does not depend on it).
void SetSecretsHeld(SecretHolder holder, bool held) noexcept;
// True while secrets of an open vault are in memory.
inline void SetVaultSecretsInMemory(bool held) noexcept
{
    SetSecretsHeld(SecretHolder::Vault, held);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
