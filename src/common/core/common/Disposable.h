// SPDX-License-Identifier: GPL-3.0-or-later
// Explicit release of resources ahead of destruction, synchronous or asynchronous. The service
// provider disposes the services it created through these interfaces at shutdown.
#pragma once

#include <qcoro/qcorotask.h>

namespace Veyra::Common {

// Dispose() releases what the object holds; calling it again does nothing. Implementations
// that the service provider disposes may be called on whichever thread shuts the provider down.
class IDisposable
{
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

// DisposeAsync() releases what the object holds without blocking the calling thread; the
// returned task completes once it has. Calling it again completes at once.
class IAsyncDisposable
{
public:
    virtual ~IAsyncDisposable() = default;
    virtual QCoro::Task<> DisposeAsync() = 0;
};

} // namespace Veyra::Common
