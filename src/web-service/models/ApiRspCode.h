// SPDX-License-Identifier: GPL-3.0-or-later
// The response codes of the web service's envelope. A code travels as its 32-bit value in every
// form (4 bytes little-endian, the shortest MessagePack integer, a JSON number); values without a
// member pass through unchanged.
#pragma once

#include <cstdint>
#include <string_view>

namespace Veyra::Zentrix::WebService {

enum class ApiRspCode : std::int32_t {
    OK = 200,
    // The client's SMS throttle: a code was sent for this number and type moments ago and is
    // still valid; the message holds the whole seconds until another may be asked for.
    SmsCodeAlreadySent = 202,
    BadRequest = 400,
    Unauthorized = 401,
    NotFound = 404,
    TooManyRequests = 429,
    InternalServerError = 500,
    BadGateway = 502,
    NoResponseContent = 1000,
    NoResponseContentValue = 1001,
    Fail = 1002,
    ClientDeserializeFail = 1003,
    UnsupportedResponseMediaType = 1004,
    UnsupportedUploadFileMediaType = 1005,
    ClientException = 1006,
    Canceled = 1007,
    MissingAuthorizationHeader = 1008,
    AuthSchemeNotCorrect = 1009,
    UserIsBan = 1010,
    UserNotFound = 1011,
    LackAvailableUploadFile = 1012,
    UnequalLengthUploadFile = 1013,
    RequestModelValidateFail = 1014,
    NetworkConnectionInterruption = 1015,
    EmptyUserAgent = 1016,
    RequiredSecurityKey = 1017,
    IsNotOfficialChannelPackage = 1018,
    AppObsolete = 1019,
    RequiredWebViwe3 = 1020,
    CertificateNotYetValid = 1021,
    EmptyDbAppVersion = 1022,
    RSADecryptFail = 1023,
    AesKeyIsNull = 1024,
    SMSServerError = 5001,
    TaskCanceled = 5002,
    OperationCanceled = 5003,
};

// True exactly for the codes 200..299.
constexpr bool IsSuccessCode(ApiRspCode code) noexcept
{
    return static_cast<std::uint32_t>(code) - 200u < 100u;
}

// The member name of a code ("ClientDeserializeFail"), or "" for a value without a member.
std::string_view ApiRspCodeName(ApiRspCode code) noexcept;

} // namespace Veyra::Zentrix::WebService
