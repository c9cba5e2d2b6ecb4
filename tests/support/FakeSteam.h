// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' Steam (link the stand-in library lumora_fake_steamclient and define
// FAKE_STEAMCLIENT_PATH): a temporary home and Steam folder whose linux64/steamclient.so is the fake
// library built beside the tests, the JSON script it answers from, and the log of what it was
// asked to do.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace BridgeTest {

namespace fs = std::filesystem;

class FakeSteam
{
public:
    FakeSteam()
    {
        char pattern[] = "/tmp/lumora-bridge-XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home";
        steam_ = home_ / ".steam" / "steam";
        fs::create_directories(steam_ / "linux64");
        fs::create_symlink(FAKE_STEAMCLIENT_PATH, steam_ / "linux64" / "steamclient.so");
        runtime_ = root_ / "runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        script_ = root_ / "script.json";
        log_ = root_ / "steam.log";
        Write(nlohmann::json::object());
        // Nothing of the machine's own Steam may be loaded.
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("LUMORA_FAKE_STEAMCLIENT_SCRIPT", script_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::unsetenv("SteamAppId");
    }
    ~FakeSteam()
    {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    // Writes the script; the log file is always named in it.
    void Write(nlohmann::json script)
    {
        script["log"] = log_.string();
        std::ofstream(script_) << script.dump();
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& entry : Log())
            if (entry == line)
                return true;
        return false;
    }

    // Waits (on file-system events, never a sleep) until the log holds the line.
    bool WaitForLogLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(watch, root_.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool found = Logged(line);
        while (!found && std::chrono::steady_clock::now() < deadline) {
            pollfd descriptor{watch, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ::poll(&descriptor, 1, static_cast<int>(std::max<long>(left.count(), 1)));
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
            found = Logged(line);
        }
        ::close(watch);
        return found;
    }

    const fs::path& Root() const { return root_; }
    const fs::path& Home() const { return home_; }
    const fs::path& SteamFolder() const { return steam_; }

private:
    fs::path root_;
    fs::path home_;
    fs::path steam_;
    fs::path runtime_;
    fs::path script_;
    fs::path log_;
};

} // namespace BridgeTest
