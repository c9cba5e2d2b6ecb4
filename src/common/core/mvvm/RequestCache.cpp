// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/mvvm/RequestCache.h"

namespace Veyra::Common {

namespace {

// Holds the process-wide cache pointer behind a mutex, and an in-memory cache that keeps responses
// by key. Readers get their own shared pointer, so a cache that is replaced lives on until its
// last user lets go. The in-memory cache checks for cancellation before it takes its lock, and
// does not suspend while holding it.
struct NetCacheState {
    std::mutex mutex;
    std::shared_ptr<IRequestCache> cache;
};

NetCacheState& CacheState()
{
    static NetCacheState state;
    return state;
}

} // namespace

std::shared_ptr<IRequestCache> NetCache::RequestCache()
{
    NetCacheState& state = CacheState();
    std::lock_guard lock(state.mutex);
    return state.cache;
}

void NetCache::SetRequestCache(std::shared_ptr<IRequestCache> cache)
{
    NetCacheState& state = CacheState();
    std::lock_guard lock(state.mutex);
    state.cache = std::move(cache);
}

QCoro::Task<void> MemoryRequestCache::SaveAsync(HttpRequestPtr, HttpResponsePtr response, QString key,
                                                CancellationToken cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    std::lock_guard lock(mutex_);
    // Stores a copy, so replacing a field of the fetched response later leaves the entry alone;
    // insert overwrites an earlier entry under the same key.
    entries_.insert(key, std::make_shared<HttpResponseMessage>(*response));
    co_return;
}

QCoro::Task<HttpResponsePtr> MemoryRequestCache::FetchAsync(HttpRequestPtr, QString key, CancellationToken cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    std::lock_guard lock(mutex_);
    const auto found = entries_.constFind(key);
    if (found == entries_.constEnd()) {
        co_return HttpResponsePtr();
    }
    co_return std::make_shared<HttpResponseMessage>(**found);
}

std::size_t MemoryRequestCache::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(entries_.size());
}

} // namespace Veyra::Common
