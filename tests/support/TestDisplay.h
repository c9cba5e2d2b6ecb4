// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server for the window tool's tests, with the openbox window manager and two
// RandR monitors "A" (800 x 900 at 0,0) and "B" (800 x 900 at 800,0), and child processes that
// the tests start with argument vectors and end by their own process id.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Veyra::Zentrix::Client::WindowTools::Testing {

class Child
{
public:
    Child() = default;
    // Starts argv[0] (a path) with extra environment entries; stdin and stdout are pipes, and
    // stderr goes to /dev/null or, with quietStderr false, into the stdout pipe.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
               bool quietStderr = true);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;

    // The next line of its output; none when it ended or `limit` passed (a guard against hangs).
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
    pid_t Pid() const { return pid_; }
    bool Write(const std::string& text); // to its input
    void Stop(); // closes its input, then SIGKILL to this pid, and reaps it

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

class TestDisplay
{
public:
    // Starts the server (Xorg with the dummy driver, for RandR monitors of our own), openbox and
    // the monitors. Ok() is false, with Failure() saying why, when this machine cannot.
    TestDisplay();
    ~TestDisplay();
    bool Ok() const { return ok_; }
    const std::string& Failure() const { return failure_; }
    const std::string& Name() const { return name_; } // ":<n>"

private:
    bool ok_ = false;
    std::string failure_;
    std::string name_;
    std::string folder_;
    std::optional<Child> server_;
    std::optional<Child> windowManager_;
};

// Runs a program to its end; its exit status, or -1.
int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {});
// The folder of the test executable (the helper programs lie beside it).
std::string TestBinaryFolder();

} // namespace Veyra::Zentrix::Client::WindowTools::Testing
