// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the web service's account area and of the cloud backup of authenticators:
// sign-in, tokens, the user profile (current and older shape), password, e-mail and phone
// changes, the wallet, the authenticator cloud store, clock-in and the sponsor ranking.
//
// Every record is declared once by its field list; the position in the list is its place in the
// compact form and its MessagePack key, the field name its JSON name. Texts are optional because
// null and "" differ on the wire; a default of "" is the constructor's, which the compact reader
// does not apply to members a short header leaves out (they read as null, zero or false), while
// the MessagePack and JSON readers keep it. Records that the JSON context does not know compile
// their binary forms only. Notifications of the service's reactive records are not modelled:
// these are plain values.
#pragma once

#include "web-service/models/WebServiceEnums.h"
#include "web-service/models/WebServiceRecord.h"

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/primitives/JWTEntity.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::WebService {

using AvatarUrlMap = std::map<ExternalLoginChannel, Text>;

// ---- sign-in ----

// The body of the phone-number sign-in. Plain layout, 6 members.
struct LoginOrRegisterRequest {
    Text PhoneNumber;
    Text SmsCode;
    LoginChannel Channel = LoginChannel::Client;
    Guid DeviceIdG;
    Text DeviceIdR;
    Text DeviceIdN;

    static constexpr auto Fields = std::make_tuple(
        Field("PhoneNumber", &LoginOrRegisterRequest::PhoneNumber),
        Field("SmsCode", &LoginOrRegisterRequest::SmsCode, NoText), Field("Channel", &LoginOrRegisterRequest::Channel),
        Field("DeviceIdG", &LoginOrRegisterRequest::DeviceIdG), Field("DeviceIdR", &LoginOrRegisterRequest::DeviceIdR),
        Field("DeviceIdN", &LoginOrRegisterRequest::DeviceIdN));
};

// The body of the access-token renewal. Plain layout, 4 members.
struct RefreshTokenRequest {
    Text RefreshToken;
    Guid DeviceIdG;
    Text DeviceIdR;
    Text DeviceIdN;

    static constexpr auto Fields = std::make_tuple(Field("RefreshToken", &RefreshTokenRequest::RefreshToken, NoText),
                                                   Field("DeviceIdG", &RefreshTokenRequest::DeviceIdG),
                                                   Field("DeviceIdR", &RefreshTokenRequest::DeviceIdR),
                                                   Field("DeviceIdN", &RefreshTokenRequest::DeviceIdN));
};

// The request for an SMS code. Plain layout, 2 members; a new request has Type 0 (no purpose).
struct SendSmsRequest {
    Text PhoneNumber;
    SmsCodeType Type{};

    static constexpr auto Fields =
        std::make_tuple(Field("PhoneNumber", &SendSmsRequest::PhoneNumber), Field("Type", &SendSmsRequest::Type));
};

// The shop service's access token: MessagePack [lifetime as float64, token]; JSON "expires_in",
// "token".
struct ShopJwtToken {
    // Lifetime in seconds.
    double ExpiresIn = 0;
    Text AccessToken = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("ExpiresIn", &ShopJwtToken::ExpiresIn, JsonName("expires_in")),
                        Field("AccessToken", &ShopJwtToken::AccessToken, JsonName("token"), NoText));
};

// ---- user profile ----

// The signed-in user's profile. Version-tolerant layout, 22 members; the local user store keeps
// its MessagePack form, so the positions are part of stored data.
struct IdentityUserInfoDTO {
    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;

    Guid Id;
    Text NickName = std::string();
    Guid Avatar;
    std::uint32_t Experience = 0;
    Decimal Balance;
    std::uint8_t Level = 0;
    std::optional<std::int64_t> SteamAccountId;
    WebService::Gender Gender{};
    std::optional<DateTime> BirthDate;
    // Offset from UTC, in whole hours, in which BirthDate is meant.
    std::int8_t BirthDateTimeZone = 0;
    // An age in years; takes precedence over BirthDate.
    std::optional<std::uint8_t> CalcAge;
    std::optional<std::int32_t> AreaId;
    Text MicrosoftAccountEmail;
    Text AppleAccountEmail;
    Text QQNickName;
    std::optional<AvatarUrlMap> AvatarUrl;
    WebService::UserType UserType{};
    std::uint32_t NextExperience = 0;
    bool IsSignIn = false;
    Text PhoneNumber;
    Text PersonalizedSignature;
    Text ZentraOpenId;

