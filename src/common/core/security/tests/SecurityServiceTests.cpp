// SPDX-License-Identifier: GPL-3.0-or-later
// The security service end to end over real providers: every mode with and without embedded
// keys, the secondary-password vector, the failure codes, and registration.
#include "SecurityTestSupport.h"

#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/SecurityService.h"
#include "common/core/security/SecurityServiceCollectionExtensions.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Veyra::Common;
using namespace SecurityTest;

// Drives SecurityService over real embedded, secondary-password and local layers built on sandbox
// files. E and EB write text or bytes; D, DB, D2 and DB2 read, the last two adding a result code.
// A written value starts with a four-byte mode marker; behind it the embedded layer lies
// innermost, then the password layer, then the local one, and reading peels them from the outside
// in. Bad caller arguments raise on writing, while bad stored values give codes. Loops over this
// list reach a new mode once it is added here and, where it applies, to HasPassword and HasLocal.
constexpr EncryptionMode kModes[] = {EncryptionMode::EmbeddedAes, EncryptionMode::EmbeddedAesWithLocal,
                                     EncryptionMode::EmbeddedAesWithSecondaryPassword,
                                     EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal};

// Tells the loops when to pass a password and which code to expect if the embedded layer does not
// open: behind a password that is SecondaryPasswordFail.
bool HasPassword(EncryptionMode mode)
{
    return mode == EncryptionMode::EmbeddedAesWithSecondaryPassword ||
           mode == EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal;
}

// Where this holds, the local layer is the outermost one, so its marker follows the mode marker,
// and damage or a foreign reader ends in LocalFail before the other layers are tried.
bool HasLocal(EncryptionMode mode)
{
    return mode == EncryptionMode::EmbeddedAesWithLocal ||
           mode == EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal;
}

class SecurityServiceTest : public ::testing::Test
{
protected:
    // Two keys, so values are written under the last one, index 1, with the index ahead of the
    // ciphertext. An embedded provider keeps the list it has loaded, so a test that writes another
    // list needs a new service to see it.
    void SetUp() override { WriteKeyConfiguration(keysPath, GenerateKeys(2)); }

    // A service as `who` sees it; `withKeys` false gives the pass-through embedded layer.
    std::shared_ptr<SecurityService> ServiceFor(const Principal& who, bool withKeys = true)
    {
        // Store and providers are new in each call, so one service can open another's values only
        // through the files: the key file of the store and the embedded key list.
        auto store = std::make_shared<LocalKeyStore>(who.Options());
        auto local = std::make_shared<LocalDataProtectionProvider>(std::make_shared<LinuxProtectedData>(store),
                                                                   std::make_shared<LinuxDataProtectionProvider>(store),
                                                                   std::make_shared<DeviceIdHelper>(store));
        // No test creates none.json, and a missing file means no embedded keys, so that layer
        // hands bytes through unchanged.
        auto embedded = std::make_shared<EmbeddedAesDataProtectionProvider>(
            EmbeddedAesOptions{withKeys ? keysPath : sandbox.Path(QStringLiteral("none.json"))});
        return std::make_shared<SecurityService>(embedded, local,
                                                 std::make_shared<SecondaryPasswordDataProtectionProvider>());
    }

    Sandbox sandbox;
    QString keysPath = sandbox.Path(QStringLiteral("appsettings.json"));
    QString machineA = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    QString machineB = sandbox.Machine(QStringLiteral("b"), "fedcba9876543210fedcba9876543210");
    Principal alice = sandbox.User(QStringLiteral("alice"), machineA, 1000);
    const QString password = QStringLiteral("correct horse");
};

