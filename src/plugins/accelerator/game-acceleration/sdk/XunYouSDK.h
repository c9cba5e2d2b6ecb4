// SPDX-License-Identifier: GPL-3.0-or-later
// The binding of the partner accelerator library "xunyoucall64" (libxunyoucall64.so): its 17
// exported functions, the callbacks it calls back through and the state and speed-test records.
//
// The library is loaded at the first call of any export, through the resolver the host installs
// (its native folder "native/linux-x64"); each export is looked up at its first call. A missing
// library or export surfaces as XunYouSdkError from that call only. The JSON queries use the
// library's two-call protocol (size with a null buffer, then exactly that buffer; the reported
// size is capped) and return none after logging any failure.
//
// Callbacks run on the library's own threads; the binding does not switch threads. One slot per
// callback kind holds the last registered callback for the rest of the process.
//
// The partner numbers (partner id, start number, channel word) are configuration: the owner sets
// them with SetIdentity before the first call.
#pragma once

#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Tessaly {

// States of the partner client, as its state callback delivers them.
enum class XunYouState : std::int32_t {
    Updating = 100,
    UpdateFailed = 101,
    UpdateSucceeded = 102,
    Starting = 200,
    StartFailed = 201,
    Started = 202,
    Exited = 203,
    SigningIn = 300,
    SignedIn = 301,
    SignInFailed = 302,
    SignedOut = 303,
    NotAccelerating = 400,
    Accelerating = 401,
    AccelerationEstablished = 402,
    StoppingAcceleration = 403,
    AccelerationDisconnected = 404,
    AccelerationFailed = 405,
    GameStartFailed = 406,
    GameStarted = 407,
};

// Result of the acceleration-state query.
enum class XunYouAccelStateEx : std::int32_t {
    QueryFailed = -1,
    NotAccelerated = 0,
    Accelerated = 1,
    StartingAcceleration = 2,
    Stopping = 3,
    Disconnected = 4,
    Failed = 5,
};

enum class XunYouSpeedNotifyState : std::int32_t { TEST_INIT = 1, TEST = 2, Test_FAILED = 3 };

// One acceleration-state report of the partner client.
struct XunYouAccelStateModel {
    std::int32_t State = 0;
    std::int32_t GameId = 0;
    std::int32_t AreaId = 0;
    std::int32_t ServerId = 0;
    std::optional<XunYouAccelStateEx> AccelState;
};

// The library's speed-test notification, in its native layout (32 bytes).
struct SpeedCallbackInfo {
    const char16_t* ErrorDesc = nullptr;
    std::uint32_t ErrorDescLen = 0;
    std::uint32_t ErrorCode = 0;
    std::uint32_t PingSpeed = 0;
    std::uint32_t PingLocal = 0;
    float PingSpeedLoss = 0;
    float PingLocalLoss = 0;
};
static_assert(sizeof(SpeedCallbackInfo) == 32);

inline constexpr std::int32_t SpeedCodeNotYetReturned = INT32_MIN;

// A speed-test notification as the caller of TestSpeed receives it.
struct SpeedCallbackWrapper {
    SpeedCallbackInfo Struct;
    std::optional<QString> ErrorDesc;
    XunYouSpeedNotifyState State = XunYouSpeedNotifyState::TEST_INIT;
    std::int32_t Code = SpeedCodeNotYetReturned;
};

// The library or one of its exports is missing, or the library failed inside a call.
class XunYouSdkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class XunYouSDK
{
public:
    XunYouSDK() = delete;

    // Loads the library: a handle, or null when it cannot be loaded. Installed by the host.
    using Resolver = std::function<void*()>;
    static void SetResolver(Resolver resolver);

    struct Identity {
        std::int32_t PartnerId = 0;
        std::int32_t StartNumber = 0;
        QString ChannelWord;
    };
    static void SetIdentity(Identity identity);
    static Identity CurrentIdentity();

    // This processor is x86-64 and the library loads. Computed at the first call and kept.
    static bool IsSupported();

    using DownloadCallback = std::function<int(int value)>;
    using StateCallback = std::function<int(int status)>;
    using TestSpeedCallback = std::function<int(const SpeedCallbackWrapper&)>;

    // Download and installation; 101 means progress follows through the callback (stored in the
    // install slot, replacing an earlier one).
    static int InstallEx(DownloadCallback callback, const QString& cacheDirectory, const QString& installDirectory);
    static bool IsInstall();
    static int Uninstall();
    // Starts the partner client signed in as the user and accelerates the game; 101: starting.
    static int StartEx2(const std::optional<QString>& openId, const std::optional<QString>& nickname,
                        std::int32_t showCommand, std::int32_t gameId, std::int32_t areaId, std::int32_t serverId,
                        DownloadCallback startCallback, const std::optional<QString>& installDirectory,
                        const std::optional<QString>& areaName, const std::optional<QString>& serverName);
    // Accelerates through the running partner client; 0 sent, -1 not sent.
    static int StartAccel(std::int32_t gameId, std::int32_t areaId, const std::optional<QString>& areaName,
                          std::int32_t serverId, const std::optional<QString>& serverName);
    static int StopAccel();
    static int IsRunning();
    static int AccelStateEx(std::int32_t& gameId, std::int32_t& areaId, std::int32_t& serverId);
    // Registers the state callback (stored in the state slot).
    static int Status(StateCallback callback);
    static int StartGame();
    static void Show(int show);
    // Starts a speed test; notifications carry the start call's result once it has returned.
    static int TestSpeed(std::int32_t gameId, std::int32_t areaId, std::int32_t serverId, TestSpeedCallback callback);
    static void StopTestSpeed();

    static std::optional<std::vector<Models::XunYouGame>> GetAllGames();
    static std::optional<std::vector<Models::XunYouGame>> GetHotGames();
    static std::optional<Models::XunYouGameInfo> GetGameInfo(std::int32_t gameId);
    static std::optional<Models::XunYouPicInfo> GetPicInfo(std::int32_t gameId);

    // Null when the pointer is null or the length, read as signed, is not positive.
    static std::optional<QString> GetErrorDescString(const SpeedCallbackInfo& info);

    // The largest answer a JSON query accepts.
    static constexpr std::int32_t MaxAnswerBytes = static_cast<std::int32_t>(Models::MaxDocumentBytes);

    // Tests only: forget the loaded library and the support answer, so that the next call loads
    // through the current resolver again.
    static void ResetForTesting();
};

} // namespace Tessaly
