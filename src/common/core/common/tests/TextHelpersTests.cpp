// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the text, culture, encoding and platform value helpers.
#include "common/core/common/ArchitectureFlags.h"
#include "common/core/common/ClientOSPlatform.h"
#include "common/core/common/CultureInfoExtensions.h"
#include "common/core/common/Encoding.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/Strings.h"
#include "common/core/common/X509CertificateExtensions.h"

#include <QDateTime>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

using namespace Veyra::Common;

namespace {

// Decodes as UTF-8, so the Chinese and Japanese literals and escapes such as "\xE4\xB8\xAD" below
// turn into the characters they encode instead of one character per byte.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Takes ints because a value such as 0x80 or 0xFF in a braced list of char would be a narrowing
// error where char is signed. The cast keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

} // namespace

// Each row checks one culture three ways. The chain runs from the most specific name to the bare
// language, and Chinese passes through a script that its name does not show: zh-SG gives zh-SG,
// zh-Hans, zh.
TEST(CultureInfoExtensionsTest, NamesParentsAndAcceptLanguage)
{
    struct Case {
        const char* culture;
        const char* name;
        QStringList chain;
        // The header does not simply repeat the chain: zh-SG expects the zh-CN header, and zh-TW
        // and zh-HK share one that lists both regions.
        const char* acceptLanguage;
    };
    // Also the fallback: de-DE, sr-Latn-RS and the C locale expect this same header.
    const char* english = "en-US;q=0.9,en;q=0.8";
    const Case cases[] = {
        {"zh-CN", "zh-CN", {Q("zh-CN"), Q("zh-Hans"), Q("zh")}, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"zh-SG", "zh-SG", {Q("zh-SG"), Q("zh-Hans"), Q("zh")}, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"zh-TW", "zh-TW", {Q("zh-TW"), Q("zh-Hant"), Q("zh")}, "zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"zh-HK", "zh-HK", {Q("zh-HK"), Q("zh-Hant"), Q("zh")}, "zh-HK,zh-TW,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"ko-KR", "ko-KR", {Q("ko-KR"), Q("ko")}, "ko;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"ja-JP", "ja-JP", {Q("ja-JP"), Q("ja")}, "ja;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"ru-RU", "ru-RU", {Q("ru-RU"), Q("ru")}, "ru;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"en-GB", "en-GB", {Q("en-GB"), Q("en")}, english},
        {"de-DE", "de-DE", {Q("de-DE"), Q("de")}, english},
        {"sr-Latn-RS", "sr-Latn-RS", {Q("sr-Latn-RS"), Q("sr-Latn"), Q("sr")}, english},
    };
    for (const Case& c : cases) {
        const QLocale culture(Q(c.culture));
        EXPECT_EQ(CultureInfoExtensions::GetName(culture), Q(c.name)) << c.culture;
        EXPECT_EQ(CultureInfoExtensions::GetCultureChain(culture), c.chain) << c.culture;
        EXPECT_EQ(CultureInfoExtensions::GetAcceptLanguage(culture), Q(c.acceptLanguage)) << c.culture;
    }
    // The C locale plays the invariant culture: it has no names in its chain, yet it still gets a
    // usable header.
    EXPECT_TRUE(CultureInfoExtensions::GetCultureChain(QLocale::c()).isEmpty());
    EXPECT_EQ(CultureInfoExtensions::GetAcceptLanguage(QLocale::c()), Q(english));
}

// A name matches when it is in the culture's chain. For zh-CN that is zh-CN, zh-Hans and zh, so
// zh-Hant fails although the language is the same.
TEST(CultureInfoExtensionsTest, IsMatchIgnoresCaseAndStopsBeforeTheInvariantCulture)
{
    const QLocale zhCn(Q("zh-CN"));
    EXPECT_TRUE(CultureInfoExtensions::IsMatch(zhCn, u"ZH-hans"));
    EXPECT_TRUE(CultureInfoExtensions::IsMatch(zhCn, u"zh"));
    EXPECT_FALSE(CultureInfoExtensions::IsMatch(zhCn, u"zh-Hant"));
    EXPECT_FALSE(CultureInfoExtensions::IsMatch(zhCn, u""));
    // The chain of en-GB is en-GB, en. A script that the culture's name leaves out adds no step
    // here, unlike in Chinese.
    EXPECT_FALSE(CultureInfoExtensions::IsMatch(QLocale(Q("en-GB")), u"en-Latn"));
    EXPECT_FALSE(CultureInfoExtensions::IsMatch(QLocale::c(), u""));
    // "C" is Qt's own name for this locale and must not leak out as a culture name.
    EXPECT_FALSE(CultureInfoExtensions::IsMatch(QLocale::c(), u"C"));
}

TEST(QStringExtensionsTest, QtDatesTakeDateFormats)
{
    const QLocale en(QStringLiteral("en"));
    // The parts are chosen to tell format letters apart: hour 13 separates HH from hh, month 2 and
    // minute 5 separate MM from mm, and single digits show the zero padding. The 250 ms must not
    // appear in the output.
    const QDateTime moment(QDate(2024, 2, 29), QTime(13, 5, 9, 250));
    EXPECT_EQ(QStringExtensions::Format(en, QStringLiteral("{0:yyyy-MM-dd HH:mm:ss}"), MakeLogArguments(moment)),
              QStringLiteral("2024-02-29 13:05:09"));
    EXPECT_EQ(QStringExtensions::Format(en, QStringLiteral("{0:yyyy-MM-dd}"), MakeLogArguments(QDate(2025, 1, 2))),
              QStringLiteral("2025-01-02"));
    // No date is a null argument: empty text whatever the format.
    EXPECT_EQ(QStringExtensions::TryFormat(en, QStringLiteral("[{0:yyyy}]"), MakeLogArguments(QDateTime())),
              QStringLiteral("[]"));
}

// A percentage as the language writes it: against the number in English and Chinese, after a
// space in Russian and German.
TEST(QStringExtensionsTest, PercentagesFollowTheLanguage)
{
    struct Case {
        const char* culture;
        const char* text; // with a plain space for any space
    };
    for (const Case& c : {Case{"en", "12.5%"}, Case{"zh-Hans", "12.5%"}, Case{"ja", "12.5%"}, Case{"ru", "12,5 %"},
                          Case{"de", "12,5 %"}}) {
        SCOPED_TRACE(c.culture);
        // P1 multiplies by 100 and keeps one decimal, so 0.125 becomes 12.5 with the culture's own
        // decimal separator.
        QString text = QStringExtensions::Format(QLocale(QString::fromLatin1(c.culture)), QStringLiteral("{0:P1}"),
                                                 MakeLogArguments(0.125));
        // Locale data may put a no-break space (U+00A0) or a narrow one (U+202F) before the sign.
        // Both become a plain space, so the test does not depend on which one is used.
        text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
        EXPECT_EQ(text, QString::fromLatin1(c.text));
    }
}

TEST(ArchitectureEnumExtensionsTest, TryConvert)
{
    using F = ArchitectureFlags;
    struct Case {
        Architecture architecture;
        // Expected from the one-argument call. An empty optional means the architecture has no
        // flag, as for RiscV64 and for 77, a number cast to the enum.
        std::optional<F> plain;
        // Expected when compatible architectures are asked for too. Only X64 (adds X86) and Arm64
        // (adds Arm) differ from the plain result in this table.
        std::optional<F> compatible;
    };
    const Case cases[] = {
        {Architecture::X86, F::X86, F::X86},
        {Architecture::X64, F::X64, F::X64 | F::X86},
        {Architecture::Arm, F::Arm, F::Arm},
        {Architecture::Arm64, F::Arm64, F::Arm64 | F::Arm},
        {Architecture::Wasm, F::Wasm, F::Wasm},
        {Architecture::S390x, F::S390x, F::S390x},
        {Architecture::LoongArch64, F::LoongArch64, F::LoongArch64},
        {Architecture::Armv6, F::Armv6, F::Armv6},
        {Architecture::Ppc64le, F::Ppc64le, F::Ppc64le},
        {Architecture::RiscV64, std::nullopt, std::nullopt},
        {static_cast<Architecture>(77), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchitectureEnumExtensions::TryConvert(c.architecture), c.plain) << static_cast<int>(c.architecture);
        EXPECT_EQ(ArchitectureEnumExtensions::TryConvert(c.architecture, true), c.compatible)
            << static_cast<int>(c.architecture);
    }
    // Pins the numeric values as well as the names, so renumbering the flags fails here: Arm64
    // together with Arm must be 0x120, and X64 alone 0x80.
    EXPECT_EQ(static_cast<int>(*ArchitectureEnumExtensions::TryConvert(Architecture::Arm64, true)), 0x120);
    EXPECT_EQ(static_cast<int>(*ArchitectureEnumExtensions::TryConvert(Architecture::X64)), 0x80);
}

TEST(ClientOSPlatformEnumExtensionsTest, DisplayNamesAndAndroidFamily)
{
    struct Case {
        // Kept as a plain number, so the table fixes the numeric values of the enum and can also
        // hold one without a display name.
        int value;
        bool android;
        const char* displayName;
    };
    const Case cases[] = {
        {0, false, ""},        {1, false, "UWP"},     {2, false, "Windows Desktop Bridge"},
        {3, false, "Windows"}, {4, true, "Android"},  {5, true, "Android"},
        {6, false, "iPadOS"},  {11, false, "Linux"},  {12, true, "Android"},
        {13, true, "Android"}, {18, true, "Android"}, {19, false, "WinUI"},
        {200, false, "200"},
    };
    for (const Case& c : cases) {
        const auto value = static_cast<ClientOSPlatform>(c.value);
        EXPECT_EQ(ClientOSPlatformEnumExtensions::IsAndroid(value), c.android) << c.value;
        // Several values share the name "Android" (4, 5, 12, 13, 18). Value 0 gives an empty name,
        // and 200, which has no name, comes back as its own digits.
        EXPECT_EQ(ClientOSPlatformEnumExtensions::ToDisplayName(value), Q(c.displayName)) << c.value;
    }
}

// The first part passes the culture with each call; the second sets a shared culture that the
// generated accessors read without an argument.
TEST(StringsTest, TextsFollowTheCultureChainWithSimplifiedChineseAsNeutral)
{
    struct Case {
        const char* culture;
        // The en-GB row has no text of its own to expect: it gets the English one through its
        // parent, en.
        const char* fixedSize;
    };
    const Case cases[] = {
        {"en-US", "Collection was of a fixed size."},
        {"en-GB", "Collection was of a fixed size."},
        {"zh-CN", "集合的大小是固定的。"},
        {"zh-TW", "集合的大小是固定的。"},
        {"de-DE", "集合的大小是固定的。"}, // no German: the neutral text
        {"ja-JP", "コレクションのサイズは固定されています。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Strings::GetString(u"NotSupported_FixedSizeCollection", QLocale(Q(c.culture))), Q(c.fixedSize))
            << c.culture;
    }
    // An unknown key gives an empty optional, not the key itself and not a neutral text.
    EXPECT_EQ(Strings::GetString(u"NoSuchKey", QLocale(Q("en-US"))), std::nullopt);

    Strings::SetCulture(QLocale(Q("en-GB")));
    EXPECT_EQ(Strings::OpenCoreByProcess_Win32Exception_(),
              Q("Open web link failed 0x{0}, please set the system default browser before trying"));
    // zh-HK reaches the Traditional Chinese text through zh-Hant, which shows that the neutral
    // Simplified text is not used for every Chinese culture.
    Strings::SetCulture(QLocale(Q("zh-HK")));
    EXPECT_EQ(Strings::OpenCoreByProcess_Win32Exception_(), Q("開啟網頁連結失敗 0x{0}，請先設定系統預設瀏覽器後再試"));
    // The culture set above outlives this test, so it is cleared for the tests that run later in
    // the same process. The checks before it are EXPECT, which carry on after a failure, so this
    // line is still reached.
    Strings::SetCulture(std::nullopt);
}

TEST(EncodingCacheTest, StrictUtf8RoundTripsValidText)
{
    const Encoding& utf8 = EncodingCache::UTF8NoBOM();
    EXPECT_TRUE(utf8.GetPreamble().isEmpty());
    // One character for each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes. In UTF-16 they take five
    // units, because the last one needs a surrogate pair.
    const QString text = Q("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"); // a é 中 😀
    const QByteArray bytes = utf8.GetBytes(text);
    EXPECT_EQ(bytes, QByteArray("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
    EXPECT_EQ(utf8.GetString(bytes), text);
    // A byte-order mark is text, not skipped.
    EXPECT_EQ(utf8.GetString(QByteArray("\xEF\xBB\xBFx")), QString(QChar(0xFEFF)) + Q("x"));
    // The highest code point there is must still be accepted; size 2 is its surrogate pair. The
    // next one up, F4 90 80 80, is among the rejected cases below.
    EXPECT_EQ(utf8.GetString(QByteArray("\xF4\x8F\xBF\xBF")).size(), 2); // U+10FFFF
}

TEST(EncodingCacheTest, StrictUtf8RejectsInvalidBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // Byte offset in the input where the bad sequence starts, not a character position in the
        // decoded text.
        qsizetype index;
        // Only the bytes that could still have begun a valid sequence, or the single bad byte. F0
        // 9F 41 reports F0 9F and leaves out 41; E0 80 AF reports E0 alone, since 80 may not
        // follow E0.
        QByteArray unknown;
        // Null where the row does not check the text.
        const char* message;
    };
    const Case cases[] = {
        {"stray continuation", Bytes({'a', 0x80}), 1, Bytes({0x80}),
         "Unable to translate bytes [80] at index 1 from specified code page to Unicode."},
        {"invalid lead", Bytes({0xFF}), 0, Bytes({0xFF}), nullptr},
        {"overlong two", Bytes({0xC0, 0xAF}), 0, Bytes({0xC0}), nullptr},
        {"overlong three", Bytes({0xE0, 0x80, 0xAF}), 0, Bytes({0xE0}), nullptr},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), 0, Bytes({0xED}), nullptr},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), 0, Bytes({0xF4}), nullptr},
        {"truncated", Bytes({'x', 0xE4, 0xB8}), 1, Bytes({0xE4, 0xB8}),
         "Unable to translate bytes [E4][B8] at index 1 from specified code page to Unicode."},
        {"broken middle", Bytes({0xF0, 0x9F, 0x41}), 0, Bytes({0xF0, 0x9F}), nullptr},
    };
    for (const Case& c : cases) {
        try {
            EncodingCache::UTF8NoBOM().GetString(c.bytes);
            // ADD_FAILURE records the miss and lets the loop go on to the remaining rows; FAIL
            // would leave the test.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DecoderFallbackException& e) {
            EXPECT_EQ(e.Index(), c.index) << c.name;
            EXPECT_EQ(e.BytesUnknown(), c.unknown) << c.name;
            if (c.message) {
                EXPECT_EQ(e.Message(), c.message) << c.name;
            }
            EXPECT_EQ(e.TypeFullName(), "System.Text.DecoderFallbackException");
        }
    }
}

