// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ServiceRsaKey.h"

#include "common/base/platform-values/RSAParameters.h"
#include "common/base/serialization/CompactSerializer.h"

#include <optional>
#include <span>

namespace Veyra::Zentrix::WebService {

namespace {

// Decodes the configured key bytes and copies the modulus and exponent out as byte arrays, an
// absent number becoming an empty one. FromCompact relies on that: its closing check for empty
// numbers then covers every way a part can be lacking.
QByteArray ServiceRsaKeyNumber(const Common::RSAParameters::Number& number)
{
    return number ? QByteArray(reinterpret_cast<const char*>(number->data()), static_cast<qsizetype>(number->size()))
                  : QByteArray();
}

} // namespace

RsaPublicKey ServiceRsaKey::FromCompact(QByteArrayView bytes)
{
    std::optional<Common::RSAParametersMemoryPackable> parameters;
    // Empty input skips decoding and leaves parameters unset, as does a payload that decodes to
    // null; both end in the "no usable RSA key" error below.
    if (!bytes.isEmpty()) {
        try {
            // Whatever the decoder throws is turned into the one exception type that callers of
            // FromCompact have to handle.
            parameters = Common::CompactSerializer::Deserialize<std::optional<Common::RSAParametersMemoryPackable>>(
                std::span(reinterpret_cast<const std::byte*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
        } catch (...) {
            throw ApiRspCodeException(ApiRspCode::IsNotOfficialChannelPackage,
                                      "The web service's RSA key in the configuration does not decode.");
        }
    }
    RsaPublicKey key;
    if (parameters) {
        key.Modulus = ServiceRsaKeyNumber(parameters->Modulus);
        key.Exponent = ServiceRsaKeyNumber(parameters->Exponent);
    }
    if (key.Modulus.isEmpty() || key.Exponent.isEmpty()) {
        throw ApiRspCodeException(ApiRspCode::IsNotOfficialChannelPackage,
                                  "The configuration holds no usable RSA key of the web service.");
    }
    return key;
}

} // namespace Veyra::Zentrix::WebService
