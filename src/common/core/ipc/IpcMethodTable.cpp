// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcMethodTable.h"

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {

std::atomic<long long> TestTimeoutMs{0};

std::chrono::milliseconds TimeoutOf(long long memberMs)
{
    const long long forced = TestTimeoutMs.load();
    return std::chrono::milliseconds(forced > 0 ? forced : memberMs);
}

} // namespace

QCoro::Task<std::optional<nlohmann::json>> IpcCallAsync(IpcPeerSource peer, QString member, nlohmann::json arguments,
                                                        long long timeoutMs)
{
    IpcPeer* current = peer ? peer() : nullptr;
    if (current == nullptr) {
        co_return std::nullopt;
    }
    co_return co_await current->CallAsync(member, std::move(arguments), TimeoutOf(timeoutMs));
}

void SetIpcTimeoutForTesting(std::chrono::milliseconds timeout)
{
    TestTimeoutMs = timeout.count();
}

} // namespace Veyra::Zentrix::Client