TEST(EncodingCacheTest, StrictUtf8RefusesLoneSurrogates)
{
    // A high surrogate followed by "c" instead of a low one. Two units come before it, hence index
    // 2 below.
    const QString lone = Q("ab") + QChar(0xD800) + Q("c");
    try {
        EncodingCache::UTF8NoBOM().GetBytes(lone);
        FAIL() << "no failure";
    } catch (const EncoderFallbackException& e) {
        EXPECT_EQ(e.Index(), 2);
        EXPECT_EQ(e.CharUnknown(), 0xD800);
        EXPECT_EQ(e.Message(), "Unable to translate Unicode character \\uD800 at index 2 to specified code page.");
    }
    // A low surrogate with nothing before it is refused as well.
    EXPECT_THROW(EncodingCache::UTF8NoBOM().GetBytes(QString(QChar(0xDC00))), EncoderFallbackException);
}

// Unlike the strict UTF-8 encoding above, these do not throw on a character they lack but write
// "?" in its place.
TEST(EncodingsTest, CharacterSetEncodingsReplaceWhatTheyCannotMap)
{
    const auto active = Encodings::ActiveCodePages();
    ASSERT_NE(active, nullptr);
    // Compares pointers: both calls must return the same object.
    EXPECT_EQ(Encodings::ActiveCodePages(), active); // built once
    EXPECT_EQ(active->GetString(active->GetBytes(Q("plain ascii"))), Q("plain ascii"));

    const auto gbk = Encodings::GetEncoding(Q("GBK"));
    ASSERT_NE(gbk, nullptr);
    EXPECT_EQ(gbk->GetBytes(Q("\xE4\xB8\xAD")), Bytes({0xD6, 0xD0}));
    EXPECT_EQ(gbk->GetString(Bytes({0xD6, 0xD0})), Q("\xE4\xB8\xAD"));

    const auto latin1 = Encodings::GetEncoding(Q("ISO-8859-1"));
    ASSERT_NE(latin1, nullptr);
    // The literal is split because a hex escape takes every hex digit that follows: "\xACb" would
    // be read as one escape too large for a char.
    EXPECT_EQ(latin1->GetBytes(Q("a\xE2\x82\xAC"
                                 "b")),
              QByteArray("a?b")); // € is not in Latin-1
    // An unknown name is reported by a null pointer, not an exception, so callers have to test the
    // result.
    EXPECT_EQ(Encodings::GetEncoding(Q("no-such-charset")), nullptr);
    EXPECT_EQ(Encodings::GetEncoding(QString()), nullptr);
}

