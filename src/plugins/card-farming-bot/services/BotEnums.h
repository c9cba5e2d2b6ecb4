// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerations of the card-farming bot program's records. On the wire every value is its
// number; reading also takes a member name (any letter case) or a number inside a string. Values
// without a member pass through unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ArchiSteamFarm {

// Gives each enumeration a fixed underlying type and a list of named values that generic code can
// walk. The macro declares an enumeration together with its EnumTraits specialisation, whose
// Members() returns a span of EnumMember rows defined in the source file, and EnumName searches
// that span. The primary EnumTraits template has no definition, so using EnumName with an
// enumeration that has no specialisation fails to compile.
template <class E>
struct EnumMember {
    // Views text it does not own; the tables fill it from string literals, which live as long as
    // the program.
    std::string_view Name;
    E Value;
};

// Specialised for each enumeration below: Members() lists its named values.
template <class E>
struct EnumTraits;

// The variadic part takes the whole enumerator list, commas included. Members() is only declared
// here: an enumeration added below also needs its definition in the source file, or the first use
// of it fails at link time. The macro has to be used inside the namespace of EnumTraits, as the
// specialisation belongs there.
#define LUMORA_BOT_ENUM(Name, Under, ...)                                                                              \
    enum class Name : Under { __VA_ARGS__ };                                                                           \
    template <>                                                                                                        \
    struct EnumTraits<Name> {                                                                                          \
        static std::span<const EnumMember<Name>> Members() noexcept;                                                   \
    };

// Every enumerator has its number written out because that number is what travels on the wire;
// reordering is harmless, renumbering is not. The fixed underlying type lets a variable hold any
// number of that type, named or not: 200 fits a std::uint8_t enumeration, 300 does not. These are
// scoped enumerations, so combining bits or printing the number needs a cast to the underlying
// type.
LUMORA_BOT_ENUM(EUserInputType, std::uint8_t, None = 0, Login = 1, Password = 2, SteamGuard = 3, SteamParentalCode = 4,
                TwoFactorAuthentication = 5, Cryptkey = 6, DeviceConfirmation = 7)
LUMORA_BOT_ENUM(ECryptoMethod, std::uint8_t, PlainText = 0, AES = 1, ProtectedDataForCurrentUser = 2,
                EnvironmentVariable = 3, File = 4)
LUMORA_BOT_ENUM(EHashingMethod, std::uint8_t, PlainText = 0, SCrypt = 1, Pbkdf2 = 2)
LUMORA_BOT_ENUM(EType, std::uint8_t, Unknown = 0, BoosterPack = 1, Emoticon = 2, FoilTradingCard = 3,
                ProfileBackground = 4, TradingCard = 5, SteamGems = 6, SaleItem = 7, Consumable = 8,
                ProfileModifier = 9, Sticker = 10, ChatEffect = 11, MiniProfileBackground = 12, AvatarProfileFrame = 13,
                AnimatedAvatar = 14, KeyboardSkin = 15, StartupVideo = 16)
LUMORA_BOT_ENUM(EUserInterfaceMode, std::uint8_t, Default = 0, BigPicture = 1, Mobile = 2)
LUMORA_BOT_ENUM(EAccess, std::uint8_t, None = 0, FamilySharing = 1, Operator = 2, Master = 3)
LUMORA_BOT_ENUM(EBotBehaviour, std::uint8_t, None = 0, RejectInvalidFriendInvites = 1, RejectInvalidTrades = 2,
                RejectInvalidGroupInvites = 4, DismissInventoryNotifications = 8, MarkReceivedMessagesAsRead = 16,
                MarkBotMessagesAsRead = 32, All = 63)
LUMORA_BOT_ENUM(EFarmingOrder, std::uint8_t, Unordered = 0, AppIDsAscending = 1, AppIDsDescending = 2,
                CardDropsAscending = 3, CardDropsDescending = 4, HoursAscending = 5, HoursDescending = 6,
                NamesAscending = 7, NamesDescending = 8, Random = 9, BadgeLevelsAscending = 10,
                BadgeLevelsDescending = 11, RedeemDateTimesAscending = 12, RedeemDateTimesDescending = 13,
                MarketableAscending = 14, MarketableDescending = 15)
LUMORA_BOT_ENUM(ERedeemingPreferences, std::uint8_t, None = 0, Forwarding = 1, Distributing = 2, KeepMissingGames = 4,
                AssumeWalletKeyOnBadActivationCode = 8, All = 15)
