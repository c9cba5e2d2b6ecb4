// SPDX-License-Identifier: GPL-3.0-or-later
// Embedded protection layer: the key list from the configuration file, key indexes, pass-through
// without keys, and damaged values.
#include "SecurityTestSupport.h"

#include "common/core/security/CryptographicException.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Common;
using namespace SecurityTest;

class EmbeddedAesTest : public ::testing::Test
{
protected:
    QString ConfigPath() const { return sandbox.Path(QStringLiteral("appsettings.json")); }
    EmbeddedAesDataProtectionProvider Provider() const
    {
        return EmbeddedAesDataProtectionProvider(EmbeddedAesOptions{ConfigPath()});
    }

    Sandbox sandbox;
};

TEST_F(EmbeddedAesTest, LastKeyWritesAndOlderKeysStillOpen)
{
    std::vector<AesCipher> keys = GenerateKeys(1);
    WriteKeyConfiguration(ConfigPath(), keys);
    auto first = Provider();
    const QByteArray plain("a stored secret");
    const std::optional<QByteArray> old = first.EB(plain);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->left(4), Hex("00000000"));
    EXPECT_NE(old->mid(4), plain);

    // A new program version appends a key: new writes use it, the old value still opens.
    keys.push_back(AESUtils::Create(128, PaddingMode::PKCS7, CipherMode::CBC));
    WriteKeyConfiguration(ConfigPath(), keys);
    auto second = Provider();
    const std::optional<QByteArray> current = second.EB(plain);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->left(4), Hex("01000000"));
    EXPECT_EQ(second.DB(old), plain);
    EXPECT_EQ(second.DB(current), plain);
    // The first provider keeps its list for the process: it does not know key 1.
    EXPECT_EQ(first.DB(current), std::nullopt);

    EXPECT_EQ(second.EB(std::nullopt), std::nullopt);
    EXPECT_EQ(second.DB(std::nullopt), std::nullopt);
    EXPECT_EQ(second.EB(QByteArray()), QByteArray());
    EXPECT_EQ(second.DB(QByteArray()), QByteArray());
}

TEST_F(EmbeddedAesTest, DamagedValuesGiveNothing)
{
    WriteKeyConfiguration(ConfigPath(), GenerateKeys(2));
    auto provider = Provider();
    const QByteArray good = *provider.EB(QByteArray("0123456789abcdef-0123"));
    // Flipping the last byte of the first cipher block flips the last padding byte (0B -> 51).
    QByteArray flipped = good;
    flipped[4 + 15] = static_cast<char>(flipped[4 + 15] ^ 0x5A);

    const QByteArray damaged[] = {
        good.left(4), // index only
        good.left(good.size() - 1), // not whole blocks
        flipped, // padding does not check
        Hex("02000000") + good.mid(4), // index past the list
        Hex("ffffffff") + good.mid(4), // negative index
        Hex("01000001") + good.mid(4), // high bytes count for the index
    };
    for (const QByteArray& value : damaged)
        EXPECT_EQ(provider.DB(value), std::nullopt) << value.toHex().constData();
    EXPECT_THROW(EmbeddedAesDataProtectionProviderBase::D_(GenerateKeys(1), Hex("00000000")), CryptographicException);
}

TEST_F(EmbeddedAesTest, NoKeyMaterialPassesValuesThrough)
{
    const QByteArray plain("left as it is");
    // No file at all, no section, an empty list: all mean no embedded protection.
    const QByteArray configurations[] = {QByteArray(), QByteArray(R"({"Other": 1})"),
                                         QByteArray(R"({"DataProtection": {"EmbeddedAesKeys": []}})")};
    for (const QByteArray& configuration : configurations) {
        QFile::remove(ConfigPath());
        if (!configuration.isEmpty())
            WriteFile(ConfigPath(), configuration);
        auto provider = Provider();
        EXPECT_EQ(provider.EB(plain), plain);
        EXPECT_EQ(provider.DB(plain), plain);
        // Asked once: key material that appears later is not picked up by this instance.
        WriteKeyConfiguration(ConfigPath(), GenerateKeys(1));
        EXPECT_EQ(provider.EB(plain), plain);
    }
}

TEST_F(EmbeddedAesTest, UnusableKeyMaterialFailsAndIsAskedAgain)
{
    const QByteArray broken[] = {
        QByteArray("{ not json"),
        QByteArray(R"({"DataProtection": {"EmbeddedAesKeys": ["not base64 !"]}})"),
        QByteArray(R"({"DataProtection": {"EmbeddedAesKeys": ["AAAA"]}})"), // record too short
        QByteArray(R"({"DataProtection": {"EmbeddedAesKeys": [7]}})"),
        QByteArray(R"({"DataProtection": {"EmbeddedAesKeys": "x"}})"),
    };
    for (const QByteArray& configuration : broken) {
        WriteFile(ConfigPath(), configuration);
        auto provider = Provider();
        EXPECT_THROW(provider.EB(QByteArray("x")), InvalidDataException) << configuration.constData();
        EXPECT_EQ(provider.DB(Hex("00000000") + QByteArray(16, 'a')), std::nullopt);

        // Once the configuration is mended the same instance uses it.
        WriteKeyConfiguration(ConfigPath(), GenerateKeys(1));
        const std::optional<QByteArray> value = provider.EB(QByteArray("x"));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->size(), 4 + 16);
        EXPECT_EQ(provider.DB(value), QByteArray("x"));
    }
}

TEST_F(EmbeddedAesTest, ConfigurationPathIsASetting)
{
    qputenv(EmbeddedAesOptions::ConfigurationPathVariable, ConfigPath().toLocal8Bit());
    EXPECT_EQ(EmbeddedAesOptions::DefaultConfigurationPath(), ConfigPath());
    qunsetenv(EmbeddedAesOptions::ConfigurationPathVariable);
    EXPECT_TRUE(EmbeddedAesOptions::DefaultConfigurationPath().endsWith(QStringLiteral("/appsettings.json")));
}

} // namespace
