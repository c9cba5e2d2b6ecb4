// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace Veyra::Zentrix::Accelerator {
namespace {

ResolveResult LookUp(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    ResolveResult result;
    if (status != 0) {
        result.Error = "Cannot resolve '" + host + "': " + gai_strerror(status);
        return result;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (address && inet_ntop(entry->ai_family, address, text, sizeof text)) {
            result.Addresses.emplace_back(text);
        }
    }
    freeaddrinfo(list);
    if (result.Addresses.empty()) {
        result.Error = "Cannot resolve '" + host + "': no address";
    }
    return result;
}

} // namespace

SystemResolver::SystemResolver(unsigned threads)
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        workers_.emplace_back([this] { Work(); });
    }
}

SystemResolver::~SystemResolver()
{
    decltype(queue_) dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    for (auto& [host, done] : dropped) {
        done({{}, "Resolver stopped before resolving '" + host + "'"});
    }
}

void SystemResolver::Resolve(const std::string& host, std::function<void(ResolveResult)> done)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.emplace_back(host, std::move(done));
            wake_.notify_one();
            return;
        }
    }
    done({{}, "Resolver stopped before resolving '" + host + "'"});
}

void SystemResolver::Work()
{
    while (true) {
        std::pair<std::string, std::function<void(ResolveResult)>> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job.second(LookUp(job.first));
    }
}

} // namespace Veyra::Zentrix::Accelerator
