// SPDX-License-Identifier: GPL-3.0-or-later
// Loading steamclient.so with dlopen by full path, and its three entry points.
#include "steam-client/bridge/SteamNative.h"

#include "steam-client/local/SteamInstall.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace Veyra::SteamClient::Bridge {

namespace {

using CreateInterfaceFunction = void* (*)(const char* version, int* returnCode);
using GetCallbackFunction = bool (*)(std::int32_t pipe, Steam::CallbackMessage* message, std::int32_t* call);
using FreeLastCallbackFunction = bool (*)(std::int32_t pipe);

struct LibraryState {
    std::mutex Lock;
    Steam::InstallPathResolver Resolver;
    void* Handle = nullptr;
    CreateInterfaceFunction CreateInterface = nullptr;
    GetCallbackFunction GetCallback = nullptr;
    FreeLastCallbackFunction FreeLastCallback = nullptr;
    std::string LastError;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

template <typename T>
T Resolve(void* handle, const char* name)
{
    return reinterpret_cast<T>(::dlsym(handle, name));
}

} // namespace

void Steam::SetInstallPathResolver(InstallPathResolver resolver)
{
    LibraryState& state = State();
    std::lock_guard lock(state.Lock);
    state.Resolver = std::move(resolver);
}

std::optional<std::string> Steam::GetInstallPath()
{
    InstallPathResolver resolver;
    {
        LibraryState& state = State();
        std::lock_guard lock(state.Lock);
        resolver = state.Resolver;
    }
    if (resolver)
        return resolver();
    return ReadSteamRegistryPaths().Directory;
}

std::vector<std::string> Steam::LibraryCandidates(const std::string& steamFolder)
{
    std::vector<std::string> candidates;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        candidates.push_back((std::filesystem::path(home) / ".steam/sdk64/steamclient.so").string());
    if (!steamFolder.empty() && steamFolder.front() == '/')
        candidates.push_back((std::filesystem::path(steamFolder) / "linux64/steamclient.so").string());
    return candidates;
}

bool Steam::Load()
{
    LibraryState& state = State();
    {
        std::lock_guard lock(state.Lock);
        if (state.Handle != nullptr)
            return true;
    }
    try {
        const std::optional<std::string> folder = GetInstallPath();
        std::lock_guard lock(state.Lock);
        if (state.Handle != nullptr)
            return true;
        if (!folder) {
            state.LastError = "the Steam folder is unknown";
            return false;
        }
        state.LastError = "no steamclient.so in ~/.steam/sdk64 or in " + *folder + "/linux64";
        for (const std::string& path : LibraryCandidates(*folder)) {
            // Only a full path: dlopen never searches for the library.
            if (!IsRegularFile(path))
                continue;
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* error = ::dlerror();
                state.LastError = error ? error : "dlopen failed for " + path;
                continue;
            }
            const auto create = Resolve<CreateInterfaceFunction>(handle, "CreateInterface");
            const auto get = Resolve<GetCallbackFunction>(handle, "Steam_BGetCallback");
            const auto release = Resolve<FreeLastCallbackFunction>(handle, "Steam_FreeLastCallback");
            if (create == nullptr || get == nullptr || release == nullptr) {
                state.LastError = path + " lacks the Steam client entry points";
                ::dlclose(handle);
                continue;
            }
            state.Handle = handle;
            state.CreateInterface = create;
            state.GetCallback = get;
            state.FreeLastCallback = release;
            state.LastError.clear();
            return true;
        }
        return false;
    } catch (const std::exception& failure) {
        std::lock_guard lock(state.Lock);
        state.LastError = failure.what();
        return false;
    }
}

bool Steam::IsLoaded()
{
    LibraryState& state = State();
    std::lock_guard lock(state.Lock);
    return state.Handle != nullptr;
}

std::string Steam::LastLoadError()
{
    LibraryState& state = State();
    std::lock_guard lock(state.Lock);
    return state.LastError;
}

void Steam::ResetForTesting()
{
    LibraryState& state = State();
    std::lock_guard lock(state.Lock);
    if (state.Handle != nullptr)
        ::dlclose(state.Handle);
    state.Handle = nullptr;
    state.CreateInterface = nullptr;
    state.GetCallback = nullptr;
    state.FreeLastCallback = nullptr;
    state.LastError.clear();
}

void* Steam::CreateInterface(const char* version)
{
    CreateInterfaceFunction create;
    {
        LibraryState& state = State();
        std::lock_guard lock(state.Lock);
        create = state.CreateInterface;
    }
    return create ? create(version, nullptr) : nullptr;
}

bool Steam::GetCallback(std::int32_t pipe, CallbackMessage& message, std::int32_t& call)
{
    LibraryState& state = State();
    GetCallbackFunction get;
    {
        std::lock_guard lock(state.Lock);
        get = state.GetCallback;
    }
    return get != nullptr && get(pipe, &message, &call);
}

void Steam::FreeLastCallback(std::int32_t pipe)
{
    LibraryState& state = State();
    FreeLastCallbackFunction release;
    {
        std::lock_guard lock(state.Lock);
        release = state.FreeLastCallback;
    }
    if (release != nullptr)
        release(pipe);
}

} // namespace Veyra::SteamClient::Bridge
