// SPDX-License-Identifier: GPL-3.0-or-later
// The account and authenticator-cloud records: golden bytes of new and given instances in both
// binary forms, a filled instance through every form, the readers' defaults, the JSON names and
// the computed members.
#include "web-service/models/AccountRecords.h"
#include "web-service/models/PageQueryRequest.h"
#include "web-service/models/PropertyChangedObservers.h"

#include "RecordForms.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Testing;
using Golden::Hex;
using Golden::ToHex;

const std::string ZeroGuid = Zeros(16);

TEST(AccountRecordsGolden, NewInstancesInBothFormsAndFilledOnesThroughEveryForm)
{
    ExpectRecordForms<LoginOrRegisterRequest>(
        "LoginOrRegisterRequest", "06 FF FF FF FF FF FF FF FF 01 00 00 00" + ZeroGuid + "FF FF FF FF FF FF FF FF",
        "96 C0 C0 01" + GuidZeroPack + "C0 C0");
    ExpectRecordForms<RefreshTokenRequest>("RefreshTokenRequest",
                                           "04 FF FF FF FF" + ZeroGuid + "FF FF FF FF FF FF FF FF",
                                           "94 C0" + GuidZeroPack + "C0 C0");
    ExpectRecordForms<SendSmsRequest>("SendSmsRequest", "02 FF FF FF FF 00 00 00 00", "92 C0 00");
    ExpectRecordForms<ShopJwtToken>("ShopJwtToken", "02" + Zeros(8) + "00 00 00 00", "92 CB" + Zeros(8) + "A0");
    ExpectRecordForms<LoginOrRegisterResponse>("LoginOrRegisterResponse",
                                               "05 01 01 01 04 08 FF FF 00 FF FF FF FF 00 00 00 00 00 00 00 00",
                                               "95 C0 C0 C2 C0 C0");
    ExpectRecordForms<EditUserProfileRequest>("EditUserProfileRequest", "07 00 00 00 00" + Zeros(46) + "FF FF FF FF",
                                              "97 A0 C0 00 C0 00 C0 C0");
    ExpectRecordForms<BindPhoneNumberRequest>("BindPhoneNumberRequest", "02 FF FF FF FF FF FF FF FF", "92 C0 C0");
    ExpectRecordForms<ChangePhoneNumberValidationRequest>("ChangePhoneNumberValidationRequest",
                                                          "02 FF FF FF FF FF FF FF FF", "92 C0 C0");
    ExpectRecordForms<ChangePhoneNumberNewRequest>("ChangePhoneNumberNewRequest",
                                                   "03 FF FF FF FF FF FF FF FF FF FF FF FF", "93 C0 C0 C0");
    ExpectRecordForms<UserAuthenticatorResponse>("UserAuthenticatorResponse",
                                                 "06" + ZeroGuid + "00 00 00 00 00 FF FF FF FF FF FF FF FF" + Zeros(8),
                                                 "96" + GuidZeroPack + "A0 00 C0 C0 00");
    ExpectRecordForms<UserAuthenticatorPushItem>("UserAuthenticatorPushItem",
                                                 "07" + Zeros(20) + "00 00 00 00 00 FF FF FF FF FF FF FF FF" + Zeros(9),
                                                 "97 C0 A0 00 C0 C0 00 C2");
    ExpectRecordForms<UserAuthenticatorPushRequest>("UserAuthenticatorPushRequest", "02 00 00 00 00 00 00 00 00",
                                                    "92 90 A0");
    ExpectRecordForms<UserAuthenticatorPushResponse>("UserAuthenticatorPushResponse", "02 00 FF FF FF FF", "92 C2 C0");
    ExpectRecordForms<UserAuthenticatorIndependentPasswordSetRequest>("UserAuthenticatorIndependentPasswordSetRequest",
                                                                      "02 00 00 00 00 00 00 00 00", "92 A0 A0");
    ExpectRecordForms<UserAuthenticatorIndependentPasswordResetRequest>(
        "UserAuthenticatorIndependentPasswordResetRequest", "03" + Zeros(12), "93 A0 A0 A0");
    ExpectRecordForms<UserAuthenticatorIndependentPasswordVerifyRequest>(
        "UserAuthenticatorIndependentPasswordVerifyRequest", "01 00 00 00 00", "91 A0");
    ExpectRecordForms<UserAuthenticatorDeleteBackupResponse>(
        "UserAuthenticatorDeleteBackupResponse", "08" + Zeros(48) + "00 00 00 00 00 FF FF FF FF 00" + Zeros(24),
        "98" + GuidZeroPack + OffsetZeroPack + OffsetZeroPack + "A0 00 C0 C2 C0");
    ExpectRecordForms<UserAuthenticatorDeleteBackupRecoverRequest>("UserAuthenticatorDeleteBackupRecoverRequest",
                                                                   "02 00 00 00 00 00 00 00 00", "92 90 A0");
    ExpectRecordForms<ClockInRequest>("ClockInRequest", "01" + Zeros(16), "91" + OffsetZeroPack);
    ExpectRecordForms<ClockInResponse>("ClockInResponse", "04" + Zeros(13), "94 00 00 00 00");
    ExpectRecordForms<QueryRankRecordsRequest>("QueryRankRecordsRequest", "05 01" + Zeros(16) + "00 01" + Zeros(16),
                                               "95 C3" + OffsetZeroPack + "00 01" + OffsetZeroPack);
    ExpectRecordForms<QueryRankRecordsResponse>("QueryRankRecordsResponse", "06 FF FF FF FF FF FF FF FF" + Zeros(22),
                                                "96 C0 C0 00 00 A1 30 00");
}

