// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy XML form, read only. Protected texts are built here the way the older program wrote
// them (PBKDF2-HMAC-SHA1 2000 iterations, Blowfish ECB, ISO 10126 padding, SHA-256 check value)
// with OpenSSL's primitives, independently of the reader.
#include "authenticator-library/Errors.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/LegacyForms.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

namespace {

using namespace VovOzoz;

// Builds the innermost text: hex of the eight salt bytes, then hex of the ciphertext. The salt has
// to come first and in the clear, because the reader needs it to derive the key before it can
// decrypt anything.
std::string PasswordLayer(const std::vector<std::uint8_t>& plain, const std::string& password)
{
    const std::vector<std::uint8_t> salt{1, 2, 3, 4, 5, 6, 7, 8};
    // OpenSSL's Blowfish key schedule uses at most 72 bytes of a key. The full 256 are still
    // derived and passed on, as in the older form.
    std::vector<std::uint8_t> key(256);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), 8, 2000, EVP_sha1(), 256,
                      key.data());
    BF_KEY schedule;
    BF_set_key(&schedule, 256, key.data());
    auto padded = plain;
    // The padding is 1 to 8 bytes. The 37 bytes of BattleNetPlain leave 5 over, so 3 are added:
    // two fillers and the count 3, giving 40. A text that already fills its blocks gets a whole
    // block more.
    const std::size_t padding = 8 - plain.size() % 8;
    for (std::size_t i = 1; i < padding; ++i)
        padded.push_back(0xA5); // ISO 10126: arbitrary bytes, then the count
    padded.push_back(static_cast<std::uint8_t>(padding));
    std::vector<std::uint8_t> cipher(padded.size());
    // ECB has no chaining and no initial vector, so each eight-byte block is encrypted on its own.
    // The loop relies on the padded size being a multiple of eight.
    for (std::size_t i = 0; i < padded.size(); i += 8)
        BF_ecb_encrypt(padded.data() + i, cipher.data() + i, &schedule, BF_ENCRYPT);
    return Hex::ToUpper(salt) + Hex::ToUpper(cipher);
}

std::string Protected(const std::vector<std::uint8_t>& plain, const std::string& password)
{
    const std::vector<std::uint8_t> salt{9, 8, 7, 6, 5, 4, 3, 2};
    auto hashed = salt;
    hashed.insert(hashed.end(), plain.begin(), plain.end());
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(hashed.data(), hashed.size(), digest);
    // In characters: a 16-character marker, 16 of check salt, 64 of digest, then the password
    // layer from index 96. The check salt is separate from the one that derives the key.
    return "564F564F5A4F5A33" + Hex::ToUpper(salt) + Hex::ToUpper(std::span<const std::uint8_t>(digest, 32)) +
           PasswordLayer(plain, password);
}

// A Battle.net secret in its oldest all-hexadecimal form: 20 key bytes, then the serial's bytes.
std::vector<std::uint8_t> BattleNetPlain()
{
    std::vector<std::uint8_t> plain(20, 0x5C);
    const std::string serial = "US-1111-2222-3333";
    plain.insert(plain.end(), serial.begin(), serial.end());
    return plain;
}

