// SPDX-License-Identifier: GPL-3.0-or-later
// Export lookup with the dynamic loader, and the processors the partner library exists for.
#include <dlfcn.h>

namespace Tessaly {

void* LookupXunYouExport(void* library, const char* name)
{
    return ::dlsym(library, name);
}

bool IsXunYouProcessorSupported()
{
#if defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

} // namespace Tessaly
