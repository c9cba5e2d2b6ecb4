// SPDX-License-Identifier: GPL-3.0-or-later
// The record forms: the export record (otpauth URL, compact and MessagePack forms), the
// MessagePack union of values, otpauth URL lists, the ".maFile" of Steam tools and the
// confirmation signature.
#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/AuthenticatorFormatters.h"
#include "authenticator-library/Base32.h"
#include "authenticator-library/SteamFiles.h"
#include "authenticator-library/SteamPhoneRecords.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/SerializationExceptions.h"

#include <gtest/gtest.h>

#include "GrowthCheck.h"
#include "NestingCases.h"

#include <nlohmann/json.hpp>

namespace {

using namespace Veyra::Zentrix::Models;
using namespace VovOzoz;
using Veyra::Common::CompactSerializer;
using Veyra::Common::MessagePackSerializer;

// Ten bytes are exactly 80 bits, so the Base32 text is 16 characters, JBSWY3DPEHPK3PXP, with no
// padding to strip or restore in the URLs below.
std::vector<std::uint8_t> Key()
{
    return {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x21, 0xDE, 0xAD, 0xBE, 0xEF};
}

// Sets only the name and the value. The value may be null, which the refusal test of ToExport
// uses.
AuthenticatorDTO Entry(std::shared_ptr<AuthenticatorValueDTO> value, std::string name)
{
    AuthenticatorDTO entry;
    entry.Name = std::move(name);
    entry.Value = std::move(value);
    return entry;
}

TEST(ExportRecord, UrlsOfTheKinds)
{
    auto totp = std::make_shared<TOTPAuthenticator>();
    totp->SetSecretKey(Key());
    totp->CodeDigits = 6;
    totp->Period = 30;
    totp->Issuer = "My Site";
    const auto record = ToExport(Entry(totp, "me"));
    EXPECT_EQ(record.Platform, AuthenticatorPlatform::Google); // TOTP exports as the Google kind
    // The usual period of 30 is exported as 0, meaning "not stated", and the URL then leaves it
    // out. The 60 of the HOTP entry below is kept and written.
    EXPECT_EQ(record.Period, 0);
    // The two halves of the URL escape differently: a blank is %20 in the label but a plus sign in
    // the query. The hash was left at its default, so no algorithm appears.
    EXPECT_EQ(ToUrl(record), "otpauth://totp/My%20Site:me?secret=JBFHX9CSUMMI2IFV&digits=6&issuer=My+Site");

    auto hotp = std::make_shared<HOTPAuthenticator>();
    hotp->SetSecretKey(Key());
    hotp->CodeDigits = 6;
    hotp->Period = 60;
    hotp->Counter = 5;
    hotp->HMACType = HMACTypes::SHA256;
    const auto hotpUrl = ToUrl(ToExport(Entry(hotp, "a&b")));
    // Without an issuer the label is the bare name. The ampersand in it has to be escaped, as it
    // also parts the query's parameters.
    EXPECT_EQ(hotpUrl, "otpauth://hotp/a%26b?secret=JBFHX9CSUMMI2IFV&digits=6&algorithm=SHA256&counter=5&period=60");

    auto microsoft = std::make_shared<MicrosoftAuthenticator>();
    EXPECT_EQ(ToExport(Entry(microsoft, "m")).Platform, AuthenticatorPlatform::Microsoft);

    auto battleNet = std::make_shared<BattleNetAuthenticator>();
    battleNet->SetSecretKey(Key());
    battleNet->Serial = "EU-1234-5678";
    // The serial loses its dashes in the URL, EU-1234-5678 becoming EU12345678. The eight digits
    // and the issuer come from the kind, since this test sets neither.
    EXPECT_EQ(ToUrl(ToExport(Entry(battleNet, "b"))),
              "otpauth://totp/BattleNet:b?secret=JBFHX9CSUMMI2IFV&digits=8&issuer=BattleNet&serial=EU12345678");

    EXPECT_THROW(ToExport(Entry(nullptr, "x")), Veyra::Common::ArgumentNullException);
}

TEST(ExportRecord, CompactAndMessagePackForms)
{
    AuthenticatorExportDTO record;
    record.Platform = AuthenticatorPlatform::Steam;
    record.Issuer = "Steam";
    record.DeviceId = "android:1";
    record.SteamData = "{}";
    record.Counter = 3;
    record.SecretKey = Key();
    record.CodeDigits = 5;
    // Two characters of three UTF-8 bytes each. As the last member of the compact form, the name
    // can be cut off the end below without touching the others.
    record.Name = "名前";

    const auto compact = CompactSerializer::Serialize(record);
    ASSERT_FALSE(compact.empty());
    // The compact form opens with its member count, which is what the altered copies below change.
    EXPECT_EQ(std::to_integer<int>(compact[0]), 11);
    EXPECT_EQ(CompactSerializer::Deserialize<AuthenticatorExportDTO>(compact), record);

    // A short record reads with the defaults; a longer one is refused.
    auto shorter = compact;
    // The count and the body must shrink together: ten members are announced and the eleventh, the
    // name, is removed. It then reads as empty, while the members before it keep their values.
    shorter[0] = std::byte{10};
    shorter.resize(shorter.size() - (4 + 6)); // the UTF-8 name: length word and 6 bytes
    const auto back = CompactSerializer::Deserialize<AuthenticatorExportDTO>(shorter);
    EXPECT_EQ(back.Name, "");
    EXPECT_EQ(back.CodeDigits, 5);
    auto longer = compact;
    // Twelve is one more than the record has. The reader must refuse it rather than drop a member
    // it does not know.
    longer[0] = std::byte{12};
    EXPECT_ANY_THROW(CompactSerializer::Deserialize<AuthenticatorExportDTO>(longer));
    // A first byte of 255 stands for an absent record instead of a count, so the optional type
    // must take it without an exception.
    const std::byte null[] = {std::byte{255}};
    EXPECT_NO_THROW(CompactSerializer::Deserialize<std::optional<AuthenticatorExportDTO>>(null));

    const auto packed = MessagePackSerializer::Serialize(record);
    // MessagePack writes a short array's header as 0x90 plus its length, and 0x90 + 11 is 0x9B.
    EXPECT_EQ(std::to_integer<int>(packed[0]), 0x9B); // an array of 11
    EXPECT_EQ(MessagePackSerializer::Deserialize<AuthenticatorExportDTO>(packed), record);
}

// Each value travels as a pair of kind key and members. The casts after reading prove that the key
// brought back the same class, not just the same numbers.
TEST(ValueUnion, KindsRoundTripUnderTheirOwnKeys)
{
    TOTPAuthenticator totp;
    totp.SetSecretKey(Key());
    totp.CodeDigits = 7;
    totp.Period = 45;
    totp.HMACType = HMACTypes::SHA512;
    totp.SetServerTimeDiff(-1234);
    const auto bytes = AuthenticatorFormatters::SerializeValue(totp);
    // 0x92 is the header of a two-element array. The key 14 for TOTP follows as a single byte.
    // Stored data depends on these keys, so changing one makes older values unreadable or turns
    // them into another kind.
    EXPECT_EQ(std::to_integer<int>(bytes[0]), 0x92);
    EXPECT_EQ(std::to_integer<int>(bytes[1]), 14);
    const auto back = AuthenticatorFormatters::DeserializeValue(bytes);
    // The pointer cast gives null both for a wrong kind and for no value at all, and ASSERT stops
    // the test before back is dereferenced.
    ASSERT_TRUE(dynamic_cast<TOTPAuthenticator*>(back.get()));
    EXPECT_EQ(back->SecretKey, totp.SecretKey);
    EXPECT_EQ(back->CodeDigits, 7);
    EXPECT_EQ(back->Period, 45);
    EXPECT_EQ(back->HMACType, HMACTypes::SHA512);
    EXPECT_EQ(back->ServerTimeDiff(), -1234);

    // Null and empty are different states here: members that were never set must come back null,
    // not as empty text or an empty key.
    SteamAuthenticator steam; // Serial and SecretKey null
    steam.DeviceId = "d";
    steam.SteamData = "{}";
    steam.SessionData = "s";
    const auto steamBack = AuthenticatorFormatters::DeserializeValue(AuthenticatorFormatters::SerializeValue(steam));
    auto* s = dynamic_cast<SteamAuthenticator*>(steamBack.get());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->Serial);
    EXPECT_FALSE(s->SecretKey);
    EXPECT_EQ(s->DeviceId, "d");
    EXPECT_EQ(s->SessionData, "s");

