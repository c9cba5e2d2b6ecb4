// SPDX-License-Identifier: GPL-3.0-or-later
// The response envelope of the web service: ApiRsp<T> carries a code, an internal message and a
// content of type T; ApiRsp<> (ApiRsp<void>) is the envelope without content, and every ApiRsp<T>
// is one (its base), which is how an envelope is handled without knowing its content.
//
// Forms (declared once by the field lists):
//   compact   ApiRsp<>: 02, code as int32 LE, message text; ApiRsp<T>: 03, code, message, content
//             (255 for a null envelope; a short header leaves the rest at zero values, a header
//             above the member count fails with the invalid-property-count failure).
//   MessagePack  [code, message] and [code, message, content], always of that length; nil for null.
//   JSON      {"🦄": code, "🐴": message, "🦓": content}.
// IsSuccess(), ClientException and Url travel in no form. A new envelope has code 0 and no success.
#pragma once

#include "web-service/models/ApiRspCode.h"
#include "web-service/models/NullableContent.h"

#include "common/base/serialization/RecordCodecBinary.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace Veyra::Zentrix::WebService {

template <class T = void>
struct ApiRsp;

template <>
struct ApiRsp<void> {
    ApiRspCode Code{};
    // The service's message for this outcome (null when it gave none).
    std::optional<std::string> InternalMessage;
    // The failure that produced this envelope on the client, if any.
    std::exception_ptr ClientException;
    // The request address, set by the client once the answer has been handled.
    std::string Url;

    ApiRsp() = default;
    ApiRsp(ApiRspCode code) noexcept : Code(code) {}
    ApiRsp(ApiRspCode code, std::optional<std::string> message) noexcept
        : Code(code), InternalMessage(std::move(message))
    {
    }
    // A failure of the client: code 1006 with the failure kept.
    ApiRsp(std::exception_ptr failure) noexcept : Code(ApiRspCode::ClientException), ClientException(std::move(failure))
    {
    }

    // True exactly when the code lies in 200..299.
    bool IsSuccess() const noexcept { return IsSuccessCode(Code); }

    static constexpr std::string_view TypeName = "ApiRsp";
    static constexpr auto Fields =
        std::make_tuple(Common::Field("Code", &ApiRsp::Code, Common::JsonName("🦄")),
                        Common::Field("InternalMessage", &ApiRsp::InternalMessage, Common::JsonName("🐴")));
};

template <class T>
struct ApiRsp : ApiRsp<void> {
    using ContentType = NullableContent<T>;

    ContentType Content{};

    using ApiRsp<void>::ApiRsp;
    ApiRsp() = default;
    // A success with this content (code 200).
    explicit ApiRsp(ContentType content) noexcept(std::is_nothrow_move_constructible_v<ContentType>)
        : ApiRsp<void>(ApiRspCode::OK), Content(std::move(content))
    {
    }

    static constexpr auto Fields = std::tuple_cat(
        ApiRsp<void>::Fields, std::make_tuple(Common::Field("Content", &ApiRsp::Content, Common::JsonName("🦓"))));
};

} // namespace Veyra::Zentrix::WebService

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::WebService::ApiRsp<void>);
