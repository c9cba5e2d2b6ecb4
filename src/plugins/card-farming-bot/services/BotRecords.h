// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the card-farming bot program: its configuration files (global and per bot), its
// "IPC.config", the envelope of its local HTTP interface and the request bodies sent to it.
// Member names are the bot program's own. Each record lists its fields once, in wire order, in
// Visit(); ArchiSteamFarmJson reads and writes every record from that list.
//
// Secrets: the login, password and parental code of a bot and the IPC and proxy passwords of the
// global configuration are read (the bot program's files hold them) but never written by the
// encoding, so no request, copy or log made from a record carries them.
#pragma once

#include "plugins/card-farming-bot/services/BotEnums.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ArchiSteamFarm {

using Json = nlohmann::ordered_json;

// Per-field rules of the encoding.
enum FieldFlags : unsigned {
    NoFlags = 0,
    NeverWritten = 1, // read, never written (secrets)
    NullRejected = 2, // null fails reading with "<name> must not be null."
    Required = 4, // an absent member fails reading
};

// A 64-bit identifier seen through its decimal text (s_SteamOwnerID, s_SteamMasterClanID).
// Reading text that does not parse keeps the number and logs "<Property>() <Property> is invalid!".
struct SteamIdText {
    std::uint64_t* Target;
    const char* PropertyName;
};

// A time span in the constant form [-][d.]hh:mm:ss[.fffffff], held in 100-ns ticks.
struct BotTimeSpan {
    std::int64_t Ticks = 0;
    friend bool operator==(const BotTimeSpan&, const BotTimeSpan&) = default;
};

// Members a configuration record does not know, kept as they stood, in input order.
using AdditionalMembers = std::optional<Json>;

struct GlobalConfig {
    bool AutoRestart = true;
    std::set<std::uint32_t> Blacklist;
    std::optional<std::string> CommandPrefix = std::string("!");
    std::uint8_t ConfirmationsLimiterDelay = 10;
    std::uint8_t ConnectionTimeout = 90;
    std::optional<std::string> CurrentCulture;
    bool Debug = false;
    std::uint8_t FarmingDelay = 15;
    bool FilterBadBots = true;
    std::uint8_t GiftsLimiterDelay = 1;
    bool Headless = false;
    std::uint8_t IdleFarmingPeriod = 8;
    std::uint8_t InventoryLimiterDelay = 4;
    bool IPC = true;
    std::optional<std::string> IPCPassword;
    EHashingMethod IPCPasswordFormat = EHashingMethod::PlainText;
    std::uint8_t LoginLimiterDelay = 10;
    std::uint8_t MaxFarmingTime = 10;
    std::uint8_t MaxTradeHoldDuration = 15;
    std::uint8_t MinFarmingDelayAfterBlock = 60;
    EOptimizationMode OptimizationMode = EOptimizationMode::MaxPerformance;
    std::optional<std::string> SteamMessagePrefix = std::string("/me ");
    std::uint64_t SteamOwnerID = 0;
    ProtocolTypes SteamProtocols = ProtocolTypes::All;
    EUpdateChannel UpdateChannel = EUpdateChannel::Stable;
    std::uint8_t UpdatePeriod = 24;
    std::uint16_t WebLimiterDelay = 300;
    std::optional<std::string> WebProxyText;
    std::optional<std::string> WebProxyUsername;
    std::optional<std::string> WebProxyPassword;
    AdditionalMembers AdditionalProperties;

    static constexpr bool KeepsUnknownMembers = true;
    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("AutoRestart", r.AutoRestart);
        v("Blacklist", r.Blacklist, NullRejected);
        v("CommandPrefix", r.CommandPrefix);
        v("ConfirmationsLimiterDelay", r.ConfirmationsLimiterDelay);
        v("ConnectionTimeout", r.ConnectionTimeout);
        v("CurrentCulture", r.CurrentCulture);
        v("Debug", r.Debug);
        v("FarmingDelay", r.FarmingDelay);
        v("FilterBadBots", r.FilterBadBots);
        v("GiftsLimiterDelay", r.GiftsLimiterDelay);
        v("Headless", r.Headless);
        v("IdleFarmingPeriod", r.IdleFarmingPeriod);
        v("InventoryLimiterDelay", r.InventoryLimiterDelay);
        v("IPC", r.IPC);
        v("IPCPassword", r.IPCPassword, NeverWritten);
        v("IPCPasswordFormat", r.IPCPasswordFormat);
        v("LoginLimiterDelay", r.LoginLimiterDelay);
        v("MaxFarmingTime", r.MaxFarmingTime);
        v("MaxTradeHoldDuration", r.MaxTradeHoldDuration);
        v("MinFarmingDelayAfterBlock", r.MinFarmingDelayAfterBlock);
        v("OptimizationMode", r.OptimizationMode);
        v("SteamMessagePrefix", r.SteamMessagePrefix);
        v("SteamOwnerID", r.SteamOwnerID);
        v("SteamProtocols", r.SteamProtocols);
        v("UpdateChannel", r.UpdateChannel);
        v("UpdatePeriod", r.UpdatePeriod);
        v("WebLimiterDelay", r.WebLimiterDelay);
        v("WebProxy", r.WebProxyText);
        v("WebProxyUsername", r.WebProxyUsername);
        v("WebProxyPassword", r.WebProxyPassword, NeverWritten);
        SteamIdText text{const_cast<std::uint64_t*>(&r.SteamOwnerID), "SSteamOwnerID"};
        v("s_SteamOwnerID", text, NullRejected);
    }
};