    HOTPAuthenticator hotp;
    // 1 << 40 is 1,099,511,627,776, far beyond 32 bits, so a counter narrowed anywhere on the way
    // would show.
    hotp.Counter = 1LL << 40;
    const auto hotpBack = AuthenticatorFormatters::DeserializeValue(AuthenticatorFormatters::SerializeValue(hotp));
    EXPECT_EQ(dynamic_cast<HOTPAuthenticator&>(*hotpBack).Counter, 1LL << 40);

    BattleNetAuthenticator battleNet;
    battleNet.Serial = "US-1";
    battleNet.RestoreCodeVerified = true;
    const auto bnBack = AuthenticatorFormatters::DeserializeValue(AuthenticatorFormatters::SerializeValue(battleNet));
    EXPECT_TRUE(dynamic_cast<BattleNetAuthenticator&>(*bnBack).RestoreCodeVerified);
}

TEST(ValueUnion, UnknownKeysExtraMembersAndBadArrays)
{
    using Veyra::Common::MessagePackWriter;
    std::vector<std::byte> bytes;
    // The writer appends to the vector it was given, so clearing the vector is enough to start the
    // next message with the same writer.
    MessagePackWriter w(bytes);
    w.WriteArrayHeader(2);
    w.WriteInt64(99);
    w.WriteMapHeader(0);
    // A kind key nobody knows is no error: the pair is well formed, so the reader answers null and
    // the caller has to check for it.
    EXPECT_EQ(AuthenticatorFormatters::DeserializeValue(bytes), nullptr);

    bytes.clear();
    // The key 14 is valid, but one element cannot hold both key and members. A wrong array length
    // is reported as damaged data, unlike the unknown key above.
    w.WriteArrayHeader(1);
    w.WriteInt64(14);
    try {
        AuthenticatorFormatters::DeserializeValue(bytes);
        FAIL();
    } catch (const Veyra::Common::MessagePackSerializationException& e) {
        EXPECT_EQ(e.Message(),
                  "Invalid Union data was detected. Type:Veyra.Zentrix.Models.Abstractions.IAuthenticatorValueDTO");
    }

    bytes.clear();
    // Key 12 is the Google kind. The unknown member comes first and holds a map with an array
    // inside. The reader must skip that whole nest to land on CodeDigits; stepping over one token
    // would leave it in the middle.
    w.WriteArrayHeader(2);
    w.WriteInt64(12);
    w.WriteMapHeader(2);
    w.WriteString("Unknown");
    w.WriteMapHeader(1);
    w.WriteString("x");
    w.WriteArrayHeader(0);
    w.WriteString("CodeDigits");
    w.WriteInt64(6);
    const auto google = AuthenticatorFormatters::DeserializeValue(bytes);
    ASSERT_TRUE(google);
    EXPECT_EQ(google->Platform(), AuthenticatorPlatform::Google);
    EXPECT_EQ(google->CodeDigits, 6);

    // 0xC0 is MessagePack's nil and reads as no value. An input of no bytes is something else:
    // nothing was written, so it throws.
    const std::byte nil[] = {std::byte{0xC0}};
    EXPECT_EQ(AuthenticatorFormatters::DeserializeValue(nil), nullptr);
    EXPECT_ANY_THROW(AuthenticatorFormatters::DeserializeValue({}));
    // Truncated input fails rather than yielding a partial value.
    const auto full = AuthenticatorFormatters::SerializeValue(TOTPAuthenticator());
    // One missing byte must be enough to fail. The span only points into full, which is why the
    // serialized bytes are held in a named variable.
    EXPECT_ANY_THROW(AuthenticatorFormatters::DeserializeValue(std::span(full).first(full.size() - 1)));
}