TEST(AccountRecordsGolden, RecordsWithoutJson)
{
    ExpectRecordForms<AccountLoginRequest, false>(
        "AccountLoginRequest", "06 FF FF FF FF FF FF FF FF 01 00 00 00" + ZeroGuid + "FF FF FF FF FF FF FF FF",
        "96 C0 C0 01" + GuidZeroPack + "C0 C0");
    ExpectRecordForms<ThirdPartyLoginRequest, false>(
        "ThirdPartyLoginRequest", "07 00 00 FF FF FF FF FF FF FF FF FF FF FF FF 00" + Zeros(16) + "FF FF FF FF",
        "97 00 C0 C0 C0 C2" + OffsetZeroPack + "C0");
    ExpectRecordForms<RegisterByEmailRequest, false>("RegisterByEmailRequest",
                                                     "06" + Zeros(12) + ZeroGuid + "FF FF FF FF FF FF FF FF",
                                                     "96 A0 A0 A0" + GuidZeroPack + "C0 C0");
    ExpectRecordForms<ResetPasswordRequest, false>("ResetPasswordRequest", "06 00 FF FF FF FF FF FF FF FF" + Zeros(12),
                                                   "96 00 C0 C0 A0 A0 A0");
    ExpectRecordForms<SetPasswordRequest, false>("SetPasswordRequest", "04 FF FF FF FF FF FF FF FF" + Zeros(8),
                                                 "94 C0 C0 A0 A0");
    ExpectRecordForms<SendEmailCodeRequest, false>("SendEmailCodeRequest", "02" + Zeros(8), "92 A0 00");
    ExpectRecordForms<BindEmailRequest, false>("BindEmailRequest", "03 00 00 00 00 00 00 00 00 01", "93 A0 A0 C3");
    ExpectRecordForms<ValidateRegisterEmailRequest, false>("ValidateRegisterEmailRequest", "01 00 00 00 00", "91 A0");
    ExpectRecordForms<UserWalletResponse, false>("UserWalletResponse", "05" + Zeros(64),
                                                 "95" + GuidZeroPack + "A1 30 00 00" + OffsetZeroPack);
    ExpectRecordForms<UserWalletChangeRecordListItem, false>(
        "UserWalletChangeRecordListItem", "07 00 FF FF FF FF" + Zeros(33) + "FF FF FF FF" + Zeros(16),
        "97 00 C0 00 A1 30 A1 30 C0" + OffsetZeroPack);
    ExpectRecordForms<UserAuthenticatorTokenResponse, false>(
        "UserAuthenticatorTokenResponse", "02" + ZeroGuid + "FF FF FF FF", "92" + GuidZeroPack + "C0");
}

