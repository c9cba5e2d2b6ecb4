// SPDX-License-Identifier: GPL-3.0-or-later
// What a plugin asks of the desktop through the host: opening folders with the user's file
// manager. The host registers IDesktopServices in the service container of every process.
//
// Thread: the main thread (the opener starts a child process there).
#pragma once

#include <QString>

namespace Veyra::Zentrix::Client {

class IDesktopServices
{
public:
    virtual ~IDesktopServices() = default;

    // Opens the folder at `path`, the folder of the file at `path`, or else the existing parent
    // folder of `path`; false when there is nothing to open or it could not start.
    virtual bool OpenFolder(const QString& path) = 0;
    // Opens exactly the folder `folder`; false when it could not start.
    virtual bool OpenFolderByDirectoryPath(const QString& folder) = 0;

protected:
    IDesktopServices() = default;
    IDesktopServices(const IDesktopServices&) = default;
    IDesktopServices& operator=(const IDesktopServices&) = default;
};

} // namespace Veyra::Zentrix::Client
