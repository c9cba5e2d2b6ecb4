// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ResponseStrings.h"

#include "system/Exceptions.h"
#include "system/StringExtensions.h"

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

std::string GetResponseMessage(ApiRspCode code, std::string_view responseMessage,
                               std::optional<std::string_view> format)
{
    switch (code) {
    case ApiRspCode::OK:
    case ApiRspCode::Canceled:
        return {};
    case ApiRspCode::Unauthorized:
        return ResponseTexts::ApiResponseCode_Unauthorized();
    case ApiRspCode::BadGateway:
        return ResponseTexts::ApiResponseCode_BadGateway();
    case ApiRspCode::UserIsBan:
        return PrimitiveTexts::UserIsBanErrorMessage();
    case ApiRspCode::NetworkConnectionInterruption:
        return ResponseTexts::NetworkConnectionInterruption();
    case ApiRspCode::IsNotOfficialChannelPackage:
        return ResponseTexts::IsNotOfficialChannelPackageWarning();
    case ApiRspCode::AppObsolete:
        return ResponseTexts::ApiResponseCode_AppObsolete();
    case ApiRspCode::CertificateNotYetValid:
        return ResponseTexts::ApiResponseCode_CertificateNotYetValid();
    default:
        break;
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
