// SPDX-License-Identifier: GPL-3.0-or-later
// RSA key parameters and X.509 certificates in the compact form: golden bytes, certificate
// loading from bytes, containers and files, the lazy views and the bounds on loading work.
#include "TestSupport.h"

#include "common/base/platform-values/RSAParameters.h"
#include "common/base/platform-values/X509CertificatePackable.h"

#include "common/base/serialization/CompactSerializer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Veyra::Common {
namespace {

using namespace Testing;

// Pins the compact form of RSA parameters and certificates to exact bytes, then checks what can be
// loaded, what is refused and how the lazy views behave. Certificates, keys and containers come
// from the shared TestIdentity, so a loaded certificate can be compared with its known DER bytes.
// Form tests serialize, compare the hex, read back and compare values; loading tests call the
// loaders directly or through a packable. Refusals are checked by exception type or, where the
// reason matters, by the exact message. This helper builds the short byte arrays the RSA test
// uses.
std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (const int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

// The form is a member count of 8, then each member as a little-endian int32 length and its bytes,
// with length FF FF FF FF for an absent one. Here three absent members precede the exponent (03 00
// 00 00, 01 00 01), one separates it from the modulus (02 00 00 00, C5 01), and two follow.
TEST(RSAParametersForm, PublicKeyGoldenBytesAndAbsentMembers)
{
    RSAParameters key;
    key.Exponent = Bytes({1, 0, 1});
    key.Modulus = Bytes({0xC5, 0x01});
    const char* form =
        "08 FF FF FF FF FF FF FF FF FF FF FF FF 03 00 00 00 01 00 01 FF FF FF FF 02 00 00 00 C5 01 FF FF FF FF FF FF "
        "FF FF";
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(key)), Normal(form));
    EXPECT_EQ(CompactSerializer::Deserialize<RSAParameters>(Hex(form)), key);
    // No truncated form may decode to a partly filled key.
    Golden::ExpectEveryPrefixFails<CompactSerializationException>(
        Hex(form), [](auto bytes) { CompactSerializer::Deserialize<RSAParameters>(bytes); });

    // A null header read into a plain value gives the default value.
    EXPECT_EQ(CompactSerializer::Deserialize<RSAParameters>(Hex("FF")), RSAParameters{});
    // A count below 8 is accepted: with count 1 just the first member, D, is read (length 1, byte
    // 07) and the others stay absent.
    const auto shortForm = CompactSerializer::Deserialize<RSAParameters>(Hex("01 01 00 00 00 07"));
    EXPECT_EQ(shortForm.D, Bytes({7}));
    EXPECT_FALSE(shortForm.Modulus.has_value());
    // A count above 8 is refused from the header alone, before any member is needed. The message
    // is compared verbatim, so its wording is part of the contract.
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<RSAParameters>(Hex("09")); }),
              "RSAParametersMemoryPackable property count is 8 but binary's header maked as 9, can't deserialize about "
              "versioning.");

    RSAParameters full = key;
    full.D = Bytes({9});
    // D is set so that its absence from the text proves it is withheld, and not merely empty.
    const auto text = FieldsToString(RSAParametersMemoryPackable{full});
    EXPECT_EQ(text.find("D ="), std::string::npos) << text;
}

// Header 6, Type 0, Source 0, three absent members of four FF bytes each, then eight zero bytes
// for the absent flags: 23 bytes in all.
constexpr const char* DefaultPackable = "06 00 00 FF FF FF FF FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00";

TEST(X509CertificatePackableForm, DefaultPackableBytesAndViews)
{
    const X509CertificatePackable empty;
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(empty)), Normal(DefaultPackable));
    const auto back = CompactSerializer::Deserialize<X509CertificatePackable>(Hex(DefaultPackable));
    EXPECT_EQ(back, empty);
    // Source 0 matches no case in the loader, so both views are null and nothing is thrown.
    EXPECT_EQ(back.Certificate(), nullptr);
    EXPECT_EQ(back.Certificate2(), nullptr);
    // The same byte means two things: a packable read directly becomes the default one, while an
    // optional becomes empty.
    EXPECT_EQ(CompactSerializer::Deserialize<X509CertificatePackable>(Hex("FF")), empty);
    EXPECT_FALSE(CompactSerializer::Deserialize<std::optional<X509CertificatePackable>>(Hex("FF")).has_value());
    Golden::ExpectEveryPrefixFails<CompactSerializationException>(
        Hex(DefaultPackable), [](auto bytes) { CompactSerializer::Deserialize<X509CertificatePackable>(bytes); });

    // This packable could be loaded, so the check after Dispose() does not pass merely for lack of
    // data.
    X509CertificatePackable untouched;
    untouched.Type = X509CertificatePackableType::Certificate;
    untouched.Source = X509CertificatePackableSource::RawData;
    untouched.RawData = TestIdentity::Get().Der();
    untouched.Dispose();
    EXPECT_FALSE(untouched.HasCreatedCertificateForTesting());
}

