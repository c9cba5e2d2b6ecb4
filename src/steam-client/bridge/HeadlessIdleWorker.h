// SPDX-License-Identifier: GPL-3.0-or-later
// The headless idle of one Steam app: a per-app child ("-clt app -silence -id N") that binds to
// the running Steam client as the app and waits, without a window and without polling, until
// SIGTERM, SIGINT or SIGHUP; then it gives back the Steam user and pipe and ends with 0. One
// worker per app and user: a lock file in the private runtime folder stands for the app; a second
// worker for the same app ends at once with 1. Every failure ends with 1 and a message on the
// standard error stream. Runs on the process's main thread before any other thread exists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::SteamClient::Bridge {

struct IdleWorkerOptions {
    // The settings files that may name the Steam program, in the order to try (the first that
    // exists is read).
    std::function<std::vector<std::string>()> SteamSettingsFiles;
};

class HeadlessIdleWorker
{
public:
    HeadlessIdleWorker() = delete;

    // The exit code: 0 after a normal end, 1 on failure or when a worker already idles the app.
    static int Run(std::int32_t appId, const IdleWorkerOptions& options);

    // The lock file that stands for the app.
    static std::string LockPathFor(std::int32_t appId);

    // "SteamSettings" -> "SteamProgramPath" of the first existing settings file; nullopt when no
    // file exists or the value is missing or null. std::runtime_error when the file is not JSON,
    // its root is not an object or the value is not a text.
    static std::optional<std::string> ReadConfiguredSteamProgramPath(const std::vector<std::string>& files);

    // Installs Run, with these options, as the host's headless idle worker.
    static void Install(IdleWorkerOptions options);
};

} // namespace Veyra::SteamClient::Bridge