TEST(OtpAuthList, RoundTripsEveryKindThroughTheUrls)
{
    std::vector<AuthenticatorDTO> entries;
    auto totp = std::make_shared<TOTPAuthenticator>();
    totp->SetSecretKey(Key());
    totp->CodeDigits = 6;
    totp->Period = 30;
    totp->Issuer = "Example Co";
    entries.push_back(Entry(totp, "alice@example.com"));
    auto hotp = std::make_shared<HOTPAuthenticator>();
    hotp->SetSecretKey(Key());
    hotp->CodeDigits = 8;
    hotp->Period = 30;
    hotp->Counter = 12;
    hotp->HMACType = HMACTypes::SHA512;
    entries.push_back(Entry(hotp, "counter"));
    auto steam = std::make_shared<SteamAuthenticator>();
    steam->SetSecretKey(Key());
    steam->DeviceId = "android:0f";
    steam->SteamData = R"({"serial_number":"77","account_name":"a b"})";
    entries.push_back(Entry(steam, "steam acct"));

    // A UTF-8 byte order mark, as some editors put at the start of a text file. It must not become
    // part of the first link.
    std::string list = "\xEF\xBB\xBF";
    for (const auto& entry : entries)
        list += ToUrl(ToExport(entry)) + "\r\n\n";
    const auto parsed = ParseOtpAuthUrlList(list);
    EXPECT_TRUE(parsed.Problems.empty());
    EXPECT_EQ(parsed.Lines, (std::vector<int>{1, 3, 5}));
    const auto& records = parsed.Records;
    ASSERT_EQ(records.size(), 3U);
    // The comparison is made between export records, not the original values, because exporting
    // already normalises them: a period of 30 is 0 on both sides.
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto expected = ToExport(entries[i]);
        if (expected.Platform == AuthenticatorPlatform::Google)
            expected.Platform = AuthenticatorPlatform::TOTP; // a URL does not tell Google from TOTP
        EXPECT_EQ(records[i], expected) << i;
    }
    const auto steamBack = FromExport(records[2]);
    auto& s = dynamic_cast<SteamAuthenticator&>(*steamBack.Value);
    // The serial was not set on the original value. It comes from serial_number in the Steam data,
    // so the link has to carry that data whole.
    EXPECT_EQ(s.Serial, "77");
    EXPECT_EQ(s.AccountName(), "a b");
    // Only the length is checked, because the code itself depends on the current time.
    EXPECT_EQ(s.CurrentCode().size(), 5U);
}

