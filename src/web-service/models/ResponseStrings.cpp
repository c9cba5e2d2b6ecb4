// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/models/ResponseStrings.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/StringExtensions.h"

#include <string>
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
