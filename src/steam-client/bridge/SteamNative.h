// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge to the running Steam client through its native library, steamclient.so: loading it
// (by full path only: "~/.steam/sdk64/steamclient.so", then "linux64/steamclient.so" in the Steam
// folder; never a library search path), the versioned interface objects it hands out, the pipe
// and user connection, and the callback pump.
//
// An interface object's first machine word points at its table of function addresses; a function
// is called by its slot with the object as the first argument, in the System V x86-64 calling
// convention (the Itanium C++ ABI that the Linux client is built with). Small trivially copyable
// results (CSteamID) come back in registers, not through a hidden result address.
//
// Threads: a Client is used from one logical flow at a time (it holds no locks); the library
// state and the text ring are safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Veyra::SteamClient::Bridge {

// Why Client::Initialize failed; the messages are the failure's text.
class ClientInitializeException : public std::runtime_error
{
public:
    enum Code : std::uint8_t {
        GetInstallPath = 1,
        Load = 2,
        CreateSteamClient = 3,
        CreateSteamPipe = 4,
        ConnectToGlobalUser = 5,
        AppIdMismatch = 6,
    };
    ClientInitializeException(Code failure, const std::string& message) : std::runtime_error(message), Failure(failure)
    {
    }
    Code Failure;
};

// The native library and its entry points: loaded once, kept for the life of the process.
class Steam
{
public:
    Steam() = delete;

    // Answers the Steam folder, or nullopt. When set it alone decides GetInstallPath.
    using InstallPathResolver = std::function<std::optional<std::string>()>;
    static void SetInstallPathResolver(InstallPathResolver resolver);
    static std::optional<std::string> GetInstallPath();

    // The library files tried, in order, for a Steam folder (full paths only).
    static std::vector<std::string> LibraryCandidates(const std::string& steamFolder);
    // Loads the first candidate that opens and exports CreateInterface, Steam_BGetCallback and
    // Steam_FreeLastCallback. Never throws; true once loaded. The reason of the last failure is
    // kept for messages (LastLoadError).
    static bool Load();
    static bool IsLoaded();
    static std::string LastLoadError();
    // Closes the loaded library and forgets the last failure, so that a test starts from a process
    // that has loaded nothing. Only while no Client holds an interface of it.
    static void ResetForTesting();

    // The interface object for a version text, or null.
    static void* CreateInterface(const char* version);

    struct CallbackMessage {
        std::int32_t User;
        std::int32_t CallbackId;
        std::uint8_t* ParamPointer;
        std::int32_t ParamSize;
    };
    static bool GetCallback(std::int32_t pipe, CallbackMessage& message, std::int32_t& call);
    static void FreeLastCallback(std::int32_t pipe);
};

// Calls a slot of an interface object's function table.
template <typename Result, typename... Args>
Result CallSlot(void* object, const std::vector<void*>& table, std::size_t slot, Args... args)
{
    if (object == nullptr || slot >= table.size() || table[slot] == nullptr)
        throw std::logic_error("Steam interface function " + std::to_string(slot) + " is not available.");
    using Function = Result (*)(void*, Args...);
    return reinterpret_cast<Function>(table[slot])(object, args...);
}

// A bound interface object: its address and a copy of its function table.
class NativeWrapper
{
public:
    virtual ~NativeWrapper() = default;
    // Binds to the object; copies as many table entries as the interface declares.
    void SetupFunctions(void* address);
    void* ObjectAddress() const noexcept { return object_; }

protected:
    explicit NativeWrapper(std::size_t slotCount) : slotCount_(slotCount) {}
    template <typename Result, typename... Args>
    Result Call(std::size_t slot, Args... args) const
    {
        return CallSlot<Result>(object_, functions_, slot, args...);
    }

private:
    std::size_t slotCount_;
    void* object_ = nullptr;
    std::vector<void*> functions_;
};

class SteamUtils007;
class SteamUser017;
class SteamUserStats011;
class SteamApps001;
class SteamApps008;
class SteamRemoteStorage012;

