// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/models/ResponseStrings.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/StringExtensions.h"

#include <string>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::MicroServices::Primitives::R {
const Veyra::Common::Texts::TextFamily& ResponseStringsTable();

const Veyra::Common::Texts::TextFamily& Strings::ResourceManager()
{
    return ResponseStringsTable();
}
} // namespace Veyra::Zentrix::MicroServices::Primitives::R

namespace Veyra::Zentrix::R {
const Veyra::Common::Texts::TextFamily& PrimitivesStringsTable();

const Veyra::Common::Texts::TextFamily& Strings::ResourceManager()
{
    return PrimitivesStringsTable();
}
} // namespace Veyra::Zentrix::R

namespace Veyra::Zentrix::WebService {

using ResponseTexts = MicroServices::Primitives::R::Strings;
using PrimitiveTexts = R::Strings;

std::optional<FixedResponseText> FixedResponseTextOf(ApiRspCode code)
{
    const auto& response = ResponseTexts::ResourceManager();
    switch (code) {
    case ApiRspCode::OK:
    case ApiRspCode::Canceled:
        return FixedResponseText{};
    case ApiRspCode::Unauthorized:
        return FixedResponseText{&response, "ApiResponseCode_Unauthorized"};
    case ApiRspCode::BadGateway:
        return FixedResponseText{&response, "ApiResponseCode_BadGateway"};
    case ApiRspCode::UserIsBan:
        return FixedResponseText{&PrimitiveTexts::ResourceManager(), "UserIsBanErrorMessage"};
    case ApiRspCode::NetworkConnectionInterruption:
        return FixedResponseText{&response, "NetworkConnectionInterruption"};
    case ApiRspCode::IsNotOfficialChannelPackage:
        return FixedResponseText{&response, "IsNotOfficialChannelPackageWarning"};
    case ApiRspCode::AppObsolete:
        return FixedResponseText{&response, "ApiResponseCode_AppObsolete"};
    case ApiRspCode::CertificateNotYetValid:
        return FixedResponseText{&response, "ApiResponseCode_CertificateNotYetValid"};
    default:
        return std::nullopt;
    }
}

std::string GetResponseMessage(ApiRspCode code, std::string_view responseMessage,
                               std::optional<std::string_view> format)
{
    if (const auto fixed = FixedResponseTextOf(code)) {
        if (fixed->Family == nullptr) {
            return {};
        }
        const std::vector<std::string> chain = Veyra::Common::Texts::UICulture::Chain();
        return std::string(fixed->Family->Lookup(fixed->Key, chain).value_or(std::string_view()));
    }
    const auto number = static_cast<std::int32_t>(code);
    const bool client = code == ApiRspCode::ClientException;
    const bool hasMessage = !responseMessage.empty();
    if (format) {
        if (auto text = Veyra::Common::StringExtensions::TryFormat(*format, number, responseMessage)) {
            return *text;
        }
    }
    const std::string standard = client ? (hasMessage ? ResponseTexts::ClientError__() : ResponseTexts::ClientError_())
                                        : (hasMessage ? ResponseTexts::ServerError__() : ResponseTexts::ServerError_());
    return Veyra::Common::StringExtensions::Format(standard, number, responseMessage);
}

std::optional<std::string> DataTextWords(std::string_view member)
{
    // Member names as the records list them in their DataTexts; one member name means the same
    // in every record that has it.
    static constexpr std::pair<std::string_view, std::string_view> Words[] = {
        {"MatchDomainNames", "AnswerValue_Sites"},    {"ForwardDomainNames", "AnswerValue_Sites"},
        {"ListenDomainNames", "AnswerValue_Sites"},   {"ExcludeDomainNames", "AnswerValue_Sites"},
        {"FakeServerName", "AnswerValue_ServerName"}, {"FakeUserAgent", "AnswerValue_UserAgent"},
        {"Version", "AnswerValue_Version"},           {"IconUrl", "AnswerValue_Picture"},
        {"AvatarUrl", "AnswerValue_Picture"},         {"CoverUrl", "AnswerValue_Picture"},
        {"SourceLink", "AnswerValue_Link"},           {"DownloadLink", "AnswerValue_Link"},
        {"UpdateLink", "AnswerValue_Link"},           {"MessageLink", "AnswerValue_Link"},
        {"RequiredJs", "AnswerValue_ScriptFiles"},    {"DownloadUrl", "AnswerValue_UpdateAddress"},
        {"SHA256", "AnswerValue_Checksum"},           {"SHA384", "AnswerValue_Checksum"},
        {"AccessToken", "AnswerValue_SignIn"},        {"RefreshToken", "AnswerValue_SignIn"},
        {"ZentraOpenId", "AnswerValue_SignIn"},       {"ServiceType", "AnswerValue_ServiceKind"},
    };
    for (const auto& [name, key] : Words) {
        if (name == member) {
            const std::vector<std::string> chain = Veyra::Common::Texts::UICulture::Chain();
            if (const auto text = ResponseTexts::ResourceManager().Lookup(key, chain)) {
                return std::string(*text);
            }
        }
    }
    return std::nullopt;
}

std::string AnswerValueTooLongMessage(std::string_view member)
{
    if (const std::optional<std::string> words = DataTextWords(member)) {
        return Veyra::Common::StringExtensions::Format(ResponseTexts::AnswerValueTooLong_(), *words);
    }
    return ResponseTexts::AnswerValueTooLong();
}

std::string GetUpdateFailureMessage(int code, std::string_view cachedPackagePath)
{
    switch (code) {
    case 0:
        return PrimitiveTexts::DownloadUpdateFail();
    case 1:
        return PrimitiveTexts::UpdatePackVerificationFail();
    case 2:
        return Veyra::Common::StringExtensions::Format(PrimitiveTexts::UpdatePackCacheHashInvalidDeleteFileFail_(),
                                                       cachedPackagePath);
    case 3:
        return PrimitiveTexts::UpdateEnumOutOfRange();
    case 4:
        return PrimitiveTexts::UpdateUnpackFail();
    default:
        throw Veyra::Common::ArgumentOutOfRangeException("code", "The update failure code " + std::to_string(code) +
                                                                     " has no message.");
    }
}

} // namespace Veyra::Zentrix::WebService
