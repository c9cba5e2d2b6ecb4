// SPDX-License-Identifier: GPL-3.0-or-later
// What a plugin gets to register its own remote services on a process's side of the channel (the
// main process's hub, or the elevated service process): the table of members that this side
// serves to the other, and the pipe name its peers are named after ("<pipe>_<module>").
//
// Registrations are made during start-up, before the first peer calls; a member name that is
// already served is replaced, so plugins name theirs "<Interface>.<Member>" with an interface of
// their own.
//
// Thread: the thread of the endpoint (the main thread).
#pragma once

#include "common/core/ipc/IpcPeer.h"

#include <QString>

#include <memory>

namespace Veyra::Zentrix::Client {

class IpcProvider
{
public:
    IpcProvider(std::shared_ptr<IpcServiceTable> served, QString pipeName)
        : served_(std::move(served)), pipeName_(std::move(pipeName))
    {
    }

    IpcServiceTable& Services() const { return *served_; }
    // Empty while the endpoint has not started.
    const QString& PipeName() const { return pipeName_; }

private:
    std::shared_ptr<IpcServiceTable> served_;
    QString pipeName_;
};

} // namespace Veyra::Zentrix::Client