    // The age in whole years on the calendar day `today` (local time): CalcAge when it has a
    // value, else the days from the birth date's calendar day to today's divided by 365.2425,
    // truncated and clamped to 0..122; 0 without a birth date.
    int AgeYears(DateTime today) const;
    // The age as the user reads it: "{0} years old".
    std::string Age(DateTime today) const;

    // The members that announce a change when assigned (AssignMembers): texts by content,
    // numbers and flags by value, AvatarUrl only when the map appears or vanishes.
    static constexpr std::array<std::string_view, 14> NotifyingMembers{"NickName",
                                                                       "Experience",
                                                                       "Level",
                                                                       "SteamAccountId",
                                                                       "MicrosoftAccountEmail",
                                                                       "AppleAccountEmail",
                                                                       "QQNickName",
                                                                       "AvatarUrl",
                                                                       "UserType",
                                                                       "NextExperience",
                                                                       "IsSignIn",
                                                                       "PhoneNumber",
                                                                       "PersonalizedSignature",
                                                                       "ZentraOpenId"};

    // The texts the program acts on (the avatars' addresses, the partner's open id): kept whole,
    // never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 2> DataTexts{"AvatarUrl", "ZentraOpenId"};
    static constexpr auto Fields = std::make_tuple(
        Field("Id", &IdentityUserInfoDTO::Id), Field("NickName", &IdentityUserInfoDTO::NickName),
        Field("Avatar", &IdentityUserInfoDTO::Avatar), Field("Experience", &IdentityUserInfoDTO::Experience),
        Field("Balance", &IdentityUserInfoDTO::Balance), Field("Level", &IdentityUserInfoDTO::Level),
        Field("SteamAccountId", &IdentityUserInfoDTO::SteamAccountId), Field("Gender", &IdentityUserInfoDTO::Gender),
        Field("BirthDate", &IdentityUserInfoDTO::BirthDate),
        Field("BirthDateTimeZone", &IdentityUserInfoDTO::BirthDateTimeZone),
        Field("CalcAge", &IdentityUserInfoDTO::CalcAge), Field("AreaId", &IdentityUserInfoDTO::AreaId),
        Field("MicrosoftAccountEmail", &IdentityUserInfoDTO::MicrosoftAccountEmail),
        Field("AppleAccountEmail", &IdentityUserInfoDTO::AppleAccountEmail),
        Field("QQNickName", &IdentityUserInfoDTO::QQNickName), Field("AvatarUrl", &IdentityUserInfoDTO::AvatarUrl),
        Field("UserType", &IdentityUserInfoDTO::UserType),
        Field("NextExperience", &IdentityUserInfoDTO::NextExperience),
        Field("IsSignIn", &IdentityUserInfoDTO::IsSignIn), Field("PhoneNumber", &IdentityUserInfoDTO::PhoneNumber),
        Field("PersonalizedSignature", &IdentityUserInfoDTO::PersonalizedSignature),
        Field("ZentraOpenId", &IdentityUserInfoDTO::ZentraOpenId));
};

// The older shape of the profile: the 22 members above and five more. Version-tolerant layout,
// 27 members; binary forms only. Each shape reads the other's payload.
struct IdentityUserInfoDTO_v1 : IdentityUserInfoDTO {
    Text Email;
    bool EmailConfirmed = false;
    bool HasPassword = false;
    Text AlipayNickName;
    Text WeixinNickName;

    static constexpr std::array<std::string_view, 19> NotifyingMembers{"NickName",
                                                                       "Experience",
                                                                       "Level",
                                                                       "SteamAccountId",
                                                                       "MicrosoftAccountEmail",
                                                                       "AppleAccountEmail",
                                                                       "QQNickName",
                                                                       "AvatarUrl",
                                                                       "UserType",
                                                                       "NextExperience",
                                                                       "IsSignIn",
                                                                       "PhoneNumber",
                                                                       "PersonalizedSignature",
                                                                       "ZentraOpenId",
                                                                       "Email",
                                                                       "EmailConfirmed",
                                                                       "HasPassword",
                                                                       "AlipayNickName",
                                                                       "WeixinNickName"};

