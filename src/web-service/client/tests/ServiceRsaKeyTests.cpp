// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ServiceRsaKey.h"

#include "common/base/platform-values/RSAParameters.h"
#include "common/base/serialization/CompactSerializer.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

// Lets the tests write key bytes as plain integers, which std::byte does not accept without a
// cast. The values must lie between 0 and 255.
std::vector<std::byte> KeyNumber(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::byte>(v));
    }
    return bytes;
}

// Serializes the parameters as a filled optional, the form that FromCompact reads back below.
QByteArray Compact(const RSAParametersMemoryPackable& parameters)
{
    const std::vector<std::byte> bytes = CompactSerializer::Serialize(std::optional(parameters));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST(ServiceRsaKey, ReadsModulusAndExponentAndRefusesUnusableConfigurationWith1018)
{
    RSAParametersMemoryPackable parameters;
    parameters.Modulus = KeyNumber({0xC1, 0x02, 0x03});
    parameters.Exponent = KeyNumber({0x01, 0x00, 0x01});
    const RsaPublicKey key = ServiceRsaKey::FromCompact(Compact(parameters));
    // The lengths are given because the exponent contains a zero byte; without the 3, the expected
    // value would end after its first byte.
    EXPECT_EQ(key.Modulus, QByteArray("\xC1\x02\x03", 3));
    EXPECT_EQ(key.Exponent, QByteArray("\x01\x00\x01", 3));

    RSAParametersMemoryPackable noModulus;
    noModulus.Exponent = parameters.Exponent;
    const QByteArray full = Compact(parameters);
    // Five ways to be unusable: empty, a single byte, a missing modulus, a valid key that lost its
    // last two bytes, and unrelated text.
    const QByteArray unusable[] = {QByteArray(), QByteArray("\xFF", 1), Compact(noModulus), full.left(full.size() - 2),
                                   QByteArray("not a key")};
    for (const QByteArray& bytes : unusable) {
        try {
            ServiceRsaKey::FromCompact(bytes);
            // Reached only when the key was accepted. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << bytes.toHex().constData();
        } catch (const ApiRspCodeException& e) {
            EXPECT_EQ(e.Code(), ApiRspCode::IsNotOfficialChannelPackage) << bytes.toHex().constData();
        }
    }
}

} // namespace