struct BotConfig {
    bool AcceptGifts = false;
    bool AutoSteamSaleEvent = false;
    EBotBehaviour BotBehaviour = EBotBehaviour::None;
    std::set<EType> CompleteTypesToSend;
    std::optional<std::string> CustomGamePlayedWhileFarming;
    std::optional<std::string> CustomGamePlayedWhileIdle;
    bool Enabled = false;
    std::vector<EFarmingOrder> FarmingOrders;
    bool FarmPriorityQueueOnly = false;
    std::vector<std::uint32_t> GamesPlayedWhileIdle;
    std::uint8_t HoursUntilCardDrops = 3;
    std::set<EType> LootableTypes{EType::BoosterPack, EType::FoilTradingCard, EType::TradingCard};
    std::set<EType> MatchableTypes{EType::TradingCard};
    EPersonaStateFlag OnlineFlags{};
    EPersonaState OnlineStatus = EPersonaState::Online;
    ECryptoMethod PasswordFormat = ECryptoMethod::PlainText;
    bool Paused = false;
    ERedeemingPreferences RedeemingPreferences = ERedeemingPreferences::None;
    ERemoteCommunication RemoteCommunication = ERemoteCommunication::All;
    bool SendOnFarmingFinished = false;
    std::uint8_t SendTradePeriod = 0;
    bool ShutdownOnFarmingFinished = false;
    bool SkipRefundableGames = false;
    std::optional<std::string> SteamLogin;
    std::uint64_t SteamMasterClanID = 0;
    std::optional<std::string> SteamParentalCode;
    std::optional<std::string> SteamPassword;
    std::optional<std::string> SteamTradeToken;
    std::map<std::uint64_t, EAccess> SteamUserPermissions;
    std::uint8_t TradeCheckPeriod = 60;
    ETradingPreferences TradingPreferences = ETradingPreferences::None;
    std::set<EType> TransferableTypes{EType::BoosterPack, EType::FoilTradingCard, EType::TradingCard};
    bool UseLoginKeys = true;
    EUserInterfaceMode UserInterfaceMode = EUserInterfaceMode::Default;
    AdditionalMembers AdditionalProperties;

    static constexpr bool KeepsUnknownMembers = true;
    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("AcceptGifts", r.AcceptGifts);
        v("AutoSteamSaleEvent", r.AutoSteamSaleEvent);
        v("BotBehaviour", r.BotBehaviour);
        v("CompleteTypesToSend", r.CompleteTypesToSend, NullRejected);
        v("CustomGamePlayedWhileFarming", r.CustomGamePlayedWhileFarming);
        v("CustomGamePlayedWhileIdle", r.CustomGamePlayedWhileIdle);
        v("Enabled", r.Enabled);
        v("FarmingOrders", r.FarmingOrders, NullRejected);
        v("FarmPriorityQueueOnly", r.FarmPriorityQueueOnly);
        v("GamesPlayedWhileIdle", r.GamesPlayedWhileIdle, NullRejected);
        v("HoursUntilCardDrops", r.HoursUntilCardDrops);
        v("LootableTypes", r.LootableTypes, NullRejected);
        v("MatchableTypes", r.MatchableTypes, NullRejected);
        v("OnlineFlags", r.OnlineFlags);
        v("OnlineStatus", r.OnlineStatus);
        v("PasswordFormat", r.PasswordFormat);
        v("Paused", r.Paused);
        v("RedeemingPreferences", r.RedeemingPreferences);
        v("RemoteCommunication", r.RemoteCommunication);
        v("SendOnFarmingFinished", r.SendOnFarmingFinished);
        v("SendTradePeriod", r.SendTradePeriod);
        v("ShutdownOnFarmingFinished", r.ShutdownOnFarmingFinished);
        v("SkipRefundableGames", r.SkipRefundableGames);
        v("SteamLogin", r.SteamLogin, NeverWritten);
        v("SteamMasterClanID", r.SteamMasterClanID);
        v("SteamParentalCode", r.SteamParentalCode, NeverWritten);
        v("SteamPassword", r.SteamPassword, NeverWritten);
        v("SteamTradeToken", r.SteamTradeToken);
        v("SteamUserPermissions", r.SteamUserPermissions, NullRejected);
        v("TradeCheckPeriod", r.TradeCheckPeriod);
        v("TradingPreferences", r.TradingPreferences);
        v("TransferableTypes", r.TransferableTypes, NullRejected);
        v("UseLoginKeys", r.UseLoginKeys);
        v("UserInterfaceMode", r.UserInterfaceMode);
        SteamIdText text{const_cast<std::uint64_t*>(&r.SteamMasterClanID), "SSteamMasterClanID"};
        v("s_SteamMasterClanID", text, NullRejected);
    }
};