TEST(AccountRecordsGolden, VectorsOfGivenInstances)
{
    const auto& pack = PlainPack();
    const auto expect = [&](const auto& value, const std::string& compact, const std::string& messagePack) {
        EXPECT_EQ(ToHex(CompactSerializer::Serialize(value)), Golden::Normal(compact));
        EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(value, pack)), Golden::Normal(messagePack));
    };
    expect(ClockInResponse{1, -1, 2, 300}, "04 01 00 00 00 FF FF FF FF 02 2C 01 00 00", "94 01 FF 02 CD 01 2C");
    expect(SendSmsRequest{"1", SmsCodeType::LoginOrRegister}, "02 FE FF FF FF 01 00 00 00 31 CC 00 00 00",
           "92 A1 31 CC CC");
    AccountLoginRequest account;
    account.Account = "a";
    account.DeviceIdN = "";
    expect(account, "06 FE FF FF FF 01 00 00 00 61 FF FF FF FF 01 00 00 00" + ZeroGuid + "FF FF FF FF 00 00 00 00",
           "96 A1 61 C0 01" + GuidZeroPack + "C0 A0");
    ResetPasswordRequest reset;
    reset.Type = AuthMessageType::PhoneNumber;
    reset.PhoneNumber = "1";
    expect(reset, "06 66 FF FF FF FF FE FF FF FF 01 00 00 00 31 00 00 00 00 00 00 00 00 00 00 00 00",
           "96 66 C0 A1 31 A0 A0 A0");
    ThirdPartyLoginRequest third;
    third.Port = 8080;
    third.SKeyPadding = "a";
    third.Version = "b";
    third.IsBind = true;
    third.AccessTokenExpires = DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromMinutes(480));
    expect(third,
           "07 90 1F FF FF FF FF FE FF FF FF 01 00 00 00 61 FE FF FF FF 01 00 00 00 62 01 E0 01 00 00 00 00 00 00 00 "
           "20 0E 2C 93 69 DC 08 FF FF FF FF",
           "97 CD 1F 90 C0 A1 61 A1 62 C3 92 D6 FF 66 32 2E C0 CD 01 E0 C0");
    expect(ClockInRequest{DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromMinutes(480))},
           "01 E0 01 00 00 00 00 00 00 00 20 0E 2C 93 69 DC 08", "91 92 D6 FF 66 32 2E C0 CD 01 E0");
    SendEmailCodeRequest email;
    email.Type = SmsCodeType::BindEmail;
    expect(email, "02 00 00 00 00 CF 00 00 00", "92 A0 CC CF");

    // The UTF-16 text form that other writers use reads as well.
    const auto login = CompactSerializer::Deserialize<LoginOrRegisterRequest>(
        Hex("06 01 00 00 00 31 00 01 00 00 00 32 00 01 00 00 00" + ZeroGuid + "FF FF FF FF 00 00 00 00"));
    EXPECT_EQ(login.PhoneNumber, "1");
    EXPECT_EQ(login.SmsCode, "2");
    EXPECT_EQ(login.Channel, LoginChannel::Client);
    EXPECT_EQ(login.DeviceIdR, std::nullopt);
    EXPECT_EQ(login.DeviceIdN, "");
}