TEST(X509CertificatePackableForm, AFileFormRoundTripsWithoutTouchingTheFile)
{
    X509CertificatePackable packable;
    packable.Type = X509CertificatePackableType::Certificate2;
    packable.Source = X509CertificatePackableSource::FileName;
    // The path must not exist: any attempt to read the file while serializing or deserializing
    // would then surface as an exception.
    packable.FileName = "/nonexistent/lumora-test.pfx";
    packable.Password = "pw";
    packable.KeyStorageFlags = 0x14;
    const auto bytes = CompactSerializer::Serialize(packable);
    // An optional int32 takes eight bytes: a presence flag widened to four bytes, then the value
    // 0x14 in little-endian order.
    EXPECT_EQ(ToHex(std::span(bytes).last(8)), "01 00 00 00 14 00 00 00");
    const auto back = CompactSerializer::Deserialize<X509CertificatePackable>(bytes);
    EXPECT_EQ(back, packable);
    EXPECT_FALSE(back.HasCreatedCertificateForTesting());
    EXPECT_THROW(back.Certificate2(), X509CertificateException) << "the file is read when a view is asked for";
    EXPECT_EQ(FieldsToString(back).find("pw"), std::string::npos);
}

// Type in the form follows the static pointer type when writing. When reading, it decides which
// object is created, so both pointer types are tried on a Type 1 form and the plain one on a Type
// 2 form.
TEST(X509CertificateForms, PlainAndExtendedCertificatesAndTheirReadBack)
{
    const auto& identity = TestIdentity::Get();
    const auto plain = X509Certificate::Load(identity.Der());
    const auto bytes = CompactSerializer::Serialize(plain);
    // Header 6, Type 1 (plain), Source 1 (raw data).
    EXPECT_EQ(ToHex(std::span(bytes).first(3)), "06 01 01");

    const auto asPlain = CompactSerializer::Deserialize<std::shared_ptr<X509Certificate>>(bytes);
    ASSERT_NE(asPlain, nullptr);
    EXPECT_EQ(asPlain->GetRawCertData(), identity.Der());
    EXPECT_EQ(std::dynamic_pointer_cast<X509CertificateWithKey>(asPlain), nullptr);
    // A Type 1 form asked for as an extended certificate yields null instead of an exception.
    EXPECT_EQ(CompactSerializer::Deserialize<std::shared_ptr<X509CertificateWithKey>>(bytes), nullptr);

    // Loaded from a container so that a private key is present before writing; otherwise its
    // absence after reading would prove nothing.
    const auto extended = X509CertificateWithKey::Load(identity.Pkcs12("secret"), std::string("secret"));
    ASSERT_TRUE(extended->HasPrivateKey());
    const auto extendedBytes = CompactSerializer::Serialize(extended);
    EXPECT_EQ(ToHex(std::span(extendedBytes).first(3)), "06 02 01");
    const auto readAsPlain = CompactSerializer::Deserialize<std::shared_ptr<X509Certificate>>(extendedBytes);
    const auto readExtended = std::dynamic_pointer_cast<X509CertificateWithKey>(readAsPlain);
    ASSERT_NE(readExtended, nullptr) << "an extended certificate read as a plain one is an extended one";
    EXPECT_FALSE(readExtended->HasPrivateKey()) << "the form never carries the private key";
    // Equality compares the encoded certificate, so the two are equal although one has lost its
    // key.
    EXPECT_EQ(*readExtended, *extended);

    EXPECT_EQ(ToHex(CompactSerializer::Serialize(std::shared_ptr<X509Certificate>{})), "FF");
    EXPECT_EQ(CompactSerializer::Deserialize<std::shared_ptr<X509CertificateWithKey>>(Hex("FF")), nullptr);
    // A non-null pointer to an object without a certificate is not written as null; it reaches
    // GetRawCertData(), which throws.
    EXPECT_EQ(FailureText([] { CompactSerializer::Serialize(std::make_shared<X509Certificate>()); }),
              "Value cannot be null. (Parameter 'data')");
}