namespace {

// A self-signed test certificate; its fingerprints as printed by `openssl x509 -fingerprint`.
constexpr char kCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBgTCCASegAwIBAgIUYyixkbi/Hp/tjyij981JhYsP8g0wCgYIKoZIzj0EAwIw
FjEUMBIGA1UEAwwLbHVtb3JhLXRlc3QwHhcNMjYxMjI3MTQ0ODMzWhcNMzYxMjI0
MTQ0ODMzWjAWMRQwEgYDVQQDDAtsdW1vcmEtdGVzdDBZMBMGByqGSM49AgEGCCqG
SM49AwEHA0IABGy9sDqdrTcEzReluIlhmxWyCuJgNAOsqEobyG0W4hu/x6duyF6c
wSiuOpcBHiA4nqok1xSFrZGoAe0HYIXiTOWjUzBRMB0GA1UdDgQWBBTsC8x5pjZJ
qyXb26l7iCMs04PjijAfBgNVHSMEGDAWgBTsC8x5pjZJqyXb26l7iCMs04PjijAP
BgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQD2+aTYmb8+gjdTd6rj
XktcDGD/ptHN9g4kvHqFXdHSPgIgde7NR+h2hHis99yaqQ/Gr+dbqaNVu490AMaT
+6qyjxM=
-----END CERTIFICATE-----
)";
// Upper-case hex without the colons that openssl prints: 64 digits for 32 bytes, and 40 digits for
// the 20 bytes of SHA-1. Both constants must be replaced whenever the certificate above is.
constexpr char kSha256[] = "1AB111CB68421665AD3E093CDE3476356FAA6D2B497E3C1CA252F0FF2F0ED95D";
constexpr char kSha1[] = "6370DD623F91D06FC85B29D8EA509C97250D569B";

