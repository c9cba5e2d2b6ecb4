// SPDX-License-Identifier: GPL-3.0-or-later
// What the shop site answers to a token request, byte by byte: the reader either refuses the
// bytes with an exception or gives an envelope whose token pair, when there is one, always counts
// as usable only through its fixed refresh token and lies inside the tick range.
#include "web-service/client/ApiConnection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    using namespace Veyra::Zentrix::WebService;
    const QByteArrayView body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Veyra::Common::DateTimeOffset now = Veyra::Common::DateTimeOffset::FromUtcTicks(639'000'000'000'000'000, 0);
    try {
        const ApiRsp<Veyra::Common::JWTEntity> rsp = ApiConnection::ParseShopTokenAnswer(body, ApiRspCode::OK, now);
        if (rsp.Content) {
            if (rsp.Content->RefreshToken != std::optional<std::string>("RefreshToken")) {
                std::abort();
            }
            if (rsp.Content->ExpiresIn.UtcTicks() < 0 ||
                rsp.Content->ExpiresIn.UtcTicks() > Veyra::Common::DateTime::MaxTicks) {
                std::abort();
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
