// SPDX-License-Identifier: GPL-3.0-or-later
// The token pair the web service issues at sign-in and on refresh.
//
// Forms (declared once by the field list): compact 03, the expiry in the portable 16-byte layout
// (int16 offset minutes, six zero bytes, UTC ticks), two texts; MessagePack [expiry as
// [timestamp of the clock time, offset minutes], access token, refresh token]; JSON members
// "ExpiresIn" (ISO 8601 with offset), "AccessToken", "RefreshToken". The tokens are secrets and
// stay out of the text form.
#pragma once

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/serialization/BinaryCodecs.h"

#include <optional>
#include <string>

namespace Veyra::Common {

struct JWTEntity final : IExplicitHasValue {
    // When the access token expires. A new record holds 0001-01-01 00:00:00 +00:00.
    DateTimeOffset ExpiresIn;
    // The bearer credential of web-service requests.
    std::optional<std::string> AccessToken;
    // The credential that obtains a new pair.
    std::optional<std::string> RefreshToken;

    // Both tokens present and non-empty; the expiry plays no part.
    bool ExplicitHasValue() const override
    {
        return AccessToken && !AccessToken->empty() && RefreshToken && !RefreshToken->empty();
    }

    static constexpr auto Fields = std::make_tuple(
        Field("ExpiresIn", &JWTEntity::ExpiresIn, As<PortableDateTimeOffsetCodec>),
        Field("AccessToken", &JWTEntity::AccessToken, NoText), Field("RefreshToken", &JWTEntity::RefreshToken, NoText));
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::JWTEntity);
