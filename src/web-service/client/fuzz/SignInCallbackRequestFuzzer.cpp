// SPDX-License-Identifier: GPL-3.0-or-later
// What a local peer sends to the sign-in callback, byte by byte: the reader waits, refuses or
// gives a request whose body is exactly its declared length and within the limits, and that
// ends where that body ends; the callback's answer record reads back what it wrote.
#include "web-service/client/ExternalSignInCallback.h"
#include "web-service/client/WebResponseDTO.h"

#include "common/base/system/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 96 * 1024) {
        return 0;
    }
    using Callback = Veyra::Zentrix::WebService::ExternalSignInCallback;
    using Status = Callback::CallbackRequest::Status;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Callback::CallbackRequest request = Callback::ParseCallbackRequest(bytes);
    if (request.State == Status::Complete) {
        if (request.Body.size() != std::max<qsizetype>(request.ContentLength, 0) || request.Body.size() > 64 * 1024) {
            std::abort();
        }
        // The request ends where its declared body ends: exactly those bytes complete it, one
        // byte less does not.
        const qsizetype end = bytes.indexOf(QByteArrayView("\r\n\r\n")) + 4 + request.Body.size();
        if (Callback::ParseCallbackRequest(bytes.first(end)).Body != request.Body) {
            std::abort();
        }
        if (request.ContentLength > 0 &&
            Callback::ParseCallbackRequest(bytes.first(end - 1)).State == Status::Complete) {
            std::abort();
        }
    }
    try {
        const auto read = Veyra::Zentrix::WebService::WebResponseDTO::FromJson(
            std::string_view(reinterpret_cast<const char*>(data), size));
        const auto again = Veyra::Zentrix::WebService::WebResponseDTO::FromJson(read.ToJson());
        if (again.State != read.State || (again.Msg.has_value() != read.Msg.has_value())) {
            std::abort();
        }
    } catch (const Veyra::Common::FormatException&) {
    }
    return 0;
}
