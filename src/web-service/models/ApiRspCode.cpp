// SPDX-License-Identifier: GPL-3.0-or-later
// Member names of the response codes, for logs.
#include "web-service/models/ApiRspCode.h"

namespace Veyra::Zentrix::WebService {

// Maps a response code to the spelling of its enumerator through one switch, with no allocation or
// shared state, so it can run on any thread. Each name views a string literal, which lives as long
// as the program, so callers may keep it. Values outside the enum are legal input, because codes
// pass through from the wire unchanged, and they give an empty view.
std::string_view ApiRspCodeName(ApiRspCode code) noexcept
{
    // There is no default label, so a compiler that checks switches over enums can report a member
    // added to ApiRspCode without a case here.
    switch (code) {
    case ApiRspCode::OK:
        return "OK";
    case ApiRspCode::SmsCodeAlreadySent:
        return "SmsCodeAlreadySent";
    case ApiRspCode::BadRequest:
        return "BadRequest";
    case ApiRspCode::Unauthorized:
        return "Unauthorized";
    case ApiRspCode::NotFound:
        return "NotFound";
    case ApiRspCode::TooManyRequests:
        return "TooManyRequests";
    case ApiRspCode::InternalServerError:
        return "InternalServerError";
    case ApiRspCode::BadGateway:
        return "BadGateway";
    case ApiRspCode::NoResponseContent:
        return "NoResponseContent";
    case ApiRspCode::NoResponseContentValue:
        return "NoResponseContentValue";
    case ApiRspCode::Fail:
        return "Fail";
    case ApiRspCode::ClientDeserializeFail:
        return "ClientDeserializeFail";
    case ApiRspCode::UnsupportedResponseMediaType:
        return "UnsupportedResponseMediaType";
    case ApiRspCode::UnsupportedUploadFileMediaType:
        return "UnsupportedUploadFileMediaType";
    case ApiRspCode::ClientException:
        return "ClientException";
    // 1007, 5002 and 5003 are separate values and keep separate names, so a log tells them apart.
    case ApiRspCode::Canceled:
        return "Canceled";
    case ApiRspCode::MissingAuthorizationHeader:
        return "MissingAuthorizationHeader";
    case ApiRspCode::AuthSchemeNotCorrect:
        return "AuthSchemeNotCorrect";
    case ApiRspCode::UserIsBan:
        return "UserIsBan";
    case ApiRspCode::UserNotFound:
        return "UserNotFound";
    case ApiRspCode::LackAvailableUploadFile:
        return "LackAvailableUploadFile";
    case ApiRspCode::UnequalLengthUploadFile:
        return "UnequalLengthUploadFile";
    case ApiRspCode::RequestModelValidateFail:
        return "RequestModelValidateFail";
    case ApiRspCode::NetworkConnectionInterruption:
        return "NetworkConnectionInterruption";
    case ApiRspCode::EmptyUserAgent:
        return "EmptyUserAgent";
    case ApiRspCode::RequiredSecurityKey:
        return "RequiredSecurityKey";
    case ApiRspCode::IsNotOfficialChannelPackage:
        return "IsNotOfficialChannelPackage";
    case ApiRspCode::AppObsolete:
        return "AppObsolete";
    case ApiRspCode::RequiredWebViwe3:
        return "RequiredWebViwe3";
    case ApiRspCode::CertificateNotYetValid:
        return "CertificateNotYetValid";
    case ApiRspCode::EmptyDbAppVersion:
        return "EmptyDbAppVersion";
    case ApiRspCode::RSADecryptFail:
        return "RSADecryptFail";
    case ApiRspCode::AesKeyIsNull:
        return "AesKeyIsNull";
    case ApiRspCode::SMSServerError:
        return "SMSServerError";
    case ApiRspCode::TaskCanceled:
        return "TaskCanceled";
    case ApiRspCode::OperationCanceled:
        return "OperationCanceled";
    }
    // Reached for a value without a member: 204 counts as success in IsSuccessCode (204 - 200 = 4,
    // below 100) yet has no name here. The view's data pointer is null, so go by its size and do
    // not pass data() on as a C string.
    return {};
}

} // namespace Veyra::Zentrix::WebService
