// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and scripting the stand-in partner library from a test: the script and the call log
// live in a temporary folder; Script() rewrites the script and resets the library's state.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace Veyra::Zentrix::Testing {

class FakePartner
{
public:
    FakePartner()
    {
        folder_ = std::filesystem::temp_directory_path() / ("lumora-fake-xunyou-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        ::setenv("LUMORA_FAKE_XUNYOU_SCRIPT", (folder_ / "script.json").c_str(), 1);
        ::setenv("LUMORA_FAKE_XUNYOU_LOG", (folder_ / "calls.log").c_str(), 1);
    }
    ~FakePartner()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static const char* Path() { return LUMORA_FAKE_XUNYOU_PATH; }

    // The library's handle (loaded once per process, never unloaded).
    static void* Handle()
    {
        static void* handle = ::dlopen(LUMORA_FAKE_XUNYOU_PATH, RTLD_NOW | RTLD_LOCAL);
        return handle;
    }

    // Writes the script and makes the library start over with it.
    void Script(const std::string& json)
    {
        std::ofstream(folder_ / "script.json", std::ios::trunc) << json;
        std::filesystem::remove(folder_ / "calls.log");
        Call("fake_xunyou_reload");
    }

    // Waits until the library's thread has made every callback queued so far.
    static void Idle() { Call("fake_xunyou_idle"); }

    // Holds the library's callbacks back until Pause(false).
    static void Pause(bool paused)
    {
        if (void* entry = ::dlsym(Handle(), "fake_xunyou_pause")) {
            reinterpret_cast<void (*)(int)>(entry)(paused ? 1 : 0);
        }
    }

    // The calls made so far, one per line.
    std::string Calls() const
    {
        std::ifstream in(folder_ / "calls.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static void Call(const char* name)
    {
        if (void* entry = ::dlsym(Handle(), name)) {
            reinterpret_cast<void (*)()>(entry)();
        }
    }

    std::filesystem::path folder_;
};

} // namespace Veyra::Zentrix::Testing
