// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS server name reader on arbitrary bytes: no crash, and a name it gives is a plain
// lower-case host name.
#include "plugins/accelerator/web-acceleration/proxy/ClientHello.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Accelerator;
    const ClientHelloInfo info = ParseClientHello(std::string_view(reinterpret_cast<const char*>(data), size));
    if (info.ServerName) {
        if (info.State != HelloState::Complete || info.ServerName->empty() || info.ServerName->size() > 253) {
            std::abort();
        }
        for (char c : *info.ServerName) {
            if (c >= 'A' && c <= 'Z') {
                std::abort();
            }
        }
    }
    return 0;
}