class SteamClient018 final : public NativeWrapper
{
public:
    SteamClient018() : NativeWrapper(18) {}
    std::int32_t CreateSteamPipe() const;
    bool ReleaseSteamPipe(std::int32_t pipe) const;
    std::int32_t ConnectToGlobalUser(std::int32_t pipe) const;
    void ReleaseUser(std::int32_t pipe, std::int32_t user) const;
    // Each null when the library answers no object.
    std::unique_ptr<SteamUser017> GetISteamUser(std::int32_t user, std::int32_t pipe, const char* version) const;
    std::unique_ptr<SteamUtils007> GetISteamUtils(std::int32_t pipe, const char* version) const;
    std::unique_ptr<SteamUserStats011> GetISteamUserStats(std::int32_t user, std::int32_t pipe,
                                                          const char* version) const;
    std::unique_ptr<SteamApps001> GetISteamApps001(std::int32_t user, std::int32_t pipe, const char* version) const;
    std::unique_ptr<SteamApps008> GetISteamApps008(std::int32_t user, std::int32_t pipe, const char* version) const;
    std::unique_ptr<SteamRemoteStorage012> GetISteamRemoteStorage(std::int32_t user, std::int32_t pipe,
                                                                  const char* version) const;
};

class SteamUser017 final : public NativeWrapper
{
public:
    SteamUser017() : NativeWrapper(3) {}
    std::uint64_t GetSteamId() const;
};

class SteamUserStats011 final : public NativeWrapper
{
public:
    SteamUserStats011() : NativeWrapper(20) {}
    bool RequestCurrentStats() const;
    bool GetStatValue(const std::string& name, std::int32_t& value) const;
    bool GetStatValue(const std::string& name, float& value) const;
    bool SetStatValue(const std::string& name, std::int32_t value) const;
    bool SetStatValue(const std::string& name, float value) const;
    // Unlocks (true) or locks (false) the achievement.
    bool SetAchievement(const std::string& name, bool state) const;
    bool GetAchievementAndUnlockTime(const std::string& name, bool& achieved, std::uint32_t& unlockTime) const;
    bool StoreStats() const;
    bool ResetAllStats(bool achievementsToo) const;
};

class SteamUtils007 final : public NativeWrapper
{
public:
    SteamUtils007() : NativeWrapper(10) {}
    std::uint32_t GetServerRealTime() const;
    std::optional<std::string> GetIPCountry() const;
    std::uint32_t GetAppId() const;
};

class SteamApps001 final : public NativeWrapper
{
public:
    SteamApps001() : NativeWrapper(1) {}
    // The value of an app data key; nullopt when the client answers 0.
    std::optional<std::string> GetAppData(std::uint32_t appId, const std::string& key) const;
};

class SteamApps008 final : public NativeWrapper
{
public:
    SteamApps008() : NativeWrapper(20) {}
    std::optional<std::string> GetCurrentGameLanguage() const;
    bool IsSubscribedApp(std::uint32_t appId) const;
    // Empty when the client wrote nothing.
    std::string GetAppInstallDir(std::uint32_t appId) const;
    bool IsAppInstalled(std::uint32_t appId) const;
};

class SteamRemoteStorage012 final : public NativeWrapper
{
public:
    SteamRemoteStorage012() : NativeWrapper(18) {}
    bool FileWrite(const std::string& name, const void* data, std::int32_t length) const;
    std::int32_t FileRead(const std::string& name, void* buffer, std::int32_t length) const;
    bool FileDelete(const std::string& name) const;
    bool FileExists(const std::string& name) const;
    bool FilePersisted(const std::string& name) const;
    std::int64_t GetFileTimestamp(const std::string& name) const;
    std::int32_t GetSyncPlatforms(const std::string& name) const;
    std::int32_t GetFileCount() const;
    // The name (nullopt when the client answers none) and the size of the file at an index.
    std::optional<std::string> GetFileNameAndSize(std::int32_t index, std::int32_t& size) const;
    bool GetQuota(std::uint64_t& totalBytes, std::uint64_t& availableBytes) const;
};

