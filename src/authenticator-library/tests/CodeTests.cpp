// SPDX-License-Identifier: GPL-3.0-or-later
// Codes of every kind against published vectors (RFC 4226 appendix D, RFC 6238 appendix B, the
// widely published Steam guard vector), Base32, the clock difference and its synchronisation
// rule, and the secret text forms.
#include "authenticator-library/AuthenticatorValue.h"
#include "authenticator-library/Base32.h"
#include "authenticator-library/Errors.h"
#include "authenticator-library/OtpCodes.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VovOzoz;
using AuthenticatorTest::FixedClock;

std::vector<std::uint8_t> Ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

struct TotpVector {
    std::int64_t unixSeconds;
    HMACTypes hash;
    const char* code;
};

TEST(Codes, Rfc6238VectorsReachedThroughTheServerTimeDifference)
{
    const TotpVector vectors[] = {
        {59, HMACTypes::SHA1, "94287082"},
        {59, HMACTypes::SHA256, "46119246"},
        {59, HMACTypes::SHA512, "90693936"},
        {1111111109, HMACTypes::SHA1, "07081804"},
        {1111111109, HMACTypes::SHA256, "68084774"},
        {1111111109, HMACTypes::SHA512, "25091201"},
        {1111111111, HMACTypes::SHA1, "14050471"},
        {1234567890, HMACTypes::SHA256, "91819424"},
        {2000000000, HMACTypes::SHA512, "38618901"},
        {20000000000, HMACTypes::SHA1, "65353130"},
        {20000000000, HMACTypes::SHA256, "77737706"},
        {20000000000, HMACTypes::SHA512, "47863826"},
    };
    FixedClock clock(1'000'000);
    for (const auto& v : vectors) {
        TOTPAuthenticator totp;
        totp.Period = 30;
        totp.CodeDigits = 8;
        totp.HMACType = v.hash;
        totp.SetSecretKey(v.hash == HMACTypes::SHA1 ? Ascii("12345678901234567890")
                          : v.hash == HMACTypes::SHA256
                              ? Ascii("12345678901234567890123456789012")
                              : Ascii("1234567890123456789012345678901234567890123456789012345678901234"));
        totp.SetServerTimeDiff(v.unixSeconds * 1000 - 1'000'000);
        EXPECT_EQ(totp.CurrentCode(), v.code) << v.unixSeconds << " hash " << static_cast<int>(v.hash);
    }
}

TEST(Codes, SixDigitCodesArePaddedAndDigitCountsSaturate)
{
    EXPECT_EQ(OtpCodes::DecimalCode(123, 6), "000123");
    EXPECT_EQ(OtpCodes::DecimalCode(1234567890, 0), "0");
    EXPECT_EQ(OtpCodes::DecimalCode(1234567890, 10), "1234567890");
    EXPECT_EQ(OtpCodes::DecimalCode(5, 12), "000000000005");
    EXPECT_THROW(OtpCodes::DecimalCode(5, -1), Veyra::Common::ArgumentOutOfRangeException);
}

TEST(Codes, Rfc4226CountersAdvanceWithEveryCode)
{
    const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                              "254676", "287922", "162583", "399871", "520489"};
    HOTPAuthenticator hotp;
    hotp.CodeDigits = 6;
    hotp.Period = 30;
    hotp.HMACType = HMACTypes::SHA512; // ignored: counter codes always use SHA-1
    hotp.SetSecretKey(Ascii("12345678901234567890"));
    EXPECT_EQ(hotp.CalculateCode(true, 0), expected[0]);
    EXPECT_EQ(hotp.Counter, 0);
    for (int counter = 1; counter < 10; ++counter)
        EXPECT_EQ(hotp.CurrentCode(), expected[counter]);
    EXPECT_EQ(hotp.Counter, 9);

    hotp.Counter = 0;
    EXPECT_EQ(hotp.CurrentCode(), "287082");
    EXPECT_EQ(hotp.CurrentCode(), "359152");
    EXPECT_EQ(hotp.Counter, 2);

    EXPECT_THROW(
        {
            try {
                hotp.CalculateCode(true, -1);
            } catch (const Veyra::Common::ArgumentException& e) {
                EXPECT_EQ(e.Message(), "counter must be >= 0");
                throw;
            }
        },
        Veyra::Common::ArgumentException);
    EXPECT_EQ(hotp.Counter, 2);
}

