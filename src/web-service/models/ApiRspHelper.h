// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a response body into the envelope, and the envelopes of outcomes the client decides
// itself. Stateless; every operation may run on any thread.
//
// Shape: for T = void the decoders read the content-less ApiRsp<> (a third member on the wire is
// skipped in MessagePack and JSON, and fails the compact form's member count); otherwise
// ApiRsp<T>. A body that decodes to nothing (MessagePack nil, the compact null header 255, the
// JSON null literal) gives ClientDeserializeFail (code 1003). A malformed, truncated or empty body
// raises the codec's failure unchanged; the caller (the client's send path, which buffers the
// response body and decrypts it where the media type says so) turns it into an envelope.
#pragma once

#include "web-service/models/ApiMessagePack.h"
#include "web-service/models/ApiRsp.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Serializable.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::WebService {

class ApiRspHelper
{
public:
    ApiRspHelper() = delete;

    // The envelope type the decoders read for T.
    template <class T>
    using DeserializeType = ApiRsp<T>;

    // A MessagePack body read with the web service's options (plain or LZ4-framed).
    template <class T = void>
    static ApiRsp<T> Deserialize(std::span<const std::byte> body)
    {
        return OrClientDeserializeFail<T>(
            Common::MessagePackSerializer::Deserialize<std::optional<ApiRsp<T>>>(body, ApiMessagePack::Options()));
    }

    // A body in the compact binary object form (default options).
    template <class T = void>
    static ApiRsp<T> CompactDeserialize(std::span<const std::byte> body)
    {
        return OrClientDeserializeFail<T>(Common::CompactSerializer::Deserialize<std::optional<ApiRsp<T>>>(body));
    }

    // A JSON body (UTF-8), property names matched exactly and case-sensitively.
    template <class T = void>
    static ApiRsp<T> JsonPackDeserialize(std::string_view body)
    {
        return OrClientDeserializeFail<T>(Common::JsonSerializer::Deserialize<std::optional<ApiRsp<T>>>(
            body, Common::Serializable::GetJsonOptions(Common::JsonImplType::Platform)));
    }

    // Code 1003, nothing else.
    template <class T = void>
    static ApiRsp<T> ClientDeserializeFail()
    {
        return ApiRsp<T>(ApiRspCode::ClientDeserializeFail);
    }

    template <class T>
    requires(!std::is_void_v<T>) static ApiRsp<T> Code(ApiRspCode code, std::optional<std::string> message,
                                                       NullableContent<T> content, std::exception_ptr failure)
    {
        ApiRsp<T> rsp(code, std::move(message));
        rsp.Content = std::move(content);
        rsp.ClientException = std::move(failure);
        return rsp;
    }

    template <class T = void>
    static ApiRsp<T> Code(ApiRspCode code, std::optional<std::string> message)
    {
        return ApiRsp<T>(code, std::move(message));
    }

    // Code 200 with the content (which may be null).
    template <class T>
    requires(!std::is_void_v<T>) static ApiRsp<T> Ok(NullableContent<T> content)
    {
        return ApiRsp<T>(std::move(content));
    }

    // Code 1002 with the message.
    template <class T = void>
    static ApiRsp<T> Fail(std::optional<std::string> message)
    {
        return ApiRsp<T>(ApiRspCode::Fail, std::move(message));
    }

    // Code 1006 with the failure in ClientException.
    template <class T = void>
    static ApiRsp<T> Exception(std::exception_ptr failure)
    {
        return ApiRsp<T>(std::move(failure));
    }

private:
    template <class T>
    static ApiRsp<T> OrClientDeserializeFail(std::optional<ApiRsp<T>>&& rsp)
    {
        return rsp ? std::move(*rsp) : ClientDeserializeFail<T>();
    }
};

} // namespace Veyra::Zentrix::WebService
