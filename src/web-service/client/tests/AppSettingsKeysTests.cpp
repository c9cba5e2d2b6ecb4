// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/AppSettingsKeys.h"

#include "StandInService.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

// Checks that AppSettingsKeys builds its RSA and AES keys from the secrets in the settings, hands
// back the same object on repeated calls, and throws an exception naming the key when its secret
// is missing. MessageOf runs one read and returns the outer exception's message, or an empty
// string if nothing was thrown. It also copies out the message of a nested ArgumentNullException,
// which names the missing secret, so a test can check both levels.
std::string MessageOf(const std::function<void()>& read, std::string* inner)
{
    try {
        read();
    } catch (const Exception& e) {
        if (inner && e.InnerException()) {
            try {
                std::rethrow_exception(e.InnerException());
            } catch (const ArgumentNullException& argument) {
                *inner = argument.what();
            } catch (...) {
            }
        }
        return e.what();
    }
    return {};
}

TEST(AppSettingsKeys, KeysAreBuiltOnceFromTheSecretsAndMissingOnesNameThemselves)
{
    const QByteArray key = LumoraTest::ServiceKey::Instance().CompactPublic();
    AppSettingsKeys keys(AppSettingsKeys::GetAppSettings(QStringLiteral("https://api.example.test/"), key));
    EXPECT_EQ(keys.Settings().ApiBaseUrl, std::optional<std::string>("https://api.example.test/"));
    EXPECT_EQ(keys.RSA().Modulus, LumoraTest::ServiceKey::Instance().Public().Modulus);
    EXPECT_EQ(&keys.RSA(), &keys.RSA());

    std::string inner;
    EXPECT_EQ(MessageOf([&] { keys.Aes(); }, &inner), "Aes");
    EXPECT_NE(inner.find("AesSecret"), std::string::npos);

    AppSettingsKeys none(AppSettingsKeys::GetAppSettings({}, {}));
    // MessageOf writes to inner only when it finds a nested ArgumentNullException, so the text
    // left by the AES check has to go first or it could be mistaken for this result.
    inner.clear();
    EXPECT_EQ(MessageOf([&] { none.RSA(); }, &inner), "RSA");
    EXPECT_NE(inner.find("RSASecret"), std::string::npos);

    // The local AES blob: flags, IV, reversed key.
    AppSettings withAes;
    // The blob comes to 2 + 16 + 32 = 50 bytes. The key part is stored last byte first, 31 down to
    // 0, so the key itself reads 0 to 31.
    std::vector<std::uint8_t> blob = {0x0A, 0x00};
    for (int i = 0; i < 16; ++i) {
        blob.push_back(static_cast<std::uint8_t>(i));
    }
    for (int i = 0; i < 32; ++i) {
        blob.push_back(static_cast<std::uint8_t>(31 - i));
    }
    withAes.AesSecret = blob;
    AppSettingsKeys aes(withAes);
    const AesCipher& cipher = aes.Aes();
    EXPECT_EQ(&cipher, &aes.Aes());
    EXPECT_EQ(cipher.Decrypt(cipher.Encrypt("local secret")), QByteArray("local secret"));

    // An 18-byte blob holds no key at all.
    AppSettings empty;
    // 18 is the 2 flag bytes plus the 16 IV bytes, so the copy stops exactly where the key would
    // begin.
    empty.AesSecret = std::vector<std::uint8_t>(blob.begin(), blob.begin() + 18);
    AppSettingsKeys noKey(empty);
    EXPECT_ANY_THROW(noKey.Aes());
}

} // namespace
