// SPDX-License-Identifier: GPL-3.0-or-later
// The request cache behind the caching handlers: responses saved by request key, read back by
// the cache-only (Offline) handler. One cache is installed for the process by the host (the
// web-service client's store); without one nothing is saved and Offline answers 503.
//
// Contract of a cache: SaveAsync completes before the fetched response is handed to its callers;
// FetchAsync returns what was saved under the key (status, headers and body as received), or
// nothing. Implementations are thread-safe.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "common/core/http/HttpMessages.h"

#include <qcoro/qcorotask.h>

#include <QHash>

#include <memory>
#include <mutex>

namespace Veyra::Common {

class IRequestCache
{
public:
    virtual ~IRequestCache() = default;
    virtual QCoro::Task<void> SaveAsync(HttpRequestPtr request, HttpResponsePtr response, QString key,
                                        CancellationToken cancellation) = 0;
    virtual QCoro::Task<HttpResponsePtr> FetchAsync(HttpRequestPtr request, QString key,
                                                    CancellationToken cancellation) = 0;
};

// The process's request cache (nothing until the host installs one). Thread-safe.
class NetCache
{
public:
    NetCache() = delete;
    static std::shared_ptr<IRequestCache> RequestCache();
    static void SetRequestCache(std::shared_ptr<IRequestCache> cache);
};

// A request cache in memory, for tests and for processes without a store of their own.
class MemoryRequestCache final : public IRequestCache
{
public:
    QCoro::Task<void> SaveAsync(HttpRequestPtr request, HttpResponsePtr response, QString key,
                                CancellationToken cancellation) override;
    QCoro::Task<HttpResponsePtr> FetchAsync(HttpRequestPtr request, QString key,
                                            CancellationToken cancellation) override;
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    QHash<QString, HttpResponsePtr> entries_;
};

} // namespace Veyra::Common
