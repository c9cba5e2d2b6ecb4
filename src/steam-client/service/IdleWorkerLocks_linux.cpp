// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/service/IdleWorkerLocks.h"

#include "common/base/system/ProcessStat.h"
#include "common/base/system/RunningProgram.h"
#include "common/base/system/RuntimeFolder.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace Veyra::SteamClient {

namespace {

constexpr std::string_view LockPrefix = "lumora-idle-app-";
constexpr std::string_view LockSuffix = ".lock";

// The idle child's arguments after the program, as the program starts it.
bool IsIdleCommandLine(const std::vector<std::string>& arguments, std::int32_t appId)
{
    return arguments.size() == 6 && arguments[1] == "-clt" && arguments[2] == "app" && arguments[3] == "-silence" &&
           arguments[4] == "-id" && arguments[5] == std::to_string(appId);
}

} // namespace

std::optional<std::string> IdleLockPath(std::int32_t appId)
{
    auto folder = Veyra::Common::PrivateRuntimeFolder();
    if (!folder)
        return std::nullopt;
    return folder.Value() + '/' + std::string(LockPrefix) + std::to_string(appId) + std::string(LockSuffix);
}

bool IsIdleLockHeld(std::int32_t appId)
{
    const auto path = IdleLockPath(appId);
    return path && Veyra::Common::FindFlockHolder(*path).has_value();
}

namespace {

enum class Whose { EarlierRun, ThisProcess };

// The holder of the app's lock when it is an idle worker of this program (`program`, empty: the
// one this process runs) of the kind asked for.
std::optional<LeftOverIdleWorker> FindWorker(std::int32_t appId, const std::string& program, Whose whose)
{
    const auto path = IdleLockPath(appId);
    if (!path)
        return std::nullopt;
    const auto holder = Veyra::Common::FindFlockHolder(*path);
    if (!holder || *holder == ::getpid())
        return std::nullopt;
    // The program's file, also where this process or the holder was started through the loader
    // (whose file /proc/<pid>/exe names then).
    const std::string own = program.empty() ? Veyra::Common::RunningProgramPath() : program;
    auto identity = Veyra::Common::IdentifyProcess(*holder);
    if (own.empty() || !identity || identity->Executable != own)
        return std::nullopt;
    const auto arguments = Veyra::Common::ProgramArgumentsOfProcess(static_cast<long>(*holder));
    if (!arguments || !IsIdleCommandLine(*arguments, appId))
        return std::nullopt;
    const auto parent = Veyra::Common::ReadParentProcessId(*holder);
    if (whose == Whose::ThisProcess) {
        if (parent != ::getpid())
            return std::nullopt;
    } else if (parent && *parent > 1) {
        // A child of a running copy of this program (this one included) is that run's.
        const auto parentIdentity = Veyra::Common::IdentifyProcess(*parent);
        if (parentIdentity && parentIdentity->Executable == own)
            return std::nullopt;
    }
    return LeftOverIdleWorker{appId, std::move(*identity)};
}

// The apps whose lock files lie in the runtime folder.
std::vector<std::int32_t> LockedApps()
{
    std::vector<std::int32_t> apps;
    auto folder = Veyra::Common::PrivateRuntimeFolder();
    if (!folder)
        return apps;
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.Value().c_str()), &::closedir);
    if (!entries)
        return apps;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(LockPrefix) || !name.ends_with(LockSuffix))
            continue;
        const std::string_view digits =
            name.substr(LockPrefix.size(), name.size() - LockPrefix.size() - LockSuffix.size());
        std::int32_t appId = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), appId);
        if (error == std::errc() && end == digits.data() + digits.size() && appId >= 1 &&
            std::to_string(appId) == digits)
            apps.push_back(appId);
    }
    return apps;
}

} // namespace

std::optional<LeftOverIdleWorker> FindLeftOverIdleWorker(std::int32_t appId, const std::string& program)
{
    return FindWorker(appId, program, Whose::EarlierRun);
}

std::vector<LeftOverIdleWorker> FindLeftOverIdleWorkers(const std::string& program)
{
    std::vector<LeftOverIdleWorker> found;
    for (const std::int32_t appId : LockedApps())
        if (auto worker = FindWorker(appId, program, Whose::EarlierRun))
            found.push_back(std::move(*worker));
    return found;
}

std::vector<LeftOverIdleWorker> FindOwnIdleWorkers()
{
    std::vector<LeftOverIdleWorker> found;
    for (const std::int32_t appId : LockedApps())
        if (auto worker = FindWorker(appId, {}, Whose::ThisProcess))
            found.push_back(std::move(*worker));
    return found;
}

int EndIdleWorkers(const std::vector<LeftOverIdleWorker>& workers, std::chrono::milliseconds grace)
{
    std::vector<Veyra::Common::ProcessHandle> handles;
    for (const auto& worker : workers) {
        auto handle = Veyra::Common::ProcessHandle::OpenRecorded(worker.Process);
        if (handle.IsOpen() && handle.Signal(SIGTERM))
            handles.push_back(std::move(handle));
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int ended = 0;
    for (const auto& handle : handles) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!handle.WaitForEnd(std::max(left, std::chrono::milliseconds(0)))) {
            handle.Signal(SIGKILL);
            if (!handle.WaitForEnd(std::chrono::seconds(5)))
                continue;
        }
        ++ended;
    }
    return ended;
}

} // namespace Veyra::SteamClient