    static constexpr auto Fields = std::tuple_cat(
        IdentityUserInfoDTO::Fields, std::make_tuple(Field("Email", &IdentityUserInfoDTO_v1::Email),
                                                     Field("EmailConfirmed", &IdentityUserInfoDTO_v1::EmailConfirmed),
                                                     Field("HasPassword", &IdentityUserInfoDTO_v1::HasPassword),
                                                     Field("AlipayNickName", &IdentityUserInfoDTO_v1::AlipayNickName),
                                                     Field("WeixinNickName", &IdentityUserInfoDTO_v1::WeixinNickName)));
};

// The answer of a sign-in, for the current and the older profile shape. Version-tolerant
// layout, 5 members.
template <class UserRecord>
struct LoginOrRegisterResponseOf : Common::IExplicitHasValue {
    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;

    std::optional<Common::JWTEntity> AuthToken;
    std::optional<UserRecord> User;
    // True: signed in to an existing account; false: registered a new one.
    bool IsLoginOrRegister = false;
    Text PhoneNumber;
    std::optional<WebService::ExternalLoginChannel> ExternalLoginChannel;

    // The profile's Id; fails with ArgumentNullException("User") without a profile.
    Guid UserId() const;

    // A sign-in needs a token pair; a registration also needs the profile (null tests only).
    bool ExplicitHasValue() const override { return AuthToken && (IsLoginOrRegister || User); }

    static constexpr auto Fields = std::make_tuple(
        Field("AuthToken", &LoginOrRegisterResponseOf::AuthToken), Field("User", &LoginOrRegisterResponseOf::User),
        Field("IsLoginOrRegister", &LoginOrRegisterResponseOf::IsLoginOrRegister),
        Field("PhoneNumber", &LoginOrRegisterResponseOf::PhoneNumber),
        Field("ExternalLoginChannel", &LoginOrRegisterResponseOf::ExternalLoginChannel));
};

struct LoginOrRegisterResponse : LoginOrRegisterResponseOf<IdentityUserInfoDTO> {
    static constexpr std::string_view TypeName = "LoginOrRegisterResponse";
};
struct LoginOrRegisterResponse_v1 : LoginOrRegisterResponseOf<IdentityUserInfoDTO_v1> {
    static constexpr std::string_view TypeName = "LoginOrRegisterResponse_v1";
};

// ---- password, e-mail and external-account sign-in (binary forms only) ----

struct AccountLoginRequest {
    Text Account;
    Text Password;
    LoginChannel Channel = LoginChannel::Client;
    Guid DeviceIdG;
    Text DeviceIdR;
    Text DeviceIdN;

    static constexpr auto Fields = std::make_tuple(
        Field("Account", &AccountLoginRequest::Account), Field("Password", &AccountLoginRequest::Password, NoText),
        Field("Channel", &AccountLoginRequest::Channel), Field("DeviceIdG", &AccountLoginRequest::DeviceIdG),
        Field("DeviceIdR", &AccountLoginRequest::DeviceIdR), Field("DeviceIdN", &AccountLoginRequest::DeviceIdN));
};

// The members line up with the query parameters of the external sign-in's start address.
struct ThirdPartyLoginRequest : Common::IExplicitHasValue {
    std::uint16_t Port = 0;
    Bytes SKey;
    Text SKeyPadding;
    Text Version;
    bool IsBind = false;
    DateTimeOffset AccessTokenExpires;
    Text AccessToken;

    // SKey holds bytes, AccessToken, SKeyPadding and Version are not blank and the expiry's UTC
    // ticks are not 0.
    bool ExplicitHasValue() const override;

    static constexpr auto Fields = std::make_tuple(
        Field("Port", &ThirdPartyLoginRequest::Port), Field("SKey", &ThirdPartyLoginRequest::SKey, NoText),
        Field("SKeyPadding", &ThirdPartyLoginRequest::SKeyPadding), Field("Version", &ThirdPartyLoginRequest::Version),
        Field("IsBind", &ThirdPartyLoginRequest::IsBind),
        Field("AccessTokenExpires", &ThirdPartyLoginRequest::AccessTokenExpires),
        Field("AccessToken", &ThirdPartyLoginRequest::AccessToken, NoText));
};