TEST_F(SecurityServiceTest, RoundTripsEveryModeWithAndWithoutEmbeddedKeys)
{
    const QString text = QStringLiteral("Zugangsdaten: äöü 密码 🔑");
    for (const bool withKeys : {true, false}) {
        auto service = ServiceFor(alice, withKeys);
        for (const EncryptionMode mode : kModes) {
            const std::optional<QString> pw = HasPassword(mode) ? std::optional(password) : std::nullopt;
            const std::optional<QByteArray> value = Await(service->E(text, mode, pw));
            ASSERT_TRUE(value) << static_cast<int>(mode);
            EXPECT_EQ(value->left(4), LittleEndianOf(mode));
            if (HasLocal(mode)) {
                EXPECT_EQ(value->mid(4, 4), Hex("02000000")); // never type None
            }
            // Only mode 1 without embedded keys leaves the bytes as they are.
            EXPECT_EQ(value->contains(text.toUtf8()), !withKeys && mode == EncryptionMode::EmbeddedAes);

            const auto [back, code] = Await(service->D2(*value, pw));
            EXPECT_EQ(code, DResultCode::Success) << static_cast<int>(mode) << " keys " << withKeys;
            EXPECT_EQ(back, text);
            EXPECT_EQ(Await(service->D(*value, pw)), text);

            // Starts with a zero byte and holds ff, which no UTF-8 text contains, so the byte
            // calls must neither stop at the zero nor pass through text.
            const QByteArray bytes = Hex("00ff10ee") + QByteArray(40, '\x7f');
            const std::optional<QByteArray> sealed = Await(service->EB(bytes, mode, pw));
            ASSERT_TRUE(sealed);
            EXPECT_EQ(Await(service->DB2(*sealed, pw)), std::make_pair(std::optional(bytes), DResultCode::Success));
            EXPECT_EQ(Await(service->DB(*sealed, pw)), bytes);

            // Empty in, empty out, with no marker; an empty text gives nothing.
            EXPECT_EQ(Await(service->EB(QByteArray(), mode, pw)), QByteArray());
            EXPECT_EQ(Await(service->E(QString(), mode, pw)), std::nullopt);
            EXPECT_EQ(Await(service->E(std::nullopt, mode, pw)), std::nullopt);
        }
    }
}

TEST_F(SecurityServiceTest, SecondaryPasswordVector)
{
    // key = SHA-1(p) | CRC-32(p) big-endian, IV = MD5(p), AES-192-CBC with PKCS7; computed with
    // Python's hashlib, zlib and "cryptography".
    const QString pw = QStringLiteral("P@ssw0rd-测试");
    // 20 bytes of SHA-1 and 4 of CRC-32 make the 24-byte key: fb048358 at its end is the CRC. The
    // MD5 supplies the 16-byte IV.
    const AESUtils::Parameters parameters = SecondaryPasswordDataProtectionProvider::DeriveParameters(pw);
    EXPECT_EQ(parameters.KeyByteArray()->toHex(), QByteArray("9558ccc631c230e37d6af82ed76d7a981339fd76fb048358"));
    EXPECT_EQ(parameters.IVByteArray()->toHex(), QByteArray("06fcb09da6218fa28b072a61e8f935a9"));
    EXPECT_EQ(parameters.Mode(), CipherMode::CBC);
    EXPECT_EQ(parameters.Padding(), PaddingMode::PKCS7);

    // Eight header bytes, 03000000 for the mode and 00000000 from the password layer, then 32 of
    // ciphertext: the 17 bytes of text are padded with 15 more to two blocks.
    const QByteArray vector = Hex("0300000000000000"
                                  "82999e37611bd06d9cd679746a9de7bcf82861a98c122fe9fd3386b23229d6f8");
    auto service = ServiceFor(alice, false); // no embedded keys: the secondary layer alone
    // Key and IV come from the password alone, so the same input gives the same bytes and can be
    // compared whole. A change that breaks this comparison can also make values already written
    // unreadable.
    EXPECT_EQ(
        Await(service->E(QStringLiteral("vault secret: 42!"), EncryptionMode::EmbeddedAesWithSecondaryPassword, pw)),
        vector);
    EXPECT_EQ(Await(service->D2(vector, pw)),
              std::make_pair(std::optional(QStringLiteral("vault secret: 42!")), DResultCode::Success));
}

