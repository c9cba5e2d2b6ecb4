// SPDX-License-Identifier: GPL-3.0-or-later
// AES cipher, AES parameter record and RSA helper tests. Cipher vectors were computed with an
// independent AES implementation (Python "cryptography"), padding applied by hand.
#include "SecurityTestSupport.h"

#include "common/core/security/AESUtils.h"
#include "common/core/security/CryptographicException.h"
#include "common/core/security/RSAUtils.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Common;
using SecurityTest::Hex;

// Checks the AES parameter record, the cipher and the RSA helper against fixed bytes, round trips
// and inputs that must be refused. Range supplies most keys, IVs and texts as consecutive byte
// values, so Range(0x40, 16) is 40 to 4F and a swapped or reversed byte shows up. The RSA part
// generates a key pair, encrypts through the helper with the public numbers, and decrypts directly
// with OpenSSL, so the helper is not tested against itself.
QByteArray Range(int from, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(static_cast<char>(from + i));
    return out;
}

TEST(AESUtilsParameters, FlagsFollowModeAndPadding)
{
    struct Case {
        CipherMode mode;
        PaddingMode padding;
        std::uint16_t flags;
    };
    // The expected value is a mode bit joined with a padding bit: CFB 0x40 and PKCS7 0x08 give
    // 0x48. Values outside the enums fall back to CBC 0x02 and PKCS7 0x08, hence 0x0A in the last
    // row.
    const Case cases[] = {
        {CipherMode::CFB, PaddingMode::PKCS7, 0x48},
        {CipherMode::CBC, PaddingMode::None, 0x1002},
        {CipherMode::ECB, PaddingMode::Zeros, 0x410},
        {CipherMode::OFB, PaddingMode::ANSIX923, 0x820},
        {CipherMode::CTS, PaddingMode::ISO10126, 0x204},
        {static_cast<CipherMode>(99), static_cast<PaddingMode>(99), 0x0A},
    };
    for (const Case& c : cases) {
        AESUtils::Parameters p;
        p.SetMode(c.mode);
        p.SetPadding(c.padding);
        EXPECT_EQ(p.Flags(), c.flags) << static_cast<int>(c.mode) << "/" << static_cast<int>(c.padding);
    }
}

TEST(AESUtilsParameters, ModeAndPaddingFollowFlagsInPriorityOrder)
{
    struct Case {
        std::uint16_t flags;
        CipherMode mode;
        PaddingMode padding;
    };
    // Several rows set competing bits to fix which one wins. 0x0270 carries no padding bit, so
    // PKCS7 there is the default of a fresh record left in place.
    const Case cases[] = {
        {0x1002, CipherMode::CBC, PaddingMode::None},
        {0x0262 | 0x0C0C, CipherMode::CBC, PaddingMode::PKCS7}, // CBC and PKCS7 win over all
        {0x0270, CipherMode::CTS, PaddingMode::PKCS7}, // CTS before OFB, CFB, ECB
        {0x0070 | 0x0C04, CipherMode::OFB, PaddingMode::Zeros}, // OFB before CFB; Zeros before 923
        {0x0050 | 0x1804, CipherMode::CFB, PaddingMode::ANSIX923},
        {0x0010 | 0x1004, CipherMode::ECB, PaddingMode::ISO10126},
    };
    for (const Case& c : cases) {
        AESUtils::Parameters p;
        p.SetFlags(c.flags);
        EXPECT_EQ(p.Mode(), c.mode) << std::hex << c.flags;
        EXPECT_EQ(p.Padding(), c.padding) << std::hex << c.flags;
        // The losing bits survive: the second row still reads 0x0E6E and is not reduced to 0x0A.
        EXPECT_EQ(p.Flags(), c.flags); // kept as given
    }

    // No known bit: mode and padding stay as they were.
    AESUtils::Parameters p;
    // ECB and Zeros differ from the defaults, so a SetFlags that reset the record would be
    // noticed.
    p.SetMode(CipherMode::ECB);
    p.SetPadding(PaddingMode::Zeros);
    p.SetFlags(0x8000);
    EXPECT_EQ(p.Mode(), CipherMode::ECB);
    EXPECT_EQ(p.Padding(), PaddingMode::Zeros);
}