TEST(AccountRecordsReaders, ShortFormsGiveZeroValuesInCompactAndDefaultsInMessagePack)
{
    const auto& pack = ApiMessagePack::Options();
    const auto rank = CompactSerializer::Deserialize<QueryRankRecordsRequest>(Hex("00"));
    EXPECT_FALSE(rank.IsAmount);
    EXPECT_EQ(static_cast<int>(rank.CurrencyCode), 0);
    const auto rankPack = MessagePackSerializer::Deserialize<QueryRankRecordsRequest>(Hex("90"), pack);
    EXPECT_TRUE(rankPack.IsAmount);
    EXPECT_EQ(rankPack.CurrencyCode, CurrencyCode::CNY);

    EXPECT_EQ(CompactSerializer::Deserialize<LoginOrRegisterRequest>(Hex("02 FF FF FF FF FF FF FF FF")).Channel,
              LoginChannel{});
    EXPECT_EQ(MessagePackSerializer::Deserialize<LoginOrRegisterRequest>(Hex("92 A1 31 A1 32"), pack).Channel,
              LoginChannel::Client);
    const auto bind = CompactSerializer::Deserialize<BindEmailRequest>(Hex("00"));
    EXPECT_EQ(bind.Email, std::nullopt);
    EXPECT_FALSE(bind.Flag);
    EXPECT_TRUE(MessagePackSerializer::Deserialize<BindEmailRequest>(Hex("90"), pack).Flag);
    const auto recover = CompactSerializer::Deserialize<UserAuthenticatorDeleteBackupRecoverRequest>(Hex("00"));
    EXPECT_EQ(recover.Id, std::nullopt);
    EXPECT_EQ(recover.Answer, std::nullopt);
    const auto recoverPack =
        MessagePackSerializer::Deserialize<UserAuthenticatorDeleteBackupRecoverRequest>(Hex("90"), pack);
    EXPECT_EQ(recoverPack.Id, std::vector<Guid>{});
    EXPECT_EQ(recoverPack.Answer, "");
    const auto clock = CompactSerializer::Deserialize<ClockInResponse>(Hex("02 01 00 00 00 FF FF FF FF"));
    EXPECT_EQ(clock.Strength, -1);
    EXPECT_EQ(clock.Level, 0);

    // Plain layouts refuse a count above theirs; the version-tolerant ones skip the surplus.
    EXPECT_THROW(CompactSerializer::Deserialize<ClockInResponse>(Hex("05" + Zeros(16))), CompactSerializationException);
    EXPECT_THROW(CompactSerializer::Deserialize<UserAuthenticatorDeleteBackupResponse>(Hex("09" + Zeros(120))),
                 CompactSerializationException);
    const auto response = CompactSerializer::Deserialize<LoginOrRegisterResponse>(
        Hex("06 01 01 01 04 08 03 FF FF 01 FF FF FF FF " + Zeros(8) + "AA BB CC"));
    EXPECT_FALSE(response.User);
    EXPECT_TRUE(response.IsLoginOrRegister);
}

TEST(AccountRecordsReaders, ProfileShapesReadEachOther)
{
    IdentityUserInfoDTO_v1 older = Filled<IdentityUserInfoDTO_v1>();
    const auto current = CompactSerializer::Deserialize<IdentityUserInfoDTO>(CompactSerializer::Serialize(older));
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(current)),
              ToHex(CompactSerializer::Serialize(static_cast<const IdentityUserInfoDTO&>(older))));
    const auto back = CompactSerializer::Deserialize<IdentityUserInfoDTO_v1>(CompactSerializer::Serialize(current));
    EXPECT_EQ(back.NickName, older.NickName);
    EXPECT_EQ(back.Email, std::nullopt);
    EXPECT_FALSE(back.HasPassword);
    // A count of 0 leaves NickName null in the compact form; MessagePack keeps the constructor's "".
    EXPECT_EQ(CompactSerializer::Deserialize<IdentityUserInfoDTO_v1>(Hex("00")).NickName, std::nullopt);
    EXPECT_EQ(
        MessagePackSerializer::Deserialize<IdentityUserInfoDTO_v1>(Hex("91" + GuidZeroPack), ApiMessagePack::Options())
            .NickName,
        "");
}