// Every bad line of a list is named with its line (every physical line counts, CR alone too),
// and its reason never quotes the secret.
TEST(OtpAuthList, NamesEveryBadLineAndItsProblem)
{
    const auto list = ParseOtpAuthUrlList("# exported\rotpauth://totp/x?secret=JBSWY3DP\r\n"
                                          "otpauth://totp/y?secret=NOT*BASE32\n\n"
                                          "otpauth://totp/GitHub:alice?secret=JBSWY3DP&digits=99&algorithm=MD5\n"
                                          "otpauth://totp/A#B?secret=JBSWY3DP\n");
    ASSERT_EQ(list.Records.size(), 2U);
    EXPECT_EQ(list.Lines, (std::vector<int>{2, 6}));
    // A # inside a link is part of the label. It neither starts a comment nor cuts the text off as
    // a URL fragment would.
    EXPECT_EQ(list.Records[1].Name, "A#B");
    ASSERT_EQ(list.Problems.size(), 2U);
    EXPECT_EQ(list.Problems[0].Line, 3);
    EXPECT_EQ(list.Problems[0].Problem, OtpAuthProblem::SecretNotBase32);
    EXPECT_EQ(list.Problems[0].Message.find("NOT*"), std::string::npos);
    // This line has two faults, digits of 99 and an unknown algorithm, yet gives one problem: the
    // digits are reported and the line is done.
    EXPECT_EQ(list.Problems[1].Line, 5);
    EXPECT_EQ(list.Problems[1].Problem, OtpAuthProblem::DigitsOutOfRange);
}