struct RegisterByEmailRequest {
    Text Email = std::string();
    Text EmailCode = std::string();
    Text Password = std::string();
    Guid DeviceIdG;
    Text DeviceIdR;
    Text DeviceIdN;

    static constexpr auto Fields = std::make_tuple(
        Field("Email", &RegisterByEmailRequest::Email), Field("EmailCode", &RegisterByEmailRequest::EmailCode, NoText),
        Field("Password", &RegisterByEmailRequest::Password, NoText),
        Field("DeviceIdG", &RegisterByEmailRequest::DeviceIdG), Field("DeviceIdR", &RegisterByEmailRequest::DeviceIdR),
        Field("DeviceIdN", &RegisterByEmailRequest::DeviceIdN));
};

struct ResetPasswordRequest {
    AuthMessageType Type{};
    Text Email;
    Text PhoneNumber;
    Text Code = std::string();
    Text Password = std::string();
    Text ConfirmPassword = std::string();

    static constexpr auto Fields = std::make_tuple(
        Field("Type", &ResetPasswordRequest::Type), Field("Email", &ResetPasswordRequest::Email),
        Field("PhoneNumber", &ResetPasswordRequest::PhoneNumber), Field("Code", &ResetPasswordRequest::Code, NoText),
        Field("Password", &ResetPasswordRequest::Password, NoText),
        Field("ConfirmPassword", &ResetPasswordRequest::ConfirmPassword, NoText));
};

struct SetPasswordRequest {
    Text Email;
    Text PhoneNumber;
    Text Code = std::string();
    Text Password = std::string();

    static constexpr auto Fields = std::make_tuple(
        Field("Email", &SetPasswordRequest::Email), Field("PhoneNumber", &SetPasswordRequest::PhoneNumber),
        Field("Code", &SetPasswordRequest::Code, NoText), Field("Password", &SetPasswordRequest::Password, NoText));
};

// ---- profile, e-mail and phone changes ----

struct EditUserProfileRequest {
    Text NickName = std::string();
    std::optional<Guid> Avatar;
    WebService::Gender Gender{};
    std::optional<DateTime> BirthDate;
    std::int8_t BirthDateTimeZone = 0;
    std::optional<std::int32_t> AreaId;
    Text PersonalizedSignature;

    static constexpr auto Fields = std::make_tuple(
        Field("NickName", &EditUserProfileRequest::NickName), Field("Avatar", &EditUserProfileRequest::Avatar),
        Field("Gender", &EditUserProfileRequest::Gender), Field("BirthDate", &EditUserProfileRequest::BirthDate),
        Field("BirthDateTimeZone", &EditUserProfileRequest::BirthDateTimeZone),
        Field("AreaId", &EditUserProfileRequest::AreaId),
        Field("PersonalizedSignature", &EditUserProfileRequest::PersonalizedSignature));
};

// The binding of a phone number; also the shape of the validation step of a number change.
struct BindPhoneNumberRequest {
    Text SmsCode;
    Text PhoneNumber;

    static constexpr auto Fields = std::make_tuple(Field("SmsCode", &BindPhoneNumberRequest::SmsCode),
                                                   Field("PhoneNumber", &BindPhoneNumberRequest::PhoneNumber));
};

struct ChangePhoneNumberValidationRequest {
    Text SmsCode;
    Text PhoneNumber;

    static constexpr auto Fields =
        std::make_tuple(Field("SmsCode", &ChangePhoneNumberValidationRequest::SmsCode),
                        Field("PhoneNumber", &ChangePhoneNumberValidationRequest::PhoneNumber));
};

struct ChangePhoneNumberNewRequest {
    Text PhoneNumber;
    Text SmsCode;
    Text Code;

    static constexpr auto Fields = std::make_tuple(Field("PhoneNumber", &ChangePhoneNumberNewRequest::PhoneNumber),
                                                   Field("SmsCode", &ChangePhoneNumberNewRequest::SmsCode),
                                                   Field("Code", &ChangePhoneNumberNewRequest::Code));
};

struct SendEmailCodeRequest {
    Text Email = std::string();
    SmsCodeType Type{};

    static constexpr auto Fields =
        std::make_tuple(Field("Email", &SendEmailCodeRequest::Email), Field("Type", &SendEmailCodeRequest::Type));
};

struct BindEmailRequest {
    Text EmailCode = std::string();
    Text Email = std::string();
    bool Flag = true;