TEST(Codes, SteamCodesOfKnownSecretsAndTimes)
{
    FixedClock clock(1511200518LL * 1000);
    SteamAuthenticator steam;
    steam.SetSecretKey(Base32::Decode("63BEDWCQZKTQWPESARIERL5DTTQFCJTK"));
    steam.CodeDigits = 6; // a Steam code has five characters whatever the digits say
    steam.SetServerTimeDiff(0);
    EXPECT_EQ(steam.CurrentCode(), "FR8RV");

    // The same instant reached through the server difference from another local clock.
    clock.Set(1'000);
    steam.SetServerTimeDiff(1511200518LL * 1000 - 1'000);
    EXPECT_EQ(steam.CurrentCode(), "FR8RV");

    EXPECT_EQ(OtpCodes::SteamCode(0), "22222");
    EXPECT_EQ(OtpCodes::SteamCode(25), "Y2222");
}

TEST(Codes, AStepNumberFromTheServerSetsTheDifference)
{
    FixedClock clock(5'000);
    TOTPAuthenticator totp;
    totp.Period = 30;
    totp.CodeDigits = 6;
    totp.SetSecretKey(Ascii("12345678901234567890"));
    totp.CalculateCode(false, 1000);
    EXPECT_EQ(totp.ServerTimeDiff(), 30'000'000 - 5'000);
    EXPECT_EQ(totp.CodeInterval(), 1000);
}

TEST(Codes, MissingKeyFailsButALockedValueShowsNoCode)
{
    FixedClock clock(1'000);
    TOTPAuthenticator totp;
    totp.Period = 30;
    totp.CodeDigits = 6;
    try {
        totp.CurrentCode();
        FAIL() << "a value without a key has no code";
    } catch (const Veyra::Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "key");
    }
    totp.EncryptedSecretData = "564F564F5A4F5A33";
    EXPECT_EQ(totp.CurrentCode(), "");

    totp.SetSecretKey(Ascii("12345678901234567890"));
    totp.HMACType = static_cast<HMACTypes>(7);
    EXPECT_THROW(totp.CurrentCode(), VovOzozInvalidHMACAlgorithmException);
}

TEST(Base32Codec, DecodesLikeTypedSecretsAndEncodesWithoutPadding)
{
    const auto reference = Base32::Decode("JBSWY3DPEHPK3PXP");
    EXPECT_EQ(std::string(reference.begin(), reference.end()), "Hello!\xDE\xAD\xBE\xEF");
    EXPECT_EQ(Base32::Decode(" jbsw-y3dp\tehpk 3pxp=== "), reference);
    EXPECT_EQ(Base32::Encode(reference), "JBSWY3DPEHPK3PXP");

    const std::uint8_t ff[] = {0xFF};
    EXPECT_EQ(Base32::Encode(ff), "74");
    EXPECT_EQ(Base32::Encode({}), "");
    EXPECT_TRUE(Base32::Decode("").empty());
    EXPECT_EQ(Base32::Decode("74"), std::vector<std::uint8_t>{0xFF});

    try {
        Base32::Decode("AB1C");
        FAIL();
    } catch (const VovOzozBase32DecodingException& e) {
        EXPECT_EQ(e.Message(), "Illegal character: 1");
    }
}

TEST(SecretText, BaseFormRoundTripsAndPartialTextsKeepTheRest)
{
    TOTPAuthenticator totp;
    totp.SetSecretKey(std::vector<std::uint8_t>{0xAB, 0x01});
    totp.CodeDigits = 6;
    totp.HMACType = HMACTypes::SHA256;
    totp.Period = 30;
    EXPECT_EQ(totp.SecretData(), "AB01\t6\tSHA256\t30");

    totp.SetSecretData("ff00\t8");
    EXPECT_EQ(*totp.SecretKey, (std::vector<std::uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(totp.CodeDigits, 8);
    EXPECT_EQ(totp.HMACType, HMACTypes::SHA256);
    EXPECT_EQ(totp.Period, 30);

    totp.SetSecretData("AA\tx\t2\t60|ignored");
    EXPECT_EQ(totp.CodeDigits, 8);
    EXPECT_EQ(totp.HMACType, HMACTypes::SHA512);
    EXPECT_EQ(totp.Period, 60);

    EXPECT_THROW(totp.SetSecretData("AA\t6\tSHA3"), Veyra::Common::ArgumentException);
    EXPECT_THROW(totp.SetSecretData("XYZ"), Veyra::Common::FormatException);
    EXPECT_EQ(*totp.SecretKey, std::vector<std::uint8_t>{0xAA}); // a refused text changes nothing

    totp.SetSecretData("");
    EXPECT_FALSE(totp.SecretKey);
    EXPECT_EQ(totp.Period, 60);
    try {
        (void)totp.SecretData();
        FAIL();
    } catch (const Veyra::Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "SecretKey");
    }
}

TEST(SecretText, KindFormsRoundTrip)
{
    HOTPAuthenticator hotp;
    hotp.SetSecretData("0102\t6\tSHA1\t30|41");
    EXPECT_EQ(hotp.Counter, 41);
    EXPECT_EQ(hotp.SecretData(), "0102\t6\tSHA1\t30|41");
    hotp.SetSecretData("");
    EXPECT_EQ(hotp.Counter, 0);
    EXPECT_TRUE(hotp.SecretKey); // only the counter is reset
    EXPECT_THROW(hotp.SetSecretData("0102\t6\tSHA1\t30|x"), Veyra::Common::FormatException);

    BattleNetAuthenticator battleNet;
    const std::string key40 = "00112233445566778899AABBCCDDEEFF00112233";
    battleNet.SetSecretData(key40 + "45552D313233342D353637382D39303132"); // the oldest form
    EXPECT_EQ(battleNet.Serial, "EU-1234-5678-9012");
    EXPECT_EQ(battleNet.Region(), "EU");
    EXPECT_EQ(battleNet.CodeDigits, 8);
    battleNet.SetSecretData(battleNet.SecretData());
    EXPECT_EQ(battleNet.Serial, "EU-1234-5678-9012");
    EXPECT_EQ(battleNet.SecretKey->size(), 20U);

    SteamAuthenticator steam;
    steam.SetSecretKey(std::vector<std::uint8_t>{1, 2, 3});
    steam.Serial = "123";
    steam.DeviceId = "android:x";
    steam.SteamData = R"({"revocation_code":"R12345","account_name":"gabe","steamid":"76561197960287930"})";
    SteamAuthenticator copy;
    copy.SetSecretData(steam.SecretData());
    EXPECT_EQ(copy.Serial, "123");
    EXPECT_EQ(copy.DeviceId, "android:x");
    EXPECT_EQ(copy.SteamData, steam.SteamData);
    EXPECT_FALSE(copy.SessionData);
    EXPECT_EQ(copy.RecoveryCode(), "R12345");
    EXPECT_EQ(copy.AccountName(), "gabe");
    EXPECT_EQ(copy.SteamId64(), 76561197960287930ULL);

    // An old bare revocation code in the fourth part is wrapped as a record.
    SteamAuthenticator old;
    old.SetSecretData("0102\t5\tSHA1\t30|31|32|" + std::string("523132333435"));
    EXPECT_EQ(old.SteamData, R"({"revocation_code":"R12345"})");
    EXPECT_EQ(old.RecoveryCode(), "R12345");
}

TEST(Sync, QuietWindowsAfterFailuresPerKind)
{
    FixedClock clock(10'000'000);
    int googleCalls = 0;
    bool googleFails = true;
    int steamCalls = 0;
    TimeSources sources;
    sources.Google = [&]() -> std::optional<std::int64_t> {
        ++googleCalls;
        if (googleFails)
            throw std::runtime_error("offline");
        return 10'000'000 + 5 * 60 * 1000 + 4'000;
    };
    sources.Steam = [&](SteamAuthenticator&) -> std::int64_t {
        ++steamCalls;
        throw std::runtime_error("offline");
    };
    TimeSources::Install(sources);

    GoogleAuthenticator google;
    google.Period = 30;
    google.CodeDigits = 6;
    google.SetSecretKey(Ascii("12345678901234567890"));
    google.CurrentCode();
    google.CurrentCode();
    EXPECT_EQ(googleCalls, 1); // the second code falls within the 5-minute window
    EXPECT_EQ(google.ServerTimeDiff(), 0);

    clock.Advance(5 * 60 * 1000);
    googleFails = false;
    google.CurrentCode();
    EXPECT_EQ(googleCalls, 2);
    EXPECT_EQ(google.ServerTimeDiff(), 4'000);
    EXPECT_NE(google.LastServerTime(), 0);

    // A failed Steam synchronisation keeps the earlier difference.
    SteamAuthenticator steam;
    steam.SetSecretKey(Ascii("12345678901234567890"));
    steam.CalculateCode(false, 100);
    const auto difference = steam.ServerTimeDiff();
    steam.CalculateCode(true, -1);
    EXPECT_EQ(steamCalls, 1);
    EXPECT_EQ(steam.ServerTimeDiff(), difference);
    clock.Advance(59 * 60 * 1000);
    steam.Sync();
    EXPECT_EQ(steamCalls, 1);

    // A locked value refuses to synchronise.
    SteamAuthenticator locked;
    locked.EncryptedSecretData = "x";
    EXPECT_THROW(locked.Sync(), VovOzozEncryptedSecretDataException);
}

TEST(Sync, BattleNetTimeBodyAndFailureReset)
{
    const std::uint8_t body[] = {0, 0, 1, 0x8B, 0xCF, 0xE5, 0x68, 0x00};
    EXPECT_EQ(BattleNetAuthenticator::ReadTimeBody(body), 0x0000018BCFE56800LL);
    try {
        BattleNetAuthenticator::ReadTimeBody(std::span(body, 7));
        FAIL();
    } catch (const VovOzozInvalidSyncResponseException& e) {
        EXPECT_EQ(e.Message(), "Invalid response data size (expected 8 got 7");
    }

    FixedClock clock(1'000);
    int calls = 0;
    TimeSources sources;
    sources.BattleNet = [&](const std::string& region) -> std::int64_t {
        ++calls;
        EXPECT_EQ(region, "US");
        throw VovOzozInvalidSyncResponseException("bad");
    };
    TimeSources::Install(sources);
    BattleNetAuthenticator battleNet;
    battleNet.Serial = "US-1";
    battleNet.SetServerTimeDiff(77);
    EXPECT_THROW(battleNet.Sync(), VovOzozInvalidSyncResponseException);
    EXPECT_EQ(battleNet.ServerTimeDiff(), 0);
    battleNet.Sync(); // within the quiet window: nothing is sent
    EXPECT_EQ(calls, 1);
}

TEST(Sync, SourceWithoutAnAnswerYetIsAskedAgainWithoutAQuietWindow)
{
    FixedClock clock(1'000'000);
    std::optional<std::int64_t> steamTime;
    int calls = 0;
    TimeSources sources;
    sources.Steam = [&](SteamAuthenticator&) {
        ++calls;
        return steamTime;
    };
    TimeSources::Install(sources);
    SteamAuthenticator steam;
    steam.SetSecretKey(Ascii("12345678901234567890"));
    steam.CurrentCode();
    EXPECT_EQ(steam.ServerTimeDiff(), 0);
    steamTime = 1'000'000 + 42'000;
    steam.CurrentCode();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(steam.ServerTimeDiff(), 42'000);
}

} // namespace