TEST_F(SecurityServiceTest, WrongOrMissingPasswordFailsAsSecondaryPassword)
{
    for (const bool withKeys : {true, false}) {
        auto service = ServiceFor(alice, withKeys);
        for (const EncryptionMode mode : {EncryptionMode::EmbeddedAesWithSecondaryPassword,
                                          EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal}) {
            const QByteArray value = *Await(service->E(QStringLiteral("hidden"), mode, password));
            // A missing or blank password raises on writing but gives a failure code here. The
            // last two differ from the right one by case and by a trailing space, so the password
            // has to be used exactly as given, untrimmed.
            for (const std::optional<QString>& wrong :
                 {std::optional<QString>(), std::optional(QString()), std::optional(QStringLiteral(" \t")),
                  std::optional(QStringLiteral("Correct horse")),
                  std::optional(QString(password + QLatin1Char(' ')))}) {
                EXPECT_EQ(Await(service->D2(value, wrong)),
                          std::make_pair(std::optional<QString>(), DResultCode::SecondaryPasswordFail))
                    << static_cast<int>(mode) << " '" << wrong.value_or(QStringLiteral("<none>")).toStdString() << "'";
            }
        }
    }
}

TEST_F(SecurityServiceTest, WrongPasswordsNeverOpenWhenEmbeddedKeysExist)
{
    // A wrong key passes the PKCS7 check about once in 256 tries; the embedded layer's key index
    // and padding must then still reject the garbage, so no wrong password reads as success, and
    // the refusal is still the password's.
    auto service = ServiceFor(alice, true);
    const QByteArray value =
        *Await(service->EB(QByteArray("0123456789"), EncryptionMode::EmbeddedAesWithSecondaryPassword, password));
    // About 2000 / 256, roughly 8 guesses, can be expected to get past the padding of the password
    // layer, enough to reach the embedded check.
    for (int i = 0; i < 2000; ++i) {
        const auto [bytes, code] = Await(service->DB2(value, QStringLiteral("guess-%1").arg(i)));
        ASSERT_EQ(code, DResultCode::SecondaryPasswordFail) << i;
        EXPECT_FALSE(bytes);
    }
}