TEST(AccountRecordsJson, NamesOrderAndDefaults)
{
    EXPECT_EQ(JsonNamesOf(IdentityUserInfoDTO{}), (std::vector<std::string>{"Id",
                                                                            "NickName",
                                                                            "Avatar",
                                                                            "Experience",
                                                                            "Balance",
                                                                            "Level",
                                                                            "SteamAccountId",
                                                                            "Gender",
                                                                            "BirthDate",
                                                                            "BirthDateTimeZone",
                                                                            "CalcAge",
                                                                            "AreaId",
                                                                            "MicrosoftAccountEmail",
                                                                            "AppleAccountEmail",
                                                                            "QQNickName",
                                                                            "AvatarUrl",
                                                                            "UserType",
                                                                            "NextExperience",
                                                                            "IsSignIn",
                                                                            "PhoneNumber",
                                                                            "PersonalizedSignature",
                                                                            "ZentraOpenId"}));
    const auto user = JsonSerializer::ToJson(IdentityUserInfoDTO{});
    EXPECT_EQ(user["NickName"], "");
    EXPECT_TRUE(user["AvatarUrl"].is_null());
    EXPECT_TRUE(user["SteamAccountId"].is_null());
    EXPECT_EQ(JsonNamesOf(ShopJwtToken{}), (std::vector<std::string>{"expires_in", "token"}));
    EXPECT_EQ(JsonNamesOf(UserAuthenticatorPushItem{}).size(), 9u);

    // Unknown and computed names are skipped; the avatar map is keyed by member names.
    const auto read = JsonSerializer::Deserialize<IdentityUserInfoDTO>(
        R"({"Age":"3 years old","Changed":1,"UserType":8589934594,"AvatarUrl":{"Xbox":"x","Steam":null}})");
    EXPECT_EQ(static_cast<std::int64_t>(read.UserType), 8589934594);
    ASSERT_TRUE(read.AvatarUrl);
    EXPECT_EQ(read.AvatarUrl->at(ExternalLoginChannel::Microsoft), "x");
    EXPECT_EQ(read.AvatarUrl->at(ExternalLoginChannel::Steam), std::nullopt);
    EXPECT_EQ(JsonSerializer::Serialize(SendSmsRequest{"1", SmsCodeType::LoginOrRegister}),
              R"({"PhoneNumber":"1","Type":204})");

    // Empty objects keep the constructors' values, except the push answer's Message.
    EXPECT_EQ(JsonSerializer::Deserialize<PageQueryRequest<QueryRankRecordsRequest>>("{}").PageSize, 15);
    EXPECT_EQ(JsonSerializer::Deserialize<LoginOrRegisterRequest>("{}").Channel, LoginChannel::Client);
    const auto push = JsonSerializer::Deserialize<UserAuthenticatorPushRequest>("{}");
    ASSERT_TRUE(push.Difference);
    EXPECT_TRUE(push.Difference->empty());
    EXPECT_EQ(push.Answer, "");
    const auto answer = JsonSerializer::Deserialize<UserAuthenticatorPushResponse>("{}");
    EXPECT_FALSE(answer.Result);
    EXPECT_EQ(answer.Message, std::nullopt);
    // A null for a member declared not null is kept and written back.
    const auto verify =
        JsonSerializer::Deserialize<UserAuthenticatorIndependentPasswordVerifyRequest>(R"({"Answer":null})");
    EXPECT_EQ(JsonSerializer::Serialize(verify), R"({"Answer":null})");
}