    static constexpr auto Fields =
        std::make_tuple(Field("EmailCode", &BindEmailRequest::EmailCode), Field("Email", &BindEmailRequest::Email),
                        Field("Flag", &BindEmailRequest::Flag));
};

struct ValidateRegisterEmailRequest {
    Text Email = std::string();

    static constexpr auto Fields = std::make_tuple(Field("Email", &ValidateRegisterEmailRequest::Email));
};

// ---- wallet (binary forms only) ----

// Fixed size: 65 compact bytes.
struct UserWalletResponse {
    Guid Id;
    Decimal AccountBalance;
    std::int64_t ProPoints = 0;
    std::int64_t FreePoints = 0;
    DateTimeOffset UpdateTime;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &UserWalletResponse::Id), Field("AccountBalance", &UserWalletResponse::AccountBalance),
        Field("ProPoints", &UserWalletResponse::ProPoints), Field("FreePoints", &UserWalletResponse::FreePoints),
        Field("UpdateTime", &UserWalletResponse::UpdateTime));
};

struct UserWalletChangeRecordListItem {
    UserWalletChangeType ChangeType{};
    Text Title;
    UserWalletPaymentDirection PaymentDirection{};
    Decimal Amount;
    Decimal Balance;
    Text Remarks;
    DateTimeOffset CreationTime;

    static constexpr auto Fields =
        std::make_tuple(Field("ChangeType", &UserWalletChangeRecordListItem::ChangeType),
                        Field("Title", &UserWalletChangeRecordListItem::Title),
                        Field("PaymentDirection", &UserWalletChangeRecordListItem::PaymentDirection),
                        Field("Amount", &UserWalletChangeRecordListItem::Amount),
                        Field("Balance", &UserWalletChangeRecordListItem::Balance),
                        Field("Remarks", &UserWalletChangeRecordListItem::Remarks),
                        Field("CreationTime", &UserWalletChangeRecordListItem::CreationTime));
};

// ---- authenticator cloud backup ----

// One authenticator as the cloud holds it; Token is its export record in the compact form.
struct UserAuthenticatorResponse {
    Guid Id;
    Text Name = std::string();
    UserAuthenticatorTokenType TokenType{};
    Bytes Token;
    Text Remarks;
    std::int64_t Order = 0;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &UserAuthenticatorResponse::Id), Field("Name", &UserAuthenticatorResponse::Name),
        Field("TokenType", &UserAuthenticatorResponse::TokenType),
        Field("Token", &UserAuthenticatorResponse::Token, NoText),
        Field("Remarks", &UserAuthenticatorResponse::Remarks), Field("Order", &UserAuthenticatorResponse::Order));
};

// One authenticator as the client pushes it; IsWrong and GamePlatform travel in JSON only.
struct UserAuthenticatorPushItem {
    std::optional<Guid> Id;
    Text Name = std::string();
    UserAuthenticatorTokenType TokenType{};
    Bytes Token;
    Text Remarks;
    std::int64_t Order = 0;
    bool IsDeleted = false;
    bool IsWrong = false;
    std::int32_t GamePlatform = 0;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &UserAuthenticatorPushItem::Id), Field("Name", &UserAuthenticatorPushItem::Name),
        Field("TokenType", &UserAuthenticatorPushItem::TokenType),
        Field("Token", &UserAuthenticatorPushItem::Token, NoText),
        Field("Remarks", &UserAuthenticatorPushItem::Remarks), Field("Order", &UserAuthenticatorPushItem::Order),
        Field("IsDeleted", &UserAuthenticatorPushItem::IsDeleted),
        Field("IsWrong", &UserAuthenticatorPushItem::IsWrong, JsonOnly),
        Field("GamePlatform", &UserAuthenticatorPushItem::GamePlatform, JsonOnly));
};

struct UserAuthenticatorPushRequest {
    std::optional<std::vector<UserAuthenticatorPushItem>> Difference = std::vector<UserAuthenticatorPushItem>();
    Text Answer = std::string();

    static constexpr auto Fields = std::make_tuple(Field("Difference", &UserAuthenticatorPushRequest::Difference),
                                                   Field("Answer", &UserAuthenticatorPushRequest::Answer, NoText));
};

