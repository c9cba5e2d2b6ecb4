// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/bridge/SteamNative.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Veyra::SteamClient::Bridge {

namespace {

// Gives back a value on every way out of a scope.
template <typename F>
class ScopeExit
{
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { f_(); }

private:
    F f_;
};

template <typename T>
std::unique_ptr<T> Bind(void* address)
{
    if (address == nullptr)
        return nullptr;
    auto wrapper = std::make_unique<T>();
    wrapper->SetupFunctions(address);
    return wrapper;
}

template <typename T>
std::unique_ptr<T> Require(std::unique_ptr<T> wrapper, const char* version)
{
    if (!wrapper)
        throw std::runtime_error(std::string("The Steam client did not provide ") + version + ".");
    return wrapper;
}

} // namespace

void NativeWrapper::SetupFunctions(void* address)
{
    object_ = address;
    functions_.clear();
    if (address == nullptr)
        return;
    void* const* table = *static_cast<void* const* const*>(address);
    if (table == nullptr)
        return;
    functions_.assign(table, table + slotCount_);
}

// --- SteamClient018 -----------------------------------------------------------------------------

std::int32_t SteamClient018::CreateSteamPipe() const
{
    return Call<std::int32_t>(0);
}

bool SteamClient018::ReleaseSteamPipe(std::int32_t pipe) const
{
    return Call<bool>(1, pipe);
}

std::int32_t SteamClient018::ConnectToGlobalUser(std::int32_t pipe) const
{
    return Call<std::int32_t>(2, pipe);
}

void SteamClient018::ReleaseUser(std::int32_t pipe, std::int32_t user) const
{
    Call<void>(4, pipe, user);
}

std::unique_ptr<SteamUser017> SteamClient018::GetISteamUser(std::int32_t user, std::int32_t pipe,
                                                            const char* version) const
{
    return Bind<SteamUser017>(Call<void*>(5, user, pipe, version));
}

std::unique_ptr<SteamUtils007> SteamClient018::GetISteamUtils(std::int32_t pipe, const char* version) const
{
    return Bind<SteamUtils007>(Call<void*>(9, pipe, version));
}

std::unique_ptr<SteamUserStats011> SteamClient018::GetISteamUserStats(std::int32_t user, std::int32_t pipe,
                                                                      const char* version) const
{
    return Bind<SteamUserStats011>(Call<void*>(13, user, pipe, version));
}

std::unique_ptr<SteamApps001> SteamClient018::GetISteamApps001(std::int32_t user, std::int32_t pipe,
                                                               const char* version) const
{
    return Bind<SteamApps001>(Call<void*>(15, user, pipe, version));
}

std::unique_ptr<SteamApps008> SteamClient018::GetISteamApps008(std::int32_t user, std::int32_t pipe,
                                                               const char* version) const
{
    return Bind<SteamApps008>(Call<void*>(15, user, pipe, version));
}

std::unique_ptr<SteamRemoteStorage012> SteamClient018::GetISteamRemoteStorage(std::int32_t user, std::int32_t pipe,
                                                                              const char* version) const
{
    return Bind<SteamRemoteStorage012>(Call<void*>(17, user, pipe, version));
}

// --- SteamUser017 -------------------------------------------------------------------------------

std::uint64_t SteamUser017::GetSteamId() const
{
    // CSteamID is eight trivially copyable bytes: System V returns it in RAX.
    return Call<std::uint64_t>(2);
}

// --- SteamUserStats011 --------------------------------------------------------------------------
// The Itanium ABI keeps overloads in declaration order: the int32 forms come before the float
// forms (the opposite of the Windows client's table).

bool SteamUserStats011::RequestCurrentStats() const
{
    return Call<bool>(0);
}

bool SteamUserStats011::GetStatValue(const std::string& name, std::int32_t& value) const
{
    return Call<bool>(1, name.c_str(), &value);
}

bool SteamUserStats011::GetStatValue(const std::string& name, float& value) const
{
    return Call<bool>(2, name.c_str(), &value);
}

bool SteamUserStats011::SetStatValue(const std::string& name, std::int32_t value) const
{
    return Call<bool>(3, name.c_str(), value);
}

bool SteamUserStats011::SetStatValue(const std::string& name, float value) const
{
    return Call<bool>(4, name.c_str(), value);
}

bool SteamUserStats011::SetAchievement(const std::string& name, bool state) const
{
    return Call<bool>(state ? 7 : 8, name.c_str());
}

bool SteamUserStats011::GetAchievementAndUnlockTime(const std::string& name, bool& achieved,
                                                    std::uint32_t& unlockTime) const
{
    return Call<bool>(9, name.c_str(), &achieved, &unlockTime);
}

bool SteamUserStats011::StoreStats() const
{
    return Call<bool>(10);
}

bool SteamUserStats011::ResetAllStats(bool achievementsToo) const
{
    return Call<bool>(19, achievementsToo);
}

// --- SteamUtils007 ------------------------------------------------------------------------------