// The strict reading: a value out of its range is refused, not replaced by a default.
TEST(OtpAuthUrl, RefusesWhatItCannotHonour)
{
    // Each link has a single fault, so the expected reason does not depend on the order of the
    // checks. A missing and an empty secret count as the same fault. The last two rows show that a
    // BattleNet label demands a serial, and that a serial is checked even without that label.
    const std::vector<std::pair<const char*, OtpAuthProblem>> refused = {
        {"http://x", OtpAuthProblem::NotOtpAuth},
        {"otpauth://push/x?secret=AA", OtpAuthProblem::UnknownType},
        {"otpauth://totp/x", OtpAuthProblem::NoSecret},
        {"otpauth://totp/x?secret=", OtpAuthProblem::NoSecret},
        {"otpauth://totp/x?secret=JB&digits=0", OtpAuthProblem::DigitsOutOfRange},
        {"otpauth://totp/x?secret=JB&digits=99", OtpAuthProblem::DigitsOutOfRange},
        {"otpauth://totp/x?secret=JB&digits=abc", OtpAuthProblem::DigitsOutOfRange},
        {"otpauth://totp/x?secret=JB&period=-5", OtpAuthProblem::PeriodOutOfRange},
        {"otpauth://totp/x?secret=JB&period=0", OtpAuthProblem::PeriodOutOfRange},
        {"otpauth://totp/x?secret=JB&algorithm=MD5", OtpAuthProblem::UnknownAlgorithm},
        {"otpauth://hotp/x?secret=JB", OtpAuthProblem::NoCounter},
        {"otpauth://hotp/x?secret=JB&counter=-1", OtpAuthProblem::CounterOutOfRange},
        {"otpauth://totp/BattleNet:me?secret=JB", OtpAuthProblem::NoSerial},
        {"otpauth://totp/me?secret=JB&serial=U-1234-1234-1234", OtpAuthProblem::InvalidSerial},
    };
    // ADD_FAILURE records the failure without leaving the loop, so one link that is wrongly
    // accepted does not hide the rows after it.
    for (const auto& [url, problem] : refused) {
        try {
            (void)ParseOtpAuthUrl(url);
            ADD_FAILURE() << url << " was read";
        } catch (const OtpAuthUrlException& error) {
            EXPECT_EQ(error.Problem(), problem) << url << ": " << error.Message();
        }
    }

    // The algorithm name is matched without regard to case. The label has no issuer part here, so
    // the parameter alone supplies it.
    const auto github = ParseOtpAuthUrl("otpauth://totp/alice?secret=JBSWY3DP&issuer=GitHub&algorithm=sha256");
    EXPECT_EQ(github.Issuer, "GitHub") << "the issuer parameter counts";
    EXPECT_EQ(github.Name, "alice");
    EXPECT_EQ(github.HMACType, HMACTypes::SHA256);
    EXPECT_EQ(ParseOtpAuthUrl("otpauth://totp/GitLab:bob?secret=JBSWY3DP").Issuer, "GitLab") << "else the label's";
    // The serial is brought to capitals. The link names no digits, so the eight are the default of
    // the kind.
    const auto battleNet = ParseOtpAuthUrl("otpauth://totp/BattleNet:me?secret=JBSWY3DP&serial=us-1234-1234-1234");
    EXPECT_EQ(battleNet.Platform, AuthenticatorPlatform::BattleNet);
    EXPECT_EQ(battleNet.Serial, "US-1234-1234-1234");
    EXPECT_EQ(battleNet.CodeDigits, 8);
    // A serial is enough to make the link a BattleNet one, with no issuer in the label and with
    // the dashes left out.
    EXPECT_EQ(ParseOtpAuthUrl("otpauth://totp/me?secret=JBSWY3DP&serial=US123412341234").Platform,
              AuthenticatorPlatform::BattleNet);
    const auto steam = ParseOtpAuthUrl("otpauth://totp/Steam:gabe?secret=JBSWY3DP");
    EXPECT_EQ(steam.Platform, AuthenticatorPlatform::Steam);
    EXPECT_EQ(steam.CodeDigits, 5);
    // Zero is a valid counter and must be kept apart from a missing one, which the table above
    // refuses.
    const auto hotp = ParseOtpAuthUrl("otpauth://hotp/x?secret=JBSWY3DP&counter=0&digits=8&period=60");
    EXPECT_EQ(hotp.Platform, AuthenticatorPlatform::HOTP);
    EXPECT_EQ(hotp.Counter, 0);
    EXPECT_EQ(hotp.CodeDigits, 8);
    EXPECT_EQ(hotp.Period, 60);
}

