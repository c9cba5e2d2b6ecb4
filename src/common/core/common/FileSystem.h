// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system initialiser of the portable layout: both roots next to the
// executable.
#pragma once

#include <QString>

namespace Veyra::Common {

class FileSystem
{
public:
    FileSystem() = delete;

    // Application data = <folder of the executable>/AppData, cache =
    // <folder of the executable>/Cache. Creates each directory when missing
    // (application data first) and installs both as fixed paths with
    // IOPath::SetDirectorySources. Needs a QCoreApplication (for the
    // executable's folder). Throws IOException when a directory cannot be
    // created.
    static void InitFileSystem();

    // The same layout under another base folder (tests, other hosts).
    static void InitFileSystem(const QString& baseDirectory);
};

} // namespace Veyra::Common