std::uint32_t SteamUtils007::GetServerRealTime() const
{
    return Call<std::uint32_t>(3);
}

std::optional<std::string> SteamUtils007::GetIPCountry() const
{
    return NativeStrings::PointerToString(Call<const char*>(4));
}

std::uint32_t SteamUtils007::GetAppId() const
{
    return Call<std::uint32_t>(9);
}

// --- SteamApps001 / SteamApps008 ----------------------------------------------------------------

std::optional<std::string> SteamApps001::GetAppData(std::uint32_t appId, const std::string& key) const
{
    constexpr std::int32_t size = 1024;
    std::vector<char> buffer(size, '\0');
    if (Call<std::int32_t>(0, appId, key.c_str(), buffer.data(), size) == 0)
        return std::nullopt;
    return NativeStrings::PointerToString(buffer.data(), buffer.size());
}

std::optional<std::string> SteamApps008::GetCurrentGameLanguage() const
{
    return NativeStrings::PointerToString(Call<const char*>(4));
}

bool SteamApps008::IsSubscribedApp(std::uint32_t appId) const
{
    return Call<bool>(6, appId);
}

std::string SteamApps008::GetAppInstallDir(std::uint32_t appId) const
{
    char* buffer = Helpers::TakeMemory();
    static_cast<void>(Call<std::uint32_t>(18, appId, buffer, static_cast<std::uint32_t>(Helpers::MemorySize)));
    return Helpers::MemoryToString(buffer);
}

bool SteamApps008::IsAppInstalled(std::uint32_t appId) const
{
    return Call<bool>(19, appId);
}

// --- SteamRemoteStorage012 ----------------------------------------------------------------------

bool SteamRemoteStorage012::FileWrite(const std::string& name, const void* data, std::int32_t length) const
{
    return Call<bool>(0, name.c_str(), data, length);
}

std::int32_t SteamRemoteStorage012::FileRead(const std::string& name, void* buffer, std::int32_t length) const
{
    return Call<std::int32_t>(1, name.c_str(), buffer, length);
}

bool SteamRemoteStorage012::FileDelete(const std::string& name) const
{
    return Call<bool>(3, name.c_str());
}

bool SteamRemoteStorage012::FileExists(const std::string& name) const
{
    return Call<bool>(10, name.c_str());
}

bool SteamRemoteStorage012::FilePersisted(const std::string& name) const
{
    return Call<bool>(11, name.c_str());
}

std::int64_t SteamRemoteStorage012::GetFileTimestamp(const std::string& name) const
{
    return Call<std::int64_t>(13, name.c_str());
}

std::int32_t SteamRemoteStorage012::GetSyncPlatforms(const std::string& name) const
{
    return Call<std::int32_t>(14, name.c_str());
}

std::int32_t SteamRemoteStorage012::GetFileCount() const
{
    return Call<std::int32_t>(15);
}

std::optional<std::string> SteamRemoteStorage012::GetFileNameAndSize(std::int32_t index, std::int32_t& size) const
{
    size = 0;
    return NativeStrings::PointerToString(Call<const char*>(16, index, &size));
}

bool SteamRemoteStorage012::GetQuota(std::uint64_t& totalBytes, std::uint64_t& availableBytes) const
{
    return Call<bool>(17, &totalBytes, &availableBytes);
}

// --- callbacks ----------------------------------------------------------------------------------

void UserStatsCallback::Run(const std::uint8_t* payload, std::int32_t size)
{
    if (payload == nullptr || size < 12)
        return;
    UserStatsPayload value;
    std::memcpy(&value.GameId, payload, sizeof value.GameId);
    std::memcpy(&value.Result, payload + 8, sizeof value.Result);
    std::shared_ptr<const HandlerList> handlers;
    {
        std::lock_guard lock(handlersLock_);
        handlers = handlers_;
    }
    for (const Handler& handler : *handlers)
        handler(value);
}

void UserStatsCallback::AddHandler(Handler handler)
{
    std::lock_guard lock(handlersLock_);
    auto next = std::make_shared<HandlerList>(*handlers_);
    next->push_back(std::move(handler));
    handlers_ = std::move(next);
}

// --- Client -------------------------------------------------------------------------------------

Client::~Client()
{
    try {
        Dispose();
    } catch (...) {
        // A client that fails to give back its pipe while going away has nobody to tell.
    }
}