TEST(AESUtilsParameters, ToByteArrayWritesFlagsIvAndReversedKey)
{
    AESUtils::Parameters p;
    p.SetMode(CipherMode::CFB);
    p.SetPadding(PaddingMode::PKCS7);
    p.SetIVByteArray(Range(0x00, 16));
    p.SetKeyByteArray(Range(0x10, 32));

    // The layout is 2 flag bytes, low byte first, then the 16 IV bytes, then the 32 key bytes back
    // to front: 2 + 16 + 32 = 50. The key runs from 10 to 2F, so it is written from 2F down.
    QByteArray expected = Hex("4800") + Range(0x00, 16);
    for (int b = 0x2F; b >= 0x10; --b)
        expected.append(static_cast<char>(b));
    EXPECT_EQ(p.ToByteArray(), expected);
    EXPECT_EQ(p.ToByteArray().size(), 50);
    EXPECT_EQ(p.IV(), QString::fromLatin1(Range(0x00, 16).toBase64()));
    EXPECT_EQ(p.Key(), QString::fromLatin1(Range(0x10, 32).toBase64()));

    // Reads the hand-built bytes, not the writer's output, so an error made alike in writing and
    // reading cannot hide.
    const AESUtils::Parameters back = AESUtils::Parameters::FromByteArray(expected);
    EXPECT_EQ(back.KeyByteArray(), p.KeyByteArray());
    EXPECT_EQ(back.IVByteArray(), p.IVByteArray());
    EXPECT_EQ(back.Mode(), CipherMode::CFB);
    EXPECT_EQ(back.Padding(), PaddingMode::PKCS7);

    // Dropping one byte leaves a 31-byte key, and 18 bytes leave no key at all; neither is
    // accepted.
    EXPECT_THROW(AESUtils::Parameters::FromByteArray(expected.chopped(1)), CryptographicException);
    EXPECT_THROW(AESUtils::Parameters::FromByteArray(expected.left(18)), CryptographicException);
}

TEST(AESUtilsParameters, MissingArraysNameTheIvFirst)
{
    AESUtils::Parameters none;
    // Both arrays are missing here, and the message must name the IV; the key is named once the IV
    // is set.
    try {
        (void)none.ToByteArray();
        FAIL() << "no failure";
    } catch (const NullReferenceException& e) {
        EXPECT_EQ(e.Message(), "IVByteArray");
    }
    AESUtils::Parameters noKey;
    noKey.SetIVByteArray(Range(0, 16));
    try {
        (void)noKey.ToByteArray();
        FAIL() << "no failure";
    } catch (const NullReferenceException& e) {
        EXPECT_EQ(e.Message(), "KeyByteArray");
    }
    // Present but empty is not missing.
    AESUtils::Parameters empty;
    // A default QByteArray is null in Qt's terms but still counts as set. What remains is the
    // default flags 0x000A, low byte first.
    empty.SetIVByteArray(QByteArray());
    empty.SetKeyByteArray(QByteArray());
    EXPECT_EQ(empty.ToByteArray(), Hex("0a00"));
}

