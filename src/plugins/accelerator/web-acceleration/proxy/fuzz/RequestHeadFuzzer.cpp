// SPDX-License-Identifier: GPL-3.0-or-later
// Request and response heads, chunked bodies and SOCKS5 requests on arbitrary bytes: no crash, and a complete
// head serialises to a head that parses to the same parts.
#include "plugins/accelerator/web-acceleration/proxy/HttpHead.h"
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Accelerator;
    if (size > 2 * MaxHeadBytes) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HeadParseResult request = ParseRequestHead(bytes);
    if (request.State == HeadState::Complete) {
        if (request.Length > size) {
            std::abort();
        }
        (void)RequestBodyFraming(request.Head);
        (void)ParseAuthority(request.Head.Target, 443);
        const HeadParseResult again = ParseRequestHead(request.Head.SerializeRequest());
        if (again.State != HeadState::Complete || again.Head.Method != request.Head.Method ||
            again.Head.Target != request.Head.Target || again.Head.Headers.size() != request.Head.Headers.size()) {
            std::abort();
        }
    }
    const HeadParseResult response = ParseResponseHead(bytes);
    if (response.State == HeadState::Complete) {
        (void)ResponseBodyFraming(response.Head, "GET");
        const HeadParseResult again = ParseResponseHead(response.Head.SerializeResponse());
        if (again.State != HeadState::Complete || again.Head.Status != response.Head.Status) {
            std::abort();
        }
    }
    const SocksGreeting greeting = ParseSocksGreeting(bytes);
    const SocksRequest socks = ParseSocksRequest(bytes);
    if (greeting.Length > size || socks.Length > size ||
        (socks.State == SocksState::Complete && !socks.Refusal && socks.Destination.Port == 0)) {
        std::abort();
    }
    ChunkedDecoder decoder;
    std::string out;
    if (decoder.Feed(bytes, out) > size || out.size() > size) {
        std::abort();
    }
    return 0;
}