TEST(MaFile, ImportKeepsTheSteamFieldsAndWritesThemBack)
{
    // The text mixes in what the reader must cope with: a steamid of 0 beside a real one in the
    // session, a server time written as text, an unknown member, and Account_Name, which differs
    // from account_name only in case and must not replace it.
    const std::string maFile =
        R"({"shared_secret":"SGVsbG8hIQ==","serial_number":"1234567890","revocation_code":"R99999",
        "uri":"otpauth://totp/Steam:gabe?secret=X","server_time":"1700000000","account_name":"gabe","steamid":0,
        "token_gid":"tg","identity_secret":"aWRlbnRpdHk=","secret_1":"c2Vj","status":7,"device_id":"android:abc",
        "fully_enrolled":true,"Session":{"SessionID":"sid","SteamID":76561197960287930},"Extra":1,"Account_Name":"no"})";
    const auto steam = SteamAuthenticatorFromMaFile(maFile);
    EXPECT_EQ(*steam->SecretKey, (std::vector<std::uint8_t>{'H', 'e', 'l', 'l', 'o', '!', '!'}));
    EXPECT_EQ(steam->Serial, "1234567890");
    EXPECT_EQ(steam->DeviceId, "android:abc");
    EXPECT_EQ(steam->RecoveryCode(), "R99999");
    EXPECT_EQ(steam->AccountName(), "gabe");
    EXPECT_EQ(steam->SteamId64(), 76561197960287930ULL); // from the session, the file has none

    // The ordered JSON type keeps the members as they were written. The plain type sorts them by
    // name, and the check of the first key would then say nothing about the writer.
    const auto data = nlohmann::ordered_json::parse(*steam->SteamData);
    // The Steam data has a fixed set of eleven members. The session, the extra member and the
    // device id are not copied into it; the device id has its own field on the value.
    EXPECT_EQ(data.size(), 11U);
    EXPECT_EQ(data.begin().key(), "shared_secret");
    // The file holds the server time as text, but it is kept as a number.
    EXPECT_EQ(data["server_time"], 1700000000);
    EXPECT_EQ(data["status"], 0); // a JSON number is not read for status
    EXPECT_FALSE(data.contains("device_id"));

    // The file is checked by reading it again, not by its text, so the layout may change as long
    // as the key, device, serial, recovery code and Steam id survive.
    const auto written = MaFileFromSteamAuthenticator(*steam);
    const auto again = SteamAuthenticatorFromMaFile(written);
    EXPECT_EQ(again->SecretKey, steam->SecretKey);
    EXPECT_EQ(again->DeviceId, steam->DeviceId);
    EXPECT_EQ(again->Serial, steam->Serial);
    EXPECT_EQ(again->RecoveryCode(), "R99999");
    EXPECT_EQ(again->SteamId64(), 76561197960287930ULL);
    // The counterpart of the status check above: 42 written as text is read, while the bare number
    // 7 became 0.
    EXPECT_EQ(SdaFileModel::Parse(R"({"status":"42"})")->Status, 42);

    // These cover no object, wrong member types, a cut-off text, a secret that is not Base64, and
    // no secret at all. They must end in the same exception type, so a caller needs one handler
    // and does not meet the JSON library's own errors.
    for (const char* bad : {"null", "[1]", "{\"shared_secret\":5}", "{\"fully_enrolled\":\"yes\"}", "{",
                            "{\"shared_secret\":\"***\"}", "{}"})
        EXPECT_THROW(SteamAuthenticatorFromMaFile(bad), Veyra::Common::FormatException) << bad;
}

// Steam data (of an otpauth link, a .maFile, a pasted guard file or a stored token) `depth` levels
// deep: an object holding lists inside one another.
std::string SteamDataOfDepth(int depth)
{
    // The nested lists come last in the object. The test below relies on that when it cuts them
    // out together with the closing brace.
    return R"({"account_name":"gabe","revocation_code":"R1","x":)" + LumoraTest::NestedLists(depth) + "}";
}