TEST(AesCipher, MatchesIndependentVectors)
{
    // The ECB case is given this IV as well, though ECB chaining does not use one.
    const QByteArray iv = Range(0x40, 16);
    struct Case {
        const char* name;
        AesCipher cipher;
        QByteArray plain;
        QByteArray expected;
    };
    const Case cases[] = {
        // CFB-8 pads to its 1-byte feedback block: PKCS7 always appends 01.
        {"cfb8-pkcs7", AesCipher(Range(0, 32), iv, CipherMode::CFB, PaddingMode::PKCS7), QByteArray("Hello, CFB-8!"),
         Hex("ebe0f6eff5a9cb743492f3c12301")},
        {"cbc-ansix923", AesCipher(Range(0, 16), iv, CipherMode::CBC, PaddingMode::ANSIX923), QByteArray("abc"),
         Hex("2f7d9288bd3ad2d742f0897e8d45cdd0")},
        {"ecb-zeros", AesCipher(Range(0, 16), iv, CipherMode::ECB, PaddingMode::Zeros), QByteArray("abc"),
         Hex("7516b2e97d7ecdc3ffd9c47b69c29174")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cipher.Encrypt(c.plain).toHex(), c.expected.toHex()) << c.name;
        // Decrypts the fixed vector, not the result of Encrypt, so each direction is checked on
        // its own.
        const QByteArray back = c.cipher.Decrypt(c.expected);
        // Zero padding cannot be removed; it stays.
        EXPECT_EQ(back.left(c.plain.size()), c.plain) << c.name;
    }
}

TEST(AesCipher, RoundTripsEveryModePaddingAndKeySize)
{
    // Sizes 0, 1, 16 and 33: nothing, part of a block, exactly one block, and two blocks plus a
    // byte.
    const QByteArray inputs[] = {QByteArray(), QByteArray("x"), Range(0, 16), Range(1, 33)};
    for (const int keySize : {128, 192, 256}) {
        // OFB and CTS are left out because the AesCipher constructor refuses them.
        for (const CipherMode mode : {CipherMode::CBC, CipherMode::ECB, CipherMode::CFB}) {
            for (const PaddingMode padding : {PaddingMode::PKCS7, PaddingMode::ANSIX923, PaddingMode::ISO10126,
                                              PaddingMode::Zeros, PaddingMode::None}) {
                const AesCipher cipher = AESUtils::Create(keySize, padding, mode);
                EXPECT_EQ(cipher.KeySize(), keySize);
                for (const QByteArray& input : inputs) {
                    // Without padding, CBC and ECB need whole 16-byte blocks, while CFB here works
                    // byte by byte and takes any length. So the 1-byte and 33-byte inputs must
                    // throw for CBC and ECB and pass for CFB.
                    const bool aligned = mode == CipherMode::CFB || input.size() % 16 == 0;
                    if (padding == PaddingMode::None && !aligned) {
                        EXPECT_THROW(cipher.Encrypt(input), CryptographicException);
                        continue;
                    }
                    const QByteArray back = cipher.Decrypt(cipher.Encrypt(input));
                    // Added zeros cannot be told from data, so just the leading part is compared.
                    if (padding == PaddingMode::Zeros)
                        EXPECT_EQ(back.left(input.size()), input);
                    else
                        EXPECT_EQ(back, input) << keySize << " " << static_cast<int>(mode) << " "
                                               << static_cast<int>(padding) << " " << input.size();
                }
            }
        }
    }
}

TEST(AesCipher, RejectsBadInputAndConfiguration)
{
    const AesCipher cbc(Range(0, 32), Range(0, 16));
    const QByteArray cipherText = cbc.Encrypt("some secret text");
    EXPECT_THROW(cbc.Decrypt(cipherText.chopped(1)), CryptographicException); // not whole blocks
    QByteArray badPad = cipherText;
    // Under CBC one changed bit in the last cipher block garbles that whole plain block, padding
    // included. Garbled padding can still look valid by chance, so after changing the key, IV or
    // text, check that this case and the wrong-key case still fail.
    badPad[badPad.size() - 1] = static_cast<char>(badPad.back() ^ 0x01);
    EXPECT_THROW(cbc.Decrypt(badPad), CryptographicException);
    const AesCipher otherKey(Range(1, 32), Range(0, 16));
    EXPECT_THROW(otherKey.Decrypt(cbc.Encrypt(QByteArray(15, 'a'))), CryptographicException);

    // 20 bytes is no AES key length, and the 8-byte IV on the next line is half a block.
    EXPECT_THROW(AesCipher(Range(0, 20), Range(0, 16)), CryptographicException);
    EXPECT_THROW(AesCipher(Range(0, 16), Range(0, 8)), CryptographicException);
    // The parameter record can hold OFB and CTS as flags, but no cipher can be built from them.
    EXPECT_THROW(AesCipher(Range(0, 16), Range(0, 16), CipherMode::OFB), CryptographicException);
    EXPECT_THROW(AesCipher(Range(0, 16), Range(0, 16), CipherMode::CTS), CryptographicException);
    EXPECT_THROW(AesCipher(Range(0, 16), Range(0, 16), CipherMode::CFB, PaddingMode::PKCS7, 64),
                 CryptographicException);
    EXPECT_THROW(AESUtils::Create(100, PaddingMode::PKCS7, CipherMode::CBC), CryptographicException);
}