TEST_F(SecurityServiceTest, WrongPasswordThatPassesThePaddingStillFailsAsSecondaryPassword)
{
    // Under this fixed embedded key, "Correct horse" opens the password layer of "hidden" written
    // with `password` to 31 other bytes: the 32 it decrypts to happen to end in the padding 01.
    const auto fixedKey = [](const char* label) {
        // Key and IV are hashes of a label, so every run gets the same key and the bytes pinned
        // below stay valid.
        return AesCipher(CryptoPrimitives::Sha256(label), CryptoPrimitives::Md5(label));
    };
    WriteKeyConfiguration(keysPath, {fixedKey("embedded-69")});
    auto service = ServiceFor(alice);
    const QString wrong = QStringLiteral("Correct horse");
    const QByteArray value =
        *Await(service->E(QStringLiteral("hidden"), EncryptionMode::EmbeddedAesWithSecondaryPassword, password));
    // The rest of the test depends on this exact collision, so it stops here if the bytes ever
    // change: mode marker, header of the password layer, then 20 bytes of embedded output padded
    // to 32.
    ASSERT_EQ(value, Hex("03000000"
                         "00000000"
                         "26aa551df79714ad3b0b80b0757172f441713425675838357c23038442fef10e"));
    // The embedded layer wants a known index and whole blocks after it. Here the index bytes
    // 56f3a269 are far beyond a list of one key, and 31 - 4 = 27 bytes are not whole blocks, so it
    // refuses.
    ASSERT_EQ(SecondaryPasswordDataProtectionProvider().DB(value.sliced(4), wrong),
              Hex("56f3a2691145fe5a9d1e6f4381ec53fecb4ef7e92d71dc5ab9105e4681c73a"));

    for (const EncryptionMode mode : {EncryptionMode::EmbeddedAesWithSecondaryPassword,
                                      EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal}) {
        // With the local layer the sealed bytes vary from run to run, but the password layer
        // inside stays the same, so the same wrong password still gets past its padding.
        const QByteArray sealed = *Await(service->E(QStringLiteral("hidden"), mode, password));
        EXPECT_EQ(Await(service->DB2(sealed, wrong)),
                  std::make_pair(std::optional<QByteArray>(), DResultCode::SecondaryPasswordFail))
            << static_cast<int>(mode);
        EXPECT_EQ(Await(service->D2(sealed, wrong)),
                  std::make_pair(std::optional<QString>(), DResultCode::SecondaryPasswordFail))
            << static_cast<int>(mode);
        EXPECT_EQ(Await(service->D2(sealed, password)),
                  std::make_pair(std::optional(QStringLiteral("hidden")), DResultCode::Success))
            << static_cast<int>(mode);
    }

    // The reader cannot tell that garbage from a value whose embedded layer it cannot open even
    // with the right password (here one written under a longer key list): behind a password
    // both are the password's failure; without one the embedded layer's.
    WriteKeyConfiguration(keysPath, {fixedKey("embedded-69"), fixedKey("embedded-70")});
    // The first service has already loaded its one-key list and does not see the file written
    // above. The newer one loads both keys and writes under index 1, which the first does not
    // have.
    auto newer = ServiceFor(alice);
    for (const EncryptionMode mode : kModes) {
        const std::optional<QString> pw = HasPassword(mode) ? std::optional(password) : std::nullopt;
        const QByteArray sealed = *Await(newer->E(QStringLiteral("hidden"), mode, pw));
        EXPECT_EQ(Await(service->DB2(sealed, pw)),
                  std::make_pair(std::optional<QByteArray>(),
                                 HasPassword(mode) ? DResultCode::SecondaryPasswordFail : DResultCode::EmbeddedAesFail))
            << static_cast<int>(mode);
    }
}

TEST_F(SecurityServiceTest, ModeOnePasswordIsNotNeeded)
{
    auto service = ServiceFor(alice);
    const QByteArray value = *Await(service->E(QStringLiteral("plain mode"), EncryptionMode::EmbeddedAes));
    EXPECT_EQ(Await(service->D(value)), QStringLiteral("plain mode"));
    EXPECT_EQ(Await(service->D2(value, QStringLiteral("anything"))).first, QStringLiteral("plain mode"));
    // Only the low byte of the marker counts.
    QByteArray highBytes = value;
    // The marker becomes 01 7f ff 01 and still reads as mode 1, unlike the type marker of the
    // local layer, where all four bytes count.
    highBytes[1] = '\x7f';
    highBytes[2] = '\xff';
    highBytes[3] = '\x01';
    EXPECT_EQ(Await(service->D(highBytes)), QStringLiteral("plain mode"));
}

