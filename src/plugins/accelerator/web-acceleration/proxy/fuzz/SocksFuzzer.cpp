// SPDX-License-Identifier: GPL-3.0-or-later
// The SOCKS readers on arbitrary bytes, both what a client sends the listener and what a SOCKS
// proxy answers us: no crash, and a complete message never claims more bytes than were given.
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Accelerator;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto fits = [size](SocksState state, std::size_t length) {
        if (state == SocksState::Complete && (length == 0 || length > size)) {
            std::abort();
        }
    };
    const SocksGreeting greeting = ParseSocksGreeting(bytes);
    fits(greeting.State, greeting.Length);
    const SocksRequest request = ParseSocksRequest(bytes);
    fits(request.State, request.Length);
    for (const SocksAnswer answer : {ParseSocks5MethodChoice(bytes), ParseSocks5PasswordStatus(bytes),
                                     ParseSocks5Reply(bytes), ParseSocks4Reply(bytes)}) {
        fits(answer.State, answer.Length);
    }
    return 0;
}