// Built from (result, message) only: a missing Message reads as null in every form.
struct UserAuthenticatorPushResponse {
    bool Result = false;
    Text Message;

    UserAuthenticatorPushResponse() = default;
    UserAuthenticatorPushResponse(bool result, Text message) : Result(result), Message(std::move(message)) {}

    static constexpr auto Fields = std::make_tuple(Field("Result", &UserAuthenticatorPushResponse::Result),
                                                   Field("Message", &UserAuthenticatorPushResponse::Message));
};

struct UserAuthenticatorIndependentPasswordSetRequest {
    Text PwdQuestion = std::string();
    Text Answer = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("PwdQuestion", &UserAuthenticatorIndependentPasswordSetRequest::PwdQuestion),
                        Field("Answer", &UserAuthenticatorIndependentPasswordSetRequest::Answer, NoText));
};

struct UserAuthenticatorIndependentPasswordResetRequest {
    Text Answer = std::string();
    Text NewPwdQuestion = std::string();
    Text NewAnswer = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Answer", &UserAuthenticatorIndependentPasswordResetRequest::Answer, NoText),
                        Field("NewPwdQuestion", &UserAuthenticatorIndependentPasswordResetRequest::NewPwdQuestion),
                        Field("NewAnswer", &UserAuthenticatorIndependentPasswordResetRequest::NewAnswer, NoText));
};

struct UserAuthenticatorIndependentPasswordVerifyRequest {
    Text Answer = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Answer", &UserAuthenticatorIndependentPasswordVerifyRequest::Answer, NoText));
};

struct UserAuthenticatorDeleteBackupResponse {
    Guid Id;
    DateTimeOffset CreationTime;
    DateTimeOffset LastSyncTime;
    Text Name = std::string();
    UserAuthenticatorTokenType TokenType{};
    Text Remarks;
    bool IsRecovered = false;
    std::optional<DateTimeOffset> RecoveryTime;

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &UserAuthenticatorDeleteBackupResponse::Id),
                        Field("CreationTime", &UserAuthenticatorDeleteBackupResponse::CreationTime),
                        Field("LastSyncTime", &UserAuthenticatorDeleteBackupResponse::LastSyncTime),
                        Field("Name", &UserAuthenticatorDeleteBackupResponse::Name),
                        Field("TokenType", &UserAuthenticatorDeleteBackupResponse::TokenType),
                        Field("Remarks", &UserAuthenticatorDeleteBackupResponse::Remarks),
                        Field("IsRecovered", &UserAuthenticatorDeleteBackupResponse::IsRecovered),
                        Field("RecoveryTime", &UserAuthenticatorDeleteBackupResponse::RecoveryTime));
};

struct UserAuthenticatorDeleteBackupRecoverRequest {
    std::optional<std::vector<Guid>> Id = std::vector<Guid>();
    Text Answer = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &UserAuthenticatorDeleteBackupRecoverRequest::Id),
                        Field("Answer", &UserAuthenticatorDeleteBackupRecoverRequest::Answer, NoText));
};

// Binary forms only.
struct UserAuthenticatorTokenResponse {
    Guid Id;
    Bytes Token;

    static constexpr auto Fields = std::make_tuple(Field("Id", &UserAuthenticatorTokenResponse::Id),
                                                   Field("Token", &UserAuthenticatorTokenResponse::Token, NoText));
};

// ---- clock-in and ranking ----

// Fixed size: 17 compact bytes.
struct ClockInRequest {
    DateTimeOffset CreationTime;

    static constexpr auto Fields = std::make_tuple(Field("CreationTime", &ClockInRequest::CreationTime));
};

// Fixed size: 14 compact bytes.
struct ClockInResponse {
    std::uint32_t Experience = 0;
    std::int32_t Strength = 0;
    std::uint8_t Level = 0;
    std::uint32_t NextExperience = 0;

    static constexpr auto Fields = std::make_tuple(
        Field("Experience", &ClockInResponse::Experience), Field("Strength", &ClockInResponse::Strength),
        Field("Level", &ClockInResponse::Level), Field("NextExperience", &ClockInResponse::NextExperience));
};

// The filter of a ranking query. Fixed size: 36 compact bytes.
struct QueryRankRecordsRequest {
    bool IsAmount = true;
    DateTimeOffset TimeRangeStart;
    SponsorPlatformType SponsorPlatform{};
    WebService::CurrencyCode CurrencyCode = WebService::CurrencyCode::CNY;
    DateTimeOffset TimeRangeEnd;