LUMORA_BOT_ENUM(ERemoteCommunication, std::uint8_t, None = 0, SteamGroup = 1, PublicListing = 2, All = 3)
LUMORA_BOT_ENUM(ETradingPreferences, std::uint8_t, None = 0, AcceptDonations = 1, SteamTradeMatcher = 2,
                MatchEverything = 4, DontAcceptBotTrades = 8, MatchActively = 16, All = 31)
LUMORA_BOT_ENUM(EOptimizationMode, std::uint8_t, MaxPerformance = 0, MinMemoryUsage = 1)
LUMORA_BOT_ENUM(EUpdateChannel, std::uint8_t, None = 0, Stable = 1, Experimental = 2)
LUMORA_BOT_ENUM(EPersonaState, std::int32_t, Offline = 0, Online = 1, Busy = 2, Away = 3, Snooze = 4,
                LookingToTrade = 5, LookingToPlay = 6, Invisible = 7)
LUMORA_BOT_ENUM(EPersonaStateFlag, std::int32_t, HasRichPresence = 1, InJoinableGame = 2, Golden = 4,
                RemotePlayTogether = 8, ClientTypeWeb = 256, ClientTypeMobile = 512, ClientTypeTenfoot = 1024,
                ClientTypeVR = 2048, LaunchTypeGamepad = 4096, LaunchTypeCompatTool = 8192)
LUMORA_BOT_ENUM(ProtocolTypes, std::int32_t, Tcp = 1, Udp = 2, WebSocket = 4, All = 7)
LUMORA_BOT_ENUM(EAccountFlags, std::int32_t, NormalUser = 0, PersonaNameSet = 1, Unbannable = 2, PasswordSet = 4,
                Support = 8, Admin = 16, Supervisor = 32, AppEditor = 64, HWIDSet = 128, PersonalQASet = 256,
                VacBeta = 512, Debug = 1024, Disabled = 2048, LimitedUser = 4096, LimitedUserForce = 8192,
                EmailValidated = 16384, ValveEmail = 32768, OGGInviteOptOut = 65536, ForcePasswordChange = 131072,
                ForceEmailVerification = 262144, LogonExtraSecurity = 524288, LogonExtraSecurityDisabled = 1048576,
                Steam2MigrationComplete = 2097152, NeedLogs = 4194304, Lockdown = 8388608, MasterAppEditor = 16777216,
                BannedFromWebAPI = 33554432, PartnerMember = 67108864, GlobalModerator = 134217728,
                ParentalSettings = 268435456, ThirdPartySupport = 536870912, NeedsSSANextSteamLogon = 1073741824)
LUMORA_BOT_ENUM(ECurrencyCode, std::int32_t, Invalid = 0, USD = 1, GBP = 2, EUR = 3, CHF = 4, RUB = 5, PLN = 6, BRL = 7,
                JPY = 8, NOK = 9, IDR = 10, MYR = 11, PHP = 12, SGD = 13, THB = 14, VND = 15, KRW = 16, TRY = 17,
                UAH = 18, MXN = 19, CAD = 20, AUD = 21, NZD = 22, CNY = 23, INR = 24, CLP = 25, PEN = 26, COP = 27,
                ZAR = 28, HKD = 29, TWD = 30, SAR = 31, AED = 32, ARS = 34, ILS = 35, BYN = 36, KZT = 37, KWD = 38,
                QAR = 39, CRC = 40, UYU = 41, BGN = 42, HRK = 43, CZK = 44, DKK = 45, HUF = 46, RON = 47)

#undef LUMORA_BOT_ENUM

// The member name of a value, or nothing when it has none.
template <class E>
std::optional<std::string_view> EnumName(E value) noexcept
{
    // A linear search, short enough for these tables, the longest of which has 47 rows. The
    // returned view points at the literal in the table and stays valid after the call.
    for (const auto& member : EnumTraits<E>::Members()) {
        // Compares the whole value, so a combination of bits is found only when it has a row of
        // its own: for EBotBehaviour 63 gives "All" and 3 gives nothing.
        if (member.Value == value) {
            return member.Name;
        }
    }
    // Reached for unnamed numbers, such as 33 for ECurrencyCode. Check the result before use, and
    // fall back to the number when something has to be shown.
    return std::nullopt;
}

} // namespace ArchiSteamFarm