TEST_F(SecurityServiceTest, BadInputGivesItsFailureCodeAndNeverRaises)
{
    auto service = ServiceFor(alice);
    const auto code = [&](const QByteArray& value) { return Await(service->DB2(value, password)).second; };
    EXPECT_EQ(Await(service->DB2(std::nullopt)), std::make_pair(std::optional<QByteArray>(), DResultCode::Success));
    EXPECT_EQ(Await(service->DB2(QByteArray())), std::make_pair(std::optional(QByteArray()), DResultCode::Success));
    EXPECT_EQ(code(Hex("01000000")), DResultCode::IncorrectValueFail);
    EXPECT_EQ(code(Hex("07000000aa")), DResultCode::IncorrectValueFail);
    EXPECT_EQ(code(Hex("00000000aa")), DResultCode::IncorrectValueFail);
    EXPECT_EQ(code(Hex("05000000aa")), DResultCode::IncorrectValueFail);
    // The embedded layer reads the first four bytes, "unpr", as its key index 0x72706e75, which is
    // far past the list.
    EXPECT_EQ(code(Hex("01000000") + QByteArray("unprefixed plain text")), DResultCode::EmbeddedAesFail);
    EXPECT_EQ(code(Hex("02000000") + QByteArray("unprefixed plain text")), DResultCode::LocalFail);

    // Every truncation and every single-bit change of a value of each mode fails cleanly.
    for (const EncryptionMode mode : kModes) {
        const QByteArray value = *Await(service->EB(QByteArray(37, 's'), mode, password));
        // Starts behind the mode marker, whose upper three bytes are ignored, so a flip there
        // would not fail. The cut at 4 leaves the marker alone.
        for (qsizetype i = 4; i < value.size(); ++i) {
            EXPECT_NE(code(value.left(i)), DResultCode::Success) << static_cast<int>(mode) << " cut " << i;
            QByteArray flipped = value;
            flipped[i] = static_cast<char>(flipped[i] ^ 0x80);
            const DResultCode flippedCode = code(flipped);
            // Outside the local layer (which authenticates) a flip in an early cipher block can
            // pass the padding check and give altered bytes; it must never raise.
            if (HasLocal(mode)) {
                EXPECT_EQ(flippedCode, DResultCode::LocalFail) << static_cast<int>(mode) << " flip " << i;
            }
        }
    }
}

TEST_F(SecurityServiceTest, InvalidUtf8AndEmptyResults)
{
    auto service = ServiceFor(alice);
    // c3 announces a two-byte character but 28 does not continue it. EB takes bytes of any kind,
    // so it is the reading as text that notices.
    const QByteArray notUtf8 = *Await(service->EB(Hex("c328ff"), EncryptionMode::EmbeddedAes));
    EXPECT_EQ(Await(service->D2(notUtf8)), std::make_pair(std::optional<QString>(), DResultCode::UTF8GetStringFail));
    // The letter a, then two of the three bytes of a character: an unfinished ending is an error
    // too and is not just dropped.
    const QByteArray truncated = *Await(service->EB(Hex("61e282"), EncryptionMode::EmbeddedAes));
    EXPECT_EQ(Await(service->D2(truncated)).second, DResultCode::UTF8GetStringFail);

    // A value that opens to zero bytes: (nothing, Success).
    const std::vector<AesCipher> keys{AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC)};
    WriteKeyConfiguration(keysPath, keys);
    auto fresh = ServiceFor(alice);
    // Put together by hand because EB returns empty input unmarked and so cannot make such a
    // value: mode 1, key index 0, then one block of pure padding, 24 bytes in all.
    const QByteArray emptyInside = Hex("01000000") + Hex("00000000") + keys[0].Encrypt(QByteArray());
    EXPECT_EQ(Await(fresh->D2(emptyInside)), std::make_pair(std::optional<QString>(), DResultCode::Success));
    EXPECT_EQ(Await(fresh->DB2(emptyInside)), std::make_pair(std::optional(QByteArray()), DResultCode::Success));
}

TEST_F(SecurityServiceTest, CallerErrorsRaise)
{
    auto service = ServiceFor(alice);
    try {
        (void)Await(service->EB(QByteArray("x"), static_cast<EncryptionMode>(7)));
        FAIL() << "mode 7 accepted";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "encryptionMode");
        EXPECT_NE(e.Message().find('7'), std::string::npos);
    }
    EXPECT_THROW((void)Await(service->EB(QByteArray("x"), static_cast<EncryptionMode>(0))),
                 ArgumentOutOfRangeException);
    // Writing has to refuse a blank password, for the value it made could not be read back: D2
    // treats a blank password as a failure.
    for (const std::optional<QString>& missing : {std::optional<QString>(), std::optional(QStringLiteral("  "))}) {
        try {
            (void)Await(service->E(QStringLiteral("x"), EncryptionMode::EmbeddedAesWithSecondaryPassword, missing));
            FAIL() << "no password accepted";
        } catch (const ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), "secondaryPassword");
        }
    }
}