void Client::Initialize(std::int64_t appId)
{
    const std::optional<std::string> installPath = Steam::GetInstallPath();
    if (!installPath || installPath->empty())
        throw ClientInitializeException(ClientInitializeException::GetInstallPath, "failed to get Steam install path");
    if (appId != 0) {
        // Steam reads the app of a process from its environment; nothing is written into the
        // program's folder.
        ::setenv("SteamAppId", std::to_string(appId).c_str(), 1);
    }
    if (!Steam::Load())
        throw ClientInitializeException(ClientInitializeException::Load, "failed to load Steam");
    SteamClient = Bind<SteamClient018>(Steam::CreateInterface("SteamClient018"));
    if (!SteamClient)
        throw ClientInitializeException(ClientInitializeException::CreateSteamClient,
                                        "failed to create ISteamClient018");
    pipe_ = SteamClient->CreateSteamPipe();
    if (pipe_ == 0)
        throw ClientInitializeException(ClientInitializeException::CreateSteamPipe, "failed to create pipe");
    user_ = SteamClient->ConnectToGlobalUser(pipe_);
    if (user_ == 0)
        throw ClientInitializeException(ClientInitializeException::ConnectToGlobalUser,
                                        "failed to connect to global user");
    SteamUtils = Require(SteamClient->GetISteamUtils(pipe_, "SteamUtils007"), "SteamUtils007");
    if (appId > 0 && static_cast<std::uint32_t>(appId) != SteamUtils->GetAppId())
        throw ClientInitializeException(ClientInitializeException::AppIdMismatch,
                                        "appID mismatch, appId: " + std::to_string(appId));
    SteamUser = Require(SteamClient->GetISteamUser(user_, pipe_, "SteamUser017"), "SteamUser017");
    SteamUserStats = Require(SteamClient->GetISteamUserStats(user_, pipe_, "STEAMUSERSTATS_INTERFACE_VERSION011"),
                             "STEAMUSERSTATS_INTERFACE_VERSION011");
    SteamApps001 = Require(SteamClient->GetISteamApps001(user_, pipe_, "STEAMAPPS_INTERFACE_VERSION001"),
                           "STEAMAPPS_INTERFACE_VERSION001");
    SteamApps008 = Require(SteamClient->GetISteamApps008(user_, pipe_, "STEAMAPPS_INTERFACE_VERSION008"),
                           "STEAMAPPS_INTERFACE_VERSION008");
    SteamRemoteStorage =
        Require(SteamClient->GetISteamRemoteStorage(user_, pipe_, "STEAMREMOTESTORAGE_INTERFACE_VERSION012"),
                "STEAMREMOTESTORAGE_INTERFACE_VERSION012");
}

void Client::Dispose()
{
    if (disposing_)
        return;
    disposing_ = true;
    ScopeExit clear([this] { disposing_ = false; });
    if (SteamClient && pipe_ > 0) {
        if (user_ > 0) {
            const std::int32_t user = std::exchange(user_, 0);
            SteamClient->ReleaseUser(pipe_, user);
        }
        const std::int32_t pipe = std::exchange(pipe_, 0);
        SteamClient->ReleaseSteamPipe(pipe);
    }
}

void Client::RunCallbacks(bool server)
{
    if (runningCallbacks_)
        return;
    runningCallbacks_ = true;
    // A throwing handler must not leave the flag set: callbacks would stop for good.
    ScopeExit clear([this] { runningCallbacks_ = false; });
    Steam::CallbackMessage message{};
    std::int32_t call = 0;
    while (Steam::GetCallback(pipe_, message, call)) {
        const std::int32_t pipe = pipe_;
        ScopeExit release([pipe] { Steam::FreeLastCallback(pipe); });
        for (const auto& callback : Callbacks) {
            if (callback->Id() == message.CallbackId && callback->IsServer() == server)
                callback->Run(message.ParamPointer, message.ParamSize);
        }
    }
}

UserStatsCallback& Client::CreateAndRegisterCallback(std::int32_t id)
{
    auto callback = std::make_unique<UserStatsCallback>(id);
    UserStatsCallback& result = *callback;
    Callbacks.push_back(std::move(callback));
    return result;
}

// --- strings ------------------------------------------------------------------------------------

std::optional<std::string> NativeStrings::PointerToString(const char* address)
{
    if (address == nullptr)
        return std::nullopt;
    return std::string(address);
}

std::optional<std::string> NativeStrings::PointerToString(const char* address, std::size_t length)
{
    if (address == nullptr)
        return std::nullopt;
    const void* end = std::memchr(address, 0, length);
    const std::size_t count = end ? static_cast<std::size_t>(static_cast<const char*>(end) - address) : length;
    return std::string(address, count);
}

namespace {

struct MemoryRing {
    std::mutex Lock;
    std::array<std::unique_ptr<char[]>, 4> Buffers;
    std::size_t Index = 0;
};

MemoryRing& Ring()
{
    static MemoryRing ring;
    return ring;
}

} // namespace

char* Helpers::TakeMemory()
{
    MemoryRing& ring = Ring();
    std::lock_guard lock(ring.Lock);
    ring.Index = (ring.Index + 1) % ring.Buffers.size();
    auto& buffer = ring.Buffers[ring.Index];
    if (!buffer)
        buffer = std::make_unique<char[]>(MemorySize);
    buffer[0] = '\0';
    return buffer.get();
}

std::string Helpers::MemoryToString(const char* address)
{
    return NativeStrings::PointerToString(address, MemorySize).value_or(std::string());
}

} // namespace Veyra::SteamClient::Bridge
