// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders of outside bytes in the authenticator library: every input either decodes or fails
// with the library's errors, and what decodes re-encodes to something that decodes alike.
#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/AuthenticatorEnvelope.h"
#include "authenticator-library/AuthenticatorFormatters.h"
#include "authenticator-library/LegacyForms.h"
#include "authenticator-library/SteamFiles.h"
#include "authenticator-library/SteamPhoneRecords.h"
#include "authenticator-library/SteamWebRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string_view>

namespace {

using namespace Veyra::Zentrix::Models;
using namespace Veyra::Zentrix::Plugins::Authenticator;

class XorProtection final : public ICurrentUserProtection
{
public:
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data) override
    {
        return {data.begin(), data.end()};
    }
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> data) override
    {
        return {data.begin(), data.end()};
    }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const auto selector = data[0] % 6;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    try {
        switch (selector) {
        case 0: {
            const auto value = VovOzoz::AuthenticatorFormatters::DeserializeValue(std::as_bytes(input));
            if (value) {
                const auto again = VovOzoz::AuthenticatorFormatters::SerializeValue(*value);
                const auto back = VovOzoz::AuthenticatorFormatters::DeserializeValue(again);
                Check(back && back->Platform() == value->Platform() && back->SecretKey == value->SecretKey);
            }
            break;
        }
        case 1: {
            for (const auto& record : ParseOtpAuthUrlList(text).Records) {
                const auto url = ToUrl(record);
                const auto back = ParseOtpAuthUrl(url);
                Check(back.SecretKey == record.SecretKey && back.CodeDigits == record.CodeDigits);
            }
            break;
        }
        case 2: {
            const auto steam = SteamAuthenticatorFromMaFile(text);
            const auto again = SteamAuthenticatorFromMaFile(MaFileFromSteamAuthenticator(*steam));
            Check(again->SecretKey == steam->SecretKey);
            break;
        }
        case 4: {
            const auto value = VovOzoz::ReadXmlv2(text, "pw", true);
            if (value && value->SecretKey)
                (void)value->SecretData();
            break;
        }
        case 5: {
            const auto pictures = SteamGetConfirmationJsonStruct::ItemPictures(text);
            if (const auto country = ReadGetUserCountryResponse(text))
                Check(ReadGetUserCountryResponse(ToJson(*country))->CountryOrNothing() == country->CountryOrNothing());
            if (const auto waiting = ReadIsAccountWaitingForEmailConfirmationResponse(text))
                (void)ReadIsAccountWaitingForEmailConfirmationResponse(ToJson(*waiting));
            if (const auto data = SteamConvertSteamDataJsonStruct::Parse(text)) {
                const auto again = SteamConvertSteamDataJsonStruct::Parse(data->ToJson());
                Check(again && again->SteamId == data->SteamId && again->IdentitySecret == data->IdentitySecret);
            }
            (void)SteamGetConfirmationJsonStruct::Accepted(text);
            for (const auto* side : {&pictures.first, &pictures.second})
                for (const std::string& url : *side)
                    Check(url.find('"') == std::string::npos && url.find('\n') == std::string::npos &&
                          text.find(url) != std::string_view::npos);
            (void)RemoveAuthenticatorResponse::Removed(text);
            break;
        }
        default: {
            XorProtection protection;
            auto keys = AuthenticatorEnvelope::Keys::WithIterationsForTesting("pw", true, 1);
            keys.SetVaultKeySource([] { return AuthenticatorEnvelope::Keys::VaultKey{}; });
            const bool local = input.size() > 5 && (input[5] & 6) != 0;
            const bool password = input.size() > 5 && (input[5] & 1) != 0;
            (void)AuthenticatorEnvelope::Open(input, input.size() > 6 ? input[6] : 1, local, password, keys,
                                              &protection, static_cast<std::uint16_t>(input.size()));
            break;
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
