// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/RunningProgram.h"

#include "common/base/system/File.h"

#include <link.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

namespace {

constexpr std::string_view DeletedMark = " (deleted)";

std::string WithoutMark(std::string path)
{
    if (path.size() > DeletedMark.size() && path.ends_with(DeletedMark)) {
        path.resize(path.size() - DeletedMark.size());
    }
    return path;
}

// The path with its links resolved; empty when it does not lead to a file.
std::string Resolved(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The path as the kernel names a mapped or running file: links resolved, also where the file
// itself is gone (its folder resolved then).
std::string AsSystemNames(const std::string& path)
{
    if (std::string real = Resolved(path); !real.empty()) {
        return real;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    const std::string folder = Resolved(slash == 0 ? std::string("/") : path.substr(0, slash));
    return folder.empty() ? std::string() : (folder == "/" ? std::string() : folder) + path.substr(slash);
}

int FirstObjectInterpreter(dl_phdr_info* info, std::size_t, void* data)
{
    auto* interpreter = static_cast<std::string*>(data);
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_INTERP && header.p_memsz > 1 && header.p_memsz < PATH_MAX) {
            const auto* text = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
            *interpreter = std::string(text, ::strnlen(text, header.p_memsz));
        }
    }
    return 1; // the first object is the program itself
}

// Whether the file a process runs (as /proc/<pid>/exe names it, without the mark) is a dynamic
// loader that a program can be started through: the one this program names, or the one this
// process was started through.
bool IsStartingLoader(const std::string& executable)
{
    if (executable.empty()) {
        return false;
    }
    const std::string& named = NamedLoaderPath();
    return executable == named || executable == StartingLoaderPath();
}

std::optional<std::vector<std::string>> ReadArguments(const std::string& folder)
{
    const auto text = ReadRegularFile(folder + "/cmdline", {.MaxSize = 1024 * 1024});
    if (!text) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    std::string_view rest = text.Value();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return arguments;
}

// The index of the program among the loader's arguments: after the loader itself and its options
// (glibc's, of which these take a value); the arguments' size when there is none.
std::size_t ProgramIndex(const std::vector<std::string>& arguments)
{
    static constexpr std::string_view valueOptions[] = {
        "--library-path",         "--preload",          "--audit", "--argv0", "--inhibit-rpath",
        "--glibc-hwcaps-prepend", "--glibc-hwcaps-mask"};
    std::size_t index = 1;
    while (index < arguments.size() && arguments[index].starts_with("--")) {
        const bool takesValue =
            std::find(std::begin(valueOptions), std::end(valueOptions), arguments[index]) != std::end(valueOptions);
        index += takesValue ? 2 : 1;
    }
    return std::min(index, arguments.size());
}

// What a process started through the loader runs: the program (as the system names it, mark
// kept) and where its arguments begin.
struct Launched {
    std::string Program;
    std::size_t ArgumentsFrom = 0;
};

// The program the loader process runs: the file its command line names, confirmed by an
// executable mapping of that very path in the process (a command line alone can say anything).
std::optional<Launched> LaunchedByLoader(const std::string& folder, const std::vector<std::string>& arguments)
{
    const std::size_t index = ProgramIndex(arguments);
    if (index >= arguments.size() || arguments[index].empty()) {
        return std::nullopt;
    }
    const std::string& given = arguments[index];
    std::string expected;
    if (given.front() == '/') {
        expected = AsSystemNames(given);
    } else if (const std::string cwd = WithoutMark(Link((folder + "/cwd").c_str(), false)); !cwd.empty()) {
        expected = AsSystemNames(cwd + '/' + given);
    }
    const auto maps = ReadRegularFile(folder + "/maps", {.MaxSize = 64 * 1024 * 1024});
    if (!maps || expected.empty()) {
        return std::nullopt;
    }
    std::string_view rest = maps.Value();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // "from-to perms offset device inode   path"
        const std::size_t perms = line.find(' ');
        const std::size_t path = line.find('/');
        if (perms == std::string_view::npos || perms + 4 >= line.size() || line[perms + 3] != 'x' ||
            path == std::string_view::npos) {
            continue;
        }
        const std::string mapped(line.substr(path));
        if (WithoutMark(mapped) == expected) {
            return Launched{mapped, index};
        }
    }
    return std::nullopt;
}

} // namespace

std::string NamedLoaderPath()
{
    static const std::string loader = [] {
        std::string interpreter;
        ::dl_iterate_phdr(&FirstObjectInterpreter, &interpreter);
        return interpreter.empty() ? std::string() : Resolved(interpreter);
    }();
    return loader;
}

std::string ProgramOfProcess(long pid)
{
    if (pid <= 0) {
        return {};
    }
    const std::string folder = "/proc/" + std::to_string(pid);
    // As the system names it (a file replaced since keeps its " (deleted)").
    std::string executable = Link((folder + "/exe").c_str(), false);
    if (!IsStartingLoader(WithoutMark(executable))) {
        return executable;
    }
    const auto arguments = ReadArguments(folder);
    const auto launched = arguments ? LaunchedByLoader(folder, *arguments) : std::nullopt;
    return launched ? launched->Program : executable;
}

std::optional<std::vector<std::string>> ProgramArgumentsOfProcess(long pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string folder = "/proc/" + std::to_string(pid);
    auto arguments = ReadArguments(folder);
    if (!arguments || !IsStartingLoader(WithoutMark(Link((folder + "/exe").c_str(), false)))) {
        return arguments;
    }
    if (const auto launched = LaunchedByLoader(folder, *arguments)) {
        arguments->erase(arguments->begin(), arguments->begin() + static_cast<std::ptrdiff_t>(launched->ArgumentsFrom));
    }
    return arguments;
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
