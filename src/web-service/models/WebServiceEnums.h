// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerations that the web-service records carry. Each travels as its number in every form
// (its own width in the compact form, the shortest MessagePack integer, a JSON number); values
// without a member pass through unchanged, so no reader checks them.
#pragma once

#include "common/base/system/PlatformEnums.h"
#include "web-service/models/UpdateChannelType.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Veyra::Common {
template <class E>
struct EnumNames;
}

namespace Veyra::Zentrix::WebService {

// Shared with the settings and the device services.
using Veyra::Common::ArchitectureFlags;
using Veyra::Common::ClientOSPlatform;
using Veyra::Common::DeviceIdiom;
using Veyra::Common::Platform;

enum class Gender : std::uint8_t {
    Unknown = 0,
    Male = 1,
    Female = 2,
};

enum class ActiveUserAnonymousStatisticType : std::uint16_t {
    OnStartup = 1,
};

enum class AdvertisementOrientation : std::int32_t {
    Horizontal = 1,
    Vertical = 2,
};

// Flags.
enum class AdvertisementType : std::int32_t {
    Banner = 1,
    Popup = 2,
    News = 4,
    Embedded = 8,
    DeskTopHomeBanner = 16,
};

// Where the running package was obtained; members 3 to 8 are Chinese Android app stores.
enum class ClientDistributionChannel : std::uint8_t {
    Official = 0,
    MicrosoftStore = 1,
    AppleAppStore = 2,
    酷安 = 3,
    豌豆荚 = 4,
    应用宝 = 5,
    小米应用商店 = 6,
    华为应用市场 = 7,
    联想应用商店 = 8,
};

enum class CloudFileType : std::int32_t {
    BMP = 2,
    GIF = 3,
    ICO = 4,
    JPEG = 5,
    PNG = 6,
    WebP = 7,
    HEIF = 8,
    HEIFSequence = 9,
    HEIC = 10,
    HEICSequence = 11,
    WinExe = 256,
    TarGzip = 257,
    SevenZip = 258,
    TarBrotli = 259,
    TarXz = 260,
    TarZstd = 261,
    DMG = 262,
    DEB = 263,
    RPM = 264,
    APK = 265,
    Json = 300,
    Dll = 301,
    Xml = 302,
    So = 303,
    Dylib = 304,
    None = 305,
    Js = 306,
    ViewMarkup = 307,
    VoridevViewMarkup = 308,
    SourceFile = 309,
    Msix = 901,
    MsixUpload = 902,
};

// ISO 4217 letter codes with numbers of their own (33 has no member).
enum class CurrencyCode : std::uint8_t {
    CNY = 1,
    USD = 2,
    GBP = 23,
    EUR = 3,
    CHF = 4,
    RUB = 5,
    PLN = 6,
    BRL = 7,
    JPY = 8,
    NOK = 9,
    IDR = 10,
    MYR = 11,
    PHP = 12,
    SGD = 13,
    THB = 14,
    VND = 15,
    KRW = 16,
    TRY = 17,
    UAH = 18,
    MXN = 19,
    CAD = 20,
    AUD = 21,
    NZD = 22,
    INR = 24,
    CLP = 25,
    PEN = 26,
    COP = 27,
    ZAR = 28,
    HKD = 29,
    TWD = 30,
    SAR = 31,
    AED = 32,
    ARS = 34,
    ILS = 35,
    BYN = 36,
    KZT = 37,
    KWD = 38,
    QAR = 39,
    CRC = 40,
    UYU = 41,
};

// An outside sign-in account; Xbox shares Microsoft's value.
enum class ExternalLoginChannel : std::int32_t {
    Steam = 0,
    Microsoft = 1,
    QQ = 2,
    Apple = 3,
    Alipay = 4,
    Weixin = 5,
    Xbox = 1,
};

enum class LoginChannel : std::int32_t {
    Client = 1,
    Web = 2,
};

enum class ProxyType : std::uint8_t {
    Local = 0,
    Redirect = 1,
    DirectSuccess = 2,
    DirectFailure = 3,
    ServerAccelerate = 4,
};

enum class ScriptEvaluationJudgeType : std::uint8_t {
    无任何评判 = 0, // no judgement
    赞赏 = 1, // approval
    否定 = 2, // rejection
};

// The purpose of a verification code (no member has 201; 0 names none).
enum class SmsCodeType : std::int32_t {
    Register = 200,
    ChangePhoneNumberNew = 202,
    ChangePhoneNumberValidation = 203,
    LoginOrRegister = 204,
    Login = 205,
    BindPhoneNumber = 206,
    BindEmail = 207,
    ChangeEmail = 208,
    SetPassword = 209,
    ResetPassword = 210,
};

enum class SponsorPlatformType : std::uint8_t {
    Afdian = 1,
    Patreon = 2,
    Ko_fi = 3,
    WeChatPay = 4,
    Alipay = 5,
};

enum class UsePlatform : std::int32_t {
    Steam = 1,
    Microsoft = 5,
    BattleNet = 11,
    Google = 12,
    HOTP = 13,
};

enum class UserAuthenticatorTokenType : std::uint8_t {
    TOTP = 1,
    HOTP = 2,
};

// Flags.
enum class UserType : std::int64_t {
    Ordinary = 1,
    Sponsor = 2,
};

enum class Visibility : std::uint8_t {
    自己 = 1, // only oneself
    仅限好友 = 2, // friends only
    公开 = 3, // public
};

enum class XunYouBaseResponseCode : std::int32_t {
    失败 = -1, // failure
    成功 = 0, // success
};

// The channel through which a verification message goes (no member has 101).
enum class AuthMessageType : std::uint8_t {
    Email = 100,
    PhoneNumber = 102,
};

enum class UserWalletChangeType : std::uint8_t {
    AccountBalance = 1,
    ProPoints = 2,
    FreePoints = 3,
};

enum class UserWalletPaymentDirection : std::uint8_t {
    In = 1,
    Out = 2,
};

enum class DeploymentMode : std::uint8_t {
    SCD = 0,
    FDE = 1,
    AOT = 2,
};

// Flags (bit 6, value 64, is not used).
enum class ClientPlatform : std::int64_t {
    Win32X86 = 1,
    Win32X64 = 2,
    Win32Arm64 = 4,
    macOSX64 = 8,
    macOSArm64 = 16,
    LinuxX64 = 32,
    LinuxArm64 = 128,
    LinuxArm = 256,
    AndroidPhoneX64 = 512,
    AndroidPhoneX86 = 1024,
    AndroidPhoneArm64 = 2048,
    AndroidPhoneArm = 4096,
    iOSArm64 = 8192,
    iPadOSArm64 = 16384,
    watchOSArm64 = 32768,
    tvOSArm64 = 65536,
    AndroidPadX64 = 131072,
    AndroidPadX86 = 262144,
    AndroidPadArm64 = 524288,
    AndroidPadArm = 1048576,
    AndroidWearArm64 = 2097152,
    AndroidTVX64 = 4194304,
    AndroidTVX86 = 8388608,
    AndroidTVArm64 = 16777216,
    AndroidTVArm = 33554432,
    UWPX86 = 67108864,
    UWPX64 = 134217728,
    UWPArm64 = 268435456,
    Win32StoreX86 = 536870912,
    Win32StoreX64 = 1073741824,
    Win32StoreArm64 = 2147483648,
    LinuxLoongArch64 = 4294967296,
};

// ---- store catalogue ----

// Flags; macOS has a second name.
enum class GameOSPlatform : std::int32_t {
    Windows = 2,
    Linux = 4,
    Android = 8,
    iOS = 16,
    macOS = 32,
    MacOS = 32,
};

enum class GameType : std::int32_t {
    Game = 1,
    DLC = 2,
    Music = 3,
};

enum class GameConfigurationLevel : std::uint8_t {
    Minimum = 1,
    Recommended = 2,
};

enum class BillingType : std::uint8_t {
    商店购买 = 1, // store purchase
    CDKey = 2,
    免费入库 = 3, // added to the library free of charge
    礼物 = 4, // gift
};

enum class LicenseType : std::uint8_t {
    一次性付费 = 1, // one-time payment
    月订阅制 = 2, // monthly subscription
    年订阅制 = 3, // yearly subscription
};

enum class GameResourceType : std::uint8_t {
    Logo = 0,
    Icon = 1,
    Header = 2,
    Capsule_231x87 = 3,
    Library_600x900 = 4,
    Library_hero = 5,
    Screenshot = 6,
    Movie = 7,
};

// ---- shop orders, raffles and notices ----

enum class OrderType : std::uint8_t {
    GeneralOrder = 1,
    RenewalOrder = 2,
};

enum class OrderStatus : std::uint8_t {
    WaitPay = 1,
    Paid = 2,
    Expired = 3,
    Canceled = 4,
    Closed = 5,
    Completed = 6,
    Refunded = 7,
};

enum class GoodsRechargeType : std::uint8_t {
    礼品卡 = 1, // gift card
    自助礼品卡 = 2, // self-service gift card
    余额交易 = 3, // balance trade
    点数交易 = 4, // points trade
    用户账号点数交易 = 5, // points trade of a user account
};

enum class GoodsRechargeStatus : std::uint8_t {
    Pending = 1,
    Recharged = 2,
    InProgress = 3,
    Exception = 4,
    Closed = 5,
    Waiting = 6,
};

enum class BusinessSource : std::int32_t {
    普通订单 = 0, // ordinary order
    CDK激活 = 1, // activation of a CD key
};

enum class ActivityType : std::int32_t {
    OnlineRaffle = 1,
    WaitingRaffleResult = 2,
};

enum class ConditionType : std::int32_t {
    Age = 1,
    SponsorUser = 2,
    GeographicLocation = 3,
    SteamWishListMatching = 4,
    PhoneNumber = 5,
    XunYouOrder = 6,
};

enum class OfficialMessageType : std::uint8_t {
    OfficialMessage = 1,
    Promotions = 2,
    News = 3,
    SteamNews = 4,
};

enum class DownloadMethod : std::uint8_t {
    Http = 1,
    BitTorrent = 2,
};

} // namespace Veyra::Zentrix::WebService

// The member names of ExternalLoginChannel, the keys of the avatar map in JSON: a value is
// written under its first name (1 as "Microsoft"); both "Microsoft" and "Xbox" read as 1.
template <>
struct Veyra::Common::EnumNames<Veyra::Zentrix::WebService::ExternalLoginChannel> {
    using E = Veyra::Zentrix::WebService::ExternalLoginChannel;
    static constexpr std::array<std::pair<E, std::string_view>, 7> Values{{
        {E::Steam, "Steam"},
        {E::Microsoft, "Microsoft"},
        {E::QQ, "QQ"},
        {E::Apple, "Apple"},
        {E::Alipay, "Alipay"},
        {E::Weixin, "Weixin"},
        {E::Xbox, "Xbox"},
    }};
};
