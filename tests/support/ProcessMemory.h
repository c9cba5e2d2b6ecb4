// SPDX-License-Identifier: GPL-3.0-or-later
// A search of this process's own memory, as a core dump would hold it: every readable private
// mapping (heap, stacks, anonymous memory; the sanitizers' shadow and reserved ranges are left
// out by size) is read through /proc/self/mem and searched for a byte string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace LumoraTest {

struct MemoryHit {
    std::uintptr_t Address = 0;
    std::string Mapping;
};

// The places that hold `needle`, except inside [skipBegin, skipEnd) (the caller's own copy).
inline std::vector<MemoryHit> FindInProcessMemory(const void* needle, std::size_t size, const void* skipBegin = nullptr,
                                                  const void* skipEnd = nullptr)
{
    std::vector<MemoryHit> hits;
    if (size == 0)
        return hits;
    const auto skipFrom = reinterpret_cast<std::uintptr_t>(skipBegin);
    const auto skipTo = reinterpret_cast<std::uintptr_t>(skipEnd);
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return hits;
    constexpr std::uintptr_t Largest = std::uintptr_t{1} << 30;
    std::vector<unsigned char> chunk(std::size_t{1} << 20);
    const auto ownFrom = reinterpret_cast<std::uintptr_t>(chunk.data());
    const auto ownTo = ownFrom + chunk.size();
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (perms.size() < 4 || perms[0] != 'r' || perms[3] != 'p')
            continue;
        // Files mapped read-only (programs, libraries) are on disk anyway; their written copies
        // (data, bss) are private and writable and are searched.
        if (!path.empty() && path.front() != '[' && perms[1] != 'w')
            continue;
        if (path == "[vvar]" || path == "[vsyscall]")
            continue;
        const auto dash = range.find('-');
        const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - begin > Largest)
            continue;
        // Chunks overlap by size - 1 bytes so that a string across their border is found. The
        // search's own buffer is not read: it holds nothing of the process but the copies this
        // search made, and a read of memory into itself smears them across it.
        for (std::uintptr_t at = begin; at < end;) {
            if (at >= ownFrom && at < ownTo) {
                at = ownTo;
                continue;
            }
            std::uintptr_t stop = std::min<std::uintptr_t>(end, at + chunk.size());
            if (at < ownFrom && stop > ownFrom)
                stop = ownFrom;
            const auto want = static_cast<std::size_t>(stop - at);
            const ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            const auto* from = chunk.data();
            const auto* last = chunk.data() + got;
            while (true) {
                const auto* found = static_cast<const unsigned char*>(
                    ::memmem(from, static_cast<std::size_t>(last - from), needle, size));
                if (!found)
                    break;
                const std::uintptr_t address = at + static_cast<std::uintptr_t>(found - chunk.data());
                if (address < skipFrom || address >= skipTo)
                    hits.push_back({address, path.empty() ? std::string("[anonymous]") : path});
                from = found + 1;
            }
            // What was read is a copy of the process's memory: left here, the freed buffer would
            // hold it for a later search to find.
            ::explicit_bzero(chunk.data(), static_cast<std::size_t>(got));
            if (static_cast<std::size_t>(got) < want || at + static_cast<std::uintptr_t>(got) >= end)
                break;
            if (stop == ownFrom) {
                at = ownTo;
                continue;
            }
            at += static_cast<std::uintptr_t>(got) -
                  std::min<std::uintptr_t>(size - 1, static_cast<std::uintptr_t>(got) - 1);
        }
    }
    ::close(mem);
    // An overlap may report one place twice.
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.Address < b.Address; });
    hits.erase(
        std::unique(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.Address == b.Address; }),
        hits.end());
    return hits;
}

} // namespace LumoraTest
