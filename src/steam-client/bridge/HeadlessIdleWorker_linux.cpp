// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/bridge/HeadlessIdleWorker.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/File.h"
#include "common/base/system/RuntimeFolder.h"
#include "steam-client/bridge/SteamNative.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/service/HeadlessSteamIdleWorker.h"
#include "steam-client/service/IdleWorkerLocks.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <stdexcept>

namespace Veyra::SteamClient::Bridge {

namespace {

void WriteError(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

// Blocks the shutdown signals for this thread (and the threads it starts, such as the Steam
// library's) while it lives, so that they are taken by WaitForShutdown instead of ending the
// process before the user and the pipe are given back.
class ShutdownSignals
{
public:
    ShutdownSignals()
    {
        sigemptyset(&set_);
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;
    ~ShutdownSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

    int WaitForShutdown()
    {
        for (;;) {
            const int signal = sigwaitinfo(&set_, nullptr);
            if (signal > 0)
                return signal;
        }
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
};

int RunSession(std::int32_t appId, const IdleWorkerOptions& options)
{
#if !defined(__x86_64__) && !defined(__i386__)
    throw std::runtime_error("The Steam local API supports x86 and x64, and arm64 on macOS.");
#endif
    ShutdownSignals shutdown;
    const std::vector<std::string> files =
        options.SteamSettingsFiles ? options.SteamSettingsFiles() : std::vector<std::string>{};
    const std::optional<std::string> folder =
        ResolveSteamDynamicLinkLibraryPath(HeadlessIdleWorker::ReadConfiguredSteamProgramPath(files));
    if (!folder || folder->empty())
        throw std::runtime_error("The Steam client library directory could not be found.");
    Steam::SetInstallPathResolver([folder] { return folder; });
    struct ClearResolver {
        ~ClearResolver() { Steam::SetInstallPathResolver({}); }
    } clearResolver;
    Client client;
    try {
        client.Initialize(appId);
    } catch (const ClientInitializeException& failure) {
        std::string message = failure.what();
        if (failure.Failure == ClientInitializeException::Load)
            message += ": " + Steam::LastLoadError();
        throw std::runtime_error(message);
    }
    shutdown.WaitForShutdown();
    client.Dispose();
    return 0;
}

} // namespace

std::string HeadlessIdleWorker::LockPathFor(std::int32_t appId)
{
    auto folder = Veyra::Common::PrivateRuntimeFolder();
    if (!folder)
        throw std::runtime_error(folder.Error().Message);
    return *IdleLockPath(appId);
}

std::optional<std::string> HeadlessIdleWorker::ReadConfiguredSteamProgramPath(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            continue;
        auto bytes = Veyra::Common::ReadRegularFile(file);
        if (!bytes)
            throw std::runtime_error(bytes.Error().Message);
        const nlohmann::json root = Veyra::Common::ParseJsonWithinOrDiscarded<nlohmann::json>(
            bytes.Value(), Veyra::Common::JsonReadDepth, Veyra::Common::JsonComments::Skipped);
        if (root.is_discarded())
            throw std::runtime_error("'" + file + "' is not valid JSON.");
        if (!root.is_object())
            throw std::runtime_error("The root of '" + file + "' is not an object.");
        const auto settings = root.find("SteamSettings");
        if (settings == root.end() || settings->is_null())
            return std::nullopt;
        if (!settings->is_object())
            throw std::runtime_error("\"SteamSettings\" of '" + file + "' is not an object.");
        const auto program = settings->find("SteamProgramPath");
        if (program == settings->end() || program->is_null())
            return std::nullopt;
        if (!program->is_string())
            throw std::runtime_error("\"SteamProgramPath\" of '" + file + "' is not a text.");
        return program->get<std::string>();
    }
    return std::nullopt;
}

int HeadlessIdleWorker::Run(std::int32_t appId, const IdleWorkerOptions& options)
{
    try {
        if (appId < 1)
            throw std::out_of_range("Specified argument was out of the range of valid values. (Parameter 'appId')");
        auto lock = Veyra::Common::LockFile(LockPathFor(appId));
        if (!lock) {
            if (lock.Errno() == EWOULDBLOCK) {
                WriteError("A Steam idle worker is already running for AppID " + std::to_string(appId) + ".");
                return 1;
            }
            throw std::runtime_error(lock.Error().Message);
        }
        return RunSession(appId, options);
    } catch (const std::exception& failure) {
        WriteError(failure.what());
        return 1;
    } catch (...) {
        WriteError("The Steam idle worker failed.");
        return 1;
    }
}

void HeadlessIdleWorker::Install(IdleWorkerOptions options)
{
    Veyra::Zentrix::Client::HeadlessSteamIdleWorker::SetWorker(
        [options = std::move(options)](int appId) { return Run(appId, options); });
}

} // namespace Veyra::SteamClient::Bridge
