// SPDX-License-Identifier: GPL-3.0-or-later
// The English user texts of the envelope's codes.
#include "models/ApiRspExtensions.h"

#include "models/WebServiceRecord.h"

#include "system/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace Veyra::Zentrix::WebService {

namespace {

// A fixed text of the code, or nothing.
const char* FixedText(ApiRspCode code)
{
    switch (code) {
    case ApiRspCode::OK:
    case ApiRspCode::Canceled:
        return "";
    case ApiRspCode::Unauthorized:
        return "The login credentials are invalid, please log in again";
    case ApiRspCode::BadGateway:
        return "服务器正在维护中，请稍后重试";
    case ApiRspCode::UserIsBan:
        return "The account has been blocked";
    case ApiRspCode::NetworkConnectionInterruption:
        return "Network connectivity is interrupted";
    case ApiRspCode::IsNotOfficialChannelPackage:
        return "The currently running program is not from an official channel";
    case ApiRspCode::AppObsolete:
        return "The client is obsolete, please upgrade to the new version";
    case ApiRspCode::CertificateNotYetValid:
        return "The current system time is incorrect or the server-side SSL certificate is invalid";
    default:
        return nullptr;
    }
}

// "{0}" and "{1}" replaced; other braces stay as they are.
std::string Format(std::string_view format, std::string_view first, std::string_view second)
{
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.substr(i, 3) == "{0}") {
            text += first;
            i += 2;
        } else if (format.substr(i, 3) == "{1}") {
            text += second;
            i += 2;
        } else {
            text += format[i];
        }
    }
    return text;
}

// The messages of a failure and its inner failures, one per line.
std::string AllMessages(const std::exception_ptr& failure)
{
    std::string text;
    std::exception_ptr current = failure;
    for (int depth = 0; current && depth < 32; ++depth) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(current);
        } catch (const Common::Exception& e) {
            text += (text.empty() ? "" : "\r\n") + e.Message();
            inner = e.InnerException();
        } catch (const std::exception& e) {
            text += (text.empty() ? "" : "\r\n") + std::string(e.what());
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
                inner = nested->nested_ptr();
        } catch (...) {
        }
        current = inner;
    }
    return text;
}

} // namespace

std::string ApiRspExtensions::GetMessage(ApiRspCode code, std::string_view errorAppendText,
                                         std::string_view errorFormat)
{
    if (const char* fixed = FixedText(code))
        return fixed;
    const bool append = !IsBlankText(errorAppendText);
    std::string_view format = errorFormat;
    if (IsBlankText(format)) {
        if (code == ApiRspCode::ClientException)
            format = append ? "Client Error {0} - {1}" : "Client Error {0}";
        else
            format = append ? "Server-side error {0} - {1}" : "Server-side error {0}";
    }
    return Format(format, std::to_string(static_cast<std::int32_t>(code)), append ? errorAppendText : "");
}

std::string ApiRspExtensions::TypedMessage(const ApiRsp<>& rsp, std::string_view errorAppendText,
                                           std::string_view errorFormat)
{
    if (!IsBlankText(rsp.InternalMessage))
        return *rsp.InternalMessage;
    return GetMessage(rsp.Code, errorAppendText, errorFormat);
}

std::string ApiRspExtensions::GetMessage(const ApiRsp<>& rsp, std::string_view errorAppendText,
                                         std::string_view errorFormat)
{
    if (!IsBlankText(rsp.InternalMessage))
        return *rsp.InternalMessage;
    if (rsp.Code == ApiRspCode::ClientException && rsp.ClientException) {
        const std::string messages = AllMessages(rsp.ClientException);
        const std::string append =
            IsBlankText(errorAppendText) ? messages : std::string(errorAppendText) + "\r\n" + messages;
        return GetMessage(rsp.Code, append, errorFormat);
    }
    return GetMessage(rsp.Code, errorAppendText, errorFormat);
}

} // namespace Veyra::Zentrix::WebService