TEST(AccountRecordsComputed, UserIdExplicitHasValueAndAge)
{
    LoginOrRegisterResponse response;
    EXPECT_THROW((void)response.UserId(), ArgumentNullException);
    response.User.emplace().Id = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(response.UserId(), response.User->Id);

    struct Case {
        bool Login;
        bool Token;
        bool User;
        bool Expected;
    };
    for (const auto& c : std::vector<Case>{{true, true, false, true},
                                           {true, false, true, false},
                                           {false, true, true, true},
                                           {false, true, false, false},
                                           {false, false, true, false}}) {
        LoginOrRegisterResponse r;
        r.IsLoginOrRegister = c.Login;
        if (c.Token)
            r.AuthToken.emplace();
        if (c.User)
            r.User.emplace();
        EXPECT_EQ(r.ExplicitHasValue(), c.Expected) << c.Login << c.Token << c.User;
    }

    ThirdPartyLoginRequest third;
    third.SKey = std::vector<std::uint8_t>{1};
    third.AccessToken = "t";
    third.SKeyPadding = "p";
    third.Version = "v";
    third.AccessTokenExpires = DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromMinutes(480));
    EXPECT_TRUE(third.ExplicitHasValue());
    auto blank = third;
    blank.AccessToken = "  ";
    EXPECT_FALSE(blank.ExplicitHasValue());
    auto unset = third;
    unset.AccessTokenExpires = DateTimeOffset(1, 1, 1, 1, 0, 0, TimeSpan::FromMinutes(60));
    EXPECT_FALSE(unset.ExplicitHasValue());

    IdentityUserInfoDTO user;
    user.BirthDate = DateTime(2000, 3, 1);
    EXPECT_EQ(user.AgeYears(DateTime(2026, 3, 1)), 25);
    EXPECT_EQ(user.AgeYears(DateTime(2026, 3, 2)), 26);
    EXPECT_EQ(user.AgeYears(DateTime(1999, 1, 1)), 0);
    EXPECT_EQ(user.AgeYears(DateTime(2150, 3, 2)), 122);
    EXPECT_EQ(user.Age(DateTime(2026, 3, 2)), "26 years old");
    user.CalcAge = 30;
    EXPECT_EQ(user.AgeYears(DateTime(2026, 3, 2)), 30);
    EXPECT_EQ(IdentityUserInfoDTO{}.AgeYears(DateTime(2026, 3, 2)), 0);
}

TEST(UserInfoNotifications, AssigningBackAnnouncesOnlyChangedNotifyingMembers)
{
    IdentityUserInfoDTO_v1 existing;
    existing.AvatarUrl.emplace();
    // Every listed name is a member of the record.
    for (const auto name : IdentityUserInfoDTO_v1::NotifyingMembers) {
        const bool found =
            std::apply([&](const auto&... f) { return ((f.Name == name) || ...); }, IdentityUserInfoDTO_v1::Fields);
        EXPECT_TRUE(found) << name;
    }
    PropertyNotifications notifications;
    std::vector<std::string> heard;
    notifications.Changing.Subscribe([&](const void* record, std::string_view name) {
        EXPECT_EQ(record, &existing);
        heard.push_back("changing " + std::string(name));
    });
    notifications.Changed.Subscribe(
        [&](const void*, std::string_view name) { heard.push_back("changed " + std::string(name)); });

    // Equal values: nothing; silent members change without a word, the map refilled in place too.
    IdentityUserInfoDTO_v1 incoming = existing;
    AssignMembers(existing, incoming, notifications);
    incoming.Id = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    incoming.Balance = Decimal::Parse("3.5");
    incoming.CalcAge = 30;
    (*incoming.AvatarUrl)[ExternalLoginChannel{1}] = "https://a";
    AssignMembers(existing, incoming, notifications);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(existing.Id, incoming.Id);
    EXPECT_EQ(existing.CalcAge, 30);
    EXPECT_EQ(existing.AvatarUrl->size(), 1u);

    // Changed notifying members, in field order, each as a pair around the store.
    incoming.NickName = "Zoë";
    incoming.Email = "z@example.com";
    incoming.AvatarUrl.reset();
    AssignMembers(existing, incoming, notifications);
    EXPECT_EQ(heard, (std::vector<std::string>{"changing NickName", "changed NickName", "changing AvatarUrl",
                                               "changed AvatarUrl", "changing Email", "changed Email"}));
    EXPECT_EQ(existing.Email, "z@example.com");
    EXPECT_FALSE(existing.AvatarUrl);

    // A null text differs from an empty one.
    heard.clear();
    incoming.PhoneNumber = std::string();
    AssignMembers(existing, incoming, notifications);
    EXPECT_EQ(heard, (std::vector<std::string>{"changing PhoneNumber", "changed PhoneNumber"}));
}

} // namespace
} // namespace Veyra::Zentrix::WebService
