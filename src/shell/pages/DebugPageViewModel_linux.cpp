// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/DebugPageViewModel.h"

#include <QFile>

#include <link.h>
#include <malloc.h>

namespace Veyra::Zentrix::Client::Pages {

QStringList DebugPageViewModel::LoadedLibraries()
{
    // The loader lists the program itself without a name.
    QStringList names;
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!program.isEmpty()) {
        names.append(program);
    }
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& found = *static_cast<QStringList*>(data);
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                const QString name = QFile::decodeName(info->dlpi_name);
                if (!found.contains(name)) {
                    found.append(name);
                }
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
