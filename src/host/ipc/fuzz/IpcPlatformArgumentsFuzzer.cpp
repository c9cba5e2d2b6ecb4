// SPDX-License-Identifier: GPL-3.0-or-later
// What a peer may send as the arguments of an elevated operation: any JSON array, for any
// operation of the table. The served side reads the arguments strictly and either calls the
// operation or fails the call; it never crashes and never calls an operation with arguments it
// could not read. The operations here do nothing. The first byte chooses the operation (its row
// in LUMORA_ELEVATED_OPERATIONS), the rest is the argument array.
#include "host/ipc/IpcRemoteInterfaces.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Client;

class InertPlatform final : public IPCPlatformService
{
public:
    int calls = 0;

#define LUMORA_INERT_OPERATION(name, result, parameters, names, timeoutMs)                                             \
    QCoro::Task<result> name parameters override                                                                       \
    {                                                                                                                  \
        static_cast<void>(std::forward_as_tuple names);                                                                \
        ++calls;                                                                                                       \
        co_return IpcCodec<result>::Failure();                                                                         \
    }
    LUMORA_ELEVATED_OPERATIONS(LUMORA_INERT_OPERATION)
#undef LUMORA_INERT_OPERATION
};

const std::vector<std::string> Members = {
#define LUMORA_OPERATION_NAME(name, result, parameters, names, timeoutMs) #name,
    LUMORA_ELEVATED_OPERATIONS(LUMORA_OPERATION_NAME)
#undef LUMORA_OPERATION_NAME
};

// The handlers above complete at once, so the task has finished when this returns.
QCoro::Task<> Drive(const IpcServiceTable::Handler& handler, nlohmann::json arguments, bool* failed)
{
    try {
        co_await handler(std::move(arguments));
    } catch (const std::exception&) {
        *failed = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 64 * 1024) {
        return 0;
    }
    const nlohmann::json arguments = nlohmann::json::parse(reinterpret_cast<const char*>(data) + 1,
                                                           reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (arguments.is_discarded()) {
        return 0;
    }
    auto platform = std::make_shared<InertPlatform>();
    IpcServiceTable table;
    ServeIPCPlatformService(table, platform);
    const std::string member = "IPCPlatformService." + Members[data[0] % Members.size()];
    const IpcServiceTable::Handler* handler = table.Find(member);
    if (handler == nullptr) {
        std::abort();
    }
    bool failed = false;
    QCoro::Task<> run = Drive(*handler, arguments, &failed);
    // Either the operation ran once, or the arguments were refused - never both, never neither.
    if (failed == (platform->calls == 1) || platform->calls > 1) {
        std::abort();
    }
    return 0;
}
