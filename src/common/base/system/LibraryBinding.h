// SPDX-License-Identifier: GPL-3.0-or-later
// Library functions bound before their first call. A library linked for lazy binding (the C and
// C++ runtimes of most distributions, and any library a person preloads) has each of its calls
// into other libraries bound by the loader at its first call, through a resolver that saves every
// vector register on the calling thread's stack: whatever the thread had just copied (a secret
// being read) stays there, below the stack pointer, after every copy of ours was wiped. Binding
// those slots beforehand, inside the running process, keeps the resolver out of later calls,
// without starting the program again and without changing how the person's own preloads load.
//
// Each slot gets the function the loader itself would bind it to: looked up in the global scope
// with the version the library asks for, and, for a library opened later, in that library's own
// dependencies. A slot already bound, one that nothing defines (a preload's function left for
// later), or one whose answer depends on how the library was opened stays as the loader left it.
// The loader, the kernel's vDSO and every library bound at load are left alone, and so is every
// library while an audit library (LD_AUDIT) watches the calls.
//
// Any thread; calls are serialised. Costs a scan of the loaded libraries, and the lookups only for
// libraries not bound before: call it again wherever libraries may have been opened since.
#pragma once

#include <cstddef>

namespace Veyra::Common {

struct LibraryBinding {
    std::size_t Libraries = 0; // lazily bound libraries looked at in this call
    std::size_t Bound = 0; // slots this call bound
    std::size_t Left = 0; // slots left unbound: nothing defines them, or their answer is not sure
};

// Binds the lazily bound slots of every library loaded since the last call (all of them at the
// first call). Never fails: what it cannot do it leaves as it is.
LibraryBinding BindLoadedLibraries() noexcept;

} // namespace Veyra::Common