TEST_F(SecurityServiceTest, LocalModesDoNotOpenForAnotherUserOrMachine)
{
    auto service = ServiceFor(alice);
    Principal bob = sandbox.User(QStringLiteral("bob"), machineA, 1001);
    Principal aliceOnB{alice.directory, machineB, alice.uid};
    for (const EncryptionMode mode : kModes) {
        const std::optional<QString> pw = HasPassword(mode) ? std::optional(password) : std::nullopt;
        const QByteArray value = *Await(service->E(QStringLiteral("mine"), mode, pw));
        for (const Principal& other : {bob, aliceOnB}) {
            // The services here read the same embedded key list and get the right password, so the
            // local layer alone decides.
            const auto [text, code] = Await(ServiceFor(other)->D2(value, pw));
            if (HasLocal(mode)) {
                EXPECT_EQ(code, DResultCode::LocalFail) << static_cast<int>(mode);
                EXPECT_FALSE(text);
            } else {
                // Modes 1 and 3 read anywhere the program (and the password) is.
                EXPECT_EQ(text, QStringLiteral("mine"));
            }
        }
    }
}

TEST_F(SecurityServiceTest, RegistrationBuildsTheServiceOnThisPlatform)
{
    // The container is given no path, so the embedded provider finds the key list by this
    // variable. It is unset once the service is built, which means the path must have been read by
    // then.
    qputenv(EmbeddedAesOptions::ConfigurationPathVariable, keysPath.toLocal8Bit());
    ServiceCollection services;
    AddPlatformDataProtection(services, alice.Options());
    AddSecurityService<EmbeddedAesDataProtectionProvider, LocalDataProtectionProvider>(services);
    auto provider = services.BuildServiceProvider();
    auto service = provider->GetRequiredService<ISecurityService>();
    qunsetenv(EmbeddedAesOptions::ConfigurationPathVariable);

    EXPECT_NE(std::dynamic_pointer_cast<LinuxProtectedData>(provider->GetRequiredService<IProtectedData>()), nullptr);
    // A second request returns the same object, so the layers and the key list they hold are
    // shared by those who ask this container.
    EXPECT_EQ(service, provider->GetRequiredService<ISecurityService>());
    const QByteArray value = *Await(service->E(QStringLiteral("via the container"),
                                               EncryptionMode::EmbeddedAesWithSecondaryPasswordWithLocal, password));
    EXPECT_EQ(Await(ServiceFor(alice)->D(value, password)), QStringLiteral("via the container"));
    // The embedded keys of the configuration were applied: without them the inner bytes differ.
    EXPECT_NE(Await(ServiceFor(alice, false)->DB(value, password)), QByteArray("via the container"));

    // Without a platform registration the pass-through fallbacks fill in.
    ServiceCollection bare;
    bare.AddSingleton<DeviceIdHelper>(
        std::make_shared<DeviceIdHelper>(std::make_shared<LocalKeyStore>(alice.Options())));
    AddSecurityService<EmbeddedAesDataProtectionProvider, LocalDataProtectionProvider>(bare);
    auto bareProvider = bare.BuildServiceProvider();
    EXPECT_NE(std::dynamic_pointer_cast<LocalDataProtectionProviderBase::EmptyProtectedData>(
                  bareProvider->GetRequiredService<IProtectedData>()),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SecondaryPasswordDataProtectionProvider>(
                  bareProvider->GetRequiredService<ISecondaryPasswordDataProtectionProvider>()),
              nullptr);
}

} // namespace
