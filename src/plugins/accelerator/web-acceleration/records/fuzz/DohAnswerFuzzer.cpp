// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a DNS-over-HTTPS server's answer, whole and cut at every tenth point: reading
// either waits for more, fails with a reason and no message, or gives a message of a DNS
// message's size; a server address read from the same bytes never holds a blank.
#include "plugins/accelerator/web-acceleration/records/DohAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(std::string_view bytes, bool ended)
{
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    if (const auto answer = ReadDohAnswer(bytes, ended)) {
        if (answer->Error.empty() == answer->Message.empty() || answer->Message.size() > MaxDohMessageBytes) {
            std::abort();
        }
    } else if (ended) {
        std::abort(); // an ended connection always gives an answer or a failure
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t cut = 0; cut < size; cut += size / 10 + 1) {
        Check(bytes.substr(0, cut), false);
    }
    Check(bytes, false);
    Check(bytes, true);
    if (const auto endpoint = ParseDohEndpoint(bytes)) {
        for (const char c : endpoint->Host + endpoint->Path) {
            if (static_cast<unsigned char>(c) <= 0x20) {
                std::abort();
            }
        }
    }
    return 0;
}