struct Game {
    std::uint32_t AppID = 0;
    std::optional<std::string> GameName = std::string();
    std::uint16_t CardsRemaining = 0;
    float HoursPlayed = 0;

    // Equal by AppID and GameName, as the bot program compares its games.
    friend bool operator==(const Game& a, const Game& b) { return a.AppID == b.AppID && a.GameName == b.GameName; }

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("AppID", r.AppID);
        v("GameName", r.GameName);
        v("CardsRemaining", r.CardsRemaining);
        v("HoursPlayed", r.HoursPlayed);
    }
};

struct CardsFarmer {
    std::optional<std::vector<Game>> CurrentGamesFarming;
    std::optional<std::vector<Game>> GamesToFarm;
    bool Paused = false;
    BotTimeSpan TimeRemaining;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("CurrentGamesFarming", r.CurrentGamesFarming);
        v("GamesToFarm", r.GamesToFarm);
        v("Paused", r.Paused);
        v("TimeRemaining", r.TimeRemaining);
    }
};

struct Bot {
    EAccountFlags AccountFlags{};
    std::optional<ArchiSteamFarm::BotConfig> BotConfig = ArchiSteamFarm::BotConfig{};
    std::optional<std::string> AvatarHash;
    std::optional<std::string> BotName = std::string();
    std::optional<ArchiSteamFarm::CardsFarmer> CardsFarmer = ArchiSteamFarm::CardsFarmer{};
    std::uint32_t GamesToRedeemInBackgroundCount = 0;
    bool HasMobileAuthenticator = false;
    bool IsConnectedAndLoggedOn = false;
    bool IsPlayingPossible = false;
    bool KeepRunning = false;
    std::optional<std::string> Nickname;
    EUserInputType RequiredInput = EUserInputType::None;
    std::uint64_t SteamID = 0;
    std::int64_t WalletBalance = 0;
    ECurrencyCode WalletCurrency = ECurrencyCode::Invalid;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("AccountFlags", r.AccountFlags);
        v("BotConfig", r.BotConfig);
        v("AvatarHash", r.AvatarHash);
        v("BotName", r.BotName);
        v("CardsFarmer", r.CardsFarmer);
        v("GamesToRedeemInBackgroundCount", r.GamesToRedeemInBackgroundCount);
        v("HasMobileAuthenticator", r.HasMobileAuthenticator);
        v("IsConnectedAndLoggedOn", r.IsConnectedAndLoggedOn);
        v("IsPlayingPossible", r.IsPlayingPossible);
        v("KeepRunning", r.KeepRunning);
        v("Nickname", r.Nickname);
        v("RequiredInput", r.RequiredInput);
        v("SteamID", r.SteamID);
        v("WalletBalance", r.WalletBalance);
        v("WalletCurrency", r.WalletCurrency);
    }
};

// The bot program's state (GET Api/ASF).
struct VUZResponse {
    std::string BuildVariant;
    bool CanUpdate = false;
    ArchiSteamFarm::GlobalConfig GlobalConfig;
    std::uint32_t MemoryUsage = 0;
    std::optional<std::string> ProcessStartTime; // ISO 8601 text
    bool Service = false;
    std::string Version;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        // Only what the program uses is required: releases differ in the rest (older ones have
        // no "Service").
        v("BuildVariant", r.BuildVariant);
        v("CanUpdate", r.CanUpdate);
        v("GlobalConfig", r.GlobalConfig, Required | NullRejected);
        v("MemoryUsage", r.MemoryUsage);
        v("ProcessStartTime", r.ProcessStartTime);
        v("Service", r.Service);
        v("Version", r.Version);
    }
};

using BotMap = std::map<std::string, Bot>;

// The reply envelope without a result.
struct GenericResponse {
    std::optional<std::string> Message;
    bool Success = false;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("Message", r.Message);
        v("Success", r.Success, Required);
    }
};

// The reply envelope with a result of type T.
template <class T>
struct GenericResponseOf {
    std::optional<T> Result;
    std::optional<std::string> Message;
    bool Success = false;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("Result", r.Result);
        v("Message", r.Message);
        v("Success", r.Success, Required);
    }
};

struct VUZRequest {
    ArchiSteamFarm::GlobalConfig GlobalConfig;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("GlobalConfig", r.GlobalConfig, Required | NullRejected);
    }
};

struct BotRequest {
    ArchiSteamFarm::BotConfig BotConfig;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("BotConfig", r.BotConfig, Required | NullRejected);
    }
};

struct BotPauseRequest {
    bool Permanent = false;
    std::uint16_t ResumeInSeconds = 0;

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("Permanent", r.Permanent);
        v("ResumeInSeconds", r.ResumeInSeconds);
    }
};

struct CommandRequest {
    std::string Command;

    CommandRequest() = default;
    // std::invalid_argument naming "command" for an empty text.
    explicit CommandRequest(std::string command);

    template <class R, class V>
    static void Visit(R& r, V&& v)
    {
        v("Command", r.Command, Required | NullRejected);
    }
};

} // namespace ArchiSteamFarm
