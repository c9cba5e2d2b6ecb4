// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/RunningProgram.h"

#include <sys/auxv.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace Veyra::Common {

namespace {

std::string Link(const char* path, bool asRunning = true)
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(path, buffer, PATH_MAX);
    if (length <= 0) {
        return {};
    }
    std::string target(buffer, static_cast<std::size_t>(length));
    if (!asRunning) {
        return target;
    }
    // The running image of a file that was replaced since (an update) keeps its path.
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

// The file mapped at `address`, from /proc/self/maps; empty when none is.
std::string MappedFile(std::uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        char* end = nullptr;
        const std::uintptr_t from = std::strtoull(line.c_str(), &end, 16);
        const std::uintptr_t to = std::strtoull(end + 1, &end, 16);
        if (address < from || address >= to) {
            continue;
        }
        const std::size_t path = line.find('/');
        if (path == std::string::npos) {
            return {};
        }
        std::string file = line.substr(path);
        constexpr std::string_view deleted = " (deleted)";
        if (file.size() > deleted.size() && file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0) {
            file.resize(file.size() - deleted.size());
        }
        return file;
    }
    return {};
}

struct Paths {
    std::string Program;
    std::string Loader;
};

const Paths& ReadPaths()
{
    static const Paths paths = [] {
        Paths read;
        read.Program = Link("/proc/self/exe");
        // Started by the kernel, a program has its loader as its interpreter, and the kernel
        // tells where it put that (AT_BASE). Started through the loader, the kernel ran the
        // loader itself, and the program's headers (AT_PHDR, as the loader hands it on) lie in
        // the mapping of the program's file.
        if (::getauxval(AT_BASE) != 0) {
            return read;
        }
        const std::string program = MappedFile(static_cast<std::uintptr_t>(::getauxval(AT_PHDR)));
        if (!program.empty() && program != read.Program) {
            read.Loader = read.Program;
            read.Program = program;
        }
        return read;
    }();
    return paths;
}

} // namespace

std::string RunningProgramPath()
{
    return ReadPaths().Program;
}

std::string StartingLoaderPath()
{
    return ReadPaths().Loader;
}

std::string ProgramOfProcess(long pid)
{
    if (pid <= 0) {
        return {};
    }
    const std::string folder = "/proc/" + std::to_string(pid);
    // As the system names it (a file replaced since keeps its " (deleted)").
    std::string executable = Link((folder + "/exe").c_str(), false);
    const Paths& own = ReadPaths();
    if (executable.empty() || own.Loader.empty() || executable != own.Loader) {
        return executable;
    }
    std::ifstream maps(folder + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.compare(path, std::string::npos, own.Program) == 0) {
            return own.Program;
        }
    }
    return executable;
}

std::vector<std::string> StartCommand(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;
    command.reserve(arguments.size() + 2);
    if (const std::string& loader = ReadPaths().Loader; !loader.empty()) {
        command.push_back(loader);
    }
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void NameProcessAfterProgram() noexcept
{
    try {
        const Paths& paths = ReadPaths();
        if (paths.Loader.empty() || paths.Program.empty()) {
            return;
        }
        const std::string name = paths.Program.substr(paths.Program.rfind('/') + 1);
        ::prctl(PR_SET_NAME, name.substr(0, 15).c_str(), 0, 0, 0);
    } catch (...) {
    }
}

} // namespace Veyra::Common
