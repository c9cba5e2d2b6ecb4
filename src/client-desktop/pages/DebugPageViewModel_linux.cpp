// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/DebugPageViewModel.h"

#include <link.h>
#include <malloc.h>

namespace Veyra::Zentrix::Client::Pages {

QStringList DebugPageViewModel::LoadedLibraries()
{
    QStringList names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                static_cast<QStringList*>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            }
            return 0;
        },
        &names);
    return names;
}

void DebugPageViewModel::ReleaseFreeMemory()
{
    // The allocator's free memory goes back to the system: what "reclaim memory" means here.
    malloc_trim(0);
}

} // namespace Veyra::Zentrix::Client::Pages