// An X509 is reference-counted by OpenSSL and must be released with X509_free, not delete.
struct X509Deleter {
    void operator()(X509* x) const noexcept { X509_free(x); }
};

std::unique_ptr<X509, X509Deleter> LoadCertificate()
{
    // Length -1 makes OpenSSL measure the text up to its terminating zero. The BIO reads the
    // constant in place without copying it.
    BIO* bio = BIO_new_mem_buf(kCertificatePem, -1);
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The parsed certificate does not refer to the BIO, so the BIO can go first. If parsing
    // failed, the returned pointer is empty, which the test asserts against.
    BIO_free(bio);
    return std::unique_ptr<X509, X509Deleter>(certificate);
}

} // namespace

TEST(X509CertificateExtensionsTest, HashesMatchOpenSslFingerprints)
{
    const auto certificate = LoadCertificate();
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509CertificateExtensions::GetCertHashStringCompat(certificate.get(), Q("SHA256")), Q(kSha256));
    // Lower case on purpose: algorithm names are matched without regard to case.
    EXPECT_EQ(X509CertificateExtensions::GetCertHashStringCompat(certificate.get(), Q("sha1")), Q(kSha1));
    EXPECT_EQ(QString::fromLatin1(
                  X509CertificateExtensions::GetCertHashCompatImpl(certificate.get(), Q("SHA256")).toHex().toUpper()),
              Q(kSha256));
    // 512 bits are 64 raw bytes; the string form would have twice as many characters.
    EXPECT_EQ(X509CertificateExtensions::GetCertHashCompatImpl(certificate.get(), Q("SHA512")).size(), 64);

    try {
        X509CertificateExtensions::GetCertHashStringCompat(certificate.get(), Q("WHIRLPOOL"));
        FAIL() << "no failure";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), "hashAlgorithmName");
        // Searches for the sentence instead of comparing the whole message, which may hold more
        // than that, such as the parameter name.
        EXPECT_NE(e.Message().find("'WHIRLPOOL' is not a known hash algorithm."), std::string::npos);
    }
    EXPECT_THROW(X509CertificateExtensions::GetCertHashCompatImpl(nullptr, Q("SHA256")), ArgumentNullException);
}
