// SPDX-License-Identifier: GPL-3.0-or-later
// Name resolution for the proxy's upstream connections. The proxy never resolves on its event
// thread: it asks a resolver and receives the answer later. In hosts mode the system resolver
// would read the hosts file that points the steered names back at the proxy, so there the
// controller's configured DNS stands behind this interface instead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

struct ResolveResult {
    std::vector<std::string> Addresses; // numeric IPv4/IPv6 addresses, preferred first
    std::string Error; // set when Addresses is empty
};

class IResolver
{
public:
    virtual ~IResolver() = default;
    // Resolves `host` and calls `done` exactly once, on any thread, possibly before returning.
    virtual void Resolve(const std::string& host, std::function<void(ResolveResult)> done) = 0;
};

// getaddrinfo on a small pool of worker threads. Destruction waits for the lookups in progress
// (getaddrinfo cannot be cancelled) and drops those not yet started, calling their `done` with an
// error.
class SystemResolver final : public IResolver
{
public:
    explicit SystemResolver(unsigned threads = 4);
    ~SystemResolver() override;
    SystemResolver(const SystemResolver&) = delete;
    SystemResolver& operator=(const SystemResolver&) = delete;

    void Resolve(const std::string& host, std::function<void(ResolveResult)> done) override;

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, std::function<void(ResolveResult)>>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace Veyra::Zentrix::Accelerator