TEST(SteamData, EveryReaderBoundsItsNesting)
{
    struct Case {
        int depth;
        bool read;
    };
    // 64 and 65 are the two sides of the limit, so moving it by one fails here. At 100,000 levels
    // a reader that recurses without a bound could exhaust the stack, so the refusal must come
    // before the descent.
    for (const auto& [depth, read] : {Case{2, true}, Case{64, true}, Case{65, false}, Case{100'000, false}}) {
        SCOPED_TRACE(depth);
        const std::string data = SteamDataOfDepth(depth);
        const std::string link = "otpauth://totp/Steam:gabe?secret=JBSWY3DP&data=" + data;
        // Reuses the tail of the data: from the first list bracket to the end, closing brace
        // included. The file therefore has the same depth as the link, and the brace ends its own
        // object.
        const std::string maFile =
            R"({"shared_secret":"SGVsbG8=","account_name":"gabe","x":)" + data.substr(data.find(":[") + 1);
        const std::string guard =
            R"({"shared_secret":"SGVsbG8=","serial_number":"1","x":)" + data.substr(data.find(":[") + 1);
        // The member is assigned directly, so no reader has checked its depth. That is the state
        // of a value loaded from an older store.
        SteamAuthenticator stored;
        stored.SteamData = data;
        AuthenticatorExportDTO record;
        record.Platform = AuthenticatorPlatform::Steam;
        record.SteamData = data;
        if (read) {
            // Accepted data stays the very same text; the link reader does not write it anew.
            EXPECT_EQ(ParseOtpAuthUrl(link).SteamData, data);
            EXPECT_EQ(SteamAuthenticatorFromMaFile(maFile)->AccountName(), "gabe");
            EXPECT_TRUE(SteamGuardModel::Parse(guard));
            EXPECT_EQ(stored.AccountName(), "gabe");
            EXPECT_EQ(stored.RecoveryCode(), "R1");
        } else {
            try {
                (void)ParseOtpAuthUrl(link);
                ADD_FAILURE() << "read";
            } catch (const OtpAuthUrlException& error) {
                // The link reader has its own reason for this, so a list can name the line and its
                // problem, while the file readers throw a plain FormatException.
                EXPECT_EQ(error.Problem(), OtpAuthProblem::SteamDataTooDeep);
            }
            try {
                (void)SteamAuthenticatorFromMaFile(maFile);
                ADD_FAILURE() << "read";
            } catch (const Veyra::Common::FormatException& error) {
                EXPECT_EQ(error.Message(), "The JSON text is nested too deeply.");
            }
            EXPECT_THROW(SteamGuardModel::Parse(guard), Veyra::Common::FormatException);
            // Stored before it was bounded: read as no data, never written from.
            EXPECT_FALSE(stored.AccountName());
            EXPECT_FALSE(stored.RecoveryCode());
            EXPECT_FALSE(stored.SteamId64());
            // Importing a record with such data must still give a Steam value, so one bad member
            // does not cost the user the whole entry.
            EXPECT_EQ(FromExport(record).Value->Platform(), AuthenticatorPlatform::Steam);
            EXPECT_THROW(MaFileFromSteamAuthenticator(stored), Veyra::Common::FormatException);
        }
    }
}

TEST(OtpAuthUrl, ALabelTakesTimeInStepWithItsBlanks)
{
    // The blanks between issuer and name must be dropped in one pass. The first function builds a
    // link of the asked size, and the second also checks the name, so a fast but wrong reading
    // does not pass.
    EXPECT_GROWS_IN_STEP(
        "blanks before a label's name", 20'000,
        [](std::size_t units) { return "otpauth://totp/Acme:" + std::string(units, ' ') + "alice?secret=JBSWY3DP"; },
        [](const std::string& link) { EXPECT_EQ(ParseOtpAuthUrl(link).Name, "alice"); });
}

TEST(MaFile, TakesTimeInStepWithItsMembers)
{
    EXPECT_GROWS_IN_STEP(
        "members of a .maFile", 1'000,
        [](std::size_t units) {
            std::string text = R"({"shared_secret":"SGVsbG8=")";
            // Each member gets a name of its own, m0, m1 and so on, so none repeats an earlier one
            // and each is unknown to the reader.
            for (std::size_t i = 0; i < units; ++i)
                text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
            // The account name stands last. Finding it shows that the reader went through the
            // members before it and did not stop early.
            return text + R"(,"account_name":"gabe"})";
        },
        [](const std::string& text) { EXPECT_EQ(SdaFileModel::Parse(text)->AccountName, "gabe"); });
}

TEST(ConfirmationKey, SignaturesOfListAcceptAndReject)
{
    // Expected values computed independently (Python hmac/hashlib) from the same inputs.
    const char* secret = "T2YwpODoVVopqNZWSVEvPPOMWEPbsNa0jR==";
    // Time and secret are the same in the first three calls, so the differing results show that
    // the tag is part of what is signed. 28 Base64 characters are the 20 bytes of an HMAC-SHA1.
    EXPECT_EQ(CreateTimeHash(1700000000, "list", secret), "FhEkl7BHVx88YTR7rC5569FmnYY=");
    EXPECT_EQ(CreateTimeHash(1700000000, "accept", secret), "rkyghtyu7k3WTUwG1kfF2h402rr=");
    EXPECT_EQ(CreateTimeHash(1700000000, "reject", secret), "bCTH0HhK4ZqmyNmyRRpcvHKa3Wm=");
    // A tag of 40 characters pins how a long tag enters the signature. The expected value has to
    // change if that treatment does.
    EXPECT_EQ(CreateTimeHash(1700000000, std::string(40, 'x'), secret), "o5h0KgIRH8ravL+YzBK1AaaXKUq=");
    // An empty secret is refused outright, so no signature is made with an empty key.
    EXPECT_THROW(CreateTimeHash(1, "list", ""), Veyra::Common::ArgumentNullException);
}

TEST(SteamPhoneRecords, AnswersOfThePhoneBinding)
{
    // Three levels of absence are told apart: a response without a country, an object without a
    // response, and a JSON null. The first two still give an object whose CountryOrNothing is
    // empty; the last gives no object at all.
    const auto country = ReadGetUserCountryResponse(R"({"response":{}})");
    ASSERT_TRUE(country && country->Response);
    EXPECT_FALSE(country->CountryOrNothing());
    EXPECT_EQ(ReadGetUserCountryResponse(R"({"response":{"country":"DE","x":[1]}})")->CountryOrNothing(), "DE");
    EXPECT_FALSE(ReadGetUserCountryResponse("{}")->CountryOrNothing());
    EXPECT_FALSE(ReadGetUserCountryResponse("null"));

    const auto phone = ReadSteamAddPhoneNumberResponse(R"({"response":{"phone_number_formatted":"+49 1"}})");
    EXPECT_FALSE(phone->Response->ConfirmationEmailAddress); // the binding then reports "no e-mail"
    EXPECT_EQ(phone->Response->PhoneNumberFormatted, "+49 1");

    const auto waiting = ReadIsAccountWaitingForEmailConfirmationResponse(
        R"({"response":{"awaiting_email_confirmation":true,"seconds_to_wait":30}})");
    EXPECT_TRUE(waiting->Response->AwaitingEmailConfirmation);
    EXPECT_EQ(waiting->Response->SecondsToWait, 30);
    // Default values are written out as false and 0 and not left off, so the text has the same
    // members whatever the state.
    EXPECT_EQ(
        ToJson(IsAccountWaitingForEmailConfirmationResponse{IsAccountWaitingForEmailConfirmationResponseResponse{}}),
        R"({"response":{"awaiting_email_confirmation":false,"seconds_to_wait":0}})");
    // No leniency about types: the text "true" is not the boolean. Taking it as false, or as true,
    // would report a state that Steam did not send.
    EXPECT_THROW(
        ReadIsAccountWaitingForEmailConfirmationResponse(R"({"response":{"awaiting_email_confirmation":"true"}})"),
        Veyra::Common::FormatException);
    EXPECT_THROW(ReadGetUserCountryResponse("[]"), Veyra::Common::FormatException);
    EXPECT_THROW(ReadSteamAddPhoneNumberResponse(R"({"response":{"confirmation_email_address":1}})"),
                 Veyra::Common::FormatException);
}

} // namespace