TEST(X509CertificateLoading, EncodedContainersFilesAndFailures)
{
    const auto& identity = TestIdentity::Get();
    const std::string pem = identity.Pem();
    const auto pemBytes = std::as_bytes(std::span(pem));
    EXPECT_EQ(X509Certificate::Load(pemBytes)->GetRawCertData(), identity.Der());
    EXPECT_EQ(X509Certificate::Load(identity.Der(), std::string("ignored"))->GetRawCertData(), identity.Der());
    EXPECT_NE(X509Certificate::Load(pemBytes)->Subject().find("lumora-test"), std::string::npos);

    const auto container = identity.Pkcs12("pw");
    EXPECT_EQ(FailureText([&] { X509CertificateWithKey::Load(container, std::string("wrong")); }),
              "The certificate data cannot be read with the provided password, the password may be incorrect.");
    // Omitting the password makes the loader try an empty one and none at all; neither opens a
    // container protected with "pw".
    EXPECT_THROW(X509CertificateWithKey::Load(container), X509CertificateException);
    // PKCS#12 derives different keys from an empty password and from no password, so both kinds of
    // container are loaded without giving one.
    const auto withoutPassword = X509CertificateWithKey::Load(identity.Pkcs12(""));
    EXPECT_TRUE(withoutPassword->HasPrivateKey());
    EXPECT_EQ(X509Certificate::Load(identity.Pkcs12(nullptr))->GetRawCertData(), identity.Der());

    // Well-formed DER, a sequence holding the integer 1, but not a certificate.
    EXPECT_EQ(FailureText([] { X509Certificate::Load(Hex("30 03 02 01 01")); }),
              "The certificate data cannot be read.");
    EXPECT_THROW(X509Certificate::Load({}), X509CertificateException);
    // The headers declare the PEM body encrypted. OpenSSL's default callback would prompt on the
    // terminal for such input, which would hang an unattended run; loading has to throw instead.
    const std::string encryptedPem =
        "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: "
        "AES-128-CBC,00000000000000000000000000000000\n\nAAAA\n-----END CERTIFICATE-----\n";
    EXPECT_THROW(X509Certificate::Load(std::as_bytes(std::span(encryptedPem))), X509CertificateException)
        << "never asks for a password";

    // The process id keeps test processes running at the same time out of each other's directory.
    const auto directory = std::filesystem::temp_directory_path() / ("lumora-cert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto file = directory / "identity.pfx";
    {
        // The inner scope closes the stream, so the whole container is on disk before it is
        // loaded.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    }
    X509CertificatePackable fromFile;
    fromFile.Type = X509CertificatePackableType::Certificate2;
    fromFile.Source = X509CertificatePackableSource::FileName;
    fromFile.FileName = file.string();
    fromFile.Password = "pw";
    fromFile.KeyStorageFlags = 2;
    const auto plainView = std::dynamic_pointer_cast<X509CertificateWithKey>(fromFile.Certificate());
    ASSERT_NE(plainView, nullptr) << "Type 2 makes the plain view an extended certificate";
    EXPECT_TRUE(plainView->HasPrivateKey());
    // The flags arrive because a password is set as well; without one the packable would pass 0.
    EXPECT_EQ(plainView->KeyStorageFlags(), 2);
    // Pointer equality: the second view must be the same object, not an equal one loaded again.
    EXPECT_EQ(fromFile.Certificate2(), plainView) << "the extended view reuses it";
    // A directory is not a regular file and is refused.
    EXPECT_THROW(X509Certificate::LoadFromFile(directory.string()), X509CertificateException);
    std::filesystem::remove_all(directory);
}

// The declared 50,000,000 iterations lie far above Pkcs12IterationLimit (600,000), while the 2048
// of the second container are small against it. The test measures no time; the message shows which
// check ended the load.
TEST(X509CertificateLoading, ContainersDemandingTooMuchWorkAreRefusedQuickly)
{
    // Refused before any key derivation runs: the MAC was made with 64 iterations and only its
    // count patched, so a MAC verified first would have ended in "wrong password" instead, for
    // the right password as for a wrong one.
    const auto heavy = TestIdentity::Get().Pkcs12("pw", 64, 50'000'000);
    for (const char* password : {"pw", "not the password"}) {
        EXPECT_EQ(FailureText([&] { X509CertificateWithKey::Load(heavy, std::string(password)); }),
                  "The certificate data demands more key-derivation iterations than allowed.")
            << password;
    }

    // Within the budget, the same container with a correct MAC loads.
    EXPECT_TRUE(
        X509CertificateWithKey::Load(TestIdentity::Get().Pkcs12("pw", 2048), std::string("pw"))->HasPrivateKey());
}

TEST(X509CertificatePackableViews, CreatedOnceForConcurrentCallersAndForgottenOnDispose)
{
    X509CertificatePackable packable = X509CertificatePackable::FromCertificate(
        *X509Certificate::Load(TestIdentity::Get().Der()), X509CertificatePackableType::Certificate);
    // Each thread writes its own slot, so the results need no lock, and they are read only after
    // every thread has been joined.
    std::shared_ptr<X509Certificate> seen[4];
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&packable, &slot] { slot = packable.Certificate(); });
    for (auto& thread : threads)
        thread.join();
    // Compares pointers, so a second load would show even though its certificate had the same
    // bytes.
    for (const auto& certificate : seen)
        EXPECT_EQ(certificate, seen[0]);
    EXPECT_TRUE(packable.HasCreatedCertificateForTesting());

    const X509CertificatePackable copy = packable;
    EXPECT_FALSE(copy.HasCreatedCertificateForTesting()) << "a copy starts without certificates";
    packable.Dispose();
    EXPECT_FALSE(packable.HasCreatedCertificateForTesting());
    EXPECT_EQ(seen[0]->GetRawCertData(), TestIdentity::Get().Der()) << "holders keep their certificate";
    // seen[0] still holds the old object, so the new one cannot be allocated at the same address
    // and the inequality is reliable.
    EXPECT_NE(packable.Certificate(), seen[0]) << "asked again, a new one is created";
}

} // namespace
} // namespace Veyra::Common
