// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/BotEnums.h"

#include <array>

namespace ArchiSteamFarm {

// Holds one constant name-and-value table per enumeration, each returned as a span by that
// enumeration's Members(). EnumName in the header walks such a table from front to back and
// compares the values, so the order of rows decides only which name wins when two rows share a
// value; no table here has such a pair. The tables are separate from the enumerator lists in the
// header, and the two have to be kept in step by hand: an enumerator without a row still compiles
// but has no name.
std::span<const EnumMember<EUserInputType>> EnumTraits<EUserInputType>::Members() noexcept
{
    // Static storage keeps the table alive after the return, so the span stays valid for the whole
    // run; a plain local array would leave it dangling. The size is written out: a row too many
    // does not compile, but a size larger than the number of rows fills the tail with entries of
    // empty name and value 0. Raise the size together with each added row.
    static constexpr std::array<EnumMember<EUserInputType>, 8> members{{
        {"None", EUserInputType::None},
        {"Login", EUserInputType::Login},
        {"Password", EUserInputType::Password},
        {"SteamGuard", EUserInputType::SteamGuard},
        {"SteamParentalCode", EUserInputType::SteamParentalCode},
        {"TwoFactorAuthentication", EUserInputType::TwoFactorAuthentication},
        {"Cryptkey", EUserInputType::Cryptkey},
        {"DeviceConfirmation", EUserInputType::DeviceConfirmation},
    }};
    return members;
}

std::span<const EnumMember<ECryptoMethod>> EnumTraits<ECryptoMethod>::Members() noexcept
{
    // Rows run from 0 to 4 without gaps. A value of 5 matches none of them, so EnumName gives
    // nothing and a caller needs its own text for it.
    static constexpr std::array<EnumMember<ECryptoMethod>, 5> members{{
        {"PlainText", ECryptoMethod::PlainText},
        {"AES", ECryptoMethod::AES},
        {"ProtectedDataForCurrentUser", ECryptoMethod::ProtectedDataForCurrentUser},
        {"EnvironmentVariable", ECryptoMethod::EnvironmentVariable},
        {"File", ECryptoMethod::File},
    }};
    return members;
}

std::span<const EnumMember<EHashingMethod>> EnumTraits<EHashingMethod>::Members() noexcept
{
    // "PlainText" is also a row of the table for ECryptoMethod. The two do not collide, because a
    // lookup goes through the traits of one enumeration and sees only that table.
    static constexpr std::array<EnumMember<EHashingMethod>, 3> members{{
        {"PlainText", EHashingMethod::PlainText},
        {"SCrypt", EHashingMethod::SCrypt},
        {"Pbkdf2", EHashingMethod::Pbkdf2},
    }};
    return members;
}

std::span<const EnumMember<EType>> EnumTraits<EType>::Members() noexcept
{
    // Seventeen rows for the values 0 to 16. Row position and value agree here, but that is no
    // general rule of these tables, so look a row up by its Value and not by index.
    static constexpr std::array<EnumMember<EType>, 17> members{{
        {"Unknown", EType::Unknown},
        {"BoosterPack", EType::BoosterPack},
        {"Emoticon", EType::Emoticon},
        {"FoilTradingCard", EType::FoilTradingCard},
        {"ProfileBackground", EType::ProfileBackground},
        {"TradingCard", EType::TradingCard},
        {"SteamGems", EType::SteamGems},
        {"SaleItem", EType::SaleItem},
        {"Consumable", EType::Consumable},
        {"ProfileModifier", EType::ProfileModifier},
        {"Sticker", EType::Sticker},
        {"ChatEffect", EType::ChatEffect},
        {"MiniProfileBackground", EType::MiniProfileBackground},
        {"AvatarProfileFrame", EType::AvatarProfileFrame},
        {"AnimatedAvatar", EType::AnimatedAvatar},
        {"KeyboardSkin", EType::KeyboardSkin},
        {"StartupVideo", EType::StartupVideo},
    }};
    return members;
}

std::span<const EnumMember<EUserInterfaceMode>> EnumTraits<EUserInterfaceMode>::Members() noexcept
{
    // "Default" is an ordinary row with value 0, so a zero-initialised value has a name here,
    // unlike in the tables that have no row for 0.
    static constexpr std::array<EnumMember<EUserInterfaceMode>, 3> members{{
        {"Default", EUserInterfaceMode::Default},
        {"BigPicture", EUserInterfaceMode::BigPicture},
        {"Mobile", EUserInterfaceMode::Mobile},
    }};
    return members;
}

std::span<const EnumMember<EAccess>> EnumTraits<EAccess>::Members() noexcept
{
    // The values rise from 0 for "None" to 3 for "Master" and are plain numbers, not bits: 3 means
    // "Master" and not "FamilySharing" together with "Operator".
    static constexpr std::array<EnumMember<EAccess>, 4> members{{
        {"None", EAccess::None},
        {"FamilySharing", EAccess::FamilySharing},
        {"Operator", EAccess::Operator},
        {"Master", EAccess::Master},
    }};
    return members;
}

std::span<const EnumMember<EBotBehaviour>> EnumTraits<EBotBehaviour>::Members() noexcept
{
    // The values are bits, and "All" is their sum: 1 + 2 + 4 + 8 + 16 + 32 = 63. Lookup compares
    // whole values, so 3 (the first two bits) has no name, while 63 gives "All". To name a
    // combination, test the bits of each row in turn and leave out "None" and "All". A new bit
    // also changes the value of "All" in the header.
    static constexpr std::array<EnumMember<EBotBehaviour>, 8> members{{
        {"None", EBotBehaviour::None},
        {"RejectInvalidFriendInvites", EBotBehaviour::RejectInvalidFriendInvites},
        {"RejectInvalidTrades", EBotBehaviour::RejectInvalidTrades},
        {"RejectInvalidGroupInvites", EBotBehaviour::RejectInvalidGroupInvites},
        {"DismissInventoryNotifications", EBotBehaviour::DismissInventoryNotifications},
        {"MarkReceivedMessagesAsRead", EBotBehaviour::MarkReceivedMessagesAsRead},
        {"MarkBotMessagesAsRead", EBotBehaviour::MarkBotMessagesAsRead},
        {"All", EBotBehaviour::All},
    }};
    return members;
}

std::span<const EnumMember<EFarmingOrder>> EnumTraits<EFarmingOrder>::Members() noexcept
{
    // Values 0 to 15, one choice each. "Random" (9) stands between the pairs, so the
    // odd-ascending, even-descending pattern of 1 to 8 turns round from 10 on: 10 is ascending and
    // 11 descending. Direction cannot be worked out from the number's parity.
    static constexpr std::array<EnumMember<EFarmingOrder>, 16> members{{
        {"Unordered", EFarmingOrder::Unordered},
        {"AppIDsAscending", EFarmingOrder::AppIDsAscending},
        {"AppIDsDescending", EFarmingOrder::AppIDsDescending},
        {"CardDropsAscending", EFarmingOrder::CardDropsAscending},
        {"CardDropsDescending", EFarmingOrder::CardDropsDescending},
        {"HoursAscending", EFarmingOrder::HoursAscending},
        {"HoursDescending", EFarmingOrder::HoursDescending},
        {"NamesAscending", EFarmingOrder::NamesAscending},
        {"NamesDescending", EFarmingOrder::NamesDescending},
        {"Random", EFarmingOrder::Random},
        {"BadgeLevelsAscending", EFarmingOrder::BadgeLevelsAscending},
        {"BadgeLevelsDescending", EFarmingOrder::BadgeLevelsDescending},
        {"RedeemDateTimesAscending", EFarmingOrder::RedeemDateTimesAscending},
        {"RedeemDateTimesDescending", EFarmingOrder::RedeemDateTimesDescending},
        {"MarketableAscending", EFarmingOrder::MarketableAscending},
        {"MarketableDescending", EFarmingOrder::MarketableDescending},
    }};
    return members;
}

std::span<const EnumMember<ERedeemingPreferences>> EnumTraits<ERedeemingPreferences>::Members() noexcept
{
    // Bits again, with "All" as 1 + 2 + 4 + 8 = 15. A value of 5, "Forwarding" with
    // "KeepMissingGames", matches no row.
    static constexpr std::array<EnumMember<ERedeemingPreferences>, 6> members{{
        {"None", ERedeemingPreferences::None},
        {"Forwarding", ERedeemingPreferences::Forwarding},
        {"Distributing", ERedeemingPreferences::Distributing},
        {"KeepMissingGames", ERedeemingPreferences::KeepMissingGames},
        {"AssumeWalletKeyOnBadActivationCode", ERedeemingPreferences::AssumeWalletKeyOnBadActivationCode},
        {"All", ERedeemingPreferences::All},
    }};
    return members;
}

std::span<const EnumMember<ERemoteCommunication>> EnumTraits<ERemoteCommunication>::Members() noexcept
{
    // With just two bits, every value from 0 to 3 has a row: setting both "SteamGroup" and
    // "PublicListing" gives 1 + 2 = 3, which is reported as "All" and not as two names.
    static constexpr std::array<EnumMember<ERemoteCommunication>, 4> members{{
        {"None", ERemoteCommunication::None},
        {"SteamGroup", ERemoteCommunication::SteamGroup},
        {"PublicListing", ERemoteCommunication::PublicListing},
        {"All", ERemoteCommunication::All},
    }};
    return members;
}

std::span<const EnumMember<ETradingPreferences>> EnumTraits<ETradingPreferences>::Members() noexcept
{
    // Five bits, 1 to 16, and "All" as their sum, 31. A value of 32 or more carries a bit that no
    // row covers and finds no name, even when the lower five bits are all set.
    static constexpr std::array<EnumMember<ETradingPreferences>, 7> members{{
        {"None", ETradingPreferences::None},
        {"AcceptDonations", ETradingPreferences::AcceptDonations},
        {"SteamTradeMatcher", ETradingPreferences::SteamTradeMatcher},
        {"MatchEverything", ETradingPreferences::MatchEverything},
        {"DontAcceptBotTrades", ETradingPreferences::DontAcceptBotTrades},
        {"MatchActively", ETradingPreferences::MatchActively},
        {"All", ETradingPreferences::All},
    }};
    return members;
}

std::span<const EnumMember<EOptimizationMode>> EnumTraits<EOptimizationMode>::Members() noexcept
{
    // Value 0 is "MaxPerformance", a real choice, so a zero here cannot be read as "not set".
    static constexpr std::array<EnumMember<EOptimizationMode>, 2> members{{
        {"MaxPerformance", EOptimizationMode::MaxPerformance},
        {"MinMemoryUsage", EOptimizationMode::MinMemoryUsage},
    }};
    return members;
}

std::span<const EnumMember<EUpdateChannel>> EnumTraits<EUpdateChannel>::Members() noexcept
{
    // Three exclusive values, 0 to 2; "None" is a named value, which differs from the empty result
    // EnumName gives for 3.
    static constexpr std::array<EnumMember<EUpdateChannel>, 3> members{{
        {"None", EUpdateChannel::None},
        {"Stable", EUpdateChannel::Stable},
        {"Experimental", EUpdateChannel::Experimental},
    }};
    return members;
}

std::span<const EnumMember<EPersonaState>> EnumTraits<EPersonaState>::Members() noexcept
{
    // States 0 to 7, one at a time. The underlying type is signed, so a negative number can be
    // held as well; it has no row and gives no name.
    static constexpr std::array<EnumMember<EPersonaState>, 8> members{{
        {"Offline", EPersonaState::Offline},
        {"Online", EPersonaState::Online},
        {"Busy", EPersonaState::Busy},
        {"Away", EPersonaState::Away},
        {"Snooze", EPersonaState::Snooze},
        {"LookingToTrade", EPersonaState::LookingToTrade},
        {"LookingToPlay", EPersonaState::LookingToPlay},
        {"Invisible", EPersonaState::Invisible},
    }};
    return members;
}

std::span<const EnumMember<EPersonaStateFlag>> EnumTraits<EPersonaStateFlag>::Members() noexcept
{
    // Single bits with a gap: 1 to 8, then 256 to 8192. There is no row for 0 or for a sum, so no
    // flags at all gives no name, and neither does 3 ("HasRichPresence" with "InJoinableGame").
    // Position says nothing about the bit: the fifth row is 256, not 16.
    static constexpr std::array<EnumMember<EPersonaStateFlag>, 10> members{{
        {"HasRichPresence", EPersonaStateFlag::HasRichPresence},
        {"InJoinableGame", EPersonaStateFlag::InJoinableGame},
        {"Golden", EPersonaStateFlag::Golden},
        {"RemotePlayTogether", EPersonaStateFlag::RemotePlayTogether},
        {"ClientTypeWeb", EPersonaStateFlag::ClientTypeWeb},
        {"ClientTypeMobile", EPersonaStateFlag::ClientTypeMobile},
        {"ClientTypeTenfoot", EPersonaStateFlag::ClientTypeTenfoot},
        {"ClientTypeVR", EPersonaStateFlag::ClientTypeVR},
        {"LaunchTypeGamepad", EPersonaStateFlag::LaunchTypeGamepad},
        {"LaunchTypeCompatTool", EPersonaStateFlag::LaunchTypeCompatTool},
    }};
    return members;
}

std::span<const EnumMember<ProtocolTypes>> EnumTraits<ProtocolTypes>::Members() noexcept
{
    // Bits without a "None" row: 0 has no name, 3 ("Tcp" with "Udp") has none either, and 1 + 2 +
    // 4 = 7 is "All". A size larger than the rows would show here, as the filler entry would give
    // 0 an empty name.
    static constexpr std::array<EnumMember<ProtocolTypes>, 4> members{{
        {"Tcp", ProtocolTypes::Tcp},
        {"Udp", ProtocolTypes::Udp},
        {"WebSocket", ProtocolTypes::WebSocket},
        {"All", ProtocolTypes::All},
    }};
    return members;
}

std::span<const EnumMember<EAccountFlags>> EnumTraits<EAccountFlags>::Members() noexcept
{
    // "NormalUser" is 0, the absence of flags, and must not be tested with a bitwise and, which
    // would give 0 for any value. The other 31 rows are the bits from 1 up to 1073741824 (bit 30),
    // which fills the positive range of the signed 32-bit type; the next bit would be the sign.
    // There is no "All" row, and an account with several flags finds no name as a whole.
    static constexpr std::array<EnumMember<EAccountFlags>, 32> members{{
        {"NormalUser", EAccountFlags::NormalUser},
        {"PersonaNameSet", EAccountFlags::PersonaNameSet},
        {"Unbannable", EAccountFlags::Unbannable},
        {"PasswordSet", EAccountFlags::PasswordSet},
        {"Support", EAccountFlags::Support},
        {"Admin", EAccountFlags::Admin},
        {"Supervisor", EAccountFlags::Supervisor},
        {"AppEditor", EAccountFlags::AppEditor},
        {"HWIDSet", EAccountFlags::HWIDSet},
        {"PersonalQASet", EAccountFlags::PersonalQASet},
        {"VacBeta", EAccountFlags::VacBeta},
        {"Debug", EAccountFlags::Debug},
        {"Disabled", EAccountFlags::Disabled},
        {"LimitedUser", EAccountFlags::LimitedUser},
        {"LimitedUserForce", EAccountFlags::LimitedUserForce},
        {"EmailValidated", EAccountFlags::EmailValidated},
        {"ValveEmail", EAccountFlags::ValveEmail},
        {"OGGInviteOptOut", EAccountFlags::OGGInviteOptOut},
        {"ForcePasswordChange", EAccountFlags::ForcePasswordChange},
        {"ForceEmailVerification", EAccountFlags::ForceEmailVerification},
        {"LogonExtraSecurity", EAccountFlags::LogonExtraSecurity},
        {"LogonExtraSecurityDisabled", EAccountFlags::LogonExtraSecurityDisabled},
        {"Steam2MigrationComplete", EAccountFlags::Steam2MigrationComplete},
        {"NeedLogs", EAccountFlags::NeedLogs},
        {"Lockdown", EAccountFlags::Lockdown},
        {"MasterAppEditor", EAccountFlags::MasterAppEditor},
        {"BannedFromWebAPI", EAccountFlags::BannedFromWebAPI},
        {"PartnerMember", EAccountFlags::PartnerMember},
        {"GlobalModerator", EAccountFlags::GlobalModerator},
        {"ParentalSettings", EAccountFlags::ParentalSettings},
        {"ThirdPartySupport", EAccountFlags::ThirdPartySupport},
        {"NeedsSSANextSteamLogon", EAccountFlags::NeedsSSANextSteamLogon},
    }};
    return members;
}

std::span<const EnumMember<ECurrencyCode>> EnumTraits<ECurrencyCode>::Members() noexcept
{
    // The values go from 0 to 47 but 33 is not used, which makes 47 rows and not 48. Up to "AED"
    // (32) position and value agree; from "ARS" on the value is one more than the index, 34 at
    // index 33, up to "RON", 47 at index 46. Indexing the table by value would therefore give the
    // wrong currency from 34 on and run past the end at 47.
    static constexpr std::array<EnumMember<ECurrencyCode>, 47> members{{
        {"Invalid", ECurrencyCode::Invalid}, {"USD", ECurrencyCode::USD}, {"GBP", ECurrencyCode::GBP},
        {"EUR", ECurrencyCode::EUR},         {"CHF", ECurrencyCode::CHF}, {"RUB", ECurrencyCode::RUB},
        {"PLN", ECurrencyCode::PLN},         {"BRL", ECurrencyCode::BRL}, {"JPY", ECurrencyCode::JPY},
        {"NOK", ECurrencyCode::NOK},         {"IDR", ECurrencyCode::IDR}, {"MYR", ECurrencyCode::MYR},
        {"PHP", ECurrencyCode::PHP},         {"SGD", ECurrencyCode::SGD}, {"THB", ECurrencyCode::THB},
        {"VND", ECurrencyCode::VND},         {"KRW", ECurrencyCode::KRW}, {"TRY", ECurrencyCode::TRY},
        {"UAH", ECurrencyCode::UAH},         {"MXN", ECurrencyCode::MXN}, {"CAD", ECurrencyCode::CAD},
        {"AUD", ECurrencyCode::AUD},         {"NZD", ECurrencyCode::NZD}, {"CNY", ECurrencyCode::CNY},
        {"INR", ECurrencyCode::INR},         {"CLP", ECurrencyCode::CLP}, {"PEN", ECurrencyCode::PEN},
        {"COP", ECurrencyCode::COP},         {"ZAR", ECurrencyCode::ZAR}, {"HKD", ECurrencyCode::HKD},
        {"TWD", ECurrencyCode::TWD},         {"SAR", ECurrencyCode::SAR}, {"AED", ECurrencyCode::AED},
        {"ARS", ECurrencyCode::ARS},         {"ILS", ECurrencyCode::ILS}, {"BYN", ECurrencyCode::BYN},
        {"KZT", ECurrencyCode::KZT},         {"KWD", ECurrencyCode::KWD}, {"QAR", ECurrencyCode::QAR},
        {"CRC", ECurrencyCode::CRC},         {"UYU", ECurrencyCode::UYU}, {"BGN", ECurrencyCode::BGN},
        {"HRK", ECurrencyCode::HRK},         {"CZK", ECurrencyCode::CZK}, {"DKK", ECurrencyCode::DKK},
        {"HUF", ECurrencyCode::HUF},         {"RON", ECurrencyCode::RON},
    }};
    return members;
}

} // namespace ArchiSteamFarm