// Sync platforms of a cloud file.
enum ERemoteStoragePlatform : std::int32_t {
    k_ERemoteStoragePlatformNone = 0,
    k_ERemoteStoragePlatformWindows = 1,
    k_ERemoteStoragePlatformOSX = 2,
    k_ERemoteStoragePlatformPS3 = 4,
    k_ERemoteStoragePlatformLinux = 8,
    k_ERemoteStoragePlatformReserved2 = 16,
    k_ERemoteStoragePlatformAll = -1,
};

// A callback message kind and what runs when one arrives.
class ICallback
{
public:
    virtual ~ICallback() = default;
    virtual std::int32_t Id() const = 0;
    virtual bool IsServer() const = 0;
    // The payload is ParamSize bytes at the address.
    virtual void Run(const std::uint8_t* payload, std::int32_t size) = 0;
};

// The payload of the stats-received (1101) and stats-stored (1102) messages.
struct UserStatsPayload {
    std::uint64_t GameId = 0;
    std::int32_t Result = 0;
};

// A callback for one message id whose handlers may be added from any thread while it runs.
class UserStatsCallback final : public ICallback
{
public:
    using Handler = std::function<void(const UserStatsPayload&)>;
    explicit UserStatsCallback(std::int32_t id) : id_(id) {}
    std::int32_t Id() const override { return id_; }
    bool IsServer() const override { return false; }
    // A payload shorter than 12 bytes is ignored.
    void Run(const std::uint8_t* payload, std::int32_t size) override;
    void AddHandler(Handler handler);

private:
    using HandlerList = std::vector<Handler>;
    std::int32_t id_;
    // Replaced whole under the lock; Run works on the list it took.
    std::mutex handlersLock_;
    std::shared_ptr<const HandlerList> handlers_ = std::make_shared<const HandlerList>();
};

inline constexpr std::int32_t UserStatsReceivedId = 1101;
inline constexpr std::int32_t UserStatsStoredId = 1102;

// One connection to the running Steam client.
class Client
{
public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    // Gives back the pipe and the user when Dispose was not called.
    ~Client();

    // Binds to the signed-in user; with a non-zero app id as that app ("SteamAppId" is set in the
    // environment and stays set). Throws ClientInitializeException, or std::runtime_error when the
    // client answers no object for an interface. Earlier steps keep their results.
    void Initialize(std::int64_t appId);
    // Releases the user and the pipe; again, or before Initialize, does nothing.
    void Dispose();
    // Dispatches every pending message to the callbacks of its id, in registration order. A
    // call from inside a handler returns at once. A handler's failure reaches the caller, after
    // the message was freed; the next call dispatches again.
    void RunCallbacks(bool server);
    // A new callback for the id, appended to Callbacks. Never removed.
    UserStatsCallback& CreateAndRegisterCallback(std::int32_t id);

    std::int32_t Pipe() const noexcept { return pipe_; }
    std::int32_t User() const noexcept { return user_; }

    std::unique_ptr<SteamClient018> SteamClient;
    std::unique_ptr<SteamUser017> SteamUser;
    std::unique_ptr<SteamUserStats011> SteamUserStats;
    std::unique_ptr<SteamUtils007> SteamUtils;
    std::unique_ptr<Bridge::SteamApps001> SteamApps001;
    std::unique_ptr<Bridge::SteamApps008> SteamApps008;
    std::unique_ptr<SteamRemoteStorage012> SteamRemoteStorage;
    std::vector<std::unique_ptr<ICallback>> Callbacks;

private:
    std::int32_t pipe_ = 0;
    std::int32_t user_ = 0;
    bool disposing_ = false;
    bool runningCallbacks_ = false;
};

// Texts returned by the library.
namespace NativeStrings {
// nullopt for a null address; the bytes up to the first NUL otherwise.
std::optional<std::string> PointerToString(const char* address);
// The same, reading at most `length` bytes.
std::optional<std::string> PointerToString(const char* address, std::size_t length);
} // namespace NativeStrings

// A process-wide ring of four 32 KiB buffers for answers written by the library. A buffer stays
// valid until the ring comes back to it, four takes later: convert its text at once.
namespace Helpers {
inline constexpr std::size_t MemorySize = 32768;
char* TakeMemory();
std::string MemoryToString(const char* address);
} // namespace Helpers

} // namespace Veyra::SteamClient::Bridge
