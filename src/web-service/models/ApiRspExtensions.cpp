// SPDX-License-Identifier: GPL-3.0-or-later
// The user texts of the envelope's codes in the person's language (the process's UI culture),
// taken from the localised response tables so that each text is written once.
#include "web-service/models/ApiRspExtensions.h"

#include "web-service/models/ResponseStrings.h"
#include "web-service/models/WebServiceRecord.h"

#include "common/base/system/Exceptions.h"
#include "common/base/texts/TextFamily.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::WebService {

namespace {

using ResponseTexts = MicroServices::Primitives::R::Strings;
using PrimitiveTexts = R::Strings;

// The text of a key of the localised tables in the UI culture (the neutral text where that culture
// has none). Before the host has chosen a language (a command-line tool, a test) the texts are
// English, as they always were there.
std::string_view PersonText(const Common::Texts::TextFamily& family, std::string_view key)
{
    static const std::vector<std::string> english{"en"};
    const std::vector<std::string> chain = Common::Texts::UICulture::Chain();
    return family.Lookup(key, chain.empty() ? english : chain).value_or(std::string_view());
}

// The text of a key in the neutral culture of the service.
std::string_view NeutralText(const Common::Texts::TextFamily& family, std::string_view key)
{
    return family.Lookup(key, {}).value_or(std::string_view());
}

// A fixed text of the code, or nothing. The maintenance notice of 502 is the service's own
// (neutral) text in every language.
std::optional<std::string_view> FixedText(ApiRspCode code)
{
    const auto fixed = FixedResponseTextOf(code);
    if (!fixed)
        return std::nullopt;
    if (fixed->Family == nullptr)
        return std::string_view();
    return code == ApiRspCode::BadGateway ? NeutralText(*fixed->Family, fixed->Key)
                                          : PersonText(*fixed->Family, fixed->Key);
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

} // namespace

std::string ApiRspExtensions::GetMessage(ApiRspCode code, std::string_view errorAppendText,
                                         std::string_view errorFormat)
{
    if (const auto fixed = FixedText(code))
        return std::string(*fixed);
    const bool append = !IsBlankText(errorAppendText);
    std::string_view format = errorFormat;
    if (IsBlankText(format)) {
        const auto& response = ResponseTexts::ResourceManager();
        if (code == ApiRspCode::ClientException)
            format = PersonText(response, append ? "ClientError__" : "ClientError_");
        else
            format = PersonText(response, append ? "ServerError__" : "ServerError_");
    }
    return Format(format, std::to_string(static_cast<std::int32_t>(code)), append ? errorAppendText : "");
}

std::string ApiRspExtensions::TypedMessage(const ApiRsp<>& rsp, std::string_view errorAppendText,
                                           std::string_view errorFormat)
{
    return GetMessage(rsp, errorAppendText, errorFormat);
}

std::string ApiRspExtensions::GetMessage(const ApiRsp<>& rsp, std::string_view errorAppendText,
                                         std::string_view errorFormat)
{
    if (!IsBlankText(rsp.InternalMessage))
        return *rsp.InternalMessage;
    // A local failure without words of its own: the person reads what it means, never the
    // failure's own (a library's, a decoder's) words, which belong in the log.
    if (rsp.Code == ApiRspCode::ClientException && rsp.ClientException)
        return std::string(PersonText(ResponseTexts::ResourceManager(), "ServiceRequestFailed"));
    return GetMessage(rsp.Code, errorAppendText, errorFormat);
}

} // namespace Veyra::Zentrix::WebService