    static constexpr auto Fields = std::make_tuple(Field("IsAmount", &QueryRankRecordsRequest::IsAmount),
                                                   Field("TimeRangeStart", &QueryRankRecordsRequest::TimeRangeStart),
                                                   Field("SponsorPlatform", &QueryRankRecordsRequest::SponsorPlatform),
                                                   Field("CurrencyCode", &QueryRankRecordsRequest::CurrencyCode),
                                                   Field("TimeRangeEnd", &QueryRankRecordsRequest::TimeRangeEnd));
};

// One row of the sponsor ranking.
struct QueryRankRecordsResponse {
    Text NickName;
    Text AvatarUrl;
    std::int32_t Month = 0;
    SponsorPlatformType SponsorPlatform{};
    Decimal Amount;
    WebService::CurrencyCode CurrencyCode{};

    static constexpr auto Fields = std::make_tuple(Field("NickName", &QueryRankRecordsResponse::NickName),
                                                   Field("AvatarUrl", &QueryRankRecordsResponse::AvatarUrl),
                                                   Field("Month", &QueryRankRecordsResponse::Month),
                                                   Field("SponsorPlatform", &QueryRankRecordsResponse::SponsorPlatform),
                                                   Field("Amount", &QueryRankRecordsResponse::Amount),
                                                   Field("CurrencyCode", &QueryRankRecordsResponse::CurrencyCode));
};

} // namespace Veyra::Zentrix::WebService

#define LUMORA_ACCOUNT_RECORDS(X)                                                                                      \
    X(LoginOrRegisterRequest)                                                                                          \
    X(RefreshTokenRequest)                                                                                             \
    X(SendSmsRequest)                                                                                                  \
    X(ShopJwtToken)                                                                                                    \
    X(IdentityUserInfoDTO)                                                                                             \
    X(LoginOrRegisterResponse)                                                                                         \
    X(EditUserProfileRequest)                                                                                          \
    X(BindPhoneNumberRequest)                                                                                          \
    X(ChangePhoneNumberValidationRequest)                                                                              \
    X(ChangePhoneNumberNewRequest)                                                                                     \
    X(UserAuthenticatorResponse)                                                                                       \
    X(UserAuthenticatorPushItem)                                                                                       \
    X(UserAuthenticatorPushRequest)                                                                                    \
    X(UserAuthenticatorPushResponse)                                                                                   \
    X(UserAuthenticatorIndependentPasswordSetRequest)                                                                  \
    X(UserAuthenticatorIndependentPasswordResetRequest)                                                                \
    X(UserAuthenticatorIndependentPasswordVerifyRequest)                                                               \
    X(UserAuthenticatorDeleteBackupResponse)                                                                           \
    X(UserAuthenticatorDeleteBackupRecoverRequest)                                                                     \
    X(ClockInRequest)                                                                                                  \
    X(ClockInResponse)                                                                                                 \
    X(QueryRankRecordsRequest)                                                                                         \
    X(QueryRankRecordsResponse)
// Records without a JSON form.
#define LUMORA_ACCOUNT_BINARY_RECORDS(X)                                                                               \
    X(IdentityUserInfoDTO_v1)                                                                                          \
    X(LoginOrRegisterResponse_v1)                                                                                      \
    X(AccountLoginRequest)                                                                                             \
    X(ThirdPartyLoginRequest)                                                                                          \
    X(RegisterByEmailRequest)                                                                                          \
    X(ResetPasswordRequest)                                                                                            \
    X(SetPasswordRequest)                                                                                              \
    X(SendEmailCodeRequest)                                                                                            \
    X(BindEmailRequest)                                                                                                \
    X(ValidateRegisterEmailRequest)                                                                                    \
    X(UserWalletResponse)                                                                                              \
    X(UserWalletChangeRecordListItem)                                                                                  \
    X(UserAuthenticatorTokenResponse)

LUMORA_ACCOUNT_RECORDS(LUMORA_DECLARE_WEB_RECORD)
LUMORA_ACCOUNT_BINARY_RECORDS(LUMORA_DECLARE_WEB_BINARY_RECORD)