TEST(AESUtils, CreateGivesFreshRandomKeys)
{
    const AesCipher a = AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC);
    const AesCipher b = AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC);
    EXPECT_EQ(a.Key().size(), 32);
    EXPECT_EQ(a.IV().size(), 16);
    // Two random 256-bit keys, or 128-bit IVs, are equal so rarely that these checks do not fail
    // by chance.
    EXPECT_NE(a.Key(), b.Key());
    EXPECT_NE(a.IV(), b.IV());
    EXPECT_EQ(AESUtils::Parameters::FromCipher(a).ToByteArray().size(), 50);
}

// ---- RSA ----

struct PKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
// Like PKeyFree, lets a unique_ptr release the OpenSSL object even when an ASSERT leaves the test
// early.
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// Gives a key number in the form Encrypt expects. OpenSSL allocates the BIGNUM because bn starts
// as null, and the caller must free it. BN_num_bytes leaves out leading zeros, so an exponent of
// 65537 becomes 01 00 01. EXPECT is used since ASSERT needs a function returning void.
QByteArray BigEndianParam(EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

TEST(RSAUtils, DefaultPaddingIsOaepSha256AndDecryptsWithThePrivateKey)
{
    EXPECT_EQ(RSAUtils::DefaultPadding().Mode, RSAEncryptionPadding::PaddingMode::Oaep);
    EXPECT_EQ(RSAUtils::DefaultPadding().OaepHashAlgorithm, RSAEncryptionPadding::HashAlgorithm::SHA256);

    std::unique_ptr<EVP_PKEY, PKeyFree> key(EVP_RSA_gen(2048));
    ASSERT_TRUE(key);
    const QByteArray n = BigEndianParam(key.get(), OSSL_PKEY_PARAM_RSA_N);
    const QByteArray e = BigEndianParam(key.get(), OSSL_PKEY_PARAM_RSA_E);
    const QByteArray block =
        AESUtils::Parameters::FromCipher(AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC)).ToByteArray();
    const QByteArray sealed = RSAUtils::Encrypt(n, e, block);
    // RSA output is as long as the modulus: 2048 bits are 256 bytes, whatever the input length.
    EXPECT_EQ(sealed.size(), 256);

    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
    // The padding must be chosen before the OAEP settings, which OpenSSL accepts only for OAEP.
    // Setting both hashes explicitly pins the MGF1 hash too, so a helper using another one would
    // fail to decrypt here.
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()), 1);
    QByteArray plain(256, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the plain length, 50 for this block, to
    // which the buffer is then cut.
    size_t length = static_cast<size_t>(plain.size());
    ASSERT_EQ(EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                               reinterpret_cast<const unsigned char*>(sealed.constData()),
                               static_cast<size_t>(sealed.size())),
              1);
    plain.resize(static_cast<qsizetype>(length));
    EXPECT_EQ(plain, block);

    // OAEP with SHA-256 takes 2 * 32 + 2 bytes of the 256, leaving 190, so 300 bytes cannot fit.
    EXPECT_THROW(RSAUtils::Encrypt(n, e, QByteArray(300, 'x')), CryptographicException);
    EXPECT_THROW(RSAUtils::Encrypt(QByteArray(), e, block), CryptographicException);
}

} // namespace