TEST(LegacyForm, PasswordProtectedSecretsOpenAndWrongPasswordsFail)
{
    const auto plain = BattleNetPlain();
    // The servertimediff inside the unknown element is a decoy. An unknown element must be skipped
    // with its whole content, or 99 would be read in place of -1500.
    const std::string xml = "<authenticatordata type=\"VovOzoz.BattleNetAuthenticator\">"
                            "<unknown a=\"1\"><nested><servertimediff>99</servertimediff></nested></unknown>"
                            "<servertimediff>-1500</servertimediff>"
                            "<secretdata encrypted=\"y\">" +
                            Protected(plain, "hunter2") +
                            "</secretdata><restorecodeverified>true</restorecodeverified></authenticatordata>";
    const auto value = ReadXmlv2(xml, "hunter2");
    auto& battleNet = dynamic_cast<BattleNetAuthenticator&>(*value);
    EXPECT_EQ(battleNet.ServerTimeDiff(), -1500);
    EXPECT_EQ(battleNet.Serial, "US-1111-2222-3333");
    EXPECT_EQ(*battleNet.SecretKey, std::vector<std::uint8_t>(20, 0x5C));
    EXPECT_TRUE(battleNet.RestoreCodeVerified);

    EXPECT_THROW(ReadXmlv2(xml, "wrong"), VovOzozBadPasswordException);
    EXPECT_THROW(ReadXmlv2(xml, ""), VovOzozEncryptedSecretDataException);
    // With the third argument true, a wrong password gives a locked value with an empty code
    // instead of an exception.
    const auto locked = ReadXmlv2(xml, "wrong", true);
    EXPECT_TRUE(locked->IsLocked());
    EXPECT_EQ(locked->CurrentCode(), "");

    // A check value that does not match the opened bytes is a wrong password even when the
    // padding was accepted.
    auto forged = Protected(plain, "hunter2");
    // Index 40 lies inside the digest, which spans 32 to 95. The swap changes the character for
    // certain and leaves valid hex, so the failure comes from the comparison and not from the
    // decoding.
    forged[40] = forged[40] == 'A' ? 'B' : 'A';
    EXPECT_THROW(DecryptSequence(forged, 1, "hunter2", false), VovOzozBadPasswordException);
}

TEST(LegacyForm, TypesDefaultsAndUnprotectedTexts)
{
    // Neither the prefix before the dot nor the letter case decides the kind. The empty encrypted
    // attribute means plain text: hex key, digits, hash and period, parted by tabs.
    const auto google = ReadXmlv2("<a type=\"dozovireredorozavizi.googleauthenticator\">"
                                  "<secretdata encrypted=\"\">AB01\t6\tSHA1\t30</secretdata></a>",
                                  "");
    ASSERT_TRUE(google);
    EXPECT_EQ(google->Platform(), AuthenticatorPlatform::Google);
    EXPECT_EQ(google->CodeDigits, 6);
    EXPECT_EQ(google->Period, 30);
    EXPECT_EQ(*google->SecretKey, (std::vector<std::uint8_t>{0xAB, 0x01}));

    // A self-closed element gives null even for a known type, while a start and end tag with
    // nothing between gives an object with the defaults of its kind.
    EXPECT_EQ(ReadXmlv2("<a type=\"VovOzoz.SteamAuthenticator\"/>", ""), nullptr);
    const auto steam = ReadXmlv2("<a type=\"VovOzoz.SteamAuthenticator\"></a>", "");
    ASSERT_TRUE(steam);
    EXPECT_EQ(steam->CodeDigits, 5);
    EXPECT_EQ(ReadXmlv2("<a/>", ""), nullptr);
    try {
        ReadXmlv2("<a type=\"VovOzoz.Other\"/>", "");
        FAIL();
    } catch (const Veyra::Common::FormatException& e) {
        EXPECT_EQ(e.Message(), "Unknown authenticator type: VovOzoz.Other");
    }

    // The letters add up as flags in any order: y is 1, u is 2, m is 4. The capital Y and the
    // question mark add nothing.
    EXPECT_EQ(DecodePasswordTypes("uy"), 3);
    EXPECT_EQ(DecodePasswordTypes("yu"), 3);
    EXPECT_EQ(DecodePasswordTypes("Y?m"), 4);
    // The Windows data protection layers cannot be opened here: a clear failure, not a crash.
    EXPECT_THROW(DecryptSequence("00", 2, "", false), Veyra::Common::NotSupportedException);
    EXPECT_THROW(DecryptSequence(PasswordLayer({1}, "p"), 1 | 8, "p", false), Veyra::Common::NotSupportedException);
    for (const char* bad : {"<a type=\"VovOzoz.TOTPAuthenticator\"><servertimediff>x</servertimediff></a>",
                            "<a type=\"VovOzoz.TOTPAuthenticator\"><secretdata>ZZ</secretdata></a>", "<a", ""})
        EXPECT_ANY_THROW(ReadXmlv2(bad, "")) << bad;
}

} // namespace
